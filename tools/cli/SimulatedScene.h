#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class BenchInstallation;

// A scene of the simulated installation: what is plugged in and what the manager's bus holds,
// as a small JSON document a person writes and reads:
//
//   {"manager": {"soft": 2, "bus_speed": 57600}, "k17": true,
//    "readers": [{"model": "VE-H63", "nr": 1001, "soft": 2, "address": 1, "online": true,
//                 "bus_speed": 57600, "supply": {"voltage_mv": 12300, "ripple_mv": 40, "max_ripple_mv": 90}}]}
//
// "manager": null unplugs the manager. A reader is named by "model" (as the tool lists it) or by
// "type" (the type word); "soft", "online" (true), "bus_speed" (the manager's) and "supply" (a
// sound 12 V supply) may be left out. Supply values are in millivolts and are kept in 10 mV units.
struct SceneReader {
    uint16_t Type = 0;
    uint16_t Nr = 0;
    uint16_t Soft = 1;
    uint8_t Address = 0;
    bool Online = true;
    // Units of 100 baud; empty: the manager's.
    std::optional<uint16_t> BusSpeed;
    // Units of 10 mV.
    uint16_t SupplyU = 1200;
    uint8_t SupplyUpp = 3;
    uint8_t SupplyMaxUpp = 6;
};

struct SimulatedScene {
    bool ManagerPlugged = true;
    // Empty: the simulated manager's own version.
    std::optional<uint16_t> ManagerSoft;
    // Units of 100 baud, 0 while none is set.
    uint16_t BusSpeed = 576;
    bool K17Plugged = true;
    std::vector<SceneReader> Readers;
};

// A scene document that cannot be used: its message names the member at fault.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a scene document. Throws SceneError.
SimulatedScene ParseScene(const std::string& text);
// The document of a scene, as ParseScene reads it, indented for people.
std::string SceneText(const SimulatedScene& scene);
// Replaces what the bench holds with the scene: its readers, the manager's bus speed and
// version, which devices are plugged in.
void ApplyScene(const SimulatedScene& scene, BenchInstallation& bench);
// The scene as the bench holds it now, for what a command changed on the devices (versions,
// addresses, the bus speed); the supply values, which no command changes, stay the scene's.
SimulatedScene CurrentScene(const SimulatedScene& applied, BenchInstallation& bench);
