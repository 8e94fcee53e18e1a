#include "device/DevIdent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NamingCase {
    uint16_t Type;
    const char* Short;
    const char* Long;
    const char* KindLong;
};

class DevIdentNaming : public testing::TestWithParam<NamingCase> {};

TEST_P(DevIdentNaming, GivesTheThreeNameForms)
{
    const NamingCase& c = GetParam();
    const DevIdent ident{1234, c.Type, 7, 0};
    EXPECT_EQ(std::string(ShortName(ident)), c.Short);
    EXPECT_EQ(std::string(LongName(ident)), c.Long);
    EXPECT_EQ(std::string(KindLongName(ident)), c.KindLong);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, DevIdentNaming,
    testing::Values(
        NamingCase{0x0146, "VE-F26", "VE-F26 Nr: 1234, Soft: 7", "Kontroler VE-F26 Nr: 1234, Soft: 7"},
        NamingCase{0x1146, "QOR-F126", "QOR-F126 Nr: 1234, Soft: 7", "Kontroler QOR-F126 Nr: 1234, Soft: 7"},
        NamingCase{0x3005, "ZAF-H105", "ZAF-H105 Nr: 1234, Soft: 7", "Czytnik ZAF-H105 Nr: 1234, Soft: 7"},
        NamingCase{0x5146, "-F26", "-F26 Nr: 1234, Soft: 7", "Kontroler -F26 Nr: 1234, Soft: 7"},
        NamingCase{0x03FF, "VE-Q23", "VE-Q23 Nr: 1234, Soft: 7", "Nieznany VE-Q23 Nr: 1234, Soft: 7"},
        NamingCase{0x0000, "VE-H00", "   ============   ", "   ============   "},
        NamingCase{0xFFFF, "RUJ-Q23", "   ============   ", "   ============   "},
        // families 5 and 7 have bit 14 set: no +100
        NamingCase{0x7146, "RUJ-F26", "RUJ-F26 Nr: 1234, Soft: 7", "Kontroler RUJ-F26 Nr: 1234, Soft: 7"},
        // bits 10, 11 and 15 are ignored by naming
        NamingCase{0x8D46, "VE-F26", "VE-F26 Nr: 1234, Soft: 7", "Kontroler VE-F26 Nr: 1234, Soft: 7"},
        // model class 7 holds the one non-ASCII kind name
        NamingCase{0x02FC, "VE-G64", "VE-G64 Nr: 1234, Soft: 7", "Moduł VE-G64 Nr: 1234, Soft: 7"},
        // code 800 opens the unknown classes; families 4 and 6 have no prefix and no +100
        NamingCase{0x4320, "-Q00", "-Q00 Nr: 1234, Soft: 7", "Nieznany -Q00 Nr: 1234, Soft: 7"},
        NamingCase{0x631F, "-G99", "-G99 Nr: 1234, Soft: 7", "Moduł -G99 Nr: 1234, Soft: 7"},
        // the other kinds and letters; family 2 has bit 12 clear: no +100
        NamingCase{0x207B, "Tavo-W23", "Tavo-W23 Nr: 1234, Soft: 7", "Terminal Tavo-W23 Nr: 1234, Soft: 7"},
        NamingCase{0x00FA, "VE-N50", "VE-N50 Nr: 1234, Soft: 7", "Zamek VE-N50 Nr: 1234, Soft: 7"},
        NamingCase{0x1197, "QOR-J107", "QOR-J107 Nr: 1234, Soft: 7", "Ctr QOR-J107 Nr: 1234, Soft: 7"},
        // class 5 shares the letter F with class 3
        NamingCase{0x322B, "ZAF-F155", "ZAF-F155 Nr: 1234, Soft: 7", "Klawiatura ZAF-F155 Nr: 1234, Soft: 7"},
        NamingCase{0x22BB, "Tavo-L99", "Tavo-L99 Nr: 1234, Soft: 7", "Interfejs Tavo-L99 Nr: 1234, Soft: 7"}));

TEST(DevIdent, NumbersPrintWithoutPaddingUpToFiveDigits)
{
    EXPECT_EQ(std::string(LongName(DevIdent{65535, 0x0146, 0, 0})), "VE-F26 Nr: 65535, Soft: 0");
}

TEST(DevIdent, NameBufferIsSharedByTheThreeForms)
{
    const DevIdent ident{1234, 0x0146, 7, 0};
    const char* longName = LongName(ident);
    ShortName(ident);
    EXPECT_EQ(std::string(longName), "VE-F26");
}

TEST(DevIdent, IsG35IgnoresBits10_11And15)
{
    for (uint16_t type : {0x02FC, 0x0AFC, 0x82FC, 0x06FC})
        EXPECT_TRUE(IsG35(type)) << std::hex << type;
    for (uint16_t type : {0x12FC, 0x02FD, 0x0000, 0x4000 | 0x02FC})
        EXPECT_FALSE(IsG35(type)) << std::hex << type;
}

TEST(DevIdent, AssignIdentReportsAndCopiesEveryDifferingWord)
{
    DevIdent destination{1, 2, 3, 4};
    EXPECT_FALSE(AssignIdent(destination, DevIdent{1, 2, 3, 4}));
    EXPECT_TRUE(AssignIdent(destination, DevIdent{1, 2, 3, 5}));
    EXPECT_EQ(destination, (DevIdent{1, 2, 3, 5}));
    EXPECT_TRUE(AssignIdent(destination, DevIdent{9, 8, 7, 6}));
    EXPECT_EQ(destination, (DevIdent{9, 8, 7, 6}));
}

TEST(DevIdent, BytesAreLittleEndianWordsInOrder)
{
    const uint8_t bytes[8] = {0xD2, 0x04, 0x46, 0x01, 0x07, 0x00, 0x05, 0x01};
    const DevIdent ident = DevIdent::FromBytes(bytes);
    EXPECT_EQ(ident, (DevIdent{1234, 0x0146, 7, 0x0105}));
    EXPECT_EQ(ident.Key(), 0x014604D2u);
    uint8_t back[8];
    ident.ToBytes(back);
    EXPECT_TRUE(std::equal(bytes, bytes + 8, back));
}

}  // namespace
