#include "sim/installation/BenchInstallation.h"

#include "sim/installation/ReaderModels.h"
#include "sim/usb/SimG35Module.h"
#include "sim/usb/SimReader.h"
#include "upgrade/EmbeddedFirmware.h"

#include <algorithm>

namespace {

// The bench's devices run the versions of the stand-in images of their types (manager type
// 63, K17 type 66), so that nothing upgrades until the operator asks for it.
constexpr std::array<DevIdent, BenchInstallation::kDevicesPerKind> kManagerIdents = {
    DevIdent{0x1201, 0x003F, 2, 0}, DevIdent{0x1202, 0x003F, 2, 0}};
const std::array<std::u16string, BenchInstallation::kDevicesPerKind> kManagerSerials = {u"1201", u"1202"};
constexpr std::array<DevIdent, BenchInstallation::kDevicesPerKind> kK17Idents = {DevIdent{1717, 0x0042, 2, 0},
                                                                                 DevIdent{1718, 0x0042, 2, 0}};

// A sound supply: 12.00 V, 40 mV ripple, 90 mV largest ripple (units of 10 mV).
constexpr uint16_t kSupplyU = 1200;
constexpr uint8_t kSupplyUpp = 4;
constexpr uint8_t kSupplyMaxUpp = 9;

// Numbers of added readers start here, G35 modules' attached readers right above theirs.
constexpr uint16_t kFirstAddedNumber = 3000;
constexpr uint16_t kNumbersPerReader = 3;
// Far more numbers than a bus of 32 readers needs.
constexpr uint16_t kLastAddedNumber = 60000;
constexpr uint16_t kAttachedReaderType = 0x003C;  // VE-H60
constexpr uint16_t kAttachedReaderSoft = 3;
constexpr uint16_t kAddedReaderSoft = 1;
constexpr uint8_t kMaxAddress = 126;

constexpr uint8_t kBusSpeedLetter = 'b';
constexpr uint8_t kReaderConfigLetter = 'C';
constexpr uint8_t kK17ConfigLetter = 'C';

// Simulated devices check what they receive against the stand-in image for their type, when
// there is one.
void ExpectStoredImage(SimFirmwareReceiver& receiver, uint16_t type)
{
    for (const auto& image : StandInFirmwareImages())
        if (image.size() >= 2 && ((image[0] << 8) | image[1]) == type)
            receiver.SetExpectedImage(image);
}

}  // namespace

BenchInstallation::BenchInstallation(Clock& clock) : Log(clock), Usb(clock), HidDevices(clock)
{
    for (size_t i = 0; i < kDevicesPerKind; ++i) {
        Managers[i] = std::make_unique<SimManager>(kManagerIdents[i], kManagerSerials[i]);
        Managers[i]->SetBusTiming(true);
        ExpectStoredImage(Managers[i]->Firmware(), kManagerIdents[i].Type);
        K17s[i] = std::make_unique<SimK17>(kK17Idents[i]);
        ExpectStoredImage(K17s[i]->Firmware(), kK17Idents[i].Type);
    }
    Usb.SetRoundTripDelayMs(kUsbRoundTripMs);
    HidDevices.SetExchangeDelayMs(kHidExchangeMs);
    Log.AddListener([this](const TrafficFrame& frame) {
        if (frame.Link == TrafficLink::K17 && frame.ToDevice)
            AfterK17Request();
    });
}

BenchInstallation::~BenchInstallation()
{
    // The benches refer to the devices; take them off before the devices go.
    for (size_t i = 0; i < kDevicesPerKind; ++i) {
        Usb.Unplug(*Managers[i]);
        HidDevices.Unplug(*K17s[i]);
        Managers[i]->Bus().DetachAll();
    }
}

void BenchInstallation::SetManagerPlugged(int which, bool plugged)
{
    if (plugged)
        Usb.Plug(Manager(which));
    else
        Usb.Unplug(Manager(which));
}

bool BenchInstallation::ManagerPlugged(int which) const { return Usb.IsPlugged(*Managers[Slot(which)]); }

void BenchInstallation::SetK17Plugged(int which, bool plugged)
{
    if (plugged)
        HidDevices.Plug(K17(which));
    else
        HidDevices.Unplug(K17(which));
}

bool BenchInstallation::K17Plugged(int which) const { return HidDevices.IsPlugged(*K17s[Slot(which)]); }

void BenchInstallation::ReplugManager(int which)
{
    if (!ManagerPlugged(which))
        return;
    Usb.Unplug(Manager(which));
    Usb.Plug(Manager(which));
}

void BenchInstallation::ReplugK17(int which)
{
    if (!K17Plugged(which))
        return;
    HidDevices.Unplug(K17(which));
    HidDevices.Plug(K17(which));
}

SimReader* BenchInstallation::AddReader(const ReaderModel& model, uint16_t nr, uint16_t soft, uint8_t address)
{
    SimOsdpBus& bus = Manager(kFirst).Bus();
    if (bus.Readers().size() >= SimOsdpBus::kMaxReaders)
        return nullptr;
    const DevIdent ident{nr, model.Type, soft, address};
    std::unique_ptr<SimReader> reader;
    if (model.IsG35)
        reader = std::make_unique<SimG35Module>(ident,
                                                DevIdent{static_cast<uint16_t>(nr + 1), kAttachedReaderType,
                                                         kAttachedReaderSoft, 0},
                                                DevIdent{static_cast<uint16_t>(nr + 2), kAttachedReaderType,
                                                         kAttachedReaderSoft, 0});
    else
        reader = std::make_unique<SimReader>(ident);
    reader->SetCapFlags(model.CapFlags);
    reader->SetBusSpeed(Manager(kFirst).BusSpeed());
    reader->SetSupply(kSupplyU, kSupplyUpp, kSupplyMaxUpp);
    ExpectStoredImage(reader->Firmware(), model.Type);
    if (!bus.Attach(*reader))
        return nullptr;
    BusReaders.push_back(std::move(reader));
    return BusReaders.back().get();
}

SimReader* BenchInstallation::AddReader(const ReaderModel& model)
{
    return AddReader(model, FreeNumber(), kAddedReaderSoft, FreeAddress());
}

void BenchInstallation::RemoveReader(const SimReader& reader)
{
    const auto found = std::find_if(BusReaders.begin(), BusReaders.end(),
                                    [&reader](const auto& held) { return held.get() == &reader; });
    if (found == BusReaders.end())
        return;
    Manager(kFirst).Bus().Detach(**found);
    MutedReaders.erase(found->get());
    BusReaders.erase(found);
}

bool BenchInstallation::HasReader(const SimReader* reader) const
{
    return std::any_of(BusReaders.begin(), BusReaders.end(), [reader](const auto& held) { return held.get() == reader; });
}

void BenchInstallation::SetManagerSilent(bool silent)
{
    SimFaultPlan& faults = Manager(kFirst).Faults();
    faults.Clear();
    if (silent)
        faults.Inject(SimFault::NoReply, SimFaultPlan::kAnyLetter, SimFaultPlan::kAlways);
    ManagerMuted = silent;
}

void BenchInstallation::SetReaderSilent(SimReader& reader, bool silent)
{
    reader.Faults().Clear();
    if (silent) {
        reader.Faults().Inject(SimFault::NoReply, SimFaultPlan::kAnyLetter, SimFaultPlan::kAlways);
        MutedReaders.insert(&reader);
    } else {
        MutedReaders.erase(&reader);
    }
}

bool BenchInstallation::ReaderSilent(const SimReader& reader) const { return MutedReaders.count(&reader) != 0; }

void BenchInstallation::SetK17Silent(bool silent)
{
    K17Muted = silent;
    if (silent)
        K17(kFirst).FaultNextReply(SimK17::ReplyFault::NoReply);
}

void BenchInstallation::CorruptNextManagerReply() { Manager(kFirst).Faults().Inject(SimFault::BadCrc); }

void BenchInstallation::CorruptNextReaderReply(SimReader& reader) { reader.Faults().Inject(SimFault::BadCrc); }

void BenchInstallation::CorruptNextK17Reply() { K17(kFirst).FaultNextReply(SimK17::ReplyFault::BadCrc); }

void BenchInstallation::RefuseNextManagerWrite() { Manager(kFirst).Faults().Refuse(kBusSpeedLetter); }

void BenchInstallation::RefuseNextReaderWrite(SimReader& reader) { reader.Faults().Refuse(kReaderConfigLetter); }

void BenchInstallation::RefuseNextK17Write()
{
    K17(kFirst).Refuse(kK17ConfigLetter);
    K17RefusalArmed = true;
    K17ConfigRequestsAtRefusal = K17(kFirst).ConfigLog().size();
}

void BenchInstallation::AfterK17Request()
{
    SimK17& k17 = K17(kFirst);
    // The K17 keeps a refusal until it is lifted; the bench lifts it once one configuration
    // part has been refused.
    if (K17RefusalArmed && k17.ConfigLog().size() > K17ConfigRequestsAtRefusal) {
        k17.ClearRefusals();
        K17RefusalArmed = false;
    }
    // A dropped reply is armed for one request at a time; silence arms the next one.
    if (K17Muted)
        k17.FaultNextReply(SimK17::ReplyFault::NoReply);
}

uint16_t BenchInstallation::FreeNumber() const
{
    // Each added reader takes three numbers, so that a G35 module's attached readers have the
    // two above its own.
    const auto taken = [this](uint16_t first) {
        return std::any_of(BusReaders.begin(), BusReaders.end(), [first](const auto& reader) {
            return reader->Ident().Nr >= first && reader->Ident().Nr < first + kNumbersPerReader;
        });
    };
    uint16_t nr = kFirstAddedNumber;
    while (taken(nr) && nr < kLastAddedNumber)
        nr = static_cast<uint16_t>(nr + kNumbersPerReader);
    return nr;
}

uint8_t BenchInstallation::FreeAddress() const
{
    unsigned highest = 0;
    for (const auto& reader : BusReaders)
        if (reader->Address() <= kMaxAddress)
            highest = std::max<unsigned>(highest, reader->Address());
    return highest < kMaxAddress ? static_cast<uint8_t>(highest + 1) : 0;
}
