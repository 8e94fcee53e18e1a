#pragma once

#include <functional>
#include <string>

// The line channel between the guest's tests and the bridge: the guest's second serial port,
// which QEMU connects to this Unix socket. Each line the guest writes is one step; the
// answer goes back as one line. Serial ports need no kernel module and work the same under
// software emulation, and a step is carried out before its answer is sent, so that the guest
// knows the device has changed when it reads "ok".
class ControlChannel {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    ControlChannel(const std::string& socketPath, Handler handler);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    bool Listening() const { return ListenFd >= 0; }
    int PollFd() const { return ConnectionFd >= 0 ? ConnectionFd : (Closed ? -1 : ListenFd); }
    void OnReadable();
    // The guest's side went away (QEMU ended).
    bool ConnectionClosed() const { return Closed; }

private:
    std::string SocketPath;
    Handler Step;
    int ListenFd = -1;
    int ConnectionFd = -1;
    bool Closed = false;
    std::string Pending;
};
