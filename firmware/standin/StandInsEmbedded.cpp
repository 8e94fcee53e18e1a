// The stand-ins as the images a program carries, for the programs that run only on the
// simulated installation (the tests, the benchmarks, ravuve-bench).
#include "upgrade/EmbeddedFirmware.h"

const std::vector<std::vector<uint8_t>>& EmbeddedFirmwareImages() { return StandInFirmwareImages(); }
