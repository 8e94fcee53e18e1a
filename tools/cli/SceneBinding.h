#pragma once

#include "SimulatedScene.h"

#include <string>

class CliInstallation;
class BenchInstallation;

// --scene FILE: the simulated installation of one run set up from FILE instead of the
// starting scene, and with --keep-scene the devices' state written back to FILE after the
// command, so that the next run finds what this one changed, as on a real site.
class SceneBinding {
public:
    // The most a scene file may hold: a full bus takes a few kilobytes.
    static constexpr size_t kMaxSceneBytes = 64 * 1024;

    // Reads FILE and puts its scene on the installation. Throws CliFailure: usage where the
    // installation is not the simulated one, failed where FILE cannot be read or is no scene.
    SceneBinding(CliInstallation& installation, std::string path);
    // Writes the scene as the devices hold it now back to FILE. Throws CliFailure (failed).
    void Keep();

private:
    BenchInstallation& Bench;
    std::string Path;
    SimulatedScene Applied;
};
