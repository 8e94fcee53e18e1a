#include "ui/DisplayCheck.h"

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::optional<std::string> MissingDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    std::vector<std::string> plugins;
    std::istringstream listed(Environment("QT_QPA_PLATFORM"));
    for (std::string entry; std::getline(listed, entry, ';');)
        plugins.push_back(entry.substr(0, entry.find(':')));
    if (plugins.empty()) {
        std::string desktops = Environment("XDG_CURRENT_DESKTOP") + Environment("XDG_SESSION_DESKTOP");
        std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (Environment("XDG_SESSION_TYPE") == "wayland" && desktops.find("gnome") == std::string::npos)
            plugins.push_back("wayland");
        plugins.push_back("xcb");
    }
    std::vector<std::string> unset;
    for (const std::string& plugin : plugins) {
        const char* needed = plugin == "xcb" ? "DISPLAY" : plugin.rfind("wayland", 0) == 0 ? "WAYLAND_DISPLAY" : nullptr;
        if (needed == nullptr || !Environment(needed).empty())
            return std::nullopt;
        if (std::find(unset.begin(), unset.end(), needed) == unset.end())
            unset.emplace_back(needed);
    }
    std::string names;
    for (const std::string& name : unset)
        names += (names.empty() ? "" : ", ") + name;
    return "no display to open the window on (" + names + " not set)";
#else
    return std::nullopt;
#endif
}
