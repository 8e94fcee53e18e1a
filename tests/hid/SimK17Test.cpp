#include "HidTestSupport.h"

#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"

#include <functional>
#include <utility>

namespace {

using hidtest::kReaderIdent;
using hidtest::OneReader;
using hidtest::Thrown;

// --- Firmware upgrade --------------------------------------------------------------------------

constexpr uint16_t kBlocks = 2;
// Has to differ from the Soft of kReaderIdent, or a restart with the new firmware could not be
// told from none.
constexpr uint8_t kNewVersion = 9;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 8;

// Builds an image of a header, the firmware blocks and a device table of four more blocks, 256
// entries in all with 64 to a block.
std::vector<uint8_t> Image()
{
    std::vector<uint8_t> image(kHeaderSize + kFirmwareBlockSize * (kBlocks + 4));
    // Steps of 13 make neighbouring 8-byte entries differ by 104 in each place, so another
    // reader's entry really has other bytes.
    for (size_t i = kHeaderSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13);
    // The type goes high byte first, while the block count below goes low byte first, as 02 00.
    image[0] = static_cast<uint8_t>(kReaderIdent.Type >> 8);
    image[1] = static_cast<uint8_t>(kReaderIdent.Type & 0xFF);
    image[2] = kNewVersion;
    image[3] = 0;
    byteorder::WriteLe16(image.data() + 4, kBlocks);
    byteorder::WriteLe16(image.data() + 6, 0);
    return image;
}

// The device-table entry of a reader numbered `nr`.
const uint8_t* Entry(const std::vector<uint8_t>& image, uint16_t nr)
{
    // Only the low byte of the number picks the entry. For 1234 it is 210: table block 210 / 64 =
    // 3, entry 210 % 64 = 18, so 144 bytes into that block. The number 1490, 256 higher, lands on
    // the same entry.
    const size_t low = nr & 0xFF;
    return image.data() + kHeaderSize + kFirmwareBlockSize * (kBlocks + low / 64) + kEntrySize * (low % 64);
}

struct UpgradeRow {
    const char* Name;
    std::function<void(SimK17&)> Arrange;
    uint16_t EntryFor;  // the reader number whose entry is sent
    bool Completes;
};

void PrintTo(const UpgradeRow& row, std::ostream* os) { *os << row.Name; }

// OneReader is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class K17Upgrade : public OneReader, public testing::WithParamInterface<UpgradeRow> {};

TEST_P(K17Upgrade, RestartsWithTheNewVersionOnlyWhenTheImageArrivedWhole)
{
    const UpgradeRow& row = GetParam();
    const std::vector<uint8_t> image = Image();
    // The simulated reader is told the image beforehand, so that it has something to judge the
    // transfer by.
    reader.Firmware().SetExpectedImage(image);
    row.Arrange(reader);
    const std::string pathBefore = bench.PathOf(reader);

    // The order is header, blocks, then table entry. A refusal throws out of the sequence, so
    // nothing after the refused step is sent and the error is that step's.
    const auto error = Thrown([&] {
        link.Command('Z', kHeaderSize, image.data());
        for (uint16_t i = 0; i < kBlocks; ++i)
            link.WriteBlock(i, image.data() + kHeaderSize + kFirmwareBlockSize * i);
        link.Command('y', kEntrySize, Entry(image, row.EntryFor));
    });

    // After a refusal the reader must be as before: same version, same path, and the open handle
    // still answers.
    if (!row.Completes) {
        ASSERT_TRUE(error) << row.Name;
        // A refused header, a refused block and a wrong table entry all reach the caller as the
        // same code.
        EXPECT_EQ(error->Code, vehiderr::kNotAccepted) << row.Name;
        EXPECT_EQ(reader.Ident().Soft, kReaderIdent.Soft) << row.Name;
        EXPECT_EQ(bench.PathOf(reader), pathBefore) << row.Name;
        EXPECT_FALSE(Thrown([&] { link.Identify(); })) << row.Name;
        return;
    }
    ASSERT_FALSE(error) << row.Name << ": code " << error->Code;
    EXPECT_EQ(reader.Firmware().BlocksReceived(), kBlocks);
    // The reader restarted: the old handle is dead, and it comes back under a new path.
    const auto stale = Thrown([&] { link.Identify(); });
    ASSERT_TRUE(stale);
    // The code differs from a refusal by the reader: here the system turns down the transfer
    // because the handle is dead.
    EXPECT_EQ(stale->Code, vehiderr::kSystemRefused);
    // The link still has the dead handle and must let it go before it can open the new path.
    link.Close();
    EXPECT_NE(bench.PathOf(reader), pathBefore);
    ASSERT_TRUE(link.Open());
    // Ident is read afresh, since the link still has the values from before the restart.
    link.Identify();
    EXPECT_EQ(link.Ident.Soft, kNewVersion);
    EXPECT_EQ(link.Ident.Nr, kReaderIdent.Nr);
}

// The entry 256 apart completes because it is the same entry; the number one higher picks the next
// entry and is refused.
INSTANTIATE_TEST_SUITE_P(
    Upgrades, K17Upgrade,
    testing::Values(UpgradeRow{"whole image", [](SimK17&) {}, kReaderIdent.Nr, true},
                    UpgradeRow{"entry of a number 256 apart", [](SimK17&) {}, static_cast<uint16_t>(kReaderIdent.Nr + 256), true},
                    UpgradeRow{"another reader's entry", [](SimK17&) {}, static_cast<uint16_t>(kReaderIdent.Nr + 1), false},
                    UpgradeRow{"header refused", [](SimK17& r) { r.Refuse('Z'); }, kReaderIdent.Nr, false},
                    UpgradeRow{"block 1 refused", [](SimK17& r) { r.Firmware().RefuseBlock(1); }, kReaderIdent.Nr,
                               false}));

// --- Request reports as the reader takes them -----------------------------------------------------

struct RequestRow {
    const char* Name;
    uint8_t ReportId;
    size_t ReportLength;
    std::function<void(std::vector<uint8_t>&)> Spoil;  // applied to a valid 'M' request
    // Kept apart from Answered because the bus may take a report whose frame the reader then
    // ignores.
    bool SetSucceeds;
    bool Answered;
};

void PrintTo(const RequestRow& row, std::ostream* os) { *os << row.Name; }

// Uses the bus without a link, so that reports can be sent in forms a link would not build.
class RequestReports : public testing::TestWithParam<RequestRow> {};

TEST_P(RequestReports, AreAnsweredOnlyWhenReportAndFrameAgree)
{
    const RequestRow& row = GetParam();
    VirtualClock clock;
    SimHidBus bench{clock};
    SimK17 reader{kReaderIdent};
    bench.Plug(reader);
    const HidPlatform::Handle handle = bench.OpenPath(bench.PathOf(reader));
    ASSERT_NE(handle, HidPlatform::kNoHandle);

    // Byte 0 is the report ID and the frame starts at byte 1. An 'M' frame without payload takes 5
    // bytes: length in 1 and 2, letter in 3, CRC in 4 and 5. The rest stays zero.
    std::vector<uint8_t> report(row.ReportLength, 0);
    report[0] = row.ReportId;
    frame::Build('M', nullptr, 0, report.data() + 1);
    // A row with nullptr holds an empty std::function, and calling that would throw.
    if (row.Spoil)
        row.Spoil(report);
    EXPECT_EQ(bench.SetFeature(handle, report.data(), report.size()), row.SetSucceeds) << row.Name;

    // The first byte tells the bus which report to fetch, so it is set before the call.
    uint8_t reply[VeHID::kReplyReportLength] = {VeHID::kReplyReportId};
    EXPECT_EQ(bench.GetFeature(handle, reply, sizeof reply), row.Answered) << row.Name;
    // Reports that are turned down or ignored must not count as requests.
    EXPECT_EQ(reader.RequestCount(), row.Answered ? 1u : 0u) << row.Name;
    if (row.Answered) {
        EXPECT_EQ(reply[3], 0x80 | 'M');
        // The length field includes the CRC, and a CRC run over a frame together with its own CRC
        // ends at 0.
        EXPECT_EQ(Crc16(reply + 1, byteorder::ReadLe16(reply + 1), kCrc16Initial), 0);
        // The reply is fetched once.
        EXPECT_FALSE(bench.GetFeature(handle, reply, sizeof reply));
    }
    bench.ClosePath(handle);
}

// Each ID has one length, 63 for A and 64 more for each later letter. J with 639 follows that step
// but lies past the last ID. A 5-byte frame fits report A, so in B it is taken by the bus and left
// unanswered. A length field of 63 is one more than the 62 bytes after the ID.
INSTANTIATE_TEST_SUITE_P(
    Reports, RequestReports,
    testing::Values(
        RequestRow{"valid", 'A', 63, nullptr, true, true},
        RequestRow{"ID A with 127 bytes", 'A', 127, nullptr, false, false},
        RequestRow{"ID before A", '@', 63, nullptr, false, false},
        RequestRow{"ID after I", 'J', 639, nullptr, false, false},
        RequestRow{"frame not in the smallest report", 'B', 127, nullptr, true, false},
        RequestRow{"bad CRC", 'A', 63, [](std::vector<uint8_t>& r) { r[4] ^= 0x01; }, true, false},
        RequestRow{"length field 4", 'A', 63, [](std::vector<uint8_t>& r) { r[1] = 4; }, true, false},
        RequestRow{"length field beyond the report", 'A', 63, [](std::vector<uint8_t>& r) { r[1] = 63; }, true,
                   false},
        RequestRow{"length field 0xFFFF", 'A', 63, [](std::vector<uint8_t>& r) { r[1] = r[2] = 0xFF; }, true,
                   false}));

TEST_F(OneReader, TheBenchPacesEachSetOnItsClockAndRefusesASecondOpen)
{
    bench.SetExchangeDelayMs(1);
    link.Identify();
    link.Identify();
    // One Identify costs one set, so two of them at 1 ms make 2 ms; fetching the reply adds
    // nothing.
    EXPECT_EQ(clock.TotalSleptMs(), 2u);

    // The fixture's link holds the reader, so a second open is refused until the link closes.
    EXPECT_EQ(bench.OpenPath(bench.PathOf(reader)), HidPlatform::kNoHandle);
    link.Close();
    const HidPlatform::Handle again = bench.OpenPath(bench.PathOf(reader));
    EXPECT_NE(again, HidPlatform::kNoHandle);
    bench.ClosePath(again);
}

// --- Nodes ---------------------------------------------------------------------------------------

// A valid 'M' request report, for transfers straight through the bench.
std::vector<uint8_t> IdentifyRequest()
{
    // 63 bytes is the length of report A, the smallest and so the only one accepted for this short
    // frame.
    std::vector<uint8_t> report(63, 0);
    report[0] = 'A';
    frame::Build('M', nullptr, 0, report.data() + 1);
    return report;
}

// Whether an 'M' request through `handle` is taken and answered.
bool Answers(SimHidBus& bench, HidPlatform::Handle handle)
{
    const std::vector<uint8_t> request = IdentifyRequest();
    uint8_t reply[VeHID::kReplyReportLength] = {VeHID::kReplyReportId};
    // The reply is asked for only if the request was taken, so false covers both a refused request
    // and a missing reply.
    return bench.SetFeature(handle, request.data(), request.size()) && bench.GetFeature(handle, reply, sizeof reply);
}

TEST(SimHidNodes, EachNodeIsListedUnderItsOwnPathWithTheKeyOfItsDevice)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimHidDevice keyboard{0x046D, 0xC31C};
    SimK17 combined{kReaderIdent};
    SimK17 split{kReaderIdent, SimK17::Layout::TwoNodes};
    // The list needs a single pointer type, hence the casts for the two readers. The order of
    // plugging is the order expected in the listing.
    for (SimHidDevice* device : {&keyboard, static_cast<SimHidDevice*>(&combined), static_cast<SimHidDevice*>(&split)})
        bench.Plug(*device);

    const std::vector<HidNode> nodes = bench.ListHidNodes();
    // One node each for the keyboard and the combined reader, two for the split one.
    ASSERT_EQ(nodes.size(), 4u);
    const std::vector<std::string> paths = {bench.PathOf(keyboard), bench.PathOf(combined), bench.PathOf(split, 0),
                                            bench.PathOf(split, 1)};
    const std::vector<bool> vendor = {false, true, false, true};
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].Path, paths[i]) << "node " << i;
        EXPECT_EQ(nodes[i].VendorCollection, vendor[i]) << "node " << i;
        EXPECT_FALSE(nodes[i].Device.empty()) << "node " << i;
    }
    // An index past the last node gives an empty path and no error.
    EXPECT_EQ(bench.PathOf(split, 2), "");
    EXPECT_NE(nodes[2].Path, nodes[3].Path);
    // The shared key is what shows that two paths lead to one device.
    EXPECT_EQ(nodes[2].Device, nodes[3].Device) << "the nodes of one device";
    EXPECT_NE(nodes[0].Device, nodes[1].Device);
    EXPECT_NE(nodes[1].Device, nodes[2].Device);
}

TEST(SimHidNodes, OnlyTheVendorNodeTakesFeatureReportsAndEachNodeIsHeldOnItsOwn)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimK17 reader{kReaderIdent, SimK17::Layout::TwoNodes};
    bench.Plug(reader);

    const HidPlatform::Handle keys = bench.OpenPath(bench.PathOf(reader, 0));
    ASSERT_NE(keys, HidPlatform::kNoHandle);
    uint16_t vendor = 0;
    uint16_t product = 0;
    // The keyboard node reports the same vendor and product ids as the vendor node, so the ids
    // alone cannot tell which one takes reports.
    ASSERT_TRUE(bench.GetAttributes(keys, vendor, product));
    EXPECT_EQ(vendor, kK17VendorId);
    EXPECT_EQ(product, kK17ProductId);
    EXPECT_FALSE(Answers(bench, keys)) << "the keyboard node has no feature reports";
    EXPECT_EQ(reader.RequestCount(), 0u);
    EXPECT_TRUE(bench.IsNodeHeld(reader, 0));
    EXPECT_FALSE(bench.IsNodeHeld(reader, 1));

    // The vendor node is free while the keyboard node is held, and refused once held itself.
    const HidPlatform::Handle reports = bench.OpenPath(bench.PathOf(reader, 1));
    ASSERT_NE(reports, HidPlatform::kNoHandle);
    EXPECT_TRUE(Answers(bench, reports));
    EXPECT_EQ(bench.OpenPath(bench.PathOf(reader, 1)), HidPlatform::kNoHandle);
    EXPECT_EQ(bench.OpenPath(bench.PathOf(reader, 0)), HidPlatform::kNoHandle);
    bench.ClosePath(keys);
    // The device counts as held while at least one node is; here the vendor node still is.
    EXPECT_TRUE(bench.IsHeld(reader));
    const HidPlatform::Handle again = bench.OpenPath(bench.PathOf(reader, 0));
    EXPECT_NE(again, HidPlatform::kNoHandle);
    // Handles are counted by node: `reports` and `again`.
    EXPECT_EQ(bench.HeldCount(), 2u);

    // Unplugging takes every node away.
    const std::vector<std::string> before = {bench.PathOf(reader, 0), bench.PathOf(reader, 1)};
    bench.Unplug(reader);
    EXPECT_TRUE(bench.ListHidNodes().empty());
    EXPECT_EQ(bench.HeldCount(), 0u);
    // `reports` was never closed; the unplug alone has ended it.
    EXPECT_FALSE(Answers(bench, reports));
    for (const std::string& path : before)
        EXPECT_EQ(bench.OpenPath(path), HidPlatform::kNoHandle) << path;

    // Plugged again, the same device gets fresh paths, so a remembered path does not lead back to
    // it.
    bench.Plug(reader);
    EXPECT_NE(bench.PathOf(reader, 0), before[0]);
    EXPECT_NE(bench.PathOf(reader, 1), before[1]);
}

// A device of two nodes that restarts after its first transfer.
class RestartingDevice : public SimHidDevice {
public:
    RestartingDevice() : SimHidDevice(0x1234, 0x5678, {Node{false}, Node{true}}) {}
    bool SetFeature(size_t, const uint8_t*, size_t) override { return true; }
    // Hands the restart over once and leaves None behind; otherwise each later query would restart
    // the device again.
    BusEvent TakeBusEvent() override { return std::exchange(Pending, BusEvent::None); }

private:
    BusEvent Pending = BusEvent::Restart;
};

TEST(SimHidNodes, ARestartRenewsEveryNodeAndItsDeviceKey)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    RestartingDevice device;
    bench.Plug(device);
    const std::vector<HidNode> before = bench.ListHidNodes();
    const HidPlatform::Handle first = bench.OpenPath(before[0].Path);
    const HidPlatform::Handle second = bench.OpenPath(before[1].Path);
    const uint8_t report[1] = {'A'};
    // The transfer that sets off the restart still succeeds; its effects show only afterwards.
    ASSERT_TRUE(bench.SetFeature(second, report, sizeof report));

    // Both handles are gone, also the one on the node that carried no transfer.
    EXPECT_EQ(bench.HeldCount(), 0u);
    uint16_t vendor = 0;
    uint16_t product = 0;
    EXPECT_FALSE(bench.GetAttributes(first, vendor, product));
    const std::vector<HidNode> after = bench.ListHidNodes();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Device, after[1].Device);
    // The key changes along with the paths, so a restarted device looks like a new one, while its
    // nodes keep their order and kind.
    EXPECT_NE(after[0].Device, before[0].Device);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(after[i].Path, before[i].Path) << "node " << i;
        EXPECT_EQ(after[i].VendorCollection, before[i].VendorCollection) << "node " << i;
    }
}

}  // namespace
