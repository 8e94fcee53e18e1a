#pragma once

#include "hid/HidPlatform.h"
#include "link/BulkPlatform.h"
#include "platform/PermissionNotice.h"

#include <memory>

// The real back ends chosen by the build: libusb and hidapi on Linux and macOS, SetupAPI,
// WinUSB and HID on Windows. On Linux a device that is present but may not be opened is told
// of on standard error and, when given, through `tellRefusal` (see PermissionNotice).
std::unique_ptr<BulkPlatform> CreateBulkPlatform(const PermissionNotice::Tell& tellRefusal = {});
std::unique_ptr<HidPlatform> CreateHidPlatform(const PermissionNotice::Tell& tellRefusal = {});
