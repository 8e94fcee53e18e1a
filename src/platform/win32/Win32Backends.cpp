#include "platform/PlatformBackends.h"

#include "platform/win32/Win32BulkPlatform.h"
#include "platform/win32/Win32HidPlatform.h"

std::unique_ptr<BulkPlatform> CreateBulkPlatform(const PermissionNotice::Tell&, const std::string&)
{
    return std::make_unique<Win32BulkPlatform>();
}

std::unique_ptr<HidPlatform> CreateHidPlatform(const PermissionNotice::Tell&, const std::string&)
{
    return std::make_unique<Win32HidPlatform>();
}
