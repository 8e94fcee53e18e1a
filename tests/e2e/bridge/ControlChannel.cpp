/*
 * Serves one connection on a Unix socket, turning each line received into a call of the Step
 * handler and its result into a reply line. OnReadable must be called when PollFd is readable: the
 * first call accepts, later ones read. Pending carries an unfinished line from one read to the
 * next.
 */
#include "ControlChannel.h"

#include "UnixListener.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A step is a short line; anything longer is not one of ours and is dropped.
constexpr size_t kLongestLine = 4096;

void WriteAll(int fd, const std::string& text)
{
    // A write may take only part of the text, so this loops until it is done or fails.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

}  // namespace

ControlChannel::ControlChannel(const std::string& socketPath, Handler handler)
    : SocketPath(socketPath), Step(std::move(handler)), ListenFd(ListenOnUnixSocket(socketPath))
{
}

ControlChannel::~ControlChannel()
{
    if (ConnectionFd >= 0)
        close(ConnectionFd);
    // Only a socket this object listens on is unlinked.
    if (ListenFd >= 0) {
        close(ListenFd);
        unlink(SocketPath.c_str());
    }
}

void ControlChannel::OnReadable()
{
    if (ConnectionFd < 0) {
        ConnectionFd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        return;
    }
    char buffer[512];
    const ssize_t got = read(ConnectionFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return;
    if (got <= 0) {
        close(ConnectionFd);
        ConnectionFd = -1;
        // PollFd now returns -1, so no second connection is accepted.
        Closed = true;
        return;
    }
    Pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = Pending.find('\n')) != std::string::npos;) {
        std::string line = Pending.substr(0, end);
        Pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            WriteAll(ConnectionFd, Step(line) + "\n");
    }
    if (Pending.size() > kLongestLine)
        Pending.clear();
}
