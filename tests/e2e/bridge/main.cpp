// ravuve-usbredir-bridge: serves the simulated installation of a scenario as USB devices over
// usbredir, one Unix socket per device for QEMU's usb-redir chardevs, in real time, and takes
// scenario steps from the guest over a control socket (the guest's second serial port).
//
//   ravuve-usbredir-bridge SCENARIO SOCKET_DIR
//
// Sockets: SOCKET_DIR/NAME.sock per device, SOCKET_DIR/control.sock. "ready" on standard
// output once they listen; the log goes to standard error. The bridge ends when the control
// connection closes, that is when QEMU has ended.
#include "ControlChannel.h"
#include "Installation.h"
#include "UsbRedirPort.h"
#include "platform/SystemClock.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int kUsageError = 2;
constexpr int kSetupError = 1;
// While a transfer waits for the device, the loop looks again every millisecond: a reply
// becomes due on the device's own clock, without socket traffic.
constexpr int kBusyPollMs = 1;
constexpr int kIdlePollMs = 50;
constexpr uint64_t kFileTimeTicksPerMs = 10000;

volatile std::sig_atomic_t Stopping = 0;

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " SCENARIO SOCKET_DIR\n";
        return kUsageError;
    }
    std::signal(SIGTERM, [](int) { Stopping = 1; });
    std::signal(SIGINT, [](int) { Stopping = 1; });
    std::signal(SIGPIPE, SIG_IGN);

    SystemClock clock;
    Installation installation(clock);
    std::ifstream scenario(argv[1]);
    if (!scenario) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return kSetupError;
    }
    if (const std::string error = installation.Load(scenario); !error.empty()) {
        std::cerr << argv[1] << ": " << error << '\n';
        return kSetupError;
    }

    const std::string directory = argv[2];
    std::vector<std::unique_ptr<UsbRedirPort>> ports;
    for (BridgedDevice* device : installation.Devices()) {
        ports.push_back(std::make_unique<UsbRedirPort>(*device, directory + "/" + device->Name() + ".sock", std::cerr));
        if (!ports.back()->Listening()) {
            std::cerr << "cannot listen for " << device->Name() << '\n';
            return kSetupError;
        }
    }
    ControlChannel control(directory + "/control.sock", [&](const std::string& line) {
        const std::string answer = installation.Execute(line);
        std::cerr << "step: " << line << " -> " << answer << '\n';
        return answer;
    });
    if (!control.Listening()) {
        std::cerr << "cannot listen for the control channel\n";
        return kSetupError;
    }
    std::cout << "ready" << std::endl;

    while (!Stopping && !control.ConnectionClosed()) {
        std::vector<pollfd> fds;
        fds.push_back({control.PollFd(), POLLIN, 0});
        for (const auto& port : ports)
            fds.push_back({port->PollFd(), POLLIN, 0});
        bool busy = false;
        for (const auto& port : ports)
            busy = busy || port->Busy();
        if (poll(fds.data(), fds.size(), busy ? kBusyPollMs : kIdlePollMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            control.OnReadable();
        for (size_t i = 0; i < ports.size(); ++i)
            if (fds[i + 1].revents != 0)
                ports[i]->OnReadable();
        const uint64_t nowMs = clock.FileTimeUtc() / kFileTimeTicksPerMs;
        for (const auto& port : ports)
            port->Service(nowMs);
    }
    return 0;
}
