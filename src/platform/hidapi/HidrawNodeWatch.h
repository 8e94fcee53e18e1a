#pragma once

#include "platform/DescriptorWatch.h"

#include <filesystem>
#include <optional>

// Tells whether a hidraw node came or went in the device directory (/dev) since the last look,
// without a system call while nothing there changes: inotify reports the directory's entries
// made, removed and renamed, and a DescriptorWatch waits on its descriptor. The kernel's
// devtmpfs reports the nodes it makes and removes (sysfs reports nothing), and so does udev or
// anything else that makes them. The kernel adds a node's sysfs entries before its /dev node and
// removes its /dev node before them, so that a look at sysfs after a node came finds it there.
// A device directory in which nobody makes the nodes (a container's fixed /dev) shows no new
// node, and no such node could be opened there either. Linux only; elsewhere it cannot tell.
class HidrawNodeWatch {
public:
    explicit HidrawNodeWatch(const std::filesystem::path& devRoot,
                             DescriptorWatch::Looking looking = DescriptorWatch::Looking::FromThread);
    ~HidrawNodeWatch();
    HidrawNodeWatch(const HidrawNodeWatch&) = delete;
    HidrawNodeWatch& operator=(const HidrawNodeWatch&) = delete;

    // False only when the watch can tell that no hidraw node was made, removed or renamed in the
    // directory since the last call (or since the watch was set up). True when one was, and
    // when the watch cannot tell: it could not be set up, the kernel's queue of its events
    // overflowed, or the directory itself went; from then on it tells nothing and every call
    // is true.
    bool Changed();

private:
    // Reads the events queued on the descriptor: whether any of them may concern a hidraw node.
    bool DrainEvents();
    void StopWatching();

    int Inotify = -1;
    // Declared after the descriptor: stopped before it is closed.
    std::optional<DescriptorWatch> Readiness;
};
