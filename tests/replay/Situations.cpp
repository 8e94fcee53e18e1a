#include "Situations.h"

#include "sim/usb/SimFaults.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"

namespace {

SimManager& Manager(SimulatedInstallation& installation)
{
    return installation.Bench().Manager(BenchInstallation::kFirst);
}

SimReader& Reader(SimulatedInstallation& installation, size_t which)
{
    return *installation.Bench().Readers().at(which);
}

// The bench's starting scene: the VE-H63 1001 first, the VE-H66 1002 second.
constexpr size_t kVeH63 = 0;
constexpr size_t kVeH66 = 1;

}  // namespace

const std::vector<Situation>& Situations()
{
    static const std::vector<Situation> situations = {
        {"readers-listed", {"readers"}, 0},
        {"card-read",
         {"watch", "--count", "2"},
         0,
         [](SimulatedInstallation&) {},
         [](SimulatedInstallation& installation, int step) {
             if (step == 2)
                 Manager(installation).PushCard(Reader(installation, kVeH63),
                                                {0x04, 0xA2, 0x3B, 0x91, 0x5C, 0x7E, 0x80, 0x1F});
             if (step == 3)
                 Manager(installation).PushPin(Reader(installation, kVeH66), "4718");
         }},
        {"options-refused",
         {"options", "1002", "--pin-whole", "on", "--vure", "on"},
         6,
         [](SimulatedInstallation& installation) {
             installation.Bench().RefuseNextReaderWrite(Reader(installation, kVeH66));
         }},
        {"manager-upgrade",
         {"upgrade", "manager"},
         0,
         [](SimulatedInstallation& installation) {
             DevIdent older = Manager(installation).Ident();
             older.Soft = 1;
             Manager(installation).SetIdent(older);
         }},
        {"k17-config", {"k17", "config", "--prefix", "#", "--suffix", ":", "--enter", "off"}, 0},
        {"unplug-mid-exchange",
         {"set-speed", "19200"},
         5,
         [](SimulatedInstallation& installation) {
             Manager(installation).Faults().Inject(SimFault::UnplugMidExchange, 'b');
         }},
    };
    return situations;
}
