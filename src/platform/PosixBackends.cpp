#include "platform/PlatformBackends.h"

#include "BuildSettings.h"
#include "hid/K17Ids.h"
#include "platform/SystemClock.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <iostream>

namespace {

constexpr uint16_t kManagerVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kManagerProductId = RAVUVE_MANAGER_PID_VALUE;

// Where udev decides the access to device nodes, a refused device is told of.
std::unique_ptr<PermissionNotice> NoticeFor([[maybe_unused]] const std::string& program,
                                            [[maybe_unused]] const char* deviceName,
                                            [[maybe_unused]] const PermissionNotice::Tell& tellRefusal)
{
#ifdef __linux__
    // The notices time the grace of new devices on the machine's clock; it holds no state.
    static SystemClock machineClock;
    return std::make_unique<PermissionNotice>(program, deviceName,
                                              UdevRules{RAVUVE_UDEV_RULES_FILE, RAVUVE_UDEV_RULES_INSTALL_COMMAND},
                                              machineClock, std::cerr, tellRefusal);
#else
    return nullptr;
#endif
}

} // namespace

std::unique_ptr<BulkPlatform> CreateBulkPlatform(const PermissionNotice::Tell& tellRefusal, const std::string& program)
{
    return std::make_unique<LibusbBulkPlatform>(kManagerVendorId, kManagerProductId,
                                                NoticeFor(program, "RaVUVE Manager", tellRefusal));
}

std::unique_ptr<HidPlatform> CreateHidPlatform(const PermissionNotice::Tell& tellRefusal, const std::string& program)
{
    return std::make_unique<HidapiHidPlatform>(kK17VendorId, kK17ProductId,
                                               NoticeFor(program, "VE-K17", tellRefusal));
}
