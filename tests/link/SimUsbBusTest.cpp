#include "LinkTestSupport.h"

#include "frame/CommandFrame.h"

#include <gtest/gtest.h>

#include <array>

// The simulated bulk installation as the other test folders and ravuve-bench script it.
namespace {

using namespace linktest;

constexpr size_t kHeaderSize = 16;
constexpr size_t kBlockSize = 520;
// A table block has room for 64 entries, 512 of its 520 bytes; Entry divides by the same 64.
constexpr size_t kEntrySize = 8;

// A firmware image record: header (type code most significant byte first, version, block
// count), C blocks, then the four device-table blocks.
Bytes MakeImage(uint16_t type, uint8_t version, uint16_t blocks)
{
    Bytes image(kHeaderSize + kBlockSize * (blocks + 4u));
    image[0] = static_cast<uint8_t>(type >> 8);
    image[1] = static_cast<uint8_t>(type);
    image[2] = version;
    image[4] = static_cast<uint8_t>(blocks);
    image[5] = static_cast<uint8_t>(blocks >> 8);
    // The filler repeats every 256 bytes, but each block starts 56 further on than the one before
    // (520 * 7 mod 256), so neighbouring blocks differ and a swapped pair shows.
    for (size_t i = kHeaderSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    return image;
}

const uint8_t* Block(const Bytes& image, size_t index) { return image.data() + kHeaderSize + kBlockSize * index; }

// Finds a device number's table entry by its low byte alone. For 0x0105 and two blocks the low
// byte is 5, so the entry is in block 2, 40 bytes in, at offset 1096 of the image; 0x0205 would
// give the same entry.
const uint8_t* Entry(const Bytes& image, uint16_t blocks, uint16_t nr)
{
    const size_t low = nr & 0xFF;
    return Block(image, blocks + low / 64) + kEntrySize * (low % 64);
}

TEST(SimUsbBus, ManagersAreListedInPlugOrderAndUnpluggingKillsTheirHandles)
{
    VirtualClock clock;
    SimUsbBus bench(clock);
    RecordingTrace trace;
    SimManager first(ManagerIdent(1), u"1");
    SimManager second(ManagerIdent(2), u"2");
    bench.Plug(first);
    bench.Plug(second);
    bench.Plug(first);  // already plugged: stays where it is
    EXPECT_EQ(bench.ListInterfacePaths(ManagerInterfaceGuid()),
              (std::vector<std::string>{bench.PathOf(first), bench.PathOf(second)}));

    OsdpManager link(ManagerInterfaceGuid(), trace, bench, clock);
    ASSERT_TRUE(link.Link());
    link.Identify();
    const std::string oldPath = bench.PathOf(first);
    bench.Unplug(first);
    EXPECT_FALSE(bench.IsPlugged(first));
    EXPECT_EQ(bench.HeldCount(), 0u);
    // The lost handle does not close the object. Its next command fails with the code of a refused
    // pipe time-out and no letter, so before 'n' is sent.
    EXPECT_TRUE(ThrowsWUsbErr([&] { link.Command('n', nullptr, 0, 50); }, wusberr::kPipeTimeout, 0));

    bench.Plug(first);  // back at the end, under a new path
    EXPECT_NE(bench.PathOf(first), oldPath);
    EXPECT_EQ(bench.ListInterfacePaths(ManagerInterfaceGuid()).back(), bench.PathOf(first));
    // Link on an open object returns true without looking for a device, so the dead handle has to
    // be given up first.
    link.CloseManager();
    ASSERT_TRUE(link.Link());
    EXPECT_TRUE(bench.IsHeld(second));  // now the first in the enumeration
}

TEST(SimUsbBus, AnUnpoweredManagerDropsWhatIsPushed)
{
    SimManager manager(ManagerIdent());
    SimReader reader(ReaderIdent(1, 1));
    // The manager is on no bus and so has no power: a card event and raw bytes are both lost at
    // once.
    manager.PushCard(reader, {});
    manager.QueueRaw({1, 2, 3});
    EXPECT_EQ(manager.QueuedTransfers(), 0u);
    EXPECT_FALSE(manager.IsPowered());
}

TEST(SimUsbBus, AManagerUpgradeEndsInARestartWithTheNewVersion)
{
    LinkRig b;
    b.Device.SetIdent(DevIdent{0x0105, kManagerType, 1, 96});
    constexpr uint16_t kBlocks = 2;
    const Bytes image = MakeImage(kManagerType, 2, kBlocks);
    b.Device.Firmware().SetExpectedImage(image);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Identify();
    const std::string path = b.Bus.PathOf(b.Device);

    // The order is the header with 'Z', the C blocks by index with 'Y', then with 'y' just this
    // manager's own table entry. The table blocks are not sent whole, as they are to a reader.
    b.Manager.Command('Z', image.data(), kHeaderSize, 1000);
    for (uint16_t i = 0; i < kBlocks; ++i)
        b.Manager.WriteBlock(i, Block(image, i));
    b.Manager.Command('y', Entry(image, kBlocks, 0x0105), kEntrySize, 2000);

    // The reply was read; the manager dropped off and came back under a new path.
    EXPECT_EQ(b.Device.Restarts(), 1);
    EXPECT_TRUE(b.Bus.IsPlugged(b.Device));
    EXPECT_NE(b.Bus.PathOf(b.Device), path);
    EXPECT_FALSE(b.Bus.IsHeld(b.Device));
    b.Manager.CloseManager();
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Identify();
    EXPECT_EQ(b.Manager.Ident.Soft, 2);
}

TEST(SimUsbBus, ARefusedManagerBlockAbandonsTheUpgrade)
{
    LinkRig b;
    const Bytes image = MakeImage(kManagerType, 2, 3);
    b.Device.Firmware().RefuseBlock(1);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Command('Z', image.data(), kHeaderSize, 1000);
    b.Manager.WriteBlock(0, Block(image, 0));
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.WriteBlock(1, Block(image, 1)); }, wusberr::kNoAck, 'Y'));
    EXPECT_EQ(b.Device.Restarts(), 0);
    EXPECT_TRUE(b.Bus.IsHeld(b.Device));
}

TEST(SimUsbBus, AReaderUpgradeRestartsTheReaderWithTheNewVersion)
{
    LinkRig b;
    SimReader reader(DevIdent{44, 66, 1, 9});
    b.Device.Bus().Attach(reader);
    constexpr uint16_t kBlocks = 2;
    const Bytes image = MakeImage(66, 3, kBlocks);
    reader.Firmware().SetExpectedImage(image);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();

    ASSERT_EQ(b.Manager.PassStatus(0, 'u', image.data(), kHeaderSize), 0);
    for (uint16_t i = 0; i < kBlocks + 4; ++i)
        ASSERT_EQ(b.Manager.WriteReaderBlock(0, i, Block(image, i)), 0) << "block " << i;
    EXPECT_TRUE(SameBytes(Bytes(Block(image, 0), Block(image, kBlocks + 4)), reader.Firmware().ReceivedBlocks()));

    for (int read = 0; read < SimReader::kRestartListReads; ++read) {
        b.Manager.ReadReaderList();
        EXPECT_FALSE(b.Manager.Readers()[0].Online) << "list read " << read;
        EXPECT_EQ(b.Manager.Readers()[0].Ident.Soft, 1);
    }
    b.Manager.ReadReaderList();
    EXPECT_TRUE(b.Manager.Readers()[0].Online);
    EXPECT_EQ(b.Manager.Readers()[0].Ident.Soft, 3);
}

TEST(SimUsbBus, BusSpeedCommandSetsTheManagerAndItsReaders)
{
    LinkRig b;
    SimReader reader(ReaderIdent(1, 1));
    b.Device.Bus().Attach(reader);
    ASSERT_TRUE(b.Manager.Link());
    // Low byte first: 0x0240 is 576, in units of 100 baud.
    const uint8_t speed[2] = {0x40, 0x02};
    b.Manager.Command('b', speed, sizeof speed, 50);
    EXPECT_TRUE(SameBytes({0x40, 0x02}, b.Device.PayloadsOf('b').at(0)));
    b.Manager.Identify();
    EXPECT_EQ(b.Manager.Ident.Aux, 576);
    EXPECT_EQ(reader.BusSpeed(), 576);

    const uint8_t odd[2] = {0x34, 0x12};
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.Command('b', odd, sizeof odd, 50); }, wusberr::kNoAck, 'b'));
    EXPECT_EQ(b.Device.BusSpeed(), 576);
}

TEST(SimUsbBus, G35ModuleAnswersItsPagesAndAPlainReaderAStatus)
{
    LinkRig b;
    const DevIdent left = ReaderIdent(11, 0);
    const DevIdent right = ReaderIdent(12, 0, 0x0005);
    SimG35Module module(DevIdent{77, SimG35Module::kType, 1, 5}, left, right);
    SimReader plain(ReaderIdent(78, 6));
    b.Device.Bus().Attach(module);
    b.Device.Bus().Attach(plain);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();

    std::array<uint8_t, 8> reply{};
    EXPECT_TRUE(b.Manager.ReadReaderPage(0, 1, reply));
    EXPECT_TRUE(SameBytes(Bytes(SimG35Module::kDefaultSettings.begin(), SimG35Module::kDefaultSettings.end()),
                          Bytes(reply.begin(), reply.end())));
    EXPECT_TRUE(b.Manager.ReadReaderPage(0, 2, reply));
    EXPECT_EQ(DevIdent::FromBytes(reply.data()), left);
    EXPECT_TRUE(b.Manager.ReadReaderPage(0, 3, reply));
    EXPECT_EQ(DevIdent::FromBytes(reply.data()), right);
    EXPECT_FALSE(b.Manager.ReadReaderPage(1, 1, reply)) << "a plain reader answers a status byte";

    const uint8_t settings[8] = {0x1F, 0x0B, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(b.Manager.WriteReaderConfig(0, 1, settings));
    EXPECT_EQ(module.Settings()[1], 0x0B);
    const uint8_t options[8] = {0x02, 0x20, 0x07, 0, 0, 0, 0, 0};
    EXPECT_TRUE(b.Manager.WriteReaderConfig(0, 0, options));
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b01u);
    EXPECT_EQ(b.Manager.Readers()[0].Option2, 0x07u);
}

TEST(SimUsbBus, ReadsWaitOnTheClock)
{
    LinkRig b;
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Identify();  // 20 ms for the drain's empty read
    EXPECT_EQ(b.Clock.ElapsedMs(), 20u);

    std::array<uint8_t, kEventDataSize> data{};
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
    EXPECT_EQ(b.Clock.ElapsedMs(), 25u);  // an empty read sleeps the pipe's time-out

    b.Bus.SetRoundTripDelayMs(3);
    b.Manager.Identify();
    EXPECT_EQ(b.Clock.ElapsedMs(), 28u);  // the reply was due 3 ms after the request

    // A reply due later than the time-out misses its wait and answers the resend's.
    b.Bus.SetRoundTripDelayMs(30);
    // The request goes out at 28 ms with its reply due at 58. Its wait gives up sooner, the resend
    // goes out, and the resend's wait ends at 58 with the first reply. Two earlier calls and these
    // two sends make four 'M' requests.
    b.Manager.Identify();
    EXPECT_EQ(b.Device.RequestCount('M'), 4u);
    EXPECT_EQ(b.Clock.ElapsedMs(), 28u + 30u);
    EXPECT_EQ(b.Device.QueuedTransfers(), 1u);  // the resend's reply, for the next wait to drop
}

TEST(SimUsbBus, BusTimingDelaysPassThroughRepliesByTheBusSpeed)
{
    LinkRig b;
    SimReader reader(ReaderIdent(1, 1));
    b.Device.Bus().Attach(reader);
    b.Device.SetBusTiming(true);
    b.Device.SetBusSpeed(96);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();
    const uint64_t before = b.Clock.ElapsedMs();
    const uint8_t address = 2;
    b.Manager.PassStatus(0, 'A', &address, 1);
    // 10 request and 10 reply bytes of 10 bits at 9600 baud: 20.8 ms, rounded up.
    EXPECT_EQ(b.Clock.ElapsedMs() - before, 21u);
}

TEST(SimUsbBus, AReadTakesOneTransferAndAtMostTheCapacity)
{
    LinkRig b;
    ASSERT_TRUE(b.Manager.Link());
    // The first exchange drains the input, so it has to come before the bytes below are queued.
    b.Manager.Identify();
    b.Device.QueueRaw({1, 2, 3, 4, 5, 6});
    b.Device.QueueRaw({7, 8});
    uint8_t buffer[16] = {};
    // A short read leaves the rest of its transfer for the next: 4 of 6 bytes, then 2. The second
    // read has room for 16 but does not go on into {7, 8}. With nothing queued the result is 0,
    // not an error.
    EXPECT_EQ(b.Manager.ReadBytes(buffer, 4), 4u);
    EXPECT_EQ(b.Manager.ReadBytes(buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(b.Manager.ReadBytes(buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(b.Manager.ReadBytes(buffer, sizeof buffer), 0u);
}

TEST(SimUsbBus, EveryRequestIsRecorded)
{
    LinkRig b;
    SimReader reader(ReaderIdent(1, 1));
    b.Device.Bus().Attach(reader);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();
    const uint8_t five = 5;
    b.Manager.PassCommand(0, 'S', &five, 1);
    // The length field says 9 while two bytes come. The temporary lives to the end of the
    // statement, long enough for the send.
    b.Manager.SendBytes(Bytes{0x09, 0x00}.data(), 2);  // a corrupt request: recorded, ignored
    EXPECT_EQ(b.Device.Requests().size(), 3u);
    EXPECT_EQ(b.Device.RequestCount('S'), 1u);
    ASSERT_EQ(reader.Received().size(), 1u);
    EXPECT_EQ(reader.Received()[0].Letter, 'S');
    EXPECT_TRUE(SameBytes({5}, reader.Received()[0].Payload));
    EXPECT_EQ(reader.ShowRequests(), 1);
    EXPECT_EQ(b.Device.QueuedTransfers(), 0u);
}

}  // namespace
