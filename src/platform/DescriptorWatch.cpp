#include "platform/DescriptorWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// A pipe whose ends are not inherited by programs this one starts; false when there is none.
bool OpenPipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    for (const int end : ends)
        fcntl(end, F_SETFD, FD_CLOEXEC);
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

void ClosePipe(int& readEnd, int& writeEnd)
{
    close(readEnd);
    close(writeEnd);
    readEnd = writeEnd = -1;
}

} // namespace

DescriptorWatch::DescriptorWatch(std::vector<pollfd> descriptors, Looking looking) : Watched(std::move(descriptors))
{
    if (looking == Looking::ByPolling || !OpenPipe(StopRead, StopWrite))
        return;
    try {
        Thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        ClosePipe(StopRead, StopWrite);
    }
}

DescriptorWatch::~DescriptorWatch()
{
    if (!Thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Rearmed.notify_one();
    const char stop = 0;
    while (write(StopWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    Thread.join();
    ClosePipe(StopRead, StopWrite);
}

bool DescriptorWatch::Ready()
{
    if (Thread.joinable())
        return Raised.load(std::memory_order_acquire);
    // An error is no proof of silence.
    return poll(Watched.data(), Watched.size(), 0) != 0;
}

void DescriptorWatch::Rearm()
{
    if (!Thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Raised.store(false, std::memory_order_release);
    }
    Rearmed.notify_one();
}

void DescriptorWatch::Run()
{
    std::vector<pollfd> waited = Watched;
    waited.push_back(pollfd{StopRead, POLLIN, 0});
    for (;;) {
        for (pollfd& descriptor : waited)
            descriptor.revents = 0;
        const int result = poll(waited.data(), waited.size(), -1);
        if (result < 0 && errno == EINTR)
            continue;
        if (waited.back().revents != 0)
            return;
        // Readable, or the poll failed and cannot tell: the owner looks, then rearms.
        std::unique_lock<std::mutex> guard(Lock);
        Raised.store(true, std::memory_order_release);
        Rearmed.wait(guard, [this] { return Stopping || !Raised.load(std::memory_order_relaxed); });
        if (Stopping)
            return;
    }
}
