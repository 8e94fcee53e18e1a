#pragma once

#include "BuildSettings.h"

#include <cstdint>

// USB IDs of the VE-K17 keyboard reader, from the build settings.
inline constexpr uint16_t kK17VendorId = RAVUVE_K17_VID_VALUE;
inline constexpr uint16_t kK17ProductId = RAVUVE_K17_PID_VALUE;
