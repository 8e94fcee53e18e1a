#pragma once

#include <optional>
#include <string>

// Why no window can be shown, told before Qt is started, since Qt aborts where it finds no
// display; empty when it may find one. Qt tries the platform plugins QT_QPA_PLATFORM lists
// (NAME or NAME:ARGUMENTS, parted by ';'); without it, on Linux and the other X11 systems, it
// takes the session's (XDG_SESSION_TYPE: wayland, except under GNOME, or x11), falling back to
// xcb. xcb needs DISPLAY and a wayland plugin WAYLAND_DISPLAY; any other plugin (offscreen,
// vnc, eglfs, the Windows and macOS ones) is left to Qt.
std::optional<std::string> MissingDisplay();
