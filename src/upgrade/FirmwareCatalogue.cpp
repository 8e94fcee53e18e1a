#include "upgrade/FirmwareCatalogue.h"

#include "device/ByteOrder.h"

#include <algorithm>

namespace {

constexpr size_t kTypeCodeAt = 0;
constexpr size_t kVersionAt = 2;
constexpr size_t kBlockCountAt = 4;
constexpr size_t kReservedAt = 6;
// Invalidation clears the type code, the version and the unread byte 3; an empty slot is
// just these four bytes.
constexpr size_t kInvalidatedBytes = 4;
constexpr size_t kEntriesPerTableBlock = 64;
// Only the low byte of a device number selects its entry.
constexpr uint16_t kEntryNumberMask = 0xFF;

uint16_t TypeCode(const uint8_t* record) { return byteorder::ReadBe16(record + kTypeCodeAt); }


// The record's length is the one thing that makes the block and table accesses safe.
bool WellFormed(const std::vector<uint8_t>& record)
{
    if (record.size() < FirmwareCatalogue::kHeaderSize)
        return false;
    const size_t blocks = byteorder::ReadLe16(record.data() + kBlockCountAt);
    return blocks <= FirmwareCatalogue::kMaxBlockCount && record.size() == FirmwareCatalogue::RecordSize(blocks);
}

}  // namespace

const std::vector<uint16_t>& FirmwareCatalogue::SlotTypes()
{
    // Kept in step with the list the build checks image files against (firmware/EmbedFirmware.cmake).
    static const std::vector<uint16_t> types = {60, 61, 62, 63, 65, 66, 68, 161, 261, 764};
    return types;
}

FirmwareCatalogue::FirmwareCatalogue(const std::vector<std::vector<uint8_t>>& images)
    : Slots(SlotTypes().size(), std::vector<uint8_t>(kInvalidatedBytes, 0))
{
    const auto& types = SlotTypes();
    for (const auto& image : images) {
        if (!WellFormed(image))
            continue;
        const auto slot = std::find(types.begin(), types.end(), TypeCode(image.data()));
        if (slot != types.end())
            Slots[static_cast<size_t>(slot - types.begin())] = image;
    }
}

const uint8_t* FirmwareCatalogue::FindImage(uint16_t type) const
{
    const auto& types = SlotTypes();
    const auto slot = std::find(types.begin(), types.end(), type);
    if (slot == types.end())
        return nullptr;
    const auto& record = Slots[static_cast<size_t>(slot - types.begin())];
    if (record.size() < kHeaderSize || TypeCode(record.data()) != type || byteorder::ReadLe16(record.data() + kReservedAt) != 0)
        return nullptr;
    return record.data();
}

void FirmwareCatalogue::Invalidate(const uint8_t* image)
{
    for (auto& record : Slots)
        if (record.data() == image)
            std::fill_n(record.begin(), kInvalidatedBytes, 0);
}

uint8_t FirmwareCatalogue::Version(const uint8_t* image) { return image[kVersionAt]; }

uint16_t FirmwareCatalogue::BlockCount(const uint8_t* image) { return byteorder::ReadLe16(image + kBlockCountAt); }

const uint8_t* FirmwareCatalogue::Block(const uint8_t* image, size_t index)
{
    return image + kHeaderSize + kBlockSize * index;
}

const uint8_t* FirmwareCatalogue::DeviceTableEntry(const uint8_t* image, uint16_t deviceNumber)
{
    const size_t low = deviceNumber & kEntryNumberMask;
    const size_t tableBlock = low / kEntriesPerTableBlock;
    const size_t entry = low % kEntriesPerTableBlock;
    return Block(image, BlockCount(image) + tableBlock) + kTableEntrySize * entry;
}
