/*
 * Sends each step as one line over a serial port and reads the answer back byte by byte, and polls
 * conditions against a deadline. The first step opens the port and later ones share that
 * descriptor, so a failed open lasts for the whole process. Failures come back as "error ..."
 * text, which Ask turns into an empty string.
 */
#include "GuestControl.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kPollStep{20};
// A step is carried out at once; an answer that takes longer means the bridge is gone.
constexpr int kAnswerTimeoutDeciseconds = 100;

int OpenPort()
{
    const int fd = open(GuestControl::kPort, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios raw{};
    if (tcgetattr(fd, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        // With no minimum count, a read returns at the first byte, or gives 0 after 100 tenths, 10
        // s, of silence, which Step reports as no answer.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = kAnswerTimeoutDeciseconds;
        tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

}  // namespace

std::string GuestControl::Step(const std::string& step)
{
    static const int fd = OpenPort();
    if (fd < 0)
        return "error cannot open " + std::string(kPort);
    const std::string line = step + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return "error cannot write to the control port";
        done += static_cast<size_t>(written);
    }
    std::string answer;
    char c = 0;
    for (;;) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return "error no answer to: " + step;
        if (c == '\n')
            return answer;
        answer += c;
    }
}

std::string GuestControl::Ask(const std::string& step)
{
    const std::string answer = Step(step);
    // "ok 1717" gives "1717"; a bare "ok" lacks the space and gives an empty string.
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the deadline, so even a zero limit gets one try.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
}
