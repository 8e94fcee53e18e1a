/*
 * Compares the firmware images built into the test program with the files they were made from, one
 * file for each type code.
 */
#include "StandInImages.h"

#include "support/ByteStrings.h"
#include "upgrade/EmbeddedFirmware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> FileBytes(const char* path)
{
    // Binary mode keeps line-end bytes as they are on platforms that translate them in text mode.
    std::ifstream file(path, std::ios::binary);
    // A fatal assertion cannot stand in a function that returns a value. A file that does not open
    // gives an empty vector, which the caller stops at.
    EXPECT_TRUE(file.is_open()) << "cannot read " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What the program carries is what the generator wrote: the embedding neither drops, pads nor
// reorders a byte.
TEST(StandInImages, TheEmbeddedImagesAreTheGeneratedFilesByteForByte)
{
    struct Row {
        uint16_t Type;
        const char* File;
    };
    const Row rows[] = {
        {63, RAVUVE_STANDIN_IMAGE_TYPE63},
        {66, RAVUVE_STANDIN_IMAGE_TYPE66},
    };
    // An image embedded without a row here would otherwise go unchecked.
    EXPECT_EQ(EmbeddedFirmwareImages().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.File);
        const std::vector<uint8_t> file = FileBytes(row.File);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(SameBytes(file, StandInImage(row.Type)));
    }
}

}  // namespace
