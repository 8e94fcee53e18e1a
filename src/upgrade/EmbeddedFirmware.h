#pragma once

#include <cstdint>
#include <vector>

// The image records built into this program. Defined by the firmware library the program
// links: ravuve_firmware_device (the maker's images, none unless the build was given a
// directory of them) or ravuve_firmware_standin (generated stand-ins for the simulated
// installation). Exactly one of the two goes into a program.
const std::vector<std::vector<uint8_t>>& EmbeddedFirmwareImages();
