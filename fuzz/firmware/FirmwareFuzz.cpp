// The firmware catalogue's record checks and the upgrade decisions taken from a device's
// identity. The input gives up to three image records (shaped ones, whose fields come from the
// input and whose length may be off, or raw bytes) and the identities of a manager, a K17
// (with the length of its identity reply) and up to four readers on the manager's bus, online
// or not. The catalogue is built from the records and asked for every type; each record found
// is walked block by block, device table included. Then the three upgrade procedures run
// against the simulated devices, which check what they receive and fail as the input asks
// (faults of the manager's frames, refusals of a command or a block). Besides crashes and sanitizer
// reports, a broken contract is a finding: a record found that is not well formed, an upgrade
// offered without a newer image or over a short identity, a progress view left open or going
// backwards, success after a failure, a link left open after a manager or K17 upgrade.
#include "device/ByteOrder.h"
#include "hid/K17Ids.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/FuzzSupport.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeProgressView.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxImages = 3;
constexpr size_t kMaxBlocks = 3;         // the record grows by 520 bytes a block
constexpr size_t kMaxRawRecord = 4200;
constexpr size_t kMaxReaders = 4;

// Checks the procedures' use of their view: each showing closed again, the bar within 0 to
// 100 and never going back while shown.
class CheckingView : public UpgradeProgressView {
public:
    void ShowUpgrade(const std::string&, const std::string& newVersion) override
    {
        Expect(!Shown, "a view is shown only when closed");
        Expect(!newVersion.empty(), "the view names the new version");
        Shown = true;
        ++Showings;
        Position = 0;
    }
    void UpgradeFailed(const UpgradeOutcome& outcome) override
    {
        Expect(Shown, "a failure is told while the view is shown");
        Expect(!outcome.Upgraded(), "a failure is no completed upgrade");
        ++Failures;
    }
    void SetProgress(int position) override
    {
        Expect(Shown && position >= Position && position <= 100, "the bar moves forward within 0 to 100");
        Position = position;
    }
    void Repaint() override { Expect(Shown, "only a shown view is painted"); }
    void CloseView() override
    {
        Expect(Shown, "only a shown view is closed");
        Shown = false;
    }

    bool Shown = false;
    int Failures = 0;
    int Showings = 0;
    int Position = 0;
};

uint16_t TypeWord(FuzzedDataProvider& input)
{
    const auto& slots = FirmwareCatalogue::SlotTypes();
    return input.ConsumeBool() ? slots[input.ConsumeIntegralInRange<size_t>(0, slots.size() - 1)]
                               : input.ConsumeIntegral<uint16_t>();
}

DevIdent Identity(FuzzedDataProvider& input)
{
    const uint16_t nr = input.ConsumeIntegral<uint16_t>();
    const uint16_t type = TypeWord(input);
    return DevIdent{nr, type, input.ConsumeIntegralInRange<uint16_t>(0, 3), input.ConsumeIntegral<uint16_t>()};
}

std::vector<uint8_t> Record(FuzzedDataProvider& input)
{
    if (input.ConsumeProbability<float>() < 0.2f)
        return input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxRawRecord));
    const size_t blocks = input.ConsumeIntegralInRange<size_t>(0, kMaxBlocks);
    const size_t size = FirmwareCatalogue::RecordSize(blocks);
    std::vector<uint8_t> record(input.ConsumeProbability<float>() < 0.1f
                                    ? input.ConsumeIntegralInRange<size_t>(0, FirmwareCatalogue::RecordSize(kMaxBlocks))
                                    : size);
    std::vector<uint8_t> header(FirmwareCatalogue::kHeaderSize);
    const uint16_t type = TypeWord(input);
    header[0] = static_cast<uint8_t>(type >> 8);
    header[1] = static_cast<uint8_t>(type);
    header[2] = input.ConsumeIntegralInRange<uint8_t>(0, 4);
    byteorder::WriteLe16(header.data() + 4, static_cast<uint16_t>(blocks));
    byteorder::WriteLe16(header.data() + 6, input.ConsumeProbability<float>() < 0.1f ? input.ConsumeIntegral<uint16_t>() : 0);
    std::copy(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(std::min(header.size(), record.size())),
              record.begin());
    return record;
}

// A record the catalogue hands out is well formed: its blocks and table entries lie inside it.
void WalkRecord(const FirmwareCatalogue& catalogue, uint16_t type, uint16_t nr)
{
    const uint8_t* image = catalogue.FindImage(type);
    if (image == nullptr)
        return;
    Expect(byteorder::ReadBe16(image) == type && byteorder::ReadLe16(image + 6) == 0, "a record found is for the type");
    unsigned sum = FirmwareCatalogue::Version(image);
    const size_t blocks = FirmwareCatalogue::BlockCount(image) + FirmwareCatalogue::kTableBlocks;
    for (size_t i = 0; i < blocks; ++i) {
        const uint8_t* block = FirmwareCatalogue::Block(image, i);
        sum += block[0] + block[FirmwareCatalogue::kBlockSize - 1];
    }
    const uint8_t* entry = FirmwareCatalogue::DeviceTableEntry(image, nr);
    sum += entry[0] + entry[FirmwareCatalogue::kTableEntrySize - 1];
    Expect(sum != 0xFFFFFFFF, "a record reads");
}

// Whether the catalogue holds an image newer than `soft` for `type`.
bool NewerImage(const FirmwareCatalogue& catalogue, uint16_t type, uint16_t soft)
{
    const uint8_t* image = catalogue.FindImage(type);
    return image != nullptr && FirmwareCatalogue::Version(image) > soft;
}

// A fault of the manager's link or a refusal, on one of the upgrade commands, for a few requests.
void ArmManagerFault(FuzzedDataProvider& input, SimManager& device)
{
    constexpr uint8_t kLetters[] = {'Z', 'Y', 'y', 'u'};
    const uint8_t letter = kLetters[input.ConsumeIntegralInRange<size_t>(0, sizeof kLetters - 1)];
    const int times = input.ConsumeIntegralInRange<int>(1, 3);
    if (input.ConsumeBool())
        device.Faults().Refuse(letter, input.ConsumeIntegralInRange<uint8_t>(1, 255), times);
    else
        device.Faults().Inject(static_cast<SimFault>(input.ConsumeIntegralInRange<uint8_t>(
                                   0, static_cast<uint8_t>(SimFault::FailedWrite))),
                               letter, times);
}

void ArmK17Fault(FuzzedDataProvider& input, SimK17& reader)
{
    constexpr uint8_t kLetters[] = {'Z', 'Y', 'y'};
    if (input.ConsumeBool())
        reader.Refuse(kLetters[input.ConsumeIntegralInRange<size_t>(0, sizeof kLetters - 1)],
                      input.ConsumeIntegralInRange<uint8_t>(1, 255));
    else
        reader.Firmware().RefuseBlock(input.ConsumeIntegralInRange<int>(0, static_cast<int>(kMaxBlocks)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, kMaxImages); i > 0; --i)
        records.push_back(Record(input));
    FirmwareCatalogue catalogue(records);

    const DevIdent managerIdent = Identity(input);
    const DevIdent k17Ident = Identity(input);
    const size_t k17IdentLength = input.ConsumeIntegralInRange<size_t>(0, DevIdent::kSize);
    std::vector<std::unique_ptr<SimReader>> readers;
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, kMaxReaders); i > 0; --i) {
        DevIdent ident = Identity(input);
        ident.Nr = static_cast<uint16_t>(ident.Nr | 1);  // a key of 0 would end the list
        readers.push_back(std::make_unique<SimReader>(ident));
        readers.back()->SetOnline(input.ConsumeProbability<float>() > 0.2f);
        if (input.ConsumeProbability<float>() < 0.2f)
            readers.back()->Firmware().RefuseBlock(input.ConsumeIntegralInRange<int>(0, static_cast<int>(kMaxBlocks) + 3));
    }
    const int oneReader = input.ConsumeIntegralInRange<int>(-1, OsdpManager::kMaxReaders + 1);

    for (uint16_t type : FirmwareCatalogue::SlotTypes())
        WalkRecord(catalogue, type, managerIdent.Nr);
    WalkRecord(catalogue, managerIdent.Type, managerIdent.Nr);

    VirtualClock clock;
    CheckingView view;
    FirmwareUpgrader upgrader(view, catalogue, clock);
    ReadingTrace trace;

    // The manager: its identity from 'M', as the poll has it after the connection start.
    SimUsbBus usb(clock);
    SimManager device(managerIdent);
    for (auto& reader : readers)
        device.Bus().Attach(*reader);
    usb.Plug(device);
    const bool managerFault = input.ConsumeProbability<float>() < 0.3f;
    OsdpManager manager(ManagerInterfaceGuid(), trace, usb, clock);
    Expect(manager.Link(), "the simulated manager opens");
    try {
        manager.StartConnection();
        manager.ReadReaderList();
    } catch (const WUsbErr&) {
        Expect(false, "the simulated manager answers");
    }
    if (managerFault)
        ArmManagerFault(input, device);
    // The readers first, while the manager's link is open.
    for (int index = 0; index < manager.ReaderCount(); ++index) {
        const ReaderEntry entry = manager.Readers()[static_cast<size_t>(index)];
        const bool needed = NewerImage(catalogue, entry.Ident.Type, entry.Ident.Soft);
        const int showings = view.Showings;
        const bool result = upgrader.UpgradeReader(manager, index).DealtWith();
        Expect(result || (needed && !entry.Online) || view.Showings > showings, "a reader pass fails only for cause");
        Expect(view.Showings == showings + (needed && entry.Online ? 1 : 0), "a reader is upgraded when it needs it and is online");
    }
    if (oneReader < 0 || oneReader >= OsdpManager::kMaxReaders)
        Expect(!upgrader.UpgradeReader(manager, oneReader).DealtWith(), "an index outside the table is no reader");
    upgrader.UpgradeAllReaders(manager);

    const bool managerNeeds = NewerImage(catalogue, manager.Ident.Type, manager.Ident.Soft);
    const int failuresBefore = view.Failures;
    const bool managerUpgraded = upgrader.UpgradeManager(manager, "RaVUVE Manager").Upgraded();
    Expect(!managerUpgraded || managerNeeds, "no manager upgrade without a newer image");
    Expect(!managerUpgraded || view.Failures == failuresBefore, "no failure told with a completed upgrade");
    Expect(managerNeeds ? !manager.HasUsbHandle() && manager.Ident == DevIdent{} : manager.HasUsbHandle(),
           "the link is closed after an attempt, untouched without one");
    Expect(!managerNeeds || managerUpgraded || !NewerImage(catalogue, managerIdent.Type, managerIdent.Soft),
           "a failed manager upgrade invalidates its image");

    // The K17, identified as the K17 step does.
    SimHidBus hid(clock);
    SimK17 reader(k17Ident);
    reader.SetIdentityLength(k17IdentLength);
    hid.Plug(reader);
    if (input.ConsumeProbability<float>() < 0.3f)
        ArmK17Fault(input, reader);
    VeK17 k17(kK17VendorId, kK17ProductId, trace, hid);
    Expect(k17.Open(), "the simulated K17 opens");
    try {
        k17.Identify();
    } catch (const VeHIDErr&) {
        Expect(false, "the simulated K17 answers");
    }
    const bool k17Needs = k17.IdentityComplete() && NewerImage(catalogue, k17.Ident.Type, k17.Ident.Soft);
    const bool k17Upgraded = upgrader.UpgradeK17(k17, "Czytnik klawiaturowy VE-K17").Upgraded();
    Expect(!k17Upgraded || k17Needs, "no K17 upgrade without a newer image or over a short identity");
    Expect(k17Needs ? !k17.IsOpen() : k17.IsOpen(), "the K17 is closed after an attempt, untouched without one");
    Expect(!view.Shown, "every view shown is closed again");
    return 0;
}
