// The manager's bulk link on the libusb back end, through the guest kernel's USB stack, against
// the simulated manager the bridge serves.
#include "BuildSettings.h"
#include "GuestControl.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <gtest/gtest.h>

namespace {

TEST(ManagerThroughKernel, IsListedByItsIds)
{
    LibusbBulkPlatform platform(RAVUVE_MANAGER_VID_VALUE, RAVUVE_MANAGER_PID_VALUE);
    ASSERT_TRUE(platform.Started());
    EXPECT_EQ(platform.ListInterfacePaths(UsbGuid{}).size(), 1u);
}

}  // namespace
