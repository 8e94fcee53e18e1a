#include "platform/PermissionNotice.h"

#include <algorithm>
#include <utility>

PermissionNotice::PermissionNotice(std::string deviceName, std::string rulesFile, std::ostream& out)
    : DeviceName(std::move(deviceName)), RulesFile(std::move(rulesFile)), Out(out)
{
}

void PermissionNotice::Present(const std::vector<std::string>& paths)
{
    std::erase_if(Told, [&](const std::string& told) {
        return std::find(paths.begin(), paths.end(), told) == paths.end();
    });
}

void PermissionNotice::Refused(const std::string& path)
{
    if (!Told.insert(path).second)
        return;
    Out << "ravuve-config: " << DeviceName << " at " << path
        << " cannot be opened: permission denied; install the udev rules " << RulesFile
        << " and plug the device in again" << std::endl;
}

void PermissionNotice::Opened(const std::string& path) { Told.erase(path); }
