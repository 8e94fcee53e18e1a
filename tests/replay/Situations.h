#pragma once

#include "CliInstallation.h"

#include <functional>
#include <string>
#include <vector>

// The situations whose traces tests/replay keeps: a ravuve-cli command on the simulated
// installation, with what the bench is made to do first and during the run. RecordTraces
// writes their traces; ReplayTest plays them back through the same command.
struct Situation {
    // The trace's file name in tests/replay/traces, without ".trace".
    const char* Name;
    std::vector<std::string> Arguments;
    int ExitCode;
    // Sets the scene before the run.
    std::function<void(SimulatedInstallation&)> Scene = [](SimulatedInstallation&) {};
    // Asked once a poll step of watch.
    std::function<void(SimulatedInstallation&, int step)> Step = [](SimulatedInstallation&, int) {};
};

const std::vector<Situation>& Situations();
