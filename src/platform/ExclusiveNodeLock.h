#pragma once

#include <string>

// An exclusive advisory lock (flock) on a device node, taken through a descriptor of its own
// beside the one the HID library opens. Every copy of this program takes it before it talks to
// the node, so that a second program finds the node busy instead of sending its requests
// between the first one's request and reply. flock locks belong to an open file description:
// a second lock on the same node by this very program is refused as well. The lock binds only
// those that ask for it; the kernel's own use of the device (the K17's keyboard input) and
// openers that take no lock are not affected. Released when the object is destroyed.
class ExclusiveNodeLock {
public:
    enum class Outcome {
        Taken,   // the node is locked for this object
        Busy,    // another open file description holds a lock on the node
        Denied,  // the system refuses this program the node (permission)
        Failed,  // the node cannot be opened or locked for another reason
    };

    // Opens `path` for reading and writing, as the HID library does, and locks it without
    // waiting.
    explicit ExclusiveNodeLock(const std::string& path);
    ~ExclusiveNodeLock();
    ExclusiveNodeLock(ExclusiveNodeLock&& other) noexcept;
    ExclusiveNodeLock& operator=(ExclusiveNodeLock&& other) noexcept;
    ExclusiveNodeLock(const ExclusiveNodeLock&) = delete;
    ExclusiveNodeLock& operator=(const ExclusiveNodeLock&) = delete;

    Outcome Result() const { return Taken; }
    bool Held() const { return Taken == Outcome::Taken; }

    // Whether another open file description holds an exclusive lock on `path` now. Looks with
    // a shared lock, released at once; false when the node cannot be opened to look.
    static bool LockedElsewhere(const std::string& path);

private:
    void Release();

    int Descriptor = -1;
    Outcome Taken = Outcome::Failed;
};
