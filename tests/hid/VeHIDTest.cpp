#include "HidTestSupport.h"

#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"

#include <algorithm>
#include <functional>

namespace {

using hidtest::kReaderIdent;
using hidtest::OneReader;
using hidtest::SameBytes;
using hidtest::Thrown;

// The simulated reader has no command for this letter and answers kUnknownCommand, so payloads of
// different lengths can be sent and still get a one-byte status back.
constexpr uint8_t kUnknownLetter = 'Q';

// Steps by 7 modulo 256: 1, 8, 15 and so on up to 253 at index 36, then 4. Neighbours differ and
// the first zero comes at index 73, so a shifted, lost or cleared byte shows in a comparison.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Returns the frame alone, without report ID or padding. The overhead is 5 bytes, made of the two
// length bytes, the letter and the two CRC bytes: an empty payload gives 5 bytes, 57 give 62.
std::vector<uint8_t> Frame(uint8_t letter, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(payload.size() + frame::kOverhead);
    frame::Build(letter, payload.data(), payload.size(), out.data());
    return out;
}

// --- Report sizing -----------------------------------------------------------------------------

struct SizingRow {
    size_t Payload;
    uint8_t ReportId;  // 0: the request is too long
    // Counts the report ID byte too, so the longest frame a report holds is one byte shorter. The
    // refused row does not use it.
    size_t ReportLength;
};

class ReportSizing : public OneReader, public testing::WithParamInterface<SizingRow> {};

TEST_P(ReportSizing, SendsTheSmallestReportThatHoldsTheFrame)
{
    const SizingRow& row = GetParam();
    const std::vector<uint8_t> payload = Pattern(row.Payload);
    uint8_t status = 0;
    auto exchange = [&] { link.Exchange(kUnknownLetter, payload.size(), payload.data(), 1, &status); };

    // An overlong payload must be refused before the trace is called and before the bus is
    // touched, so neither may have recorded anything.
    if (row.ReportId == 0) {
        const auto error = Thrown(exchange);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, vehiderr::kTooLong);
        EXPECT_EQ(bench.FeatureSets(), 0u);
        EXPECT_TRUE(trace.Calls.empty());
        return;
    }
    ASSERT_FALSE(Thrown(exchange));
    EXPECT_EQ(status, SimK17::kUnknownCommand);

    // Zero-filled to the full report length, because the bytes behind the frame must go out as
    // zeros and are compared as well.
    std::vector<uint8_t> expected(row.ReportLength, 0);
    expected[0] = row.ReportId;
    const std::vector<uint8_t> request = Frame(kUnknownLetter, payload);
    std::copy(request.begin(), request.end(), expected.begin() + 1);
    ASSERT_TRUE(reader.LastRequest());
    EXPECT_TRUE(SameBytes(expected, reader.LastRequest()->Report));
    // ASSERT and not EXPECT: the test has to end here if nothing was traced, as the next lines
    // read element 0.
    ASSERT_FALSE(trace.Calls.empty());
    // The trace counts only the frame: 5 for an empty payload, although the report sent is 63
    // bytes long.
    EXPECT_EQ(trace.Calls[0].Count, static_cast<int32_t>(request.size()));
    EXPECT_TRUE(SameBytes(request, trace.Calls[0].Bytes));
}

// The payloads sit on the edges between reports. A report needs payload + 5 + 1 bytes: 57 gives 63
// and just fits 'A', 58 gives 64 and needs 'B'; 121 gives 127 and fits 'B', 122 gives 128 and
// needs 'C'. 'I' holds 575, hence 569 payload bytes at the most; 570 would need 576.
INSTANTIATE_TEST_SUITE_P(Payloads, ReportSizing,
                         testing::Values(SizingRow{0, 'A', 63}, SizingRow{57, 'A', 63}, SizingRow{58, 'B', 127},
                                         SizingRow{121, 'B', 127}, SizingRow{122, 'C', 191},
                                         SizingRow{522, 'I', 575}, SizingRow{569, 'I', 575},
                                         SizingRow{570, 0, 0}));

// --- Reply validation --------------------------------------------------------------------------

struct ReplyRow {
    const char* Name;
    // Runs on the fixture's reader before the exchange, to replace or spoil the reply that the
    // exchange will get.
    std::function<void(SimK17&)> Arrange;
    std::optional<int32_t> Code;  // nothing: the exchange succeeds
    // Compared with the value Exchange returns, so it counts only in the rows that succeed.
    size_t PayloadLength;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a failing
// row; without it the output would be a dump of the struct's bytes.
void PrintTo(const ReplyRow& row, std::ostream* os) { *os << row.Name; }

class ReplyValidation : public OneReader, public testing::WithParamInterface<ReplyRow> {};

TEST_P(ReplyValidation, AcceptsOnlyAValidReplyToTheRequest)
{
    const ReplyRow& row = GetParam();
    row.Arrange(reader);
    // Deliberately shorter than the 57-byte payload of the M = 62 row: Exchange still returns 57,
    // the length of the payload received and not of the part copied.
    uint8_t reply[8] = {};
    size_t length = 0;
    const auto error = Thrown([&] { length = link.Exchange('M', 0, nullptr, sizeof reply, reply); });

    if (row.Code) {
        ASSERT_TRUE(error) << row.Name;
        EXPECT_EQ(error->Code, *row.Code) << row.Name;
        // Exchange leaves the command letter out of its errors; CommandStatus puts it in, as its
        // own test shows.
        EXPECT_EQ(error->Cmd, 0) << row.Name;
    } else {
        ASSERT_FALSE(error) << row.Name << ": code " << error->Code;
        EXPECT_EQ(length, row.PayloadLength) << row.Name;
    }
    // A failure leaves the object as it was; closing is the caller's task.
    EXPECT_TRUE(link.IsOpen()) << row.Name;
}

std::vector<uint8_t> Bytes(size_t n) { return Pattern(n); }

// M is the frame length that the reply states. 62 is the largest that fits behind the ID of a
// 63-byte report, and leaves 57 bytes of payload. The code tells the failures apart: a reply that
// came but is malformed gives kBadReply, a set or get that fails gives kSystemRefused.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyValidation,
    testing::Values(
        ReplyRow{"identity", [](SimK17&) {}, std::nullopt, 8},
        // For no M below 5 does any reply pass both the CRC and the letter check (the one
        // 4-byte frame with a sound CRC is 04 00 03 70, whose letter byte lacks bit 7), so this
        // row cannot single out the lower length bound: it shows the refusal.
        ReplyRow{"M = 4, refused by its CRC as well", [](SimK17& r) { r.SetNextLengthField(4); }, vehiderr::kBadReply,
                 0},
        ReplyRow{"M = 5", [](SimK17& r) { r.SetNextReplyPayload({}); }, std::nullopt, 0},
        ReplyRow{"M = 62", [](SimK17& r) { r.SetNextReplyPayload(Bytes(57)); }, std::nullopt, 57},
        ReplyRow{"M = 0xFFFF", [](SimK17& r) { r.SetNextLengthField(0xFFFF); }, vehiderr::kBadReply, 0},
        ReplyRow{"wrong report ID", [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::WrongReportId); },
                 vehiderr::kBadReply, 0},
        ReplyRow{"letter without bit 7", [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::MissingReplyBit); },
                 vehiderr::kBadReply, 0},
        ReplyRow{"another letter", [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::WrongLetter); },
                 vehiderr::kBadReply, 0},
        ReplyRow{"bad CRC", [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::BadCrc); }, vehiderr::kBadReply, 0},
        ReplyRow{"no reply ready", [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::NoReply); },
                 vehiderr::kSystemRefused, 0},
        ReplyRow{"unplugged between set and get",
                 [](SimK17& r) { r.FaultNextReply(SimK17::ReplyFault::UnplugBeforeGet); }, vehiderr::kSystemRefused,
                 0}));

// --- Reply length bound ------------------------------------------------------------------------

// A K17 that takes every request and answers it with the one reply report it holds.
class FixedReplyReader : public SimHidDevice {
public:
    FixedReplyReader() : SimHidDevice(kK17VendorId, kK17ProductId) {}
    bool SetFeature(size_t, const uint8_t*, size_t) override { return true; }
    // Copies no more than either side holds and leaves the rest of `report` untouched, so what
    // lies behind a shorter Reply is what the caller had there.
    bool GetFeature(size_t, uint8_t* report, size_t length) override
    {
        std::copy_n(Reply.begin(), std::min(length, Reply.size()), report);
        return true;
    }

    // Must be filled before the exchange, since SetFeature does not look at the request and
    // prepares nothing.
    std::vector<uint8_t> Reply;
};

// The reply to 'M' as the link's buffer holds it once the report has come: the 63 bytes of
// the report, then the cleared rest of the buffer (the 'M' request filled only 63 bytes). The
// length field says `m`, and the CRC checks over bytes 1 to m, as the receiver runs it. For
// m = 63 the CRC's high byte lies behind the report, where the buffer holds 0; the last two
// payload bytes are chosen to give it (a CRC-16 over two adjacent bytes takes each of its
// values once, so 256 of the pairs do).
std::vector<uint8_t> ReceivedReply(uint16_t m)
{
    std::vector<uint8_t> received(VeHID::kReportBufferSize, 0);
    received[0] = VeHID::kReplyReportId;
    // Index 0 holds the report ID, so offsets within the frame are shifted by one here and below.
    byteorder::WriteLe16(received.data() + 1, m);
    received[1 + frame::kLetterAt] = 'M' | frame::kReplyBit;
    // m must be at least 5, the bare overhead; below that the difference is no valid length.
    const std::vector<uint8_t> payload = Pattern(m - frame::kOverhead);
    std::copy(payload.begin(), payload.end(), received.begin() + 1 + frame::kPayloadAt);
    // The frame takes bytes 1 to m and ends with the CRC. For m = 62 the CRC lies at 61 and 62,
    // the last bytes of the report; for m = 63 it lies at 62 and 63, and 63 is already behind the
    // report.
    const size_t crcAt = m - 1;
    const bool highByteBehindReport = crcAt + 1 >= VeHID::kReplyReportLength;
    // With the CRC inside the report, the first pass ends the loop and the payload keeps its
    // pattern. For m = 63 each pass puts another pair at 60 and 61 and computes the CRC again,
    // until its high byte is 0.
    for (unsigned pair = 0; pair <= 0xFFFF; ++pair) {
        if (highByteBehindReport)
            byteorder::WriteLe16(received.data() + crcAt - 2, static_cast<uint16_t>(pair));
        // Covers the length field, the letter and the payload, which are the m - 2 bytes before
        // the CRC. It has to follow the writing of the pair, which is part of that range.
        const uint16_t crc = Crc16(received.data() + 1, m - 2, kCrc16Initial);
        byteorder::WriteLe16(received.data() + crcAt, crc);
        if (!highByteBehindReport || (crc >> 8) == 0)
            break;
    }
    return received;
}

struct BoundRow {
    uint16_t M;
    bool Accepted;
};

void PrintTo(const BoundRow& row, std::ostream* os) { *os << "M = " << row.M; }

// Takes the device with the fixed reply, because the test needs full control over the bytes of the
// report, including a CRC that holds for a frame longer than the report.
class ReplyLengthBound : public hidtest::OneDevice<FixedReplyReader, testing::TestWithParam<BoundRow>> {};

// Every reply here is sound in all but, for some, its length: the rows inside the bound are
// accepted, so a refusal is the bound's alone.
TEST_P(ReplyLengthBound, RefusesOnlyAReplyLongerThanItsReport)
{
    const BoundRow& row = GetParam();
    const std::vector<uint8_t> received = ReceivedReply(row.M);
    // A CRC run over data followed by its own CRC, low byte first, ends at 0. This checks the
    // test's data: with an unsound CRC the refusal at M = 63 would say nothing about the length
    // bound.
    ASSERT_EQ(Crc16(received.data() + 1, row.M, kCrc16Initial), 0) << "the CRC checks over bytes 1 to M";
    const auto behindReport = received.begin() + VeHID::kReplyReportLength;
    // The reader delivers only the 63 bytes of the report, and the link's buffer has zeros behind
    // them. The prepared bytes must agree with that, or the link would compute another CRC than
    // the line above.
    ASSERT_TRUE(std::all_of(behindReport, received.end(), [](uint8_t b) { return b == 0; }));
    reader.Reply.assign(received.begin(), behindReport);

    uint8_t reply[8] = {};
    size_t length = 0;
    const auto error = Thrown([&] { length = link.Exchange('M', 0, nullptr, sizeof reply, reply); });
    if (row.Accepted) {
        ASSERT_FALSE(error) << "code " << error->Code;
        EXPECT_EQ(length, row.M - frame::kOverhead);
    } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, vehiderr::kBadReply);
    }
}

// At 62 the frame ends on the last report byte, index 62; at 63 it ends one byte behind it. 5 is a
// frame without payload, for which Exchange returns 0.
INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLengthBound,
                         testing::Values(BoundRow{5, true}, BoundRow{62, true}, BoundRow{63, false}));

// Exchange fills as many bytes as the caller asks for but returns the length of the payload, so
// only the returned value tells the caller where the payload ends.
TEST_F(OneReader, CopiesTheReplyPayloadAsItStands)
{
    const std::vector<uint8_t> payload = Bytes(57);
    reader.SetNextReplyPayload(payload);
    std::vector<uint8_t> reply(57);
    ASSERT_EQ(link.Exchange('M', 0, nullptr, reply.size(), reply.data()), 57u);
    EXPECT_TRUE(SameBytes(payload, reply));

    // Asked for more than the payload, the caller gets the bytes behind it: the CRC, then padding.
    reader.SetNextReplyPayload({0x11, 0x22});
    // Filled with 0xEE, so that a byte Exchange left unwritten would differ from the expected
    // zero.
    std::vector<uint8_t> wide(6, 0xEE);
    ASSERT_EQ(link.Exchange('M', 0, nullptr, wide.size(), wide.data()), 2u);
    // The frame has 7 bytes. Without the 3 in front of the payload, 0x11, 0x22 and the two CRC
    // bytes remain, and the resize to 6 adds two zeros.
    std::vector<uint8_t> expected = Frame(0x80 | 'M', {0x11, 0x22});
    expected.erase(expected.begin(), expected.begin() + frame::kPayloadAt);
    expected.resize(wide.size(), 0);
    EXPECT_TRUE(SameBytes(expected, wide));

    // Asked for more than the report buffer holds, the caller gets zeros for the rest.
    reader.SetNextReplyPayload({0x11, 0x22});
    std::vector<uint8_t> beyond(VeHID::kReportBufferSize + 8, 0xEE);
    ASSERT_EQ(link.Exchange('M', 0, nullptr, beyond.size(), beyond.data()), 2u);
    expected.resize(beyond.size(), 0);
    EXPECT_TRUE(SameBytes(expected, beyond));
}

// The open check comes before the length check: 570 bytes are too long for an open link, yet give
// kClosed here. The reader is plugged in, so the missing Open is the only cause.
TEST(VeHIDClosed, ThrowsCode2BeforeAnythingIsTracedOrSent)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimK17 reader{kReaderIdent};
    bench.Plug(reader);
    hidtest::RecordingTrace trace;
    VeK17 link{kK17VendorId, kK17ProductId, trace, bench};

    uint8_t status = 0;
    for (size_t length : {size_t{0}, size_t{570}}) {
        const std::vector<uint8_t> payload = Pattern(length);
        const auto error = Thrown([&] { link.Exchange('M', length, payload.data(), 1, &status); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, vehiderr::kClosed) << "payload " << length;
    }
    EXPECT_TRUE(trace.Calls.empty());
    EXPECT_EQ(bench.FeatureSets(), 0u);

    // Set by hand, as nothing has been read: Close must clear the identity even on an object that
    // was never opened.
    link.Ident = kReaderIdent;
    link.Close();
    EXPECT_EQ(link.Ident, DevIdent{});
    EXPECT_FALSE(link.IsOpen());
}

// --- Command and CommandStatus -----------------------------------------------------------------

struct StatusRow {
    std::vector<uint8_t> Reply;
    std::optional<int32_t> CommandCode;  // nothing: Command returns normally
    std::optional<int32_t> StatusCode;   // nothing: CommandStatus returns Status
    uint8_t Status;
};

class StatusCommands : public OneReader, public testing::WithParamInterface<StatusRow> {};

// Sends the same command through both calls to show where they part. Command returns normally only
// for the single byte 0, while CommandStatus hands a single byte to the caller and throws when the
// length is not one.
TEST_P(StatusCommands, FollowTheStatusReplyRules)
{
    const StatusRow& row = GetParam();
    const uint8_t payload[3] = {1, 2, 3};

    reader.SetNextReplyPayload(row.Reply);
    const auto commandError = Thrown([&] { link.Command(kUnknownLetter, sizeof payload, payload); });
    ASSERT_EQ(commandError.has_value(), row.CommandCode.has_value()) << hidtest::Hex(row.Reply);
    if (commandError) {
        EXPECT_EQ(commandError->Code, *row.CommandCode);
        EXPECT_EQ(commandError->Cmd, 0);
    }

    // The setter works on the next reply, so the second exchange needs a call of its own.
    reader.SetNextReplyPayload(row.Reply);
    uint8_t status = 0xEE;
    const auto statusError = Thrown([&] { status = link.CommandStatus(kUnknownLetter, sizeof payload, payload); });
    ASSERT_EQ(statusError.has_value(), row.StatusCode.has_value()) << hidtest::Hex(row.Reply);
    if (statusError) {
        EXPECT_EQ(statusError->Code, *row.StatusCode);
        EXPECT_EQ(statusError->Cmd, kUnknownLetter);
    } else {
        EXPECT_EQ(status, row.Status);
    }
}

// {0, 0} shows that a leading zero is not enough: Command takes it as not accepted, CommandStatus
// complains about the length, and both treat an empty reply the same way. {1} is an error for
// Command but an ordinary result for CommandStatus.
INSTANTIATE_TEST_SUITE_P(Replies, StatusCommands,
                         testing::Values(StatusRow{{0x00}, std::nullopt, std::nullopt, 0},
                                         StatusRow{{0x01}, vehiderr::kNotAccepted, std::nullopt, 1},
                                         StatusRow{{0x00, 0x00}, vehiderr::kNotAccepted, vehiderr::kStatusLength, 0},
                                         StatusRow{{}, vehiderr::kNotAccepted, vehiderr::kStatusLength, 0}));

// The payload is the index, low byte first, and then the block unchanged: 0x0102 goes out as 02
// 01. The reply of a single 0 is needed for WriteBlock to return without throwing.
TEST_F(OneReader, WriteBlockSendsTheIndexAndTheBlockInReportI)
{
    std::vector<uint8_t> block = Pattern(kFirmwareBlockSize);
    reader.SetNextReplyPayload({0});
    ASSERT_FALSE(Thrown([&] { link.WriteBlock(0x0102, block.data()); }));
    ASSERT_TRUE(reader.LastRequest());
    EXPECT_EQ(reader.LastRequest()->Letter, 'Y');
    EXPECT_EQ(reader.LastRequest()->Report.size(), 575u);
    block.insert(block.begin(), {0x02, 0x01});
    EXPECT_TRUE(SameBytes(block, reader.LastRequest()->Payload));
}

// --- Identify ----------------------------------------------------------------------------------

struct IdentityRow {
    // How many of the 8 record bytes the reader sends. The fields are pairs with the low byte
    // first, so 7 bytes lose the high byte of Aux and 1 byte leaves just the low byte of Nr; what
    // is missing reads as 0.
    size_t RecordLength;
    DevIdent Expected;
    bool Complete;
};

class Identify : public OneReader, public testing::WithParamInterface<IdentityRow> {};

TEST_P(Identify, FillsIdentFromTheRecordItGets)
{
    EXPECT_FALSE(link.IdentityComplete()) << "nothing read yet";
    reader.SetIdentityLength(GetParam().RecordLength);
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    EXPECT_EQ(link.Ident, GetParam().Expected);
    EXPECT_EQ(link.IdentityComplete(), GetParam().Complete);

    // The flag follows the last reply, and closing forgets it with the identity.
    reader.SetIdentityLength(DevIdent::kSize);
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    EXPECT_TRUE(link.IdentityComplete());
    // The complete record read just before makes this check count: a flag left standing at true
    // would show in the short rows.
    reader.SetIdentityLength(GetParam().RecordLength);
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    EXPECT_EQ(link.IdentityComplete(), GetParam().Complete);
    link.Close();
    EXPECT_FALSE(link.IdentityComplete());
}

// A short record is accepted; what lies behind it in the report is not identity.
INSTANTIATE_TEST_SUITE_P(Records, Identify,
                         testing::Values(
                             IdentityRow{8, kReaderIdent, true},
                             IdentityRow{7,
                                         DevIdent{kReaderIdent.Nr, kReaderIdent.Type, kReaderIdent.Soft,
                                                  static_cast<uint16_t>(kReaderIdent.Aux & 0xFF)},
                                         false},
                             IdentityRow{6, DevIdent{kReaderIdent.Nr, kReaderIdent.Type, kReaderIdent.Soft, 0}, false},
                             IdentityRow{1, DevIdent{static_cast<uint16_t>(kReaderIdent.Nr & 0xFF), 0, 0, 0}, false},
                             IdentityRow{0, DevIdent{}, false}));

// --- Trace -------------------------------------------------------------------------------------

TEST_F(OneReader, TracesEachReportWithTheReaderNumberOnceIdentified)
{
    // The trace takes the device number from the identity, which is filled only after the reply
    // has been traced. Both reports of this call therefore carry 0, and those of the next call are
    // the first to carry 1234.
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    // The reply is traced before it is refused, and with the 63 it claims as count instead of the
    // 13 bytes of its real frame.
    reader.SetNextLengthField(63);
    ASSERT_TRUE(Thrown([&] { link.Identify(); }));

    uint8_t record[DevIdent::kSize];
    kReaderIdent.ToBytes(record);
    const std::vector<uint8_t> request = Frame('M', {});
    const std::vector<uint8_t> reply = Frame(0x80 | 'M', std::vector<uint8_t>(record, record + sizeof record));
    std::vector<uint8_t> badReply = reply;
    // Only the low byte of the length field changes; the CRC remains the one computed for a length
    // of 13.
    badReply[0] = 63;

    struct Expected {
        int32_t Direction;
        int32_t Count;
        std::vector<uint8_t> Bytes;
        uint32_t DeviceNumber;
    };
    const std::vector<Expected> expected = {
        {TraceSet::kToDevice, 5, request, 0},          {TraceSet::kFromDevice, 13, reply, 0},
        {TraceSet::kToDevice, 5, request, 1234},       {TraceSet::kFromDevice, 13, reply, 1234},
        {TraceSet::kToDevice, 5, request, 1234},       {TraceSet::kFromDevice, 63, badReply, 1234},
    };
    ASSERT_EQ(trace.Calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& call = trace.Calls[i];
        EXPECT_EQ(call.Direction, expected[i].Direction) << "call " << i;
        EXPECT_EQ(call.Count, expected[i].Count) << "call " << i;
        EXPECT_EQ(call.DeviceNumber, expected[i].DeviceNumber) << "call " << i;
        EXPECT_EQ(call.TraceClass, TraceSet::kTraceClass) << "call " << i;
        // The sink sees the report from byte 1 on: the frame, then the report's zero padding.
        const std::vector<uint8_t> head(call.Bytes.begin(),
                                        call.Bytes.begin() + std::min(call.Bytes.size(), expected[i].Bytes.size()));
        EXPECT_TRUE(SameBytes(expected[i].Bytes, head)) << "call " << i;
    }
}

// --- Open --------------------------------------------------------------------------------------

TEST(VeHIDOpen, EachObjectTakesAnotherReaderAndPassesOverOtherDevices)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimHidDevice keyboard{0x046D, 0xC31C};
    SimHidDevice systemKeyboard{0x046D, 0xC31D};
    // A device that cannot be opened must be passed over, not end the search.
    systemKeyboard.SetOpenable(false);
    // Differs in the product ID alone, so a search by vendor would wrongly take it.
    SimHidDevice sameVendor{kK17VendorId, static_cast<uint16_t>(kK17ProductId + 1)};
    SimK17 first{DevIdent{101, 0x1011, 3, 0}};
    SimK17 second{DevIdent{202, 0x1011, 4, 0}};
    // The order matters: other devices stand before the first reader and between the two, and a is
    // expected to get 101 and b 202. The casts give the braced list one pointer type, without
    // which the loop could not deduce it.
    for (SimHidDevice* device : {&keyboard, &systemKeyboard, &sameVendor, static_cast<SimHidDevice*>(&first),
                                 &keyboard, static_cast<SimHidDevice*>(&second)})
        bench.Plug(*device);

    VeK17 a{kK17VendorId, kK17ProductId, TraceSink, bench};
    VeK17 b{kK17VendorId, kK17ProductId, TraceSink, bench};
    VeK17 c{kK17VendorId, kK17ProductId, TraceSink, bench};
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(c.Open());
    EXPECT_EQ(a.Ident, DevIdent{});  // Open does not identify
    a.Identify();
    b.Identify();
    EXPECT_EQ(a.Ident.Nr, 101);
    EXPECT_EQ(b.Ident.Nr, 202);
    // The devices that did not match were released again.
    EXPECT_EQ(bench.HeldCount(), 2u);
    EXPECT_FALSE(bench.IsHeld(keyboard));

    // Open on an open object keeps its reader and takes no other.
    SimK17 third{DevIdent{303, 0x1011, 5, 0}};
    bench.Plug(third);
    EXPECT_TRUE(a.Open());
    EXPECT_FALSE(bench.IsHeld(third));
    a.Identify();
    EXPECT_EQ(a.Ident.Nr, 101);
    // Removed again, as the steps below count on the first two readers being the only ones.
    bench.Unplug(third);

    // With one reader left, a second object finds nothing.
    b.Close();
    // Once b has closed, this reader would be free for c to take, so it has to leave the bus
    // before c tries.
    bench.Unplug(second);
    EXPECT_FALSE(c.Open());
    EXPECT_TRUE(a.IsOpen());

    // Without any reader, Open answers false.
    a.Close();
    bench.Unplug(first);
    EXPECT_FALSE(a.Open());
    EXPECT_EQ(bench.HeldCount(), 0u);
}

// Such a reader shows up as two nodes, of which node 1 is opened. Node 0 stays free, so a second
// object must go by the physical reader and not by the node, or it would count the same reader
// twice.
TEST(VeHIDOpen, AReaderOfTwoNodesCountsOnceAndIsOpenedThroughItsVendorNode)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimK17 first{DevIdent{101, 0x1011, 3, 0}, SimK17::Layout::TwoNodes};
    SimK17 second{DevIdent{202, 0x1011, 4, 0}, SimK17::Layout::TwoNodes};
    bench.Plug(first);

    VeK17 a{kK17VendorId, kK17ProductId, TraceSink, bench};
    VeK17 b{kK17VendorId, kK17ProductId, TraceSink, bench};
    ASSERT_TRUE(a.Open());
    EXPECT_TRUE(bench.IsNodeHeld(first, 1));
    EXPECT_FALSE(bench.IsNodeHeld(first, 0));
    a.Identify();
    EXPECT_EQ(a.Ident.Nr, 101);
    // The keyboard node of the reader a holds is not another reader.
    EXPECT_FALSE(b.Open());
    EXPECT_EQ(bench.HeldCount(), 1u);

    // A second physical reader is.
    bench.Plug(second);
    ASSERT_TRUE(b.Open());
    EXPECT_TRUE(bench.IsNodeHeld(second, 1));
    b.Identify();
    EXPECT_EQ(b.Ident.Nr, 202);
    EXPECT_EQ(bench.HeldCount(), 2u);
}

// A reader that is there but held (here by another object; through hidraw's lock, by another
// program) is told apart from no reader, so that a caller can call it busy.
TEST(VeHIDOpen, AHeldReaderIsToldApartFromNone)
{
    VirtualClock clock;
    SimHidBus bench{clock};
    SimK17 reader{DevIdent{101, 0x1011, 3, 0}, SimK17::Layout::TwoNodes};
    VeK17 holder{kK17VendorId, kK17ProductId, TraceSink, bench};
    VeK17 other{kK17VendorId, kK17ProductId, TraceSink, bench};
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.LastOpenResult(), VeHID::OpenResult::NoReader);

    bench.Plug(reader);
    ASSERT_TRUE(holder.Open());
    EXPECT_EQ(holder.LastOpenResult(), VeHID::OpenResult::Open);
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.LastOpenResult(), VeHID::OpenResult::Held) << "its vendor node is held";

    holder.Close();
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.LastOpenResult(), VeHID::OpenResult::Open);
    other.Close();
    bench.Unplug(reader);
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.LastOpenResult(), VeHID::OpenResult::NoReader);
}

// A failed exchange leaves the link open, so Close has to come before Open: on an open object Open
// answers true and keeps the reader it has.
TEST_F(OneReader, AnUnpluggedReaderFailsItsExchangesAndIsFoundAgainWhenBack)
{
    bench.Unplug(reader);
    const auto error = Thrown([&] { link.Identify(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, vehiderr::kSystemRefused);
    link.Close();
    EXPECT_FALSE(link.Open());

    bench.Plug(reader);
    ASSERT_TRUE(link.Open());
    ASSERT_FALSE(Thrown([&] { link.Identify(); }));
    EXPECT_EQ(link.Ident, kReaderIdent);
}

}  // namespace
