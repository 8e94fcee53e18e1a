#pragma once

#include "CliInstallation.h"
#include "CliRun.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimReader.h"
#include "support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// ravuve-cli run whole, command line and all, on the simulated installation in its starting
// scene and a virtual clock. Its output, error stream and trace are kept per run.
class CliRig {
public:
    CliRig() = default;
    // The installation set up with other settings of the sessions' rules.
    explicit CliRig(const SessionRules& rules) : Installation(Clock, rules) {}

    // The readers of the starting scene, in the order the bench attached them.
    static constexpr size_t kVeH63 = 0;  // 1001, address 1, tamper inputs 1 and 2
    static constexpr size_t kVeH66 = 1;  // 1002, address 2, tamper input 1
    static constexpr size_t kVeN61 = 3;  // 310, offline
    static constexpr size_t kVeF68 = 4;  // 77, no address
    static constexpr size_t kG35 = 5;    // 35, readers 36 and 37

    int Run(const std::vector<std::string>& arguments)
    {
        Out.str("");
        Err.str("");
        Trace.str("");
        CliEnvironment environment{[this](bool simulated) -> CliInstallation& {
                                       AskedSimulated = simulated;
                                       return Installation;
                                   },
                                   [this](const std::string& path) -> std::ostream* {
                                       TracePath = path;
                                       return TraceWritable ? &Trace : nullptr;
                                   },
                                   Out,
                                   Err,
                                   ErrIsTerminal,
                                   [this] { return Interrupted(); }};
        return RunCli(arguments, environment);
    }

    // The one JSON object the run wrote.
    nlohmann::json Json() const { return nlohmann::json::parse(Out.str()); }
    // Every line of a stream.
    static std::vector<std::string> Lines(const std::ostringstream& stream) { return TextLines(stream.str()); }

    BenchInstallation& Bench() { return Installation.Bench(); }
    SimManager& Manager() { return Bench().Manager(BenchInstallation::kFirst); }
    SimReader& Reader(size_t which) { return *Bench().Readers().at(which); }

    VirtualClock Clock;
    SimulatedInstallation Installation{Clock};
    std::ostringstream Out;
    std::ostringstream Err;
    std::ostringstream Trace;
    bool TraceWritable = true;
    bool ErrIsTerminal = false;
    // Asked once a poll step of watch; tests script events in it.
    std::function<bool()> Interrupted = [] { return false; };
    bool AskedSimulated = false;
    std::string TracePath;
};
