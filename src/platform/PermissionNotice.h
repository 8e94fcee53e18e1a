#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

// Tells the operator, once, that a device is present but the system refuses this program
// access to it, and which udev rules file grants it. An episode of a device path starts with
// the first refusal and ends when the path is gone from a listing or opens; the next refusal
// after that is told again. Only the line goes out: the window shows nothing for it.
class PermissionNotice {
public:
    PermissionNotice(std::string deviceName, std::string rulesFile, std::ostream& out);

    // The paths of the matching devices present now; episodes of paths not among them end.
    void Present(const std::vector<std::string>& paths);
    // An open of `path` was refused for lack of permission: one line, unless already told in
    // this episode.
    void Refused(const std::string& path);
    // `path` opened: its episode ends.
    void Opened(const std::string& path);

private:
    std::string DeviceName;
    std::string RulesFile;
    std::ostream& Out;
    std::set<std::string> Told;
};
