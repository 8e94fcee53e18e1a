#pragma once

class BenchInstallation;

// What ravuve-bench starts with, to show the tool at its best at first sight: the first
// manager at 57600 baud with six bus devices of different models and states (one offline, one
// without an address, a G35 module with two readers), and the first K17. Every device runs
// the version of the image the program carries for its type, so nothing upgrades until asked.
// Plugs the first manager and the first K17 in.
void BuildStartingScenario(BenchInstallation& installation);

// The scenario's bus speed, in units of 100 baud.
inline constexpr unsigned kScenarioBusSpeed = 576;
inline constexpr unsigned kScenarioReaderCount = 6;
