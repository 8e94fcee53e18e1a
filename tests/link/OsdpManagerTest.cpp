#include "LinkTestSupport.h"

#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

using namespace linktest;

constexpr int kNotListed = 3;

// A connected manager with three readers on its bus (addresses 3, 17 and 0), listed once.
struct ConnectedRig : LinkRig {
    SimReader First{ReaderIdent(101, 3)};
    SimReader Second{ReaderIdent(102, 17)};
    SimReader Third{ReaderIdent(103, 0)};

    ConnectedRig()
    {
        for (SimReader* reader : {&First, &Second, &Third})
            Device.Bus().Attach(*reader);
        EXPECT_TRUE(Manager.Link());
        Manager.StartConnection();
        Manager.ReadReaderList();
        Device.ClearRequests();
        Trace.Clear();
    }
};

Bytes Key(const SimReader& reader)
{
    const uint32_t key = reader.Key();
    return {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16),
            static_cast<uint8_t>(key >> 24)};
}

TEST(ManagerClockSeconds, ConvertsTheFileTimeToUnixSecondsModulo32Bits)
{
    constexpr uint64_t kTicks = kFileTimeTicksPerSecond;
    constexpr uint64_t k2024 = 1704067200ULL;
    EXPECT_EQ(ManagerClockSeconds((k2024 + kFileTimeToUnixSeconds) * kTicks), 0x65920080u);
    EXPECT_EQ(ManagerClockSeconds((k2024 + kFileTimeToUnixSeconds) * kTicks + kTicks - 1), 0x65920080u);
    EXPECT_EQ(ManagerClockSeconds(kFileTimeToUnixSeconds * kTicks), 0u);
    EXPECT_EQ(ManagerClockSeconds(0), 0u - 3054539008u);
    EXPECT_EQ(ManagerClockSeconds((0x100000000ULL + kFileTimeToUnixSeconds + 5) * kTicks), 5u);  // 2106 wraps
}

TEST(OsdpManager, StartConnectionIdentifiesClearsTheTableAndSetsTheClock)
{
    LinkRig b;
    SimReader reader(ReaderIdent(101, 3));
    b.Device.Bus().Attach(reader);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();
    ASSERT_EQ(b.Manager.ReaderCount(), 1);
    b.Device.ClearRequests();

    b.Manager.StartConnection();
    const auto& requests = b.Device.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0][frame::kLetterAt], 'M');
    EXPECT_EQ(requests[1][frame::kLetterAt], 'n');
    EXPECT_EQ(requests[2][frame::kLetterAt], 't');
    // VirtualClock starts at 2024-01-01 00:00:00 UTC.
    EXPECT_TRUE(SameBytes({0x80, 0x00, 0x92, 0x65}, b.Device.PayloadsOf('t').at(0)));
    EXPECT_EQ(b.Device.ClockSetTo(), 1704067200u);
    EXPECT_EQ(b.Manager.Ident, b.Device.Ident());
    EXPECT_EQ(b.Manager.ReaderCount(), 0);
    EXPECT_EQ(b.Manager.Readers()[0].Ident, DevIdent{});
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), OsdpManager::kCommandTimeoutMs);
}

TEST(OsdpManager, StartConnectionFailsOnARefusedClock)
{
    LinkRig b;
    b.Device.Faults().Refuse('t');
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.StartConnection(); }, wusberr::kNoAck, 't'));
}

TEST(OsdpManager, ReadReaderListFillsTheTableAndReportsChanges)
{
    ConnectedRig b;
    EXPECT_EQ(b.Manager.ReaderCount(), 3);
    EXPECT_EQ(b.Manager.MaxAddress(), 17u);
    EXPECT_TRUE(b.Manager.AnyOnline());
    EXPECT_EQ(b.Manager.Readers()[1].Ident, b.Second.Ident());
    EXPECT_EQ(b.Manager.ReadReaderList(), 0u);  // nothing changed

    b.Second.SetOptions(0x06, 0x20, 0x01);
    b.Third.SetSupply(1234, 5, 9);  // supply values are no change
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b010u);
    EXPECT_EQ(b.Manager.Readers()[1].Option0, 0x06u);
    EXPECT_EQ(b.Manager.Readers()[1].Option1, 0x20u);
    EXPECT_EQ(b.Manager.Readers()[1].Option2, 0x01u);
    EXPECT_EQ(b.Manager.Readers()[2].SupplyU, 1234);
    EXPECT_EQ(b.Manager.Readers()[2].SupplyUpp, 5);
    EXPECT_EQ(b.Manager.Readers()[2].SupplyMaxUpp, 9);

    b.First.SetState(2);  // state 2 is not online, 3 is
    b.Second.SetState(2);
    b.Third.SetState(2);
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b111u);
    EXPECT_FALSE(b.Manager.Readers()[0].Online);
    EXPECT_FALSE(b.Manager.AnyOnline());
    b.Third.SetState(3);
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b100u);
    EXPECT_TRUE(b.Manager.Readers()[2].Online);
    EXPECT_TRUE(b.Manager.AnyOnline());
}

TEST(OsdpManager, EachListedFieldCountsAsAChange)
{
    struct Row {
        const char* Name;
        std::function<void(SimReader&)> Change;
        bool Changed;
    };
    const Row rows[] = {
        {"number", [](SimReader& r) { r.SetIdent(DevIdent{9, r.Ident().Type, r.Ident().Soft, r.Ident().Aux}); }, true},
        {"software version", [](SimReader& r) { r.SetSoft(8); }, true},
        {"address", [](SimReader& r) { r.SetAddress(4); }, true},
        {"capability flags", [](SimReader& r) { r.SetCapFlags(0x18); }, true},
        {"bus speed", [](SimReader& r) { r.SetBusSpeed(192); }, true},
        {"option byte 2", [](SimReader& r) { r.SetOptions(0, 0, 1); }, true},
        {"online state 3 to 4", [](SimReader& r) { r.SetState(4); }, false},
        {"supply values", [](SimReader& r) { r.SetSupply(1, 2, 3); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ConnectedRig b;
        row.Change(b.First);
        EXPECT_EQ(b.Manager.ReadReaderList() & 1u, row.Changed ? 1u : 0u);
    }
}

TEST(OsdpManager, TheListEndsAtTheFirstRecordWithKeyZero)
{
    ConnectedRig b;
    // 66 bytes: the first reader, an empty record, then a reader that is not taken.
    const SimReader stranger(ReaderIdent(999, 40));
    const Bytes list = Concat(Concat(ListRecord(b.First), Bytes(SimReader::kListRecordSize, 0)), ListRecord(stranger));
    b.Device.Faults().ReplaceReply('N', list);
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b110u);  // entry 1 was emptied, entry 2 is no longer reached
    EXPECT_EQ(b.Manager.ReaderCount(), 1);
    EXPECT_EQ(b.Manager.Readers()[1].Ident, DevIdent{});
    EXPECT_EQ(b.Manager.Readers()[2].Ident, b.Third.Ident());  // beyond the count: untouched
    EXPECT_EQ(b.Manager.MaxAddress(), 3u);

    // An empty bus answers one empty record; entry 0 is emptied too.
    b.Device.Bus().DetachAll();
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b001u);
    EXPECT_EQ(b.Manager.ReaderCount(), 0);
    EXPECT_EQ(b.Manager.MaxAddress(), 0u);
    EXPECT_FALSE(b.Manager.AnyOnline());
    EXPECT_EQ(b.Manager.ReadReaderList(), 0u);  // two empty keys copy nothing
}

TEST(OsdpManager, ListRepliesOfAWrongLengthThrowCodeSix)
{
    for (size_t length : {size_t{21}, size_t{23}, size_t{44 + 1}, size_t{726}, size_t{1000}}) {
        SCOPED_TRACE(length);
        ConnectedRig b;
        Bytes list(length, 0);
        list[0] = 1;  // a listed key, so a truncated read could not pass as a short list
        b.Device.Faults().ReplaceReply('N', list);
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ReadReaderList(); }, wusberr::kBadReply, 'N'));
        EXPECT_EQ(b.Manager.ReaderCount(), 3);
        EXPECT_EQ(b.Manager.MaxAddress(), 0u);
    }
}

TEST(OsdpManager, AFullBusOf32ReadersIsListedFromOneReply)
{
    LinkRig b;
    std::vector<std::unique_ptr<SimReader>> readers;
    for (uint16_t i = 0; i < OsdpManager::kMaxReaders; ++i) {
        readers.push_back(std::make_unique<SimReader>(ReaderIdent(static_cast<uint16_t>(200 + i), uint8_t(i + 1))));
        ASSERT_TRUE(b.Device.Bus().Attach(*readers.back()));
    }
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_EQ(b.Manager.ReadReaderList(), 0xFFFFFFFFu);
    EXPECT_EQ(b.Manager.ReaderCount(), 32);
    EXPECT_EQ(b.Manager.MaxAddress(), 32u);
    EXPECT_EQ(b.Manager.Readers()[31].Ident, readers[31]->Ident());
}

TEST(OsdpManager, ClearReadersEmptiesTheTableWithoutTraffic)
{
    ConnectedRig b;
    b.Manager.ClearReaders();
    EXPECT_EQ(b.Manager.ReaderCount(), 0);
    EXPECT_FALSE(b.Manager.AnyOnline());
    EXPECT_EQ(b.Manager.MaxAddress(), 17u);
    EXPECT_EQ(b.Manager.Readers()[1].Ident, DevIdent{});
    EXPECT_EQ(b.Manager.Readers()[1].BusSpeed, b.Second.BusSpeed());
    EXPECT_TRUE(b.Device.Requests().empty());
    EXPECT_TRUE(b.Trace.Calls.empty());
}

TEST(OsdpManager, FetchEventMatchesTheKeyAndZeroFillsTheRest)
{
    ConnectedRig b;
    std::array<uint8_t, kEventDataSize> data;
    data.fill(0xAA);
    b.Device.PushCard(b.Third, {1, 2, 3, 4, 5, 6, 7, 8});
    b.Device.PushStatus(b.Second, 0x01, 0x02);
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 2);
    EXPECT_TRUE(SameBytes({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, Bytes(data.begin(), data.begin() + 12)));
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), OsdpManager::kEventTimeoutMs);

    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 1);
    EXPECT_TRUE(SameBytes(Bytes{8, 1, 2}, Bytes(data.begin(), data.begin() + 3)));
    EXPECT_TRUE(std::all_of(data.begin() + 3, data.end(), [](uint8_t v) { return v == 0; }))
        << "no stale bytes of the card event";
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
    EXPECT_TRUE(b.Device.Requests().empty());  // nothing is sent
}

TEST(OsdpManager, FetchEventDropsUnknownKeysAndShortPayloads)
{
    ConnectedRig b;
    SimReader stranger(ReaderIdent(999, 9));
    std::array<uint8_t, kEventDataSize> data{};
    b.Device.PushPin(stranger, "1234");
    b.Device.QueueFrame('e', {0x65, 0x00, 0x46});  // shorter than a key
    b.Device.PushPin(b.First, "42");
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 0);
    EXPECT_TRUE(SameBytes({6, '4', '2', 0}, Bytes(data.begin(), data.begin() + 4)));
}

TEST(OsdpManager, FetchEventPassesAtMost256BytesOfData)
{
    ConnectedRig b;
    Bytes longEvent(300);
    for (size_t i = 0; i < longEvent.size(); ++i)
        longEvent[i] = static_cast<uint8_t>(i);
    b.Device.PushEvent(b.Second, longEvent);
    std::array<uint8_t, kEventDataSize + 8> data;
    data.fill(0xAA);
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 1);
    EXPECT_TRUE(SameBytes(Bytes(longEvent.begin(), longEvent.begin() + 256), Bytes(data.begin(), data.begin() + 256)));
    EXPECT_EQ(data[256], 0xAA);  // the caller's buffer ends at 256
}

TEST(OsdpManager, EventsPushedDuringACommandWaitForTheNextFetch)
{
    ConnectedRig b;
    std::array<uint8_t, kEventDataSize> data{};
    b.Device.PushPin(b.First, "1");
    b.Device.PushPin(b.Second, "2");
    b.Manager.ReadReaderList();  // its wait reads both events before the list reply
    EXPECT_EQ(b.Manager.KeptFrameCount(), 2u);
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 0);
    EXPECT_TRUE(SameBytes({6, '1', 0}, Bytes(data.begin(), data.begin() + 3)));
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 1);
    EXPECT_TRUE(SameBytes({6, '2', 0}, Bytes(data.begin(), data.begin() + 3)));
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
}

TEST(OsdpManager, KeptEventsAreBoundedAndDoNotOutliveTheLink)
{
    ConnectedRig b;
    std::array<uint8_t, kEventDataSize> data{};
    const int pushed = static_cast<int>(VeWUsbBulkD::kMaxKeptFrames) + 6;
    for (int i = 0; i < pushed; ++i)
        b.Device.PushPin(b.First, std::to_string(i));
    b.Manager.ReadReaderList();
    ASSERT_EQ(b.Manager.KeptFrameCount(), VeWUsbBulkD::kMaxKeptFrames);
    ASSERT_EQ(b.Manager.FetchEvent(data.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 1)), "6") << "the oldest gave way";

    // The first fetch of a new link, before anything is sent, sees none of the old link's events.
    b.Manager.CloseManager();
    EXPECT_EQ(b.Manager.KeptFrameCount(), 0u);
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
}

// Closing and opening through the plain device class forget the link's input as well.
TEST(OsdpManager, TheDeviceClassAloneForgetsTheLinksInput)
{
    ConnectedRig b;
    b.Device.PushPin(b.First, "1");
    b.Manager.ReadReaderList();
    ASSERT_EQ(b.Manager.KeptFrameCount(), 1u);
    WUsbBulkD& device = b.Manager;
    device.Close();
    EXPECT_EQ(b.Manager.KeptFrameCount(), 0u);
    ASSERT_TRUE(device.Link());
    std::array<uint8_t, kEventDataSize> data{};
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
}

TEST(OsdpManager, AddressInUseLooksAtTheOtherValidEntries)
{
    ConnectedRig b;
    struct Row {
        int Index;
        uint32_t Address;
        bool InUse;
    };
    const Row rows[] = {{0, 17, true}, {1, 17, false}, {2, 3, true}, {0, 3, false}, {-1, 0, true}, {2, 0, false},
                        {0, 5, false}, {0, 17 + 256, false}};
    for (const Row& row : rows)
        EXPECT_EQ(b.Manager.AddressInUse(row.Index, row.Address), row.InUse) << row.Index << " " << row.Address;
    EXPECT_TRUE(b.Device.Requests().empty());
    // Entries beyond the count are not read.
    b.Device.Bus().Detach(b.Second);
    b.Device.Bus().Detach(b.Third);
    b.Manager.ReadReaderList();
    EXPECT_FALSE(b.Manager.AddressInUse(0, 17));
}

// Every row the list no longer reaches is marked, not only the first: the caller redraws
// them from the mask alone.
TEST(OsdpManager, TheListReadMarksEveryRowItVacates)
{
    ConnectedRig b;
    b.Device.Bus().Detach(b.Second);
    b.Device.Bus().Detach(b.Third);
    EXPECT_EQ(b.Manager.ReadReaderList(), 0b110u);
    EXPECT_EQ(b.Manager.ReaderCount(), 1);
    EXPECT_EQ(b.Manager.ReadReaderList(), 0u) << "nothing changed since";
}

TEST(OsdpManager, PassStatusSendsTheKeyedFrameAndReturnsTheStatus)
{
    ConnectedRig b;
    const uint8_t address = 42;
    EXPECT_EQ(b.Manager.PassStatus(1, 'A', &address, 1), 0);
    ASSERT_EQ(b.Device.Requests().size(), 1u);
    Bytes expected = Concat({0x0A, 0x00, 'A'}, Key(b.Second));
    expected.push_back(42);
    const uint16_t crc = Crc16(expected.data(), expected.size(), kCrc16Initial);
    expected.push_back(static_cast<uint8_t>(crc));
    expected.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_TRUE(SameBytes(expected, b.Device.Requests()[0]));
    EXPECT_EQ(b.Second.Address(), 42);
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), OsdpManager::kPassTimeoutMs);
}

TEST(OsdpManager, PassThroughDropsRepliesOfAnotherLetterOrKey)
{
    ConnectedRig b;
    const uint8_t five = 5;
    // Queued in front of the real reply: another key, another letter, a frame too short for a key.
    b.Device.QueueFrame('S' | 0x80, Concat(Key(b.First), {0}));
    b.Device.QueueFrame('A' | 0x80, Concat(Key(b.Second), {0}));
    b.Device.QueueFrame('S' | 0x80, {0x66, 0x00, 0x46});
    b.Second.Faults().Refuse('S', 9);
    EXPECT_EQ(b.Manager.PassStatus(1, 'S', &five, 1), 9);
    EXPECT_EQ(b.Device.RequestCount('S'), 1u);
}

// A frame of 8 bytes holds three key bytes; read past them, its CRC's first byte would
// complete the key. The reader's type is chosen so that it does.
TEST(OsdpManager, AReplyTooShortForAKeyIsNeverTakenForOne)
{
    const Bytes head = {0x08, 0x00, 'S' | 0x80, 0x65, 0x00, 0x46};
    const uint16_t crc = Crc16(head.data(), head.size(), kCrc16Initial);
    const auto type = static_cast<uint16_t>(((crc & 0xFF) << 8) | 0x46);
    LinkRig b;
    SimReader reader(DevIdent{0x0065, type, 1, 1});
    b.Device.Bus().Attach(reader);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();
    ASSERT_EQ(b.Manager.ReaderCount(), 1);
    b.Device.QueueFrame('S' | 0x80, {0x65, 0x00, 0x46});
    b.Device.QueueFrame('S' | 0x80, {0x65, 0x00, 0x46});
    reader.Faults().Inject(SimFault::NoReply, 'S', SimFaultPlan::kAlways);
    uint8_t status[1];
    const uint8_t five = 5;
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.PassExchange(0, 'S', &five, 1, status, sizeof status); },
                              wusberr::kNoReply, 'S'));
}

TEST(OsdpManager, AReplyForAnotherKeyIsDroppedAndTheRequestResentThenCodeThree)
{
    ConnectedRig b;
    b.Second.Faults().Inject(SimFault::WrongKey, 'S', SimFaultPlan::kAlways);
    const uint8_t five = 5;
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.PassCommand(1, 'S', &five, 1); }, wusberr::kNoReply, 'S'));
    EXPECT_EQ(b.Device.RequestCount('S'), 2u);
    EXPECT_EQ(b.Second.ShowRequests(), 2);  // the reader did answer, under a wrong key
}

TEST(OsdpManager, PassThroughResendsOnceToASilentReader)
{
    ConnectedRig b;
    b.Second.Faults().Inject(SimFault::NoReply, 'S');
    const uint8_t five = 5;
    b.Manager.PassCommand(1, 'S', &five, 1);
    EXPECT_EQ(b.Device.RequestCount('S'), 2u);
    EXPECT_EQ(b.Second.ShowRequests(), 1);
}

TEST(OsdpManager, PassThroughToAnIndexNotListedSendsNothing)
{
    ConnectedRig b;
    uint8_t reply[8];
    const uint8_t page = 1;
    EXPECT_EQ(b.Manager.PassExchange(kNotListed, 'c', &page, 1, reply, sizeof reply), 0u);
    EXPECT_EQ(b.Manager.PassExchange(-1, 'c', &page, 1, reply, sizeof reply), 0u);
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.PassStatus(kNotListed, 'A', &page, 1); }, wusberr::kNoReply, 'A'));
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.PassCommand(kNotListed, 'S', &page, 1); }, wusberr::kNoReply, 'S'));
    std::array<uint8_t, 8> data{};
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ReadReaderPage(kNotListed, page, data); }, wusberr::kBadReply, 'c'));
    EXPECT_TRUE(b.Device.Requests().empty());
    EXPECT_TRUE(b.Trace.Calls.empty());
}

TEST(OsdpManager, PassThroughPayloadOver1023BytesSendsNothing)
{
    ConnectedRig b;
    const Bytes payload(OsdpManager::kMaxPassPayload + 1, 0);
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.PassStatus(0, 'u', payload.data(), payload.size()); },
                              wusberr::kNoReply, 'u'));
    EXPECT_TRUE(b.Device.Requests().empty());
}

// A page is its 8 bytes; a reader without the page answers one status byte; anything else is
// no answer to a page read.
TEST(OsdpManager, ReadReaderPageLengthRules)
{
    struct Row {
        const char* Name;
        std::optional<Bytes> Reply;  // none: the module's own answer
        std::optional<bool> Read;    // none: throws code 6
    };
    const Row rows[] = {
        {"8 bytes", std::nullopt, true},
        {"1-byte status 7", Bytes{7}, false},
        {"1-byte status 0", Bytes{0}, false},
        {"3 bytes", Bytes{1, 2, 3}, std::nullopt},
        {"9 bytes", Bytes(9, 1), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkRig b;
        SimG35Module module(DevIdent{77, SimG35Module::kType, 1, 5}, ReaderIdent(1, 0), ReaderIdent(2, 0));
        b.Device.Bus().Attach(module);
        ASSERT_TRUE(b.Manager.Link());
        b.Manager.ReadReaderList();
        if (row.Reply)
            module.Faults().ReplaceReply('c', *row.Reply);
        std::array<uint8_t, 8> page{};
        std::optional<bool> read;
        const auto error = Thrown([&] { read = b.Manager.ReadReaderPage(0, 1, page); });
        EXPECT_EQ(read, row.Read);
        EXPECT_EQ(error ? std::optional<int32_t>(error->Code) : std::nullopt,
                  row.Read ? std::nullopt : std::optional<int32_t>(wusberr::kBadReply));
    }
}

// The three pages of a G35 share letter and key: a page answered late must not shift the others.
TEST(OsdpManager, APageAnsweredLateDoesNotShiftTheNextPages)
{
    LinkRig b;
    const DevIdent first = ReaderIdent(1, 0);
    const DevIdent second = ReaderIdent(2, 0);
    SimG35Module module(DevIdent{77, SimG35Module::kType, 1, 5}, first, second);
    b.Device.Bus().Attach(module);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.ReadReaderList();
    module.Faults().Inject(SimFault::LateReply, 'c');
    std::array<Bytes, 3> pages;
    for (uint8_t page = 1; page <= 3; ++page) {
        std::array<uint8_t, 8> reply{};
        EXPECT_TRUE(b.Manager.ReadReaderPage(0, page, reply));
        pages[page - 1].assign(reply.begin(), reply.end());
    }
    Bytes firstBytes(8);
    Bytes secondBytes(8);
    first.ToBytes(firstBytes.data());
    second.ToBytes(secondBytes.data());
    EXPECT_TRUE(SameBytes(Bytes(SimG35Module::kDefaultSettings.begin(), SimG35Module::kDefaultSettings.end()), pages[0]));
    EXPECT_TRUE(SameBytes(firstBytes, pages[1]));
    EXPECT_TRUE(SameBytes(secondBytes, pages[2]));
}

TEST(OsdpManager, PassCommandAndPassStatusRules)
{
    struct Row {
        const char* Name;
        Bytes Reply;
        std::optional<int32_t> CommandCode;
        std::optional<int32_t> StatusCode;
    };
    const Row rows[] = {
        {"status 0", {0}, std::nullopt, std::nullopt},
        {"status 1", {1}, wusberr::kNoAck, std::nullopt},
        {"two bytes", {0, 0}, wusberr::kNoReply, wusberr::kNoReply},
        // A reply without a status byte has come: no resend, but no status either.
        {"key only", {}, wusberr::kNoReply, wusberr::kNoReply},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ConnectedRig b;
        b.First.Faults().ReplaceReply('S', row.Reply, 2);
        const uint8_t five = 5;
        const auto command = Thrown([&] { b.Manager.PassCommand(0, 'S', &five, 1); });
        EXPECT_EQ(command ? std::optional<int32_t>(command->Code) : std::nullopt, row.CommandCode);
        uint8_t status = 0xFF;
        const auto plain = Thrown([&] { status = b.Manager.PassStatus(0, 'S', &five, 1); });
        EXPECT_EQ(plain ? std::optional<int32_t>(plain->Code) : std::nullopt, row.StatusCode);
        if (!plain) {
            EXPECT_EQ(status, row.Reply[0]);
        }
    }
}

// The bus speed and the show command either throw on a refusal (the window's operations) or
// hand the status back (ravuve-cli's, which tells a refusal from a broken link).
TEST(OsdpManager, BusSpeedAndShowRefusalsThrowOrReturnTheStatus)
{
    ConnectedRig b;
    b.Device.Faults().Refuse('b', 2);
    EXPECT_EQ(b.Manager.BusSpeedStatus(19200), 2);
    EXPECT_TRUE(SameBytes(Bytes{0x07, 0x00, 'b', 0xC0, 0x00, 0x60, 0x1E}, b.Device.Requests().back()));
    b.Device.Faults().Refuse('b', 2);
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.SetBusSpeed(19200); }, wusberr::kNoAck, 'b'));
    EXPECT_EQ(b.Manager.BusSpeedStatus(19200), 0);

    b.First.Faults().Refuse('S', 3);
    EXPECT_EQ(b.Manager.ShowReaderStatus(0), 3);
    EXPECT_TRUE(SameBytes(Concat(Key(b.First), {5}), b.Device.PayloadsOf('S').back()));
    b.First.Faults().Refuse('S', 3);
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ShowReader(0); }, wusberr::kNoAck, 'S'));
    EXPECT_EQ(b.Manager.ShowReaderStatus(0), 0);
}

TEST(OsdpManager, WriteReaderConfigSendsThePageAndTheBlock)
{
    ConnectedRig b;
    const uint8_t block[8] = {0x04, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(b.Manager.WriteReaderConfig(2, 0, block));
    EXPECT_TRUE(SameBytes(Concat(Key(b.Third), {0, 0x04, 0, 0, 0, 0, 0, 0, 0}), b.Device.PayloadsOf('C').at(0)));
    EXPECT_EQ(b.Third.Options()[0], 0x04);
    EXPECT_FALSE(b.Manager.WriteReaderConfig(2, 1, block));  // a plain reader has no page 1
}

TEST(OsdpManager, WriteReaderConfigAllGoesOnAfterARefusal)
{
    ConnectedRig b;
    b.Second.Faults().Refuse('C', 1);
    const uint8_t block[8] = {0x02, 0x20, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(b.Manager.WriteReaderConfigAll(block));
    EXPECT_EQ(b.Device.RequestCount('C'), 3u);
    EXPECT_EQ(b.First.Options()[1], 0x20);
    EXPECT_EQ(b.Third.Options()[1], 0x20);

    // Offline readers are skipped; all the others accepting gives true.
    b.Third.SetOnline(false);
    b.Manager.ReadReaderList();
    b.Device.ClearRequests();
    EXPECT_TRUE(b.Manager.WriteReaderConfigAll(block));
    EXPECT_EQ(b.Device.RequestCount('C'), 2u);
}

TEST(OsdpManager, WriteReaderConfigAllEndsAtALinkFailure)
{
    ConnectedRig b;
    b.Second.Faults().Inject(SimFault::NoReply, 'C', SimFaultPlan::kAlways);
    const uint8_t block[8] = {};
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.WriteReaderConfigAll(block); }, wusberr::kNoReply, 'C'));
    EXPECT_EQ(b.Third.Received().size(), 0u);
}

TEST(OsdpManager, WriteReaderBlockSendsTheIndexAndTheBlock)
{
    ConnectedRig b;
    Bytes block(kFirmwareBlockSize, 0x5A);
    b.First.Faults().Refuse('u', 3);
    EXPECT_EQ(b.Manager.WriteReaderBlock(0, 0x0102, block.data()), 3);
    Bytes expected = Concat(Key(b.First), {0x02, 0x01});
    EXPECT_TRUE(SameBytes(Concat(expected, block), b.Device.PayloadsOf('u').at(0)));
}

TEST(OsdpManager, CloseManagerClosesAndZeroesTheIdentity)
{
    ConnectedRig b;
    ASSERT_NE(b.Manager.Ident, DevIdent{});
    b.Manager.CloseManager();
    EXPECT_FALSE(b.Manager.LinkIsOpen());
    EXPECT_FALSE(b.Bus.IsHeld(b.Device));
    EXPECT_EQ(b.Manager.Ident, DevIdent{});
    EXPECT_EQ(b.Manager.ReaderCount(), 3);  // the table lives across connections
    b.Manager.CloseManager();             // safe on a closed object
    EXPECT_FALSE(b.Manager.LinkIsOpen());
}

// After an unplug every call on the dead handles fails. A wait on the IN pipe reads silence; a
// pipe time-out that has to reach the driver is refused. Either way the first command that
// needs the link throws, which is how the poll notices the unplug in the same step.
TEST(OsdpManager, AnUnpluggedManagerFailsTheNextCommandThatNeedsTheLink)
{
    std::array<uint8_t, kEventDataSize> data{};
    {
        SCOPED_TRACE("unplugged during the list read");
        ConnectedRig b;
        b.Device.Faults().Inject(SimFault::UnplugMidExchange, 'N');
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ReadReaderList(); }, wusberr::kNoReply, 'N'));
        EXPECT_EQ(b.Device.RequestCount('N'), 1u);
        EXPECT_TRUE(b.Manager.LinkIsOpen());  // closing is the caller's task
        // The list read left 50 ms on the pipe; the fetch's 5 ms is refused.
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.FetchEvent(data.data()); }, wusberr::kPipeTimeout, 0));
    }
    {
        SCOPED_TRACE("unplugged between two event fetches");
        ConnectedRig b;
        EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);
        b.Bus.Unplug(b.Device);
        EXPECT_EQ(b.Manager.FetchEvent(data.data()), OsdpManager::kNoEvent);  // 5 ms cached: silence
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ReadReaderList(); }, wusberr::kPipeTimeout, 0));
    }
}

}  // namespace
