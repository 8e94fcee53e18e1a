#pragma once

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Tells, without a system call, whether any of some descriptors has become readable since its
// owner last dealt with them, so that a listing asked at every poll step costs nothing while
// nothing happens. A thread of its own waits on the descriptors; once one of them is readable
// (or in error) it raises a flag and waits until the owner rearms it, so that what the owner has
// not drained yet does not wake it again. Where the thread cannot be started, or the owner asks
// for it, each look polls the descriptors without waiting instead: one system call a look.
//
// The descriptors must stay open as long as the watch: destroy it (which stops its thread)
// before they are closed.
class DescriptorWatch {
public:
    enum class Looking {
        FromThread, // a thread waits on the descriptors; a look reads its flag
        ByPolling,  // each look polls them
    };

    explicit DescriptorWatch(std::vector<pollfd> descriptors, Looking looking = Looking::FromThread);
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    // Whether a descriptor has become readable since the last Rearm (or the start), or the
    // watch cannot tell (a poll failed). True until Rearm.
    bool Ready();
    // The owner has dealt with what was readable (drained it first): the watch looks again.
    // Input that arrives after the drain is seen, whether it came before this call or after.
    void Rearm();

    // Whether a thread watches; false when each look polls.
    bool Threaded() const { return Thread.joinable(); }

private:
    void Run();

    std::vector<pollfd> Watched;
    // The read and write ends of the pipe that wakes the thread to stop it; -1 without a thread.
    int StopRead = -1;
    int StopWrite = -1;
    std::atomic<bool> Raised{false};
    std::mutex Lock;
    std::condition_variable Rearmed;
    bool Stopping = false; // under Lock
    std::thread Thread;
};
