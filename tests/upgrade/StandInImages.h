#pragma once

#include "upgrade/EmbeddedFirmware.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The stand-in image this test program carries for a type code.
inline const std::vector<uint8_t>& StandInImage(uint16_t type)
{
    for (const auto& image : EmbeddedFirmwareImages())
        if (image.size() >= 2 && ((image[0] << 8) | image[1]) == type)
            return image;
    throw std::logic_error("no stand-in image for type " + std::to_string(type));
}
