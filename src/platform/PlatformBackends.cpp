#include "platform/PlatformBackends.h"

#ifdef _WIN32

#include "platform/win32/Win32BulkPlatform.h"
#include "platform/win32/Win32HidPlatform.h"

std::unique_ptr<BulkPlatform> CreateBulkPlatform() { return std::make_unique<Win32BulkPlatform>(); }
std::unique_ptr<HidPlatform> CreateHidPlatform() { return std::make_unique<Win32HidPlatform>(); }

#else

#include "BuildSettings.h"
#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <iostream>

namespace {

constexpr uint16_t kManagerVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kManagerProductId = RAVUVE_MANAGER_PID_VALUE;

// Where udev decides the access to device nodes, a refused device is told of on standard error.
std::unique_ptr<PermissionNotice> NoticeFor([[maybe_unused]] const char* deviceName)
{
#ifdef __linux__
    return std::make_unique<PermissionNotice>(deviceName, RAVUVE_UDEV_RULES_FILE, std::cerr);
#else
    return nullptr;
#endif
}

} // namespace

std::unique_ptr<BulkPlatform> CreateBulkPlatform()
{
    return std::make_unique<LibusbBulkPlatform>(kManagerVendorId, kManagerProductId, NoticeFor("RaVUVE Manager"));
}

std::unique_ptr<HidPlatform> CreateHidPlatform()
{
    return std::make_unique<HidapiHidPlatform>(kK17VendorId, kK17ProductId, NoticeFor("VE-K17"));
}

#endif
