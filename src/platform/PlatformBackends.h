#pragma once

#include "hid/HidPlatform.h"
#include "link/BulkPlatform.h"
#include "platform/PermissionNotice.h"

#include <memory>
#include <string>

// The program whose name begins the back ends' lines on standard error, unless a caller names
// its own.
inline constexpr const char* kWindowProgramName = "ravuve-config";

// The real back ends chosen by the build: libusb and hidapi on Linux and macOS, SetupAPI,
// WinUSB and HID on Windows. On Linux a device that is present but may not be opened is told
// of on standard error, in a line beginning with `program`, and, when given, through
// `tellRefusal` (see PermissionNotice).
std::unique_ptr<BulkPlatform> CreateBulkPlatform(const PermissionNotice::Tell& tellRefusal = {},
                                                 const std::string& program = kWindowProgramName);
std::unique_ptr<HidPlatform> CreateHidPlatform(const PermissionNotice::Tell& tellRefusal = {},
                                               const std::string& program = kWindowProgramName);
