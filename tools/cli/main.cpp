// ravuve-cli: the commissioning and service commands of RaVUVE Config for a terminal, a remote
// shell or a script, on the same core as the window and by its rules, without a window. Runs
// on the real devices, or with --simulated on ravuve-bench's simulated installation.
#include "CliInstallation.h"
#include "CliRun.h"
#include "platform/SystemClock.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <cstdio>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Set by Ctrl-C (SIGINT) or SIGTERM once watch runs: it ends at its next poll step, and
// cleanly. Every other command ends at once on them, as a program does by default.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler only stores a lock-free flag");

extern "C" void Interrupt(int) { interrupted.store(true); }

// Asked by watch at each poll step; the first time, the signals are taken over.
bool Interrupted()
{
    static const bool taken = [] {
        std::signal(SIGINT, Interrupt);
        std::signal(SIGTERM, Interrupt);
        return true;
    }();
    return taken && interrupted.load();
}

// Where the upgrade progress may be drawn as a bar.
bool StandardErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    // Built only when asked for: the real back ends open nothing before a command runs, and a
    // simulated installation lives on the machine's clock.
    SystemClock clock;
    std::unique_ptr<CliInstallation> installation;
    CliEnvironment environment{
        [&](bool simulated) -> CliInstallation& {
            if (simulated)
                installation = std::make_unique<SimulatedInstallation>(clock);
            else
                installation = std::make_unique<RealInstallation>();
            return *installation;
        },
        // --trace FILE is written to FILE itself.
        {},
        std::cout,
        std::cerr,
        StandardErrorIsTerminal(),
        Interrupted};
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), environment);
}
