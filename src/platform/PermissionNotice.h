#pragma once

#include "clock/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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
// told and ends when the path is gone from a listing or opens; the next refusal after that is
// told again. Each episode gets one line on `out`. The window is told through `tell`, once while
// any path of this device is in an episode, so that a device with several nodes gives one box.
//
// A path that appears while the program runs is refused until udev has applied the rules that
// grant it, which on a correctly installed system takes a moment: refusals within
// kAppearanceGraceMs of its appearance are not told, and the next steps try it again. A path
// listed in the first listing was there before the program looked, and has no grace.
class PermissionNotice {
public:
    // How long a new device path may be refused before it is told of. udev applies the rules
    // of a new node within a second on a loaded machine; a refusal past 3 seconds is the
    // missing rule, not a slow udev.
    static constexpr uint64_t kAppearanceGraceMs = 3000;

    // Receives the Polish text for the window (UTF-8); it may show a modal box.
    using Tell = std::function<void(const std::string& utf8Text)>;

    // `program` begins each line ("ravuve-config"); `clock` times the grace of a new path.
    PermissionNotice(std::string program, std::string deviceName, UdevRules rules, Clock& clock, std::ostream& out,
                     Tell tell = {});

    // The paths of the matching devices present now; episodes of paths not among them end, and
    // paths not listed before start their grace.
    void Present(const std::vector<std::string>& paths);
    // An open of `path` was refused for lack of permission: one line, unless already told in
    // this episode or within the path's grace, and the text for the window when no other path
    // is in an episode.
    void Refused(const std::string& path);
    // `path` opened: its episode ends.
    void Opened(const std::string& path);

private:
    // The text `tell` receives: the device, the refusal, the rules file and the command.
    std::string WindowText() const;
    uint64_t NowMs() const;
    bool InGrace(const std::string& path) const;

    std::string Program;
    std::string DeviceName;
    UdevRules Rules;
    Clock& Time;
    std::ostream& Out;
    Tell TellWindow;
    std::set<std::string> Told;
    // Listed path → when it appeared (ms since 1970); none for a path of the first listing.
    std::map<std::string, std::optional<uint64_t>> AppearedAt;
    bool Listed = false;
};
