#pragma once

#include "frame/FirmwareBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The stored firmware images, one slot per type code served. A record is
//   type code (16-bit, big-endian) | version | 0 | block count C (LE) | reserved 0 (LE) |
//   8 opaque header bytes | C blocks of 520 bytes | device table: 4 blocks of 520 bytes,
// 16 + 520·(C + 4) bytes in all. Records are copies the catalogue owns, so that invalidation
// lasts for the run.
class FirmwareCatalogue {
public:
    static constexpr size_t kHeaderSize = kFirmwareHeaderSize;
    static constexpr size_t kBlockSize = kFirmwareBlockSize;
    static constexpr size_t kTableBlocks = 4;
    static constexpr size_t kTableEntrySize = kDeviceTableEntrySize;
    // A bus reader addresses the firmware and table blocks with a 16-bit index up to C + 3.
    static constexpr size_t kMaxBlockCount = 0xFFFF - (kTableBlocks - 1);

    // The type codes with a slot, in catalogue order.
    static const std::vector<uint16_t>& SlotTypes();
    // 16 + 520·(C + 4).
    static constexpr size_t RecordSize(size_t blockCount) { return kHeaderSize + kBlockSize * (blockCount + kTableBlocks); }

    // A catalogue whose slots hold the given images. An image goes to the slot of its type
    // code; one without a slot, or whose length does not match its block count, is ignored and
    // leaves its slot empty.
    explicit FirmwareCatalogue(const std::vector<std::vector<uint8_t>>& images);

    // The record for a type word, or nullptr: no slot, empty slot, type code differing from
    // the whole word, reserved word not 0, or invalidated.
    const uint8_t* FindImage(uint16_t type) const;
    // Sets bytes 0 to 3 of the record to 0; FindImage returns nullptr for it from then on.
    void Invalidate(const uint8_t* image);

    // Helpers over a record found by FindImage (its length matches its block count).
    static uint8_t Version(const uint8_t* image);
    static uint16_t BlockCount(const uint8_t* image);
    // Block `index` of 0 to C + 3: the firmware blocks, then the four device-table blocks.
    static const uint8_t* Block(const uint8_t* image, size_t index);
    // The 8-byte device-table entry for a device number (only its low 8 bits count).
    static const uint8_t* DeviceTableEntry(const uint8_t* image, uint16_t deviceNumber);

private:
    std::vector<std::vector<uint8_t>> Slots;
};

// The catalogue of the images this program carries (embedded at build time).
FirmwareCatalogue& StoredFirmware();
