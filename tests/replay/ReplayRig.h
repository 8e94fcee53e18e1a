#pragma once

#include "CliInstallation.h"
#include "CliRun.h"
#include "hid/K17Ids.h"
#include "replay/ReplayBulkPlatform.h"
#include "replay/ReplayHidPlatform.h"
#include "replay/ReplayScript.h"
#include "replay/TraceParser.h"
#include "sim/VirtualClock.h"
#include "upgrade/EmbeddedFirmware.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A trace played again through ravuve-cli: the devices answer from the trace, on a virtual
// clock that starts at the trace's first second, with the stand-in images the simulated
// devices take. The run fails on the first difference.
class ReplayInstallation : public CliInstallation {
public:
    explicit ReplayInstallation(ParsedTrace trace)
        : Clock(StartOf(trace)), Script(std::move(trace), Clock), StandIns(StandInFirmwareImages())
    {
    }

    BulkPlatform& Bulk() override { return BulkDevices; }
    HidPlatform& Hid() override { return HidDevices; }
    ::Clock& Time() override { return Clock; }
    FirmwareCatalogue& Firmware() override { return StandIns; }

    VirtualClock Clock;
    ReplayScript Script;

private:
    static uint64_t StartOf(const ParsedTrace& trace)
    {
        return trace.Records.empty() ? VirtualClock::kDefaultStartUnixSeconds : trace.Records.front().UnixMs / 1000;
    }

    FirmwareCatalogue StandIns;
    ReplayBulkPlatform BulkDevices{Script, Clock};
    ReplayHidPlatform HidDevices{Script, kK17VendorId, kK17ProductId};
};

struct ReplayRun {
    int ExitCode = 0;
    std::string Out;
    std::string Err;
    // What the tool sent otherwise than recorded, then what it never sent.
    std::vector<ReplayDifference> Differences;
    // The first difference, as a failure message shows it; empty when there is none.
    std::string FirstDifference() const { return Differences.empty() ? std::string() : Differences.front().Text(); }
};

// Reads a trace file; a trace that cannot be read fails the test.
inline ParsedTrace ReadTrace(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return TraceParser::Parse(in);
}

inline ReplayRun Replay(ParsedTrace trace, const std::vector<std::string>& arguments)
{
    ReplayInstallation installation(std::move(trace));
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment environment{.Installation = [&](bool) -> CliInstallation& { return installation; },
                               .OpenTrace = {},
                               .Out = out,
                               .Err = err};
    ReplayRun run;
    run.ExitCode = RunCli(arguments, environment);
    run.Out = out.str();
    run.Err = err.str();
    run.Differences = installation.Script.Differences();
    if (const std::optional<ReplayDifference> unplayed = installation.Script.Unplayed())
        run.Differences.push_back(*unplayed);
    return run;
}
