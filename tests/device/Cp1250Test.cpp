#include "device/ByteOrder.h"
#include "device/Cp1250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Utf8Of(const std::vector<uint8_t>& bytes) { return Cp1250ToUtf8(bytes.data(), bytes.size()); }

TEST(Cp1250, DeviceTextAsUtf8)
{
    struct Row {
        const char* Case;
        std::vector<uint8_t> Bytes;
        std::string Utf8;
    };
    const Row rows[] = {
        {"ASCII digits", {'1', '2', '3', '4'}, "1234"},
        {"the Polish lower-case letters", {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF}, "ąćęłńóśźż"},
        {"the Polish capitals", {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF}, "ĄĆĘŁŃÓŚŹŻ"},
        {"three-byte UTF-8: euro, en dash, caron", {0x80, 0x96, 0xA1}, "€–ˇ"},
        {"an undefined code", {0x81}, "\xEF\xBF\xBD"},
        {"nothing", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        EXPECT_EQ(Utf8Of(row.Bytes), row.Utf8);
    }
}

TEST(ByteOrder, LittleEndianFieldsAndTheBigEndianTypeCode)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(byteorder::ReadLe16(bytes), 0x5678);
    EXPECT_EQ(byteorder::ReadLe32(bytes), 0x12345678u);
    EXPECT_EQ(byteorder::ReadBe16(bytes), 0x7856);
    uint8_t out[4] = {};
    byteorder::WriteLe32(out, 0xA1B2C3D4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    byteorder::WriteLe16(out, 0x0240);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{0x40, 0x02}));
}

}  // namespace
