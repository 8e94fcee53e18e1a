// The traces of real situations, played again through ravuve-cli on the virtual clock: each
// plays without a difference; a trace whose reply was changed is told at the line where the
// tool's requests part from it.
#include "KernelSituations.h"
#include "ReplayRig.h"
#include "Situations.h"

#include "device/ByteOrder.h"
#include "frame/Crc16.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
