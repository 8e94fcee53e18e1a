// The trace parser over literal lines: what it reads from each kind of line, and the lines it
// refuses, each with its line number and reason. A trace comes from outside.
#include "replay/TraceParser.h"

#include "trace/TraceFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

ParsedTrace ParseText(const std::string& text)
{
    std::istringstream in(text);
    return TraceParser::Parse(in);
}

TEST(TraceParser, ReadsEveryKindOfLine)
{
    const ParsedTrace trace = ParseText(
        "# ravuve-cli 1.1 traffic trace: time link direction command check count bytes\n" +
        std::string(TraceFile::kCredentialsMasked) + "\n"
        "2024-01-01T00:00:00.031Z manager out 62:b ok 7 07 00 62 C0 00 60 1E\n"
        "\n"
        "2024-01-01T00:00:00.032Z manager in 65:e ok 19 13 00 65 E9 03 3F 00 00 00 ** ** ** ** ** ** ** ** 37 23\n"
        "2024-01-01T00:00:01.250Z k17 device present /dev/hidraw%201 1-2 vendor\n"
        "2024-01-01T00:00:01.250Z manager device descriptor sim-usb:0 3 3 1033 4 04 03 30 00\n"
        "2024-01-01T00:00:01.250Z k17 note action K17WrCfgBtn click\n"
        "2024-01-01T00:00:02.000Z manager in -- empty 0\n");
    EXPECT_EQ(trace.Program, "ravuve-cli 1.1");
    EXPECT_TRUE(trace.CredentialsMasked);
    ASSERT_EQ(trace.Records.size(), 6u);

    const TraceRecord& request = trace.Records[0];
    EXPECT_EQ(request.LineNumber, 3u);
    EXPECT_EQ(request.UnixMs, 1704067200031u);
    EXPECT_TRUE(request.ToDevice);
    EXPECT_EQ(request.Bytes, (std::vector<uint8_t>{0x07, 0x00, 0x62, 0xC0, 0x00, 0x60, 0x1E}));

    const TraceRecord& event = trace.Records[1];
    EXPECT_EQ(event.LineNumber, 5u);
    EXPECT_FALSE(event.ToDevice);
    EXPECT_EQ(event.Bytes.size(), 19u);
    EXPECT_TRUE(event.AnyMasked());
    EXPECT_FALSE(event.Masked[8]);
    EXPECT_TRUE(event.Masked[9]);

    const TraceRecord& node = trace.Records[2];
    EXPECT_EQ(node.Link, TraceLink::K17);
    EXPECT_EQ(node.What, TraceRecord::Kind::Device);
    EXPECT_EQ(node.Fields, (std::vector<std::string>{"present", "/dev/hidraw 1", "1-2", "vendor"}));

    const TraceRecord& descriptor = trace.Records[3];
    EXPECT_EQ(descriptor.Fields, (std::vector<std::string>{"descriptor", "sim-usb:0", "3", "3", "1033"}));
    EXPECT_EQ(descriptor.Bytes, (std::vector<uint8_t>{0x04, 0x03, 0x30, 0x00}));

    EXPECT_EQ(trace.Records[4].What, TraceRecord::Kind::Note);
    EXPECT_EQ(trace.Records[4].Text, "action K17WrCfgBtn click");
    EXPECT_TRUE(trace.Records[5].IsEmptyRead());
}

// A trace from before masking and device lines reads as it is.
TEST(TraceParser, ReadsATraceFromBeforeDeviceLines)
{
    const ParsedTrace trace = ParseText(
        "# ravuve-config 1.1 traffic trace: time link direction command check count bytes\n"
        "2024-01-01T00:00:00.020Z manager out 4D:M ok 5 05 00 4D A1 F4\n"
        "2024-01-01T00:00:00.020Z manager note Brak odpowiedzi., rozk: N\n");
    EXPECT_FALSE(trace.CredentialsMasked);
    ASSERT_EQ(trace.Records.size(), 2u);
    EXPECT_EQ(trace.Records[1].Text, "Brak odpowiedzi., rozk: N");
}

// A HID reply's COUNT is its own length field: it may claim more than the 62 bytes written.
TEST(TraceParser, TakesAHidReplyCutAtItsReport)
{
    std::string line = "2024-01-01T00:00:00.000Z k17 in CD:M bad-length 65535";
    for (int i = 0; i < 62; ++i)
        line += " FF";
    const TraceRecord record = TraceParser::ParseLine(line, 7);
    EXPECT_EQ(record.Bytes.size(), 62u);
}

struct RefusedCase {
    const char* Name;
    const char* Line;
    const char* Reason;
};
void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.Name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithItsLineNumberAndReason)
{
    const std::string text = std::string("# test 1.0 traffic trace: time link direction command check count bytes\n"
                                         "2024-01-01T00:00:00.020Z manager out 4D:M ok 5 05 00 4D A1 F4\n") +
                             GetParam().Line + "\n";
    try {
        ParseText(text);
        FAIL() << "read without a complaint";
    } catch (const TraceParseError& refused) {
        EXPECT_EQ(refused.LineNumber, 3u);
        EXPECT_EQ(std::string(refused.what()), std::string("line 3: ") + GetParam().Reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Literal, Refused,
    testing::Values(
        RefusedCase{"too few fields", "2024-01-01T00:00:00.020Z manager", "a line needs TIME, LINK and DIR"},
        RefusedCase{"a bad time", "2024-13-01T00:00:00.020Z manager out 4D:M ok 5 05 00 4D A1 F4",
                    "the time \"2024-13-01T00:00:00.020Z\" is no time of day"},
        RefusedCase{"a time of another form", "yesterday manager out 4D:M ok 5 05 00 4D A1 F4",
                    "the time \"yesterday\" is not of the form 2024-01-01T00:00:00.250Z"},
        RefusedCase{"an unknown link", "2024-01-01T00:00:00.020Z usb out 4D:M ok 5 05 00 4D A1 F4",
                    "unknown LINK \"usb\""},
        RefusedCase{"an unknown direction", "2024-01-01T00:00:00.020Z manager sideways 4D:M ok 5",
                    "unknown DIR \"sideways\""},
        RefusedCase{"fewer bytes than COUNT", "2024-01-01T00:00:00.020Z manager out 4D:M ok 6 05 00 4D A1 F4",
                    "COUNT 6 but 5 bytes"},
        RefusedCase{"a COUNT past the largest frame", "2024-01-01T00:00:00.020Z manager in 4D:M ok 99999 05",
                    "\"99999\" is no decimal number up to 1032"},
        RefusedCase{"a byte that is no pair", "2024-01-01T00:00:00.020Z manager out 4D:M ok 5 05 00 4D A1 G4",
                    "byte 5 \"G4\" is no hexadecimal pair"},
        RefusedCase{"an unknown check", "2024-01-01T00:00:00.020Z manager in CD:M fine 1 00",
                    "unknown CHECK \"fine\""},
        RefusedCase{"empty with bytes", "2024-01-01T00:00:00.020Z manager in -- empty 1 00",
                    "CHECK \"empty\" goes with COUNT 0, and only with it"},
        RefusedCase{"an unknown device line", "2024-01-01T00:00:00.020Z manager device exploded sim-usb:0",
                    "unknown device line \"exploded\""},
        RefusedCase{"a malformed path", "2024-01-01T00:00:00.020Z k17 device gone /dev/hidraw%2",
                    "the field \"/dev/hidraw%2\" is malformed"},
        RefusedCase{"attributes that are no IDs", "2024-01-01T00:00:00.020Z k17 device attributes /dev/x 483 5750",
                    "\"483\" is no four-digit hexadecimal ID"},
        RefusedCase{"a descriptor short of its bytes",
                    "2024-01-01T00:00:00.020Z manager device descriptor sim-usb:0 3 3 1033 4 04 03",
                    "COUNT 4 but 2 bytes"}));

}  // namespace
