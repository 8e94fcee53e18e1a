#include "StandInImages.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Record = std::vector<uint8_t>;

// Turns a pointer into an offset that can be compared; at must point into the same record as
// image.
size_t OffsetIn(const uint8_t* image, const uint8_t* at) { return static_cast<size_t>(at - image); }

TEST(FirmwareCatalogue, FindsOnlyTheWholeTypeWordOfAFilledSlot)
{
    // 0x103F has the low byte of 63 (0x3F) but another high byte, so a lookup by the low byte
    // alone would wrongly find the image of 63.
    struct Row {
        uint16_t Type;
        bool Found;
        uint8_t Version;
        uint16_t Blocks;
    };
    const Row rows[] = {
        {63, true, 2, 34},  {66, true, 2, 35},
        {0x103F, false, 0, 0},  // model code 63 in family 1
        {60, false, 0, 0},  {261, false, 0, 0}, {764, false, 0, 0},  // empty slots
        {64, false, 0, 0},  {0, false, 0, 0},                        // no slot
    };
    FirmwareCatalogue catalogue(EmbeddedFirmwareImages());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Type);
        const uint8_t* image = catalogue.FindImage(row.Type);
        // Fatal on a mismatch, so that the checks below never read through a null image.
        ASSERT_EQ(image != nullptr, row.Found);
        if (image == nullptr)
            continue;
        EXPECT_EQ(FirmwareCatalogue::Version(image), row.Version);
        EXPECT_EQ(FirmwareCatalogue::BlockCount(image), row.Blocks);
        // The record is read back by the size worked out from its block count, which ties
        // RecordSize to the real length of the image.
        EXPECT_EQ(Record(image, image + FirmwareCatalogue::RecordSize(row.Blocks)), StandInImage(row.Type));
    }
}

TEST(FirmwareCatalogue, StoredFirmwareCarriesTheEmbeddedImages)
{
    const FirmwareCatalogue& stored = StoredFirmware();
    EXPECT_NE(stored.FindImage(63), nullptr);
    EXPECT_NE(stored.FindImage(66), nullptr);
    // 16 header bytes and 520 for each firmware block and the 4 table blocks: 16 + 520 * (34 + 4)
    // = 19776, and with 35 blocks 20296.
    EXPECT_EQ(StandInImage(63).size(), 19776u);
    EXPECT_EQ(StandInImage(66).size(), 20296u);
}

TEST(FirmwareCatalogue, InvalidationLastsAndTouchesOnlyItsRecord)
{
    FirmwareCatalogue catalogue(EmbeddedFirmwareImages());
    catalogue.Invalidate(catalogue.FindImage(66));
    // Looked up three times, because an invalidated image must stay away and not just be skipped
    // once.
    for (int lookup = 0; lookup < 3; ++lookup)
        EXPECT_EQ(catalogue.FindImage(66), nullptr);
    const uint8_t* other = catalogue.FindImage(63);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Record(other, other + StandInImage(63).size()), StandInImage(63));
}

TEST(FirmwareCatalogue, MalformedRecordIsAnEmptySlot)
{
    const Record& good = StandInImage(63);
    auto truncated = [&](size_t size) { return Record(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
    // The count is stored low byte first. The record keeps its 19776 bytes, so a count of 35 would
    // need 20296 and one of 33 only 19256; both must fail. With 0xFFFF, adding the 4 table blocks
    // in 16 bits would wrap to 3.
    auto withBlockCount = [&](uint16_t blocks) {
        Record record = good;
        record[4] = static_cast<uint8_t>(blocks);
        record[5] = static_cast<uint8_t>(blocks >> 8);
        return record;
    };
    Record oneByteLong = good;
    oneByteLong.push_back(0);
    Record reservedSet = good;
    // Sets a single bit in the high byte of the word, so a check of byte 6 alone would miss it.
    reservedSet[7] = 0x80;

    struct Row {
        const char* What;
        Record Image;
    };
    const Row rows[] = {
        {"type code only", truncated(2)},
        {"header only", truncated(FirmwareCatalogue::kHeaderSize)},
        {"one byte short", truncated(good.size() - 1)},
        {"one byte long", oneByteLong},
        {"count larger than the record", withBlockCount(35)},
        {"count smaller than the record", withBlockCount(33)},
        {"largest count", withBlockCount(0xFFFF)},
        {"reserved word set", reservedSet},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // A good record stands behind the bad one: rejecting the first must neither stop the
        // search nor lose the second.
        FirmwareCatalogue catalogue({row.Image, StandInImage(66)});
        EXPECT_EQ(catalogue.FindImage(63), nullptr);
        EXPECT_NE(catalogue.FindImage(66), nullptr);
    }
}

TEST(FirmwareCatalogue, DeviceTableEntryByTheLowByteOfNr)
{
    struct Row {
        uint16_t Nr;
        size_t TableBlock;
        size_t Entry;
    };
    const Row rows[] = {
        {44, 0, 44}, {300, 0, 44}, {200, 3, 8}, {0, 0, 0}, {63, 0, 63}, {64, 1, 0}, {255, 3, 63}, {0xFFFF, 3, 63},
    };
    FirmwareCatalogue catalogue(EmbeddedFirmwareImages());
    const uint8_t* image = catalogue.FindImage(63);
    ASSERT_NE(image, nullptr);
    const size_t blocks = FirmwareCatalogue::BlockCount(image);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Nr);
        // For Nr 200 = 3 * 64 + 8 the entry lies in table block 3 at place 8: 16 + 520 * (34 + 3)
        // + 8 * 8 = 19320. Nr 300 shares the entry of 44, since only the low byte counts.
        EXPECT_EQ(OffsetIn(image, FirmwareCatalogue::DeviceTableEntry(image, row.Nr)),
                  16 + 520 * (blocks + row.TableBlock) + 8 * row.Entry);
    }
}

}  // namespace
