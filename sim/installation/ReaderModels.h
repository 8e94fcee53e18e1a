#pragma once

#include <cstdint>
#include <vector>

// The models the bench can put on the bus. The names shown come from the type word, the way
// the tool itself names a device.
struct ReaderModel {
    uint16_t Type;
    const char* Kind;     // what the model is, in Polish, for the bench's model list
    uint32_t CapFlags;    // bit 3 tamper input 1, bit 4 tamper input 2
    bool IsG35;           // an input/output module with two attached readers
};

inline constexpr uint32_t kCapTamper1 = 1u << 3;
inline constexpr uint32_t kCapTamper2 = 1u << 4;

const std::vector<ReaderModel>& ReaderModels();
// The model with this type word, or the first model.
const ReaderModel& ReaderModelOf(uint16_t type);
