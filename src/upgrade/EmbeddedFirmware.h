#pragma once

#include <cstdint>
#include <vector>

// The image records built into this program. Defined by the firmware library the program
// links: ravuve_firmware_device (the maker's images, none unless the build was given a
// directory of them) or ravuve_firmware_standin (generated stand-ins for the simulated
// installation). Exactly one of the two goes into a program.
const std::vector<std::vector<uint8_t>>& EmbeddedFirmwareImages();

// The generated stand-ins (ravuve_firmware_standin_images), whatever the program carries: the
// simulated devices check what they receive against them. A program for the real devices that
// also runs the simulated installation offers them only to the simulated devices.
const std::vector<std::vector<uint8_t>>& StandInFirmwareImages();
