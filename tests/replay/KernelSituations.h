#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The situations whose traces the end-to-end rig records through the real back ends (libusb,
// hidapi-hidraw) in its guest, against the devices its bridge serves
// (tests/e2e/scenario/installation.txt): each one a fault this project fixed, as a real
// kernel shows it. The guest (tests/e2e/guest/KernelTraceTest.cpp) brings the rig's devices
// into the situation and runs ravuve-cli; ReplayTest plays the trace back through the same
// command on the simulated side.
struct KernelSituation {
    // One step of the bridge (its Installation's step language), and what the back ends list
    // once it has reached the guest.
    struct RigStep {
        std::string Step;
        size_t Managers;
        size_t K17Nodes;
    };

    // The trace's file name in tests/replay/traces, without ".trace".
    const char* Name;
    // From the scenario's state: one manager, one K17 on one node.
    std::vector<RigStep> RigSteps;
    std::vector<std::string> Arguments;
    int ExitCode;
};

const std::vector<KernelSituation>& KernelSituations();
