#pragma once

#include <chrono>
#include <functional>
#include <string>

// The guest's end of the control channel to the bridge: its second serial port. One step a
// line, one answer a line ("ok", "ok VALUE", "error TEXT"); the bridge has carried the step
// out when it answers. The steps are those of the bridge's Installation.
class GuestControl {
public:
    static constexpr const char* kPort = "/dev/ttyS1";

    // The answer to `step`; "error ..." when the port cannot be used.
    static std::string Step(const std::string& step);
    // The value of an "ok VALUE" answer; empty for any other answer.
    static std::string Ask(const std::string& step);
};

// Everything here runs against devices on a real bus in real time: a change the bridge makes
// reaches the guest's kernel, udev and the back ends some time later. Waits look again every
// 20 ms until `done` holds or `limit` has passed, and tell which.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// How long a device may take to appear or go: the bridge's pause after a replug, QEMU's
// attach delay, the kernel's enumeration and udev, all under software emulation.
inline constexpr std::chrono::milliseconds kDeviceSettle{15000};
