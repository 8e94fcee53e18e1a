// --trace: every frame of both links, in the trace's line format, from a known exchange; a
// trace file another program writes, one that cannot be opened and one that fails later.
#include "CliRig.h"
#include "sim/usb/SimFaults.h"
#include "trace/FillingBuffer.h"
#include "trace/LockedFile.h"
#include "trace/TempDirectory.h"

#include <ostream>

namespace {

constexpr const char* kHeader = "# ravuve-cli 1.1 traffic trace: time link direction command check count bytes";

// ravuve-cli on the rig's installation, with --trace FILE written to FILE itself, as the
// program writes it.
int RunOnFiles(CliRig& rig, const std::vector<std::string>& arguments)
{
    rig.Out.str("");
    rig.Err.str("");
    CliEnvironment environment{.Installation = [&rig](bool) -> CliInstallation& { return rig.Installation; },
                               .OpenTrace = {},
                               .Out = rig.Out,
                               .Err = rig.Err};
    return RunCli(arguments, environment);
}

// ravuve-cli with --trace going to a stream that takes `room` bytes, as a disk that fills.
int RunFillingTrace(CliRig& rig, FillingBuffer& disk, const std::vector<std::string>& arguments)
{
    rig.Out.str("");
    rig.Err.str("");
    std::ostream trace(&disk);
    CliEnvironment environment{.Installation = [&rig](bool) -> CliInstallation& { return rig.Installation; },
                               .OpenTrace = [&trace](const std::string&) -> std::ostream* { return &trace; },
                               .Out = rig.Out,
                               .Err = rig.Err};
    return RunCli(arguments, environment);
}

// The lines of the trace without their time, which the simulated devices' pace decides.
std::vector<std::string> Untimed(const std::ostringstream& trace)
{
    std::vector<std::string> lines;
    for (const std::string& line : CliRig::Lines(trace))
        lines.push_back(line[0] == '#' ? line : line.substr(25));
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Trace, SetSpeedLeavesEveryFrameOfItsExchange)
{
    CliRig rig;
    ASSERT_EQ(rig.Run({"--simulated", "--trace", "fault.trace", "set-speed", "19200"}), 0) << rig.Err.str();
    EXPECT_TRUE(rig.AskedSimulated);
    EXPECT_EQ(rig.TracePath, "fault.trace");
    const std::vector<std::string> lines = Untimed(rig.Trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "# ravuve-cli 1.1 traffic trace: time link direction command check count bytes");
    // The request: 19200 baud is 192 (C0 00) in units of 100 baud; its status reply 0.
    EXPECT_TRUE(Has(lines, "manager out 62:b ok 7 07 00 62 C0 00 60 1E"));
    EXPECT_TRUE(Has(lines, "manager in E2:b ok 6 06 00 E2 00 48 0C"));
    EXPECT_TRUE(Has(lines, "manager out 4D:M ok 5 05 00 4D A1 F4"));
    const auto request = std::find(lines.begin(), lines.end(), "manager out 62:b ok 7 07 00 62 C0 00 60 1E");
    EXPECT_EQ(*std::next(request), "manager in E2:b ok 6 06 00 E2 00 48 0C");
    // Every line is stamped with the time of the virtual clock, 2024-01-01 UTC.
    for (const std::string& line : CliRig::Lines(rig.Trace))
        EXPECT_TRUE(line[0] == '#' || line.rfind("2024-01-01T00:00:", 0) == 0) << line;
}

TEST(Trace, BothLinksWriteToOneFile)
{
    CliRig rig;
    rig.Bench().CorruptNextK17Reply();
    ASSERT_EQ(rig.Run({"--trace", "fault.trace", "devices"}), 5);
    const std::vector<std::string> lines = Untimed(rig.Trace);
    EXPECT_TRUE(Has(lines, "manager out 4D:M ok 5 05 00 4D A1 F4"));
    EXPECT_TRUE(Has(lines, "k17 out 4D:M ok 5 05 00 4D A1 F4"));
    // The K17's corrupt reply is marked, and the reason the link closed follows it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("k17 in CD:M bad-crc 13 0D 00 CD ", 0) == 0; }));
    EXPECT_TRUE(Has(lines, "k17 note Nieprawidłowa odpowiedź."));
}

// A second program on a trace file that one is writing: refused before any device is touched,
// and the first's file left as it is.
TEST(Trace, AFileAnotherProgramWritesIsRefusedBeforeAnyDevice)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    LockedFile first(path);
    std::string reason;
    ASSERT_TRUE(first.Write("first\n", 6, reason));
    CliRig rig;
    EXPECT_EQ(RunOnFiles(rig, {"--json", "--trace", path, "readers"}), 1);
    const std::string message = "cannot write the trace file " + path + ": another program is writing it";
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: " + message + "\n");
    EXPECT_EQ(rig.Json(), (nlohmann::json{{"command", "readers"},
                                          {"error", {{"exit", 1}, {"kind", "failed"}, {"message", message}}}}));
    EXPECT_EQ(rig.Manager().NoOpCount(), 0);
    EXPECT_EQ(TempDirectory::Content(path), "first\n");
}

// The file is the program's own: locked, and created for its owner only.
TEST(Trace, IsWrittenToTheFileItNames)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    CliRig rig;
    ASSERT_EQ(RunOnFiles(rig, {"--trace", path, "set-speed", "19200"}), 0) << rig.Err.str();
    const std::vector<std::string> lines = TextLines(TempDirectory::Content(path));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kHeader);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with(" manager out 62:b ok 7 07 00 62 C0 00 60 1E");
    }));
}

struct UnopenedCase {
    const char* Path;
    bool Writable;
    // The system's reason, as the C library words it; nullptr where the stream alone failed.
    const char* Reason;
};

// The message of a trace that cannot be begun: the file and the system's reason. Windows words
// its reasons itself, so there only a reason's presence is checked.
void ExpectTraceMessage(const std::string& message, const UnopenedCase& row)
{
    const std::string file = std::string("cannot write the trace file ") + row.Path;
#ifdef _WIN32
    if (row.Reason != nullptr) {
        EXPECT_TRUE(message.starts_with(file + ": ") && message.size() > file.size() + 2) << message;
        return;
    }
#endif
    EXPECT_EQ(message, row.Reason == nullptr ? file : file + ": " + row.Reason);
}

// A trace that cannot be begun stops the run before any device, with the error object JSON
// promises.
TEST(Trace, ThatCannotBeBegunStopsTheRunWithItsErrorObject)
{
    for (const UnopenedCase& row : {UnopenedCase{"/dev/full", true, "No space left on device"},
                                    UnopenedCase{"/no/such/dir/fault.trace", true, "No such file or directory"},
                                    UnopenedCase{"fault.trace", false, nullptr}}) {
        CliRig rig;
        rig.TraceWritable = row.Writable;
        const std::vector<std::string> arguments = {"--json", "--trace", row.Path, "readers"};
        EXPECT_EQ(row.Writable ? RunOnFiles(rig, arguments) : rig.Run(arguments), 1) << row.Path;
        const nlohmann::json document = rig.Json();
        const std::string message = document["error"]["message"].get<std::string>();
        ExpectTraceMessage(message, row);
        EXPECT_EQ(rig.Err.str(), "ravuve-cli: " + message + "\n");
        EXPECT_EQ(document, (nlohmann::json{{"command", "readers"},
                                            {"error", {{"exit", 1}, {"kind", "failed"}, {"message", message}}}}));
        EXPECT_EQ(rig.Manager().NoOpCount(), 0) << row.Path;
    }
}

// A disk that fills while the command runs: the command's result is reported, then the run
// ends with exit 1 and the trace's line; a command that failed keeps its own exit.
TEST(Trace, AWriteThatFailsLaterEndsTheRunAfterTheResult)
{
    constexpr size_t kRoom = 300;
    const std::string message =
        "cannot write the trace file fault.trace: the stream refused the write; the trace ends with the line before";
    CliRig rig;
    FillingBuffer disk(kRoom);
    EXPECT_EQ(RunFillingTrace(rig, disk, {"--json", "--trace", "fault.trace", "readers"}), 1);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: " + message + "\n");
    const nlohmann::json document = rig.Json();
    EXPECT_EQ(document["readers"].size(), 6u);
    EXPECT_EQ(document["error"], (nlohmann::json{{"exit", 1}, {"kind", "failed"}, {"message", message}}));
    EXPECT_EQ(disk.Taken.rfind(kHeader, 0), 0u);

    FillingBuffer again(kRoom);
    EXPECT_EQ(RunFillingTrace(rig, again, {"--trace", "fault.trace", "readers"}), 1);
    EXPECT_EQ(CliRig::Lines(rig.Out).size(), 8u) << rig.Out.str();

    rig.Bench().CorruptNextK17Reply();
    FillingBuffer failed(kRoom);
    EXPECT_EQ(RunFillingTrace(rig, failed, {"--trace", "fault.trace", "devices"}), 5);
    const std::vector<std::string> errors = CliRig::Lines(rig.Err);
    ASSERT_EQ(errors.size(), 2u) << rig.Err.str();
    EXPECT_EQ(errors[0], "ravuve-cli: " + message);
}

// The fetch of pushed events reads an empty pipe on every step: no line; a reply that does not
// come is a line.
TEST(Trace, AnEmptyReadCostsALineOnlyWhereAReplyWasAwaited)
{
    CliRig rig;
    ASSERT_EQ(rig.Run({"--trace", "fault.trace", "readers"}), 0) << rig.Err.str();
    std::vector<std::string> lines = Untimed(rig.Trace);
    EXPECT_FALSE(Has(lines, "manager in -- empty 0"));

    rig.Manager().Faults().Inject(SimFault::NoReply, 'N');
    ASSERT_EQ(rig.Run({"--trace", "fault.trace", "readers"}), 0) << rig.Err.str();
    lines = Untimed(rig.Trace);
    const auto unanswered = std::find(lines.begin(), lines.end(), "manager out 4E:N ok 5 05 00 4E E1 F5");
    ASSERT_NE(unanswered, lines.end());
    EXPECT_EQ(*std::next(unanswered), "manager in -- empty 0");
}

// --trace-limit takes megabytes in decimal digits only, and only beside --trace;
// --trace-empty-reads writes the empty reads too.
TEST(Trace, OptionsOfTheTrace)
{
    CliRig rig;
    for (const char* refused : {"0", "0x10", "+5", "1e3", "100001"}) {
        EXPECT_EQ(rig.Run({"--trace", "fault.trace", "--trace-limit", refused, "readers"}), 2) << refused;
        EXPECT_NE(rig.Err.str().find("--trace-limit: MB must be decimal digits, 1 to 100000"), std::string::npos)
            << rig.Err.str();
    }
    EXPECT_EQ(rig.Run({"--trace-limit", "5", "readers"}), 2);
    EXPECT_EQ(rig.Run({"--trace", "fault.trace", "--trace-limit", "5", "--trace-empty-reads", "readers"}), 0)
        << rig.Err.str();
    EXPECT_TRUE(Has(Untimed(rig.Trace), "manager in -- empty 0"));
}

}  // namespace
