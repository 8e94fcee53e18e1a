#pragma once

#include "hid/HidPlatform.h"
#include "link/BulkPlatform.h"

#include <memory>

// The real back ends chosen by the build: libusb and hidapi on Linux and macOS, SetupAPI,
// WinUSB and HID on Windows.
std::unique_ptr<BulkPlatform> CreateBulkPlatform();
std::unique_ptr<HidPlatform> CreateHidPlatform();
