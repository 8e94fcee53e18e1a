#include "LinkTestSupport.h"

#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"
#include "link/VeWUsbBulkD.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace linktest;

constexpr uint8_t kAnyLetter = SimFaultPlan::kAnyLetter;

// The frame with its CRC made anew over whatever its other bytes now say.
Bytes Resealed(Bytes frame)
{
    // The CRC covers all but the last two bytes and is stored low byte first, so the frame must be
    // at least two bytes long. A test can thus falsify another field and still pass the CRC check.
    const uint16_t crc = Crc16(frame.data(), frame.size() - 2, kCrc16Initial);
    frame[frame.size() - 2] = static_cast<uint8_t>(crc);
    frame[frame.size() - 1] = static_cast<uint8_t>(crc >> 8);
    return frame;
}

// A linked manager object whose first-use drain has run already.
struct LinkedRig : LinkRig {
    LinkedRig()
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot stand in a
        // constructor. The records are cleared afterwards, so that the tests count from zero.
        EXPECT_TRUE(Manager.Link());
        Manager.Identify();
        Device.ClearRequests();
        Trace.Clear();
    }
};

TEST(VeWUsbBulkD, EveryTransferOnAClosedLinkThrowsCodeOne)
{
    LinkRig b;
    uint8_t buffer[frame::kMaxLength];
    const uint8_t byte = 0;
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.SendBytes(&byte, 1); }, wusberr::kNotOpen, 0));
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.ReadBytes(buffer, sizeof buffer); }, wusberr::kNotOpen, 0));
    // Neither this call nor the next names its letter: the error has 0, where a failed exchange on
    // an open link carries 'M' or 'n'. Nothing is sent or traced either.
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.Identify(); }, wusberr::kNotOpen, 0));
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.Command('n', nullptr, 0, 50); }, wusberr::kNotOpen, 0));
    EXPECT_TRUE(b.Device.Requests().empty());
    EXPECT_TRUE(b.Trace.Calls.empty());
}

TEST(VeWUsbBulkD, IdentifySendsTheKnownFrameAndFillsIdent)
{
    LinkRig b;
    b.Device.SetIdent(DevIdent{0x0102, kManagerType, 3, 192});
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Identify();
    ASSERT_EQ(b.Device.Requests().size(), 1u);
    // The length 5 counts the whole frame and goes low byte first, 0x4D is 'M', and A1 F4 is the
    // CRC 0xF4A1, also low byte first.
    EXPECT_TRUE(SameBytes({0x05, 0x00, 0x4D, 0xA1, 0xF4}, b.Device.Requests()[0]));
    EXPECT_EQ(b.Manager.Ident, (DevIdent{0x0102, kManagerType, 3, 192}));
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), VeWUsbBulkD::kIdentifyTimeoutMs);
}

// One row per situation of the link's failure table, against the simulated manager.
TEST(VeWUsbBulkD, FailureTable)
{
    enum class Op { Identify, CommandN, BigCommand, HugeCommand };
    struct Row {
        const char* Name;
        std::function<void(SimManager&)> Arm;
        Op Operation;
        std::optional<int32_t> Code;  // none: returns normally
        size_t Requests;              // request frames that reached the manager
        size_t ShortWriteTexts = 0;
    };
    // The request counts show two groups. A sound reply with a payload settles the exchange after
    // one request, even if it is a refusal or has the wrong size. A missing, empty, damaged or
    // mismatched reply, or a failed write, costs one resend; if that fails too, the code is
    // kNoReply. A fault injected without kAlways strikes once here, so the resend succeeds. The
    // unplugged device gets no second request, and a payload over the limit not even a first.
    const Row rows[] = {
        {"sound reply", [](SimManager&) {}, Op::CommandN, std::nullopt, 1},
        {"identity reply of 7 bytes",
         [](SimManager& m) { m.Faults().ReplaceReply('M', Bytes(7, 1), SimFaultPlan::kAlways); }, Op::Identify,
         wusberr::kBadReply, 1},
        {"status 01", [](SimManager& m) { m.Faults().Refuse('n', 1); }, Op::CommandN, wusberr::kNoAck, 1},
        {"status reply of 2 bytes", [](SimManager& m) { m.Faults().ReplaceReply('n', {0, 0}); }, Op::CommandN,
         wusberr::kBadReply, 1},
        {"silent", [](SimManager& m) { m.Faults().Inject(SimFault::NoReply, 'n', SimFaultPlan::kAlways); },
         Op::CommandN, wusberr::kNoReply, 2},
        {"answers only the second request", [](SimManager& m) { m.Faults().Inject(SimFault::NoReply, 'n'); },
         Op::CommandN, std::nullopt, 2},
        {"bad CRC, then sound", [](SimManager& m) { m.Faults().Inject(SimFault::BadCrc, 'n'); }, Op::CommandN,
         std::nullopt, 2},
        {"bad CRC always", [](SimManager& m) { m.Faults().Inject(SimFault::BadCrc, 'n', SimFaultPlan::kAlways); },
         Op::CommandN, wusberr::kNoReply, 2},
        {"length field lies, then sound", [](SimManager& m) { m.Faults().Inject(SimFault::WrongLength, 'n'); },
         Op::CommandN, std::nullopt, 2},
        {"empty payload (5 bytes), then sound", [](SimManager& m) { m.Faults().ReplaceReply('n', {}); },
         Op::CommandN, std::nullopt, 2},
        {"wrong letter, then sound", [](SimManager& m) { m.Faults().Inject(SimFault::WrongLetter, 'n'); },
         Op::CommandN, std::nullopt, 2},
        {"write fails, then sound", [](SimManager& m) { m.Faults().Inject(SimFault::FailedWrite, 'n'); },
         Op::CommandN, std::nullopt, 2},
        {"short write, then sound", [](SimManager& m) { m.Faults().Inject(SimFault::ShortWrite, 'n'); },
         Op::CommandN, std::nullopt, 2, 1},
        {"unplugged mid-exchange",
         [](SimManager& m) { m.Faults().Inject(SimFault::UnplugMidExchange, kAnyLetter); }, Op::CommandN,
         wusberr::kNoReply, 1},
        {"payload of 1027 bytes is sent", [](SimManager&) {}, Op::BigCommand, wusberr::kNoAck, 1},
        {"payload of 1028 bytes sends nothing", [](SimManager&) {}, Op::HugeCommand, wusberr::kNoReply, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkedRig b;
        row.Arm(b.Device);
        // One byte more than fits. BigCommand leaves out the last byte and so makes a full frame
        // of 1027 + 5 = 1032 bytes; HugeCommand passes it all.
        const Bytes big(frame::kMaxPayload + 1, 0x55);
        const auto error = Thrown([&] {
            switch (row.Operation) {
            case Op::Identify:
                b.Manager.Identify();
                break;
            case Op::CommandN:
                b.Manager.Command('n', nullptr, 0, 50);
                break;
            case Op::BigCommand:  // 'n' refuses a payload
                b.Manager.Command('n', big.data(), frame::kMaxPayload, 50);
                break;
            case Op::HugeCommand:
                b.Manager.Command('n', big.data(), frame::kMaxPayload + 1, 50);
                break;
            }
        });
        // The test ends here if just one side has a code, so the row's code can be read below
        // whenever there is an error.
        ASSERT_EQ(error.has_value(), row.Code.has_value()) << (error ? error->Code : -1);
        if (error) {
            EXPECT_EQ(error->Code, *row.Code);
            EXPECT_EQ(error->Cmd, row.Operation == Op::Identify ? 'M' : 'n');
        }
        // A request whose write failed or fell short still counts, which is why those rows expect
        // 2.
        EXPECT_EQ(b.Device.Requests().size(), row.Requests);
        EXPECT_EQ(b.Trace.Texts.size(), row.ShortWriteTexts);
        if (row.ShortWriteTexts > 0) {
            EXPECT_EQ(b.Trace.Texts[0], "Nie wszystkie bajty zostały wysłane.");
        }
        if (row.Operation == Op::BigCommand) {
            EXPECT_EQ(b.Device.Requests()[0].size(), frame::kMaxLength);
        }
        EXPECT_TRUE(b.Manager.LinkIsOpen());  // no failure closes the link
    }
}

TEST(VeWUsbBulkD, AWaitDropsMalformedFramesAndGoesOn)
{
    LinkedRig b;
    Bytes lying = Frame(0xCD, Bytes(7, 0));  // 12 bytes whose length field says 20, CRC sound
    lying[0] = 20;
    // Without the new CRC the frame would be dropped for its checksum, and the length check would
    // go untested.
    lying = Resealed(lying);
    // 0xCD is 'M' | 0x80, the letter of the awaited reply, and eight bytes is the size of an
    // identity. Only the CRC keeps this frame from being taken as the answer.
    Bytes badCrc = Frame(0xCD, Bytes(8, 0x11));
    badCrc.back() ^= 0x01;
    b.Device.QueueRaw(Frame(0xCD, {}));  // 5 bytes: no payload
    b.Device.QueueRaw(lying);
    b.Device.QueueRaw(badCrc);
    b.Device.QueueRaw({0xCD});
    b.Manager.Identify();
    EXPECT_EQ(b.Device.RequestCount('M'), 1u);  // the wait went on to the real reply, no resend
    EXPECT_EQ(b.Manager.Ident, b.Device.Ident());
}

// A transfer ends at a short packet: a frame of whole packets may run on into the next one, or
// its end may come in a transfer of its own.
TEST(VeWUsbBulkD, FramesAreAssembledAcrossAndWithinTransfers)
{
    const DevIdent told{0x0A0B, kManagerType, 9, 0};
    Bytes ident(8);
    told.ToBytes(ident.data());
    const Bytes reply = Frame('M' | 0x80, ident);
    SimReader reader(ReaderIdent(5, 1));
    const Bytes event = Frame('e', Concat(Bytes{0x05, 0x00, 0x46, 0x01}, {6, '4', 0}));
    struct Row {
        const char* Name;
        std::vector<Bytes> Transfers;
        size_t KeptEvents;
    };
    // The reply is 13 bytes and the event 12. The rows split the reply into 7 and 6, join both
    // frames into 25, and join the event with 4 bytes of the reply, which leaves 9 for the second
    // transfer. Both splits fall inside a frame, so the bytes of one read have to be carried into
    // the next.
    const Row rows[] = {
        {"a reply in two transfers", {Bytes(reply.begin(), reply.begin() + 7), Bytes(reply.begin() + 7, reply.end())}, 0},
        {"an event and a reply in one transfer", {Concat(event, reply)}, 1},
        {"an event and the start of a reply, then its end",
         {Concat(event, Bytes(reply.begin(), reply.begin() + 4)), Bytes(reply.begin() + 4, reply.end())}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkedRig b;
        for (const Bytes& transfer : row.Transfers)
            b.Device.QueueRaw(transfer);
        // The queued transfers lie ahead of the device's answer to this request, so the wait ends
        // on them.
        b.Manager.Identify();
        EXPECT_EQ(b.Manager.Ident, told);
        EXPECT_EQ(b.Manager.KeptFrameCount(), row.KeptEvents);
    }
}

TEST(VeWUsbBulkD, TheFirstExchangeDrainsStaleInputBeforeWriting)
{
    LinkRig b;
    // A sound frame with the right letter and size: without the drain it would be taken as the
    // answer.
    const Bytes staleReply = Frame('M' | 0x80, Bytes(8, 0xEE));
    const Bytes staleBytes = {0x01, 0x02, 0x03};
    b.Device.QueueRaw(staleReply);
    b.Device.QueueRaw(staleBytes);
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.Identify();
    EXPECT_EQ(b.Manager.Ident, b.Device.Ident());  // not the stale reply

    // The drain's reads (two with data, one empty), then the write, then the reply's read.
    ASSERT_EQ(b.Trace.Calls.size(), 5u);
    EXPECT_EQ(b.Trace.Calls[0].Direction, TraceSet::kFromDevice);
    EXPECT_TRUE(SameBytes(staleReply, b.Trace.Calls[0].Transfer));
    EXPECT_TRUE(SameBytes(staleBytes, b.Trace.Calls[1].Transfer));
    // An empty read is what ends the drain, so it takes one read more than there are transfers.
    EXPECT_EQ(b.Trace.Calls[2].Direction, TraceSet::kFromDevice);
    EXPECT_EQ(b.Trace.Calls[2].Count, 0);
    EXPECT_EQ(b.Trace.Calls[3].Direction, TraceSet::kToDevice);
    EXPECT_TRUE(SameBytes({0x05, 0x00, 0x4D, 0xA1, 0xF4}, b.Trace.Calls[3].Transfer));
    EXPECT_EQ(b.Trace.Calls[4].Direction, TraceSet::kFromDevice);
    EXPECT_EQ(b.Trace.Calls[4].Count, 13);
    for (const auto& call : b.Trace.Calls) {
        EXPECT_EQ(call.DeviceNumber, 0xA1u);
        EXPECT_EQ(call.TraceClass, TraceSet::kTraceClass);
    }

    // Later exchanges write first; after a new Link the drain runs again.
    b.Trace.Clear();
    b.Manager.Identify();
    EXPECT_EQ(b.Trace.Calls.front().Direction, TraceSet::kToDevice);
    b.Manager.Close();
    ASSERT_TRUE(b.Manager.Link());
    b.Trace.Clear();
    b.Manager.Identify();
    EXPECT_EQ(b.Trace.Calls.front().Direction, TraceSet::kFromDevice);
}

// A reply that comes after its wait gave up is taken by the resend's wait; the resend's own
// reply then comes too, and must not answer the next request of the same letter.
TEST(VeWUsbBulkD, LateRepliesNeverAnswerALaterRequest)
{
    struct Row {
        const char* Name;
        int LateReplies;  // to the first 'n' exchange
    };
    for (const Row& row : {Row{"the first send answered late", 1}, Row{"both sends answered late", 2}}) {
        SCOPED_TRACE(row.Name);
        LinkedRig b;
        b.Device.Faults().Inject(SimFault::LateReply, 'n', row.LateReplies);
        b.Manager.Command('n', nullptr, 0, 50);
        EXPECT_EQ(b.Device.RequestCount('n'), 2u);

        // The refusal tells the replies apart. A reply left over from the first exchange says
        // accepted and would let this call return normally. The count of 3 shows that the call
        // sent once and waited for its own reply.
        b.Device.Faults().Refuse('n', 1);
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.Command('n', nullptr, 0, 50); }, wusberr::kNoAck, 'n'));
        EXPECT_EQ(b.Device.RequestCount('n'), 3u);
        EXPECT_EQ(b.Device.QueuedTransfers(), 0u);
    }
}

TEST(VeWUsbBulkD, AStaleReplyIsReadAwayBeforeTheNextRequestGoesOut)
{
    LinkedRig b;
    SimReader reader(ReaderIdent(5, 1));
    // One late reply makes the command below send twice and take the first answer, which leaves
    // the resend's answer queued. The card event then queues behind it.
    b.Device.Faults().Inject(SimFault::LateReply, 'n');
    b.Manager.Command('n', nullptr, 0, 50);
    b.Device.PushCard(reader, {1, 2, 3, 4, 5, 6, 7, 8});
    b.Trace.Clear();
    b.Manager.Identify();
    EXPECT_EQ(b.Manager.Ident, b.Device.Ident());
    // The resend's 'n' reply and the event are read before 'M' is written; the event is kept.
    ASSERT_GE(b.Trace.Calls.size(), 3u);
    EXPECT_EQ(b.Trace.Calls[0].Transfer[frame::kLetterAt], 'n' | 0x80);
    EXPECT_EQ(b.Trace.Calls[1].Transfer[frame::kLetterAt], 'e');
    const auto write = std::find_if(b.Trace.Calls.begin(), b.Trace.Calls.end(),
                                    [](const RecordingTrace::Data& call) { return call.Direction == TraceSet::kToDevice; });
    ASSERT_NE(write, b.Trace.Calls.end());
    // An index of 2 or more puts both reads before the write.
    EXPECT_GT(write - b.Trace.Calls.begin(), 1);
    EXPECT_EQ(b.Manager.KeptFrameCount(), 1u);
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), VeWUsbBulkD::kIdentifyTimeoutMs);

    // Without a silent wait nothing is read before a request.
    b.Trace.Clear();
    // The exchange before this one was answered in its first wait, so there is no late reply left
    // to expect.
    b.Manager.Identify();
    EXPECT_EQ(b.Trace.Calls.front().Direction, TraceSet::kToDevice);
}

TEST(VeWUsbBulkD, AnEventFrameArrivingDuringAWaitIsKeptForTheNextFetch)
{
    LinkedRig b;
    SimReader reader(ReaderIdent(5, 1));
    ASSERT_TRUE(b.Device.Bus().Attach(reader));
    ASSERT_EQ(b.Manager.ReadReaderList(), 1u);
    b.Device.ClearRequests();
    b.Device.PushCard(reader, {1, 2, 3, 4, 5, 6, 7, 8});
    b.Manager.Identify();  // its wait reads the event before the reply
    EXPECT_EQ(b.Device.QueuedTransfers(), 0u);
    EXPECT_EQ(b.Device.RequestCount('M'), 1u);
    EXPECT_EQ(b.Manager.KeptFrameCount(), 1u);

    std::array<uint8_t, kEventDataSize> data{};
    // The device has nothing queued, so this event comes from the kept frames, and the fetch takes
    // it off them. Two zero bytes stand before the eight card bytes.
    EXPECT_EQ(b.Manager.FetchEvent(data.data()), 0);
    EXPECT_TRUE(SameBytes({0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes(data.begin(), data.begin() + 10)));
    EXPECT_EQ(b.Manager.KeptFrameCount(), 0u);
}

// A device that never stops sending holds neither the drain nor a wait for ever: each ends
// after its bound of reads that bring data.
TEST(VeWUsbBulkD, ADeviceThatNeverStopsSendingEndsTheDrainAndTheWait)
{
    // Has to outnumber the reads of either row; if the queue ran dry, an empty read would end the
    // drain or a wait before its bound.
    constexpr size_t kFlood = 3 * VeWUsbBulkD::kMaxReadsPerWait;
    struct Row {
        const char* Name;
        // Link itself comes before the flood in both rows. When this is set, the first exchange,
        // and with it the drain, comes after the flood; otherwise an Identify has already spent
        // the drain and its reads are cleared from the trace.
        bool FloodBeforeLink;
        // Two waits, one for the request and one for its resend, each run to their bound because
        // the answers lie behind the flood. The drain adds its own bound when it still has to run.
        size_t Reads;
    };
    const Row rows[] = {
        {"flood before the drain", true, VeWUsbBulkD::kMaxDrainReads + 2 * VeWUsbBulkD::kMaxReadsPerWait},
        {"flood after the drain", false, 2 * VeWUsbBulkD::kMaxReadsPerWait},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkRig b;
        SimReader reader(ReaderIdent(5, 1));
        ASSERT_TRUE(b.Manager.Link());
        if (!row.FloodBeforeLink) {
            b.Manager.Identify();
            b.Trace.Clear();
        }
        for (size_t i = 0; i < kFlood; ++i)
            b.Device.PushStatus(reader, 0, 0);
        EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.Identify(); }, wusberr::kNoReply, 'M'));
        EXPECT_EQ(b.Trace.CountOf(TraceSet::kFromDevice), row.Reads);
    }
}

TEST(VeWUsbBulkD, WriteBlockSendsTheIndexAndTheBlock)
{
    LinkedRig b;
    Bytes block(kFirmwareBlockSize);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    b.Device.Faults().ReplaceReply('Y', {0});  // the receiver would refuse a block without a header
    b.Manager.WriteBlock(0x0203, block.data());
    ASSERT_EQ(b.Device.PayloadsOf('Y').size(), 1u);
    // The index 0x0203 goes in front of the block, low byte first.
    Bytes expected = {0x03, 0x02};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_TRUE(SameBytes(expected, b.Device.PayloadsOf('Y')[0]));
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), VeWUsbBulkD::kBlockTimeoutMs);
}

TEST(VeWUsbBulkD, ReplyPayloadLongerThanTheCapacityReportsItsWholeLength)
{
    LinkedRig b;
    b.Device.Faults().ReplaceReply('n', {9, 8, 7});
    uint8_t reply[2] = {};
    // The return value is the length of the payload, not of what was copied: 3 with room for 2. A
    // caller has to compare it with the capacity before using the buffer up to that length.
    EXPECT_EQ(b.Manager.Exchange('n', nullptr, 0, reply, sizeof reply, 50), 3u);
    EXPECT_EQ(reply[0], 9);
    EXPECT_EQ(reply[1], 8);
}

}  // namespace
