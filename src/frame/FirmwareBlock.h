#pragma once

#include "device/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A firmware image travels in blocks of this size, after its 16-byte header.
inline constexpr size_t kFirmwareBlockSize = 520;
inline constexpr size_t kFirmwareHeaderSize = 16;
inline constexpr size_t kDeviceTableEntrySize = 8;

// A block as every upgrade command carries it: the block index (16-bit), then the block.
inline constexpr size_t kBlockIndexSize = 2;
using BlockPayload = std::array<uint8_t, kBlockIndexSize + kFirmwareBlockSize>;

inline BlockPayload MakeBlockPayload(uint16_t index, const uint8_t* block)
{
    BlockPayload payload;
    byteorder::WriteLe16(payload.data(), index);
    std::memcpy(payload.data() + kBlockIndexSize, block, kFirmwareBlockSize);
    return payload;
}
