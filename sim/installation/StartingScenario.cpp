#include "sim/installation/StartingScenario.h"

#include "sim/installation/BenchInstallation.h"
#include "sim/installation/ReaderModels.h"
#include "sim/usb/SimReader.h"

#include <array>

namespace {

struct ScenarioReader {
    uint16_t Type;
    uint16_t Nr;
    uint16_t Soft;
    uint8_t Address;
    bool Online;
    uint16_t SupplyU;      // units of 10 mV
    uint8_t SupplyUpp;
    uint8_t SupplyMaxUpp;
};

// Types 63 and 66 have stand-in images of version 2 and run it; the others have no image.
constexpr std::array<ScenarioReader, kScenarioReaderCount> kReaders = {{
    {0x003F, 1001, 2, 1, true, 1230, 4, 9},    // VE-H63
    {0x0042, 1002, 2, 2, true, 1205, 3, 7},    // VE-H66
    {0x103E, 2040, 5, 3, true, 1187, 6, 12},   // QOR-H162
    {0x0105, 310, 3, 4, false, 1196, 5, 8},    // VE-N61, offline
    {0x0238, 77, 1, 0, true, 1211, 2, 5},      // VE-F68, no address yet
    {0x02FC, 35, 4, 6, true, 1224, 4, 10},     // the G35 module, readers 36 and 37
}};

}  // namespace

void BuildStartingScenario(BenchInstallation& installation)
{
    SimManager& manager = installation.Manager(BenchInstallation::kFirst);
    manager.SetBusSpeed(kScenarioBusSpeed);
    for (const auto& planned : kReaders) {
        SimReader* reader = installation.AddReader(ReaderModelOf(planned.Type), planned.Nr, planned.Soft, planned.Address);
        if (reader == nullptr)
            break;
        reader->SetOnline(planned.Online);
        reader->SetSupply(planned.SupplyU, planned.SupplyUpp, planned.SupplyMaxUpp);
    }
    installation.SetManagerPlugged(BenchInstallation::kFirst, true);
    installation.SetK17Plugged(BenchInstallation::kFirst, true);
}
