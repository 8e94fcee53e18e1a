#include "platform/hidapi/HidrawNodeWatch.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#endif

namespace {

#ifdef __linux__
constexpr std::string_view kNodePrefix = "hidraw";
// The entries made, removed or renamed, and the directory itself going; an overflow of the
// queue and the end of the watch (IN_Q_OVERFLOW, IN_IGNORED, IN_UNMOUNT) come unasked.
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// Room for a few dozen events of the longest names a device directory has.
constexpr size_t kEventBufferBytes = 4096;
#endif

} // namespace

HidrawNodeWatch::HidrawNodeWatch([[maybe_unused]] const std::filesystem::path& devRoot,
                                 [[maybe_unused]] DescriptorWatch::Looking looking)
{
#ifdef __linux__
    Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Inotify < 0)
        return;
    if (inotify_add_watch(Inotify, devRoot.c_str(), kWatchedEvents) < 0) {
        StopWatching();
        return;
    }
    Readiness.emplace(std::vector<pollfd>{pollfd{Inotify, POLLIN, 0}}, looking);
#endif
}

HidrawNodeWatch::~HidrawNodeWatch() { StopWatching(); }

void HidrawNodeWatch::StopWatching()
{
    Readiness.reset();
#ifdef __linux__
    if (Inotify >= 0)
        close(Inotify);
#endif
    Inotify = -1;
}

bool HidrawNodeWatch::Changed()
{
    if (!Readiness)
        return true;
    if (!Readiness->Ready())
        return false;
    const bool changed = DrainEvents();
    // Drained first: an event queued after the drain wakes the watch again.
    if (Readiness)
        Readiness->Rearm();
    return changed;
}

bool HidrawNodeWatch::DrainEvents()
{
#ifdef __linux__
    bool changed = false;
    bool ended = false;
    alignas(inotify_event) char buffer[kEventBufferBytes];
    for (;;) {
        const ssize_t length = read(Inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (length <= 0) {
            // The descriptor fails or ends: it can tell no more.
            ended = true;
            break;
        }
        const auto size = static_cast<size_t>(length);
        for (size_t at = 0; at + sizeof(inotify_event) <= size;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const size_t nameAt = at + sizeof(inotify_event);
            if (event.len > size - nameAt) {
                ended = true;
                break;
            }
            const std::string_view name(buffer + nameAt, strnlen(buffer + nameAt, event.len));
            changed = changed || (event.mask & IN_Q_OVERFLOW) != 0 || name.starts_with(kNodePrefix);
            ended = ended || (event.mask & kWatchEnded) != 0;
            at = nameAt + event.len;
        }
        if (ended)
            break;
    }
    if (ended)
        StopWatching();
    return changed || ended;
#else
    return true;
#endif
}
