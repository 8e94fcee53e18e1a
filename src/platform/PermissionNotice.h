#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Where the access to the devices comes from on a system with udev: the rules file udev has to
// read, and the shell command that puts it there and has udev apply it.
struct UdevRules {
    std::string File;
    std::string InstallCommand;
};

// Tells the operator that a device is present but the system refuses this program access to
// it, and which udev rules grant it. An episode of a device path starts with the first refusal
// and ends when the path is gone from a listing or opens; the next refusal after that is told
// again. Each episode gets one line on `out`. The window is told through `tell`, once while
// any path of this device is in an episode, so that a device with several nodes gives one box.
class PermissionNotice {
public:
    // Receives the Polish text for the window (UTF-8); it may show a modal box.
    using Tell = std::function<void(const std::string& utf8Text)>;

    PermissionNotice(std::string deviceName, UdevRules rules, std::ostream& out, Tell tell = {});

    // The paths of the matching devices present now; episodes of paths not among them end.
    void Present(const std::vector<std::string>& paths);
    // An open of `path` was refused for lack of permission: one line, unless already told in
    // this episode, and the text for the window when no other path is in an episode.
    void Refused(const std::string& path);
    // `path` opened: its episode ends.
    void Opened(const std::string& path);

private:
    // The text `tell` receives: the device, the refusal, the rules file and the command.
    std::string WindowText() const;

    std::string DeviceName;
    UdevRules Rules;
    std::ostream& Out;
    Tell TellWindow;
    std::set<std::string> Told;
};
