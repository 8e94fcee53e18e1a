// The traces of real situations, played again through ravuve-cli on the virtual clock: each
// plays without a difference; a trace whose reply was changed is told at the line where the
// tool's requests part from it.
#include "KernelSituations.h"
#include "ReplayRig.h"
#include "Situations.h"

#include "device/ByteOrder.h"
#include "frame/Crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

std::string TracePath(const char* name) { return std::string(RAVUVE_REPLAY_TRACES) + "/" + name + ".trace"; }

class Replayed : public testing::TestWithParam<Situation> {};

TEST_P(Replayed, WithoutADifference)
{
    const Situation& situation = GetParam();
    const ReplayRun run = Replay(ReadTrace(TracePath(situation.Name)), situation.Arguments);
    EXPECT_EQ(run.FirstDifference(), "");
    EXPECT_EQ(run.ExitCode, situation.ExitCode) << run.Out << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Traces, Replayed, testing::ValuesIn(Situations()),
                         [](const testing::TestParamInfo<Situation>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Each trace as one written before device lines and masking would be: one header line, no
// device line. Its devices are there from the start, with a plain descriptor and serial number,
// and it plays as the whole trace does; a trace whose devices come and go needs its device lines.
TEST(Replay, TracesFromBeforeDeviceLinesPlayWithoutADifference)
{
    size_t played = 0;
    for (const Situation& situation : Situations()) {
        SCOPED_TRACE(situation.Name);
        std::ifstream file(TracePath(situation.Name));
        std::string old;
        bool comeAndGo = false;
        for (std::string line; std::getline(file, line);) {
            comeAndGo = comeAndGo || line.find(" device gone ") != std::string::npos;
            if (line.find(" device ") == std::string::npos && line.rfind("# credentials ", 0) != 0)
                old += line + "\n";
        }
        if (comeAndGo)
            continue;
        std::istringstream text(old);
        const ParsedTrace trace = TraceParser::Parse(text);
        ASSERT_FALSE(trace.CredentialsMasked);
        const ReplayRun run = Replay(trace, situation.Arguments);
        EXPECT_EQ(run.FirstDifference(), "");
        EXPECT_EQ(run.ExitCode, situation.ExitCode) << run.Out << run.Err;
        ++played;
    }
    EXPECT_EQ(played, Situations().size() - 1) << "only the upgraded manager goes and comes back";
}

// The traces recorded through a real kernel: those of tests/replay/traces, or of the folder
// RAVUVE_KERNEL_TRACES names (the end-to-end rig's fresh recording, which its test plays).
std::string KernelTracePath(const char* name)
{
    const char* fresh = std::getenv("RAVUVE_KERNEL_TRACES");
    const std::string folder = fresh != nullptr && *fresh != '\0' ? fresh : RAVUVE_REPLAY_TRACES;
    return folder + "/" + name + ".trace";
}

class ReplayedFromTheKernel : public testing::TestWithParam<KernelSituation> {};

TEST_P(ReplayedFromTheKernel, WithoutADifference)
{
    const KernelSituation& situation = GetParam();
    const ReplayRun run = Replay(ReadTrace(KernelTracePath(situation.Name)), situation.Arguments);
    EXPECT_EQ(run.FirstDifference(), "");
    EXPECT_EQ(run.ExitCode, situation.ExitCode) << run.Out << run.Err;
}

INSTANTIATE_TEST_SUITE_P(KernelTraces, ReplayedFromTheKernel, testing::ValuesIn(KernelSituations()),
                         [](const testing::TestParamInfo<KernelSituation>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The K17 of two nodes, as the kernel listed them: its keyboard node stalls the feature
// reports that its vendor node takes, so that a tool that took either node for the reader
// would fail on the replay as it failed on the device.
TEST(Replay, TheKeyboardNodeOfAK17OfTwoNodesStallsFeatureReports)
{
    ReplayInstallation installation(ReadTrace(KernelTracePath("kernel-k17-two-nodes")));
    HidPlatform& hid = installation.Hid();
    const std::vector<HidNode> nodes = hid.ListHidNodes();
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(nodes[0].Device, nodes[1].Device);
    ASSERT_FALSE(nodes[0].VendorCollection);
    ASSERT_TRUE(nodes[1].VendorCollection);
    // The identity request 'M' in report 'A'.
    uint8_t report[64] = {0x41, 0x05, 0x00, 0x4D, 0xA1, 0xF4};
    const HidPlatform::Handle keyboard = hid.OpenPath(nodes[0].Path);
    ASSERT_NE(keyboard, HidPlatform::kNoHandle);
    EXPECT_FALSE(hid.SetFeature(keyboard, report, sizeof report));
    EXPECT_FALSE(hid.GetFeature(keyboard, report, sizeof report));
    const HidPlatform::Handle vendor = hid.OpenPath(nodes[1].Path);
    ASSERT_NE(vendor, HidPlatform::kNoHandle);
    EXPECT_TRUE(hid.SetFeature(vendor, report, sizeof report));
    EXPECT_TRUE(hid.GetFeature(vendor, report, sizeof report));
    EXPECT_EQ(report[3], 0xCD) << "the identity's reply";
}

// The credentials of a masked trace are played as the stand-in digits, in frames whose CRC holds.
TEST(Replay, MaskedCardNumbersArePlayedAsStandInDigits)
{
    const ParsedTrace trace = ReadTrace(TracePath("card-read"));
    ASSERT_TRUE(trace.CredentialsMasked);
    const ReplayRun run = Replay(trace, {"watch", "--count", "2"});
    EXPECT_EQ(run.FirstDifference(), "");
    EXPECT_NE(run.Out.find("3132333435363738"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("1234"), std::string::npos) << run.Out;
}

// The watch of a card and a PIN, played on the virtual clock: each event is shown at the time
// the trace recorded it.
TEST(Replay, AWatchShowsEachEventAtItsRecordedTime)
{
    const ReplayRun run = Replay(ReadTrace(TracePath("card-read")), {"watch", "--count", "2"});
    EXPECT_EQ(run.FirstDifference(), "");
    EXPECT_NE(run.Out.find("2024-01-01T00:00:00.280Z  card "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("2024-01-01T00:00:00.536Z  pin "), std::string::npos) << run.Out;
}

// The manager's identity reply changed to the image's version: the tool sees nothing to upgrade
// and never sends the upgrade's first request, which is where the replay says it parted.
TEST(Replay, AChangedReplyIsToldAtTheLineWhereTheToolPartsFromTheTrace)
{
    ParsedTrace trace = ReadTrace(TracePath("manager-upgrade"));
    size_t upgradeStart = 0;
    bool changed = false;
    for (TraceRecord& record : trace.Records) {
        if (record.What != TraceRecord::Kind::Frame || record.Bytes.size() != 13)
            continue;
        if (!changed && !record.ToDevice && record.Bytes[2] == 0xCD) {
            // Soft, bytes 7 and 8 of the frame: version 1 becomes 2.
            record.Bytes[7] = 2;
            byteorder::WriteLe16(&record.Bytes[11], Crc16(record.Bytes.data(), 11, kCrc16Initial));
            changed = true;
        }
    }
    for (const TraceRecord& record : trace.Records) {
        if (record.What == TraceRecord::Kind::Frame && record.ToDevice && record.Bytes.size() > 2 &&
            record.Bytes[2] == 'Z') {
            upgradeStart = record.LineNumber;
            break;
        }
    }
    ASSERT_TRUE(changed);
    ASSERT_NE(upgradeStart, 0u);
    const ReplayRun run = Replay(trace, {"upgrade", "manager"});
    ASSERT_FALSE(run.Differences.empty()) << run.Out << run.Err;
    EXPECT_EQ(run.Differences.front().LineNumber, upgradeStart) << run.FirstDifference();
    EXPECT_EQ(run.Differences.front().Recorded.rfind("21 15 00 5A ", 0), 0u) << run.FirstDifference();
}

}  // namespace

namespace {

// A file begun anew past its bound holds no connection set-up, only the devices' state at its
// top: the replay answers the tool's set-up from it and goes on from the file's first request.
TEST(Replay, ARotatedTracePlaysFromWhereItsFileBegins)
{
    const ParsedTrace whole = ReadTrace(TracePath("readers-listed"));
    ParsedTrace rotated;
    rotated.CredentialsMasked = whole.CredentialsMasked;
    bool listRead = false;
    for (const TraceRecord& record : whole.Records) {
        const bool frame = record.What == TraceRecord::Kind::Frame;
        listRead = listRead || (frame && record.ToDevice && record.Bytes[2] == 'N');
        if (!frame) {
            rotated.Records.push_back(record);
        } else if (!listRead && !record.ToDevice && record.Bytes[2] == 0xCD) {
            // The identity the link read last, as the top of a new file has it.
            TraceRecord identity = record;
            identity.What = TraceRecord::Kind::Device;
            identity.Fields = {"identity"};
            rotated.Records.push_back(identity);
        } else if (listRead) {
            rotated.Records.push_back(record);
        }
    }
    const ReplayRun run = Replay(rotated, {"readers"});
    EXPECT_EQ(run.FirstDifference(), "");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("1001  VE-H63"), std::string::npos) << run.Out;
}

}  // namespace

namespace {

// A pushed event on the virtual clock: a status request at the trace's start, the event a
// second later, the next request half a second after it.
const char* const kTimedEventTrace =
    "# ravuve-cli 1.0 traffic trace: time link direction command check count bytes\n"
    "2024-01-01T00:00:00.000Z manager out 6E:n ok 5 05 00 6E E0 2D\n"
    "2024-01-01T00:00:00.001Z manager in EE:n ok 6 06 00 EE 00 4D 0C\n"
    "2024-01-01T00:00:01.000Z manager in 65:e ok 15 0F 00 65 EA 03 42 00 06 34 37 31 38 00 B0 9F\n"
    "2024-01-01T00:00:01.500Z manager out 6E:n ok 5 05 00 6E E0 2D\n"
    "2024-01-01T00:00:01.501Z manager in EE:n ok 6 06 00 EE 00 4D 0C\n";
constexpr uint32_t kReadWaitMs = 5;
constexpr uint8_t kEventLetter = 0x65;
constexpr uint8_t kStatusReplyLetter = 0xEE;

struct TimedRead {
    const char* Name;
    // When the read is made, in milliseconds from the trace's start.
    uint64_t AtMs;
    // The next request is sent first.
    bool RequestFirst;
    // The letter the read brings, 0 for nothing; the clock when it returns.
    uint8_t Letter;
    uint64_t DoneAtMs;
};

void PrintTo(const TimedRead& row, std::ostream* out) { *out << row.Name; }

class PushedEvent : public testing::TestWithParam<TimedRead> {};

// Every read after the first reply is made at the row's time with the manager's short event
// wait; the clock says when it returned.
TEST_P(PushedEvent, ComesAtItsRecordedTime)
{
    const TimedRead& row = GetParam();
    std::istringstream text(kTimedEventTrace);
    VirtualClock clock;
    ReplayScript script(TraceParser::Parse(text), clock);
    ReplayBulkPlatform manager(script, clock);
    const std::vector<std::string> paths = manager.ListInterfacePaths(ManagerInterfaceGuid());
    ASSERT_EQ(paths.size(), 1u);
    const BulkPlatform::Handle usb = manager.InitializeUsb(manager.OpenPath(paths.front()));
    ASSERT_TRUE(manager.SetPipeTimeout(usb, ReplayBulkPlatform::kInPipe, kReadWaitMs));
    const uint8_t status[] = {0x05, 0x00, 0x6E, 0xE0, 0x2D};
    const auto send = [&] {
        size_t written = 0;
        ASSERT_TRUE(manager.WritePipe(usb, ReplayBulkPlatform::kOutPipe, status, sizeof status, written));
    };
    uint8_t read[64];
    size_t received = 0;
    const auto readLetter = [&]() -> uint8_t {
        return manager.ReadPipe(usb, ReplayBulkPlatform::kInPipe, read, sizeof read, received) ? read[2] : 0;
    };
    send();
    ASSERT_EQ(readLetter(), kStatusReplyLetter);

    clock.Advance(row.AtMs - clock.ElapsedMs());
    if (row.RequestFirst)
        send();
    EXPECT_EQ(readLetter(), row.Letter);
    EXPECT_EQ(clock.ElapsedMs(), row.DoneAtMs);
    if (row.RequestFirst) {
        EXPECT_EQ(readLetter(), kStatusReplyLetter) << "the reply comes after the event";
    }
    EXPECT_TRUE(script.Differences().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Timed, PushedEvent,
    testing::Values(TimedRead{"a read made before its time brings nothing", 500, false, 0, 500 + kReadWaitMs},
                    TimedRead{"a read waiting at its time takes it then", 997, false, kEventLetter, 1000},
                    TimedRead{"a read that ends before its time brings nothing", 994, false, 0, 994 + kReadWaitMs},
                    TimedRead{"the first read made after its time takes it at once", 1200, false, kEventLetter, 1200},
                    TimedRead{"a request sent before its time has it come before the reply", 500, true, kEventLetter,
                              500}),
    [](const testing::TestParamInfo<TimedRead>& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
