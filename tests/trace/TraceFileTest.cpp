// The traffic trace: its line format over literal frames, and the sink that writes both links.
#include "FillingBuffer.h"
#include "trace/StreamTraceOutput.h"
#include "trace/TraceFile.h"
#include "trace/TraceLine.h"
#include "trace/TraceOptions.h"

#include "hid/K17Ids.h"
#include "hid/VeHID.h"
#include "hid/VeHIDErr.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimUsbBus.h"
#include "support/TextLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The virtual clock's start.
constexpr uint64_t kStartFileTime = (VirtualClock::kDefaultStartUnixSeconds + kFileTimeToUnixSeconds) *
                                    kFileTimeTicksPerSecond;

// One transfer and the whole line expected for it. The command byte is printed as it came, and the
// letter behind it without the top bit that marks a reply: EE becomes 6E, 'n'. A letter that
// cannot be printed shows as '?', and a transfer too short to hold one shows "--".
struct FrameLineCase {
    const char* Name;
    TraceLink Link;
    bool ToDevice;
    Bytes Transfer;
    const char* Expected;
};
// GoogleTest finds this overload by the argument's type and prints the row's name in a failure, in
// place of a dump of the struct's bytes.
void PrintTo(const FrameLineCase& row, std::ostream* out) { *out << row.Name; }

class FrameLine : public testing::TestWithParam<FrameLineCase> {};

// The check word compares the length field with the count of the whole transfer. Two good 6-byte
// frames in one read are therefore bad-length 12, although each would be ok by itself. A CRC is
// reported as wrong only where the length fits, and a transfer without bytes is empty and not
// bad-length.
TEST_P(FrameLine, NamesTheLinkDirectionCommandAndCheck)
{
    const FrameLineCase& row = GetParam();
    EXPECT_EQ(traceline::Frame(kStartFileTime, row.Link, row.ToDevice, row.Transfer.data(), row.Transfer.size()),
              row.Expected);
}

// The frames are the protocol's own examples: the 'M' request and a status reply 0 to 'n'.
INSTANTIATE_TEST_SUITE_P(
    Literal, FrameLine,
    testing::Values(
        FrameLineCase{"request", TraceLink::Manager, true, {0x05, 0x00, 0x4D, 0xA1, 0xF4},
                      "2024-01-01T00:00:00.000Z manager out 4D:M ok 5 05 00 4D A1 F4"},
        FrameLineCase{"status reply", TraceLink::Manager, false, {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C},
                      "2024-01-01T00:00:00.000Z manager in EE:n ok 6 06 00 EE 00 4D 0C"},
        FrameLineCase{"over the HID link", TraceLink::K17, true, {0x05, 0x00, 0x4D, 0xA1, 0xF4},
                      "2024-01-01T00:00:00.000Z k17 out 4D:M ok 5 05 00 4D A1 F4"},
        FrameLineCase{"wrong CRC", TraceLink::Manager, false, {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0D},
                      "2024-01-01T00:00:00.000Z manager in EE:n bad-crc 6 06 00 EE 00 4D 0D"},
        FrameLineCase{"length field not the count", TraceLink::Manager, false, {0x14, 0x00, 0xEE, 0x00, 0x4D, 0x0C},
                      "2024-01-01T00:00:00.000Z manager in EE:n bad-length 6 14 00 EE 00 4D 0C"},
        FrameLineCase{"two frames in one read", TraceLink::Manager, false,
                      {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C, 0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C},
                      "2024-01-01T00:00:00.000Z manager in EE:n bad-length 12 06 00 EE 00 4D 0C 06 00 EE 00 4D 0C"},
        FrameLineCase{"too short for a letter", TraceLink::Manager, false, {0x05, 0x00},
                      "2024-01-01T00:00:00.000Z manager in -- bad-length 2 05 00"},
        FrameLineCase{"letter not printable", TraceLink::K17, false, {0x05, 0x00, 0x81, 0x00, 0x00},
                      "2024-01-01T00:00:00.000Z k17 in 81:? bad-crc 5 05 00 81 00 00"},
        FrameLineCase{"a read that brought nothing", TraceLink::Manager, false, {},
                      "2024-01-01T00:00:00.000Z manager in -- empty 0"}));

TEST(TraceLine, TimeIsUtcWithMilliseconds)
{
    // The clock counts FILETIME ticks of 100 ns, so a millisecond is 10000 of them.
    constexpr uint64_t kTicksPerMs = kFileTimeTicksPerSecond / 1000;
    EXPECT_EQ(traceline::Time(kStartFileTime), "2024-01-01T00:00:00.000Z");
    // 59 days after 1 January is 29 February in a leap year (31 days of January and 28 of February
    // passed), so this also covers the leap day. The 1234 ms must carry into the seconds as
    // 01.234.
    EXPECT_EQ(traceline::Time(kStartFileTime + (59 * 86400000ULL + 13 * 3600000ULL + 1234) * kTicksPerMs),
              "2024-02-29T13:00:01.234Z");
}

TEST(TraceLine, NoteStaysOneLine)
{
    // The carriage return and the line feed each become a space, hence two spaces before "rozk". A
    // line break kept in the text would split the note into two trace lines.
    EXPECT_EQ(traceline::Note(kStartFileTime, TraceLink::Manager, "Brak odpowiedzi.,\r\nrozk: N"),
              "2024-01-01T00:00:00.000Z manager note Brak odpowiedzi.,  rozk: N");
}

TEST(TraceFile, EachLinkWritesThroughItsOwnChannel)
{
    VirtualClock clock;
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0");
    const Bytes request = {0x05, 0x00, 0x4D, 0xA1, 0xF4};

    file.ForLink(TraceLink::Manager).TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    clock.Advance(1250);
    file.ForLink(TraceLink::K17).TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    file.ForLink(TraceLink::K17).TraceText("Brak połączenia");
    // The sink itself does not know the link: it writes nothing.
    file.TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    file.ForLink(TraceLink::Manager).TraceData(TraceSet::kFromDevice, 0, nullptr, 0, TraceSet::kTraceClass);

    EXPECT_EQ(TextLines(out.str()), (std::vector<std::string>{
                                    "# test 1.0 traffic trace: time link direction command check count bytes",
                                    TraceFile::kCredentialsMasked,
                                    "2024-01-01T00:00:00.000Z manager out 4D:M ok 5 05 00 4D A1 F4",
                                    "2024-01-01T00:00:01.250Z k17 out 4D:M ok 5 05 00 4D A1 F4",
                                    "2024-01-01T00:00:01.250Z k17 note Brak połączenia",
                                    "2024-01-01T00:00:01.250Z manager in -- empty 0",
                                }));
}

// A reply report's length field is the count the HID link passes, unchecked: the trace reads no
// further than the 62 bytes behind the report ID, and marks the frame.
TEST(TraceFile, HidReplyIsReadNoFurtherThanItsReport)
{
    VirtualClock clock;
    SimHidBus bus(clock);
    SimK17 k17(DevIdent{1717, 0x0042, 2, 0});
    bus.Plug(k17);
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0");
    VeHID link(kK17VendorId, kK17ProductId, file, bus);
    ASSERT_TRUE(link.Open());
    k17.SetNextLengthField(0xFFFF);
    EXPECT_THROW(link.Identify(), VeHIDErr);

    const std::vector<std::string> lines = TextLines(out.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "2024-01-01T00:00:00.000Z k17 out 4D:M ok 5 05 00 4D A1 F4");
    EXPECT_EQ(lines[3].rfind("2024-01-01T00:00:00.000Z k17 in CD:M bad-length 62 FF FF CD ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[3].size(), std::string("2024-01-01T00:00:00.000Z k17 in CD:M bad-length 62").size() + 62 * 3);
}

// The manager link's transfers, the drain's empty read first (empty reads asked for), and a
// failure's reason.
TEST(TraceFile, ManagerLinkTracesEveryTransfer)
{
    VirtualClock clock;
    SimUsbBus bus(clock);
    SimManager device(DevIdent{0x1201, 0x003F, 2, 576}, u"1201");
    bus.Plug(device);
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0", true);
    OsdpManager manager(ManagerInterfaceGuid(), file, bus, clock);
    ASSERT_TRUE(manager.Link());
    manager.Identify();
    manager.TraceFailure(WUsbErr{3, 'N'});

    // The drain waits out the 20 ms of 'M' on an empty pipe; 'M' is answered with Nr 0x1201,
    // type 63, Soft 2, bus speed 576 (0x0240).
    EXPECT_EQ(TextLines(out.str()), (std::vector<std::string>{
                                    "# test 1.0 traffic trace: time link direction command check count bytes",
                                    TraceFile::kCredentialsMasked,
                                    "2024-01-01T00:00:00.020Z manager in -- empty 0",
                                    "2024-01-01T00:00:00.020Z manager out 4D:M ok 5 05 00 4D A1 F4",
                                    "2024-01-01T00:00:00.020Z manager in CD:M ok 13 0D 00 CD 01 12 3F 00 02 00 40 02 "
                                    "72 A6",
                                    "2024-01-01T00:00:00.020Z manager note Brak odpowiedzi., rozk: N",
                                }));
}

struct EmptyReadsCase {
    const char* Name;
    bool EmptyReads;
    std::vector<std::string> Expected;
};
void PrintTo(const EmptyReadsCase& row, std::ostream* out) { *out << row.Name; }

class EmptyReads : public testing::TestWithParam<EmptyReadsCase> {};

// The drain and the pushed-event fetch read an empty pipe on every tick; a read that brings
// nothing after a request is a missing reply. Each link keeps its own account.
TEST_P(EmptyReads, CostALineWhereAReplyWasAwaitedOrWhereAskedFor)
{
    VirtualClock clock;
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0", GetParam().EmptyReads);
    TraceSet& manager = file.ForLink(TraceLink::Manager);
    TraceSet& k17 = file.ForLink(TraceLink::K17);
    const Bytes request = {0x05, 0x00, 0x4D, 0xA1, 0xF4};
    const Bytes reply = {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C};
    manager.TraceData(TraceSet::kFromDevice, 0, nullptr, 0, TraceSet::kTraceClass);  // the drain
    manager.TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    k17.TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    manager.TraceData(TraceSet::kFromDevice, 0, nullptr, 0, TraceSet::kTraceClass);  // no reply
    manager.TraceData(TraceSet::kToDevice, 5, request.data(), 0, TraceSet::kTraceClass);
    manager.TraceData(TraceSet::kFromDevice, 6, reply.data(), 0, TraceSet::kTraceClass);
    manager.TraceData(TraceSet::kFromDevice, 0, nullptr, 0, TraceSet::kTraceClass);  // no event
    k17.TraceData(TraceSet::kFromDevice, 0, request.data(), 0, TraceSet::kTraceClass);  // length field 0

    std::vector<std::string> expected = {"# test 1.0 traffic trace: time link direction command check count bytes",
                                         TraceFile::kCredentialsMasked};
    for (const std::string& line : GetParam().Expected)
        expected.push_back("2024-01-01T00:00:00.000Z " + line);
    EXPECT_EQ(TextLines(out.str()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, EmptyReads,
    testing::Values(EmptyReadsCase{"by default",
                                   false,
                                   {"manager out 4D:M ok 5 05 00 4D A1 F4", "k17 out 4D:M ok 5 05 00 4D A1 F4",
                                    "manager in -- empty 0", "manager out 4D:M ok 5 05 00 4D A1 F4",
                                    "manager in EE:n ok 6 06 00 EE 00 4D 0C", "k17 in -- empty 0"}},
                    EmptyReadsCase{"asked for",
                                   true,
                                   {"manager in -- empty 0", "manager out 4D:M ok 5 05 00 4D A1 F4",
                                    "k17 out 4D:M ok 5 05 00 4D A1 F4", "manager in -- empty 0",
                                    "manager out 4D:M ok 5 05 00 4D A1 F4", "manager in EE:n ok 6 06 00 EE 00 4D 0C",
                                    "manager in -- empty 0", "k17 in -- empty 0"}}));

// The first write that fails ends the trace: told once, then nothing more is written, and the
// links go on.
TEST(TraceFile, AFailedWriteEndsTheTraceAndIsToldOnce)
{
    VirtualClock clock;
    const std::string header = std::string("# test 1.0 traffic trace: time link direction command check count bytes\n") +
                               TraceFile::kCredentialsMasked + '\n';
    const std::string note = "2024-01-01T00:00:00.000Z manager note one\n";
    FillingBuffer disk(header.size() + note.size() + 10);
    std::ostream stream(&disk);
    StreamTraceOutput output(stream, "fault.trace");
    TraceFile file(output, clock, "test 1.0");
    std::vector<std::string> told;
    file.OnFailure([&told](const std::string& message) { told.push_back(message); });
    EXPECT_FALSE(file.Failure());

    for (const char* text : {"one", "two", "three"})
        file.ForLink(TraceLink::Manager).TraceText(text);
    stream.clear();
    file.ForLink(TraceLink::K17).TraceText("four");

    const std::string expected =
        "cannot write the trace file fault.trace: the stream refused the write; the trace ends with the line before";
    EXPECT_EQ(told, std::vector<std::string>{expected});
    ASSERT_TRUE(file.Failure());
    EXPECT_EQ(*file.Failure(), expected);
    EXPECT_EQ(disk.Taken.substr(0, header.size() + note.size()), header + note);
    EXPECT_EQ(disk.Taken.find("four"), std::string::npos);
}

// The limit of either program's --trace-limit: megabytes in decimal digits only.
TEST(TraceOptions, TheLimitIsMegabytesInDecimalDigits)
{
    EXPECT_EQ(TraceOptions().LimitBytes, 50'000'000u);
    EXPECT_EQ(TraceLimitOfText("1"), 1'000'000u);
    EXPECT_EQ(TraceLimitOfText("16"), 16'000'000u);
    EXPECT_EQ(TraceLimitOfText("010"), 10'000'000u);
    EXPECT_EQ(TraceLimitOfText("100000"), 100'000'000'000u);
    for (const char* refused : {"", "0", "100001", "0x10", "+5", "-1", " 5", "5 ", "1e3", "5MB", "99999999999999999999"})
        EXPECT_EQ(TraceLimitOfText(refused), std::nullopt) << refused;
}

}  // namespace
