#include "platform/ExclusiveNodeLock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenNode(const std::string& path) { return open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); }

}  // namespace

ExclusiveNodeLock::ExclusiveNodeLock(const std::string& path) : Descriptor(OpenNode(path))
{
    if (Descriptor < 0) {
        Taken = errno == EACCES || errno == EPERM ? Outcome::Denied : Outcome::Failed;
        return;
    }
    if (flock(Descriptor, LOCK_EX | LOCK_NB) == 0) {
        Taken = Outcome::Taken;
        return;
    }
    Taken = errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
    Release();
}

ExclusiveNodeLock::~ExclusiveNodeLock() { Release(); }

ExclusiveNodeLock::ExclusiveNodeLock(ExclusiveNodeLock&& other) noexcept
    : Descriptor(std::exchange(other.Descriptor, -1)), Taken(std::exchange(other.Taken, Outcome::Failed))
{
}

ExclusiveNodeLock& ExclusiveNodeLock::operator=(ExclusiveNodeLock&& other) noexcept
{
    if (this != &other) {
        Release();
        Descriptor = std::exchange(other.Descriptor, -1);
        Taken = std::exchange(other.Taken, Outcome::Failed);
    }
    return *this;
}

void ExclusiveNodeLock::Release()
{
    // Closing the last descriptor of the open file description releases its lock.
    if (Descriptor >= 0)
        close(Descriptor);
    Descriptor = -1;
}

bool ExclusiveNodeLock::LockedElsewhere(const std::string& path)
{
    const int descriptor = OpenNode(path);
    if (descriptor < 0)
        return false;
    const bool locked = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return locked;
}
