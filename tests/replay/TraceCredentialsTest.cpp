// A trace of a run that reads cards, phone identifiers and PINs holds none of them unless asked
// for: the file is searched for what the readers sent, in the trace's own hexadecimal.
#include "cli/CliRig.h"
#include "sim/usb/SimManager.h"
#include "trace/LockedFile.h"
#include "trace/TempDirectory.h"
#include "trace/TraceFile.h"
#include "trace/TraceLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Number = std::array<uint8_t, 8>;

constexpr Number kCard = {0x04, 0xA2, 0x3B, 0x91, 0x5C, 0x7E, 0x80, 0x1F};
constexpr Number kPhone = {0xD3, 0x6F, 0x19, 0xE4, 0x28, 0xB5, 0x0C, 0x77};
constexpr const char* kPin = "4718";

// What a number of the readers is in a trace line: its bytes as hexadecimal pairs.
std::string InTrace(const Number& number) { return traceline::Hex(number.data(), number.size()); }
// A PIN's characters, in the trace's hexadecimal: "4718" is 34 37 31 38.
std::string InTrace(const std::string& pin)
{
    return traceline::Hex(reinterpret_cast<const uint8_t*>(pin.data()), pin.size());
}

struct TracedRun {
    std::string Trace;
    mode_t Mode = 0;
};

// ravuve-cli watch on the simulated installation, its trace written to a file as the program
// writes it, while a card, a phone identifier and a PIN are presented.
TracedRun WatchWhileCredentialsComeIn(const std::vector<std::string>& traceOptions)
{
    TempDirectory directory;
    const std::string path = directory.Path("site.trace");
    CliRig rig;
    std::ostringstream out;
    std::ostringstream err;
    int step = 0;
    CliEnvironment environment{.Installation = [&rig](bool) -> CliInstallation& { return rig.Installation; },
                               .OpenTrace = {},
                               .Out = out,
                               .Err = err,
                               .ErrIsTerminal = false,
                               .Interrupted = [&rig, &step] {
                                   if (++step == 1) {
                                       rig.Manager().PushCard(rig.Reader(CliRig::kVeH63), kCard);
                                       rig.Manager().PushPhoneId(rig.Reader(CliRig::kVeH66), kPhone);
                                       rig.Manager().PushPin(rig.Reader(CliRig::kVeH66), kPin);
                                   }
                                   return false;
                               }};
    std::vector<std::string> arguments = {"--simulated", "--trace", path};
    arguments.insert(arguments.end(), traceOptions.begin(), traceOptions.end());
    arguments.insert(arguments.end(), {"watch", "--count", "3"});
    EXPECT_EQ(RunCli(arguments, environment), 0) << err.str();
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // The events were read: the run's own output shows the card.
    EXPECT_NE(out.str().find(traceline::Hex(kCard.data(), kCard.size(), '\0')), std::string::npos) << out.str();
    return {TempDirectory::Content(path), static_cast<mode_t>(status.st_mode & 0777)};
}

// The trace is its owner's alone. Windows has no such mode bits: there the file has its folder's
// access, and its share mode keeps other writers out.
void ExpectOwnerOnly([[maybe_unused]] mode_t mode)
{
#ifndef _WIN32
    EXPECT_EQ(mode, 0600);
#endif
}

TEST(TraceCredentials, AreMaskedByDefault)
{
    const TracedRun run = WatchWhileCredentialsComeIn({});
    ExpectOwnerOnly(run.Mode);
    EXPECT_NE(run.Trace.find(std::string("\n") + TraceFile::kCredentialsMasked + "\n"), std::string::npos);
    // The three events are there, their credential bytes masked.
    EXPECT_NE(run.Trace.find("65:e ok 19 13 00 65 E9 03 3F 00 00 00 ** ** ** ** ** ** ** ** "), std::string::npos)
        << run.Trace;
    EXPECT_NE(run.Trace.find(" 04 00 ** ** ** ** ** ** ** ** "), std::string::npos) << run.Trace;
    EXPECT_NE(run.Trace.find(" 06 ** ** ** ** 00 "), std::string::npos) << run.Trace;
    EXPECT_EQ(run.Trace.find(InTrace(kCard)), std::string::npos);
    EXPECT_EQ(run.Trace.find(InTrace(kPhone)), std::string::npos);
    EXPECT_EQ(run.Trace.find(InTrace(kPin)), std::string::npos);
}

TEST(TraceCredentials, AreWrittenInFullOnlyWhenAskedFor)
{
    const TracedRun run = WatchWhileCredentialsComeIn({"--trace-credentials"});
    ExpectOwnerOnly(run.Mode);
    EXPECT_NE(run.Trace.find(std::string("\n") + TraceFile::kCredentialsInFull + "\n"), std::string::npos);
    EXPECT_NE(run.Trace.find(InTrace(kCard)), std::string::npos) << run.Trace;
    EXPECT_NE(run.Trace.find(InTrace(kPhone)), std::string::npos) << run.Trace;
    EXPECT_NE(run.Trace.find(InTrace(kPin)), std::string::npos) << run.Trace;
    EXPECT_EQ(run.Trace.find(traceline::kMaskedByte), std::string::npos);
}

}  // namespace
