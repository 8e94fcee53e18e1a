// Writes the traces of tests/replay: each situation run through ravuve-cli on the simulated
// installation and a virtual clock, its trace written as the program writes it.
//
//   replay_record DIR     writes DIR/NAME.trace for every situation
#include "CliRun.h"
#include "Situations.h"
#include "sim/VirtualClock.h"

#include <filesystem>
#include <iostream>
#include <sstream>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: replay_record DIR\n";
        return 2;
    }
    for (const Situation& situation : Situations()) {
        VirtualClock clock;
        SimulatedInstallation installation(clock);
        situation.Scene(installation);
        const std::string path = (std::filesystem::path(argv[1]) / (std::string(situation.Name) + ".trace")).string();
        std::filesystem::remove(path);
        std::ostringstream out;
        std::ostringstream err;
        int step = 0;
        CliEnvironment environment{.Installation = [&](bool) -> CliInstallation& { return installation; },
                                   .OpenTrace = {},
                                   .Out = out,
                                   .Err = err,
                                   .ErrIsTerminal = false,
                                   .Interrupted = [&] {
                                       situation.Step(installation, ++step);
                                       return false;
                                   }};
        std::vector<std::string> arguments = {"--trace", path};
        arguments.insert(arguments.end(), situation.Arguments.begin(), situation.Arguments.end());
        const int exitCode = RunCli(arguments, environment);
        std::cout << situation.Name << ": exit " << exitCode << "\n" << out.str() << err.str();
        if (exitCode != situation.ExitCode) {
            std::cerr << situation.Name << ": exit " << exitCode << ", expected " << situation.ExitCode << "\n";
            return 1;
        }
    }
    return 0;
}
