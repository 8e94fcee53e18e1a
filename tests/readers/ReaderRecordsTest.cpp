// The records of the readers behind the manager, against bytes written out from the protocol's
// tables: the list record, the events, the option block, the G35 pages, the bus-speed payload.
#include "readers/ReaderEntry.h"
#include "readers/ReaderEvent.h"
#include "readers/ReaderSettings.h"
#include "support/ByteStrings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ReaderEntry, TheListRecordFieldByField)
{
    // Nr 0x1234, type 0x0146, Soft 7, address 5 | flags 0x18 | 576 | options 06 20 01 | state 3 |
    // 12.34 V | ripple 5 | largest 9.
    const Bytes record = {0x34, 0x12, 0x46, 0x01, 0x07, 0x00, 0x05, 0x00, 0x18, 0x00, 0x00, 0x00,
                          0x40, 0x02, 0x06, 0x20, 0x01, 0x03, 0xD2, 0x04, 0x05, 0x09};
    ReaderEntry entry;
    EXPECT_TRUE(UpdateEntry(entry, record.data()));
    EXPECT_EQ(entry.Ident, (DevIdent{0x1234, 0x0146, 7, 5}));
    EXPECT_EQ(entry.Key(), 0x01461234u);
    EXPECT_EQ(entry.Address(), 5);
    EXPECT_TRUE(entry.HasTamperInput1());
    EXPECT_TRUE(entry.HasTamperInput2());
    EXPECT_EQ(entry.BusSpeed, 576u);
    EXPECT_EQ(entry.Option0, 0x06u);
    EXPECT_EQ(entry.Option1, 0x20u);
    EXPECT_EQ(entry.Option2, 0x01u);
    EXPECT_TRUE(entry.Online);
    EXPECT_EQ(entry.SupplyU, 1234);
    EXPECT_EQ(entry.SupplyUpp, 5);
    EXPECT_EQ(entry.SupplyMaxUpp, 9);
    EXPECT_EQ(ReaderOptionsOf(entry), (ReaderOptions{true, true, true}));

    // State 2 is offline; the supply alone is no change.
    Bytes offline = record;
    offline[17] = 0x02;
    EXPECT_TRUE(UpdateEntry(entry, offline.data()));
    EXPECT_FALSE(entry.Online);
    Bytes supply = offline;
    supply[18] = 0x00;
    EXPECT_FALSE(UpdateEntry(entry, supply.data()));
    EXPECT_EQ(entry.SupplyU, 0x0400);
}

TEST(ReaderEvent, EachKindFromItsBytes)
{
    struct Row {
        const char* Kind;
        Bytes Data;
        uint8_t Code;
        std::array<uint8_t, 8> Number;
        std::string Pin;
        bool PowerFault, Tamper1, Tamper2, ClearTime;
    };
    const std::array<uint8_t, 8> none{};
    const std::array<uint8_t, 8> card = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const Row rows[] = {
        {"card", {0x00, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0, card, "", false, false, false, true},
        {"phone", {0x04, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 4, card, "", false, false, false, true},
        {"card cut short", {0x00, 0x00, 0x01, 0x02}, 0, {0x01, 0x02}, "", false, false, false, true},
        {"PIN", {0x06, '1', '2', '3', '4', 0x00, '9'}, 6, none, "1234", false, false, false, true},
        {"PIN of nine, cut at eight", {0x06, '1', '2', '3', '4', '5', '6', '7', '8', '9', 0x00}, 6, none, "12345678", false,
         false, false, true},
        {"PIN in Windows-1250", {0x06, 0xB3, 0xF3, 0x00}, 6, none, "łó", false, false, false, true},
        {"PIN without its end", {0x06, '7'}, 6, none, "7", false, false, false, true},
        {"status: tamper 1, power fine", {0x08, 0x01, 0x00}, 8, none, "", false, true, false, false},
        {"status: tamper 2, power fault bit 1", {0x08, 0x02, 0x02}, 8, none, "", true, false, true, false},
        {"status: power fault bit 0 only", {0x08, 0x00, 0x01}, 8, none, "", true, false, false, false},
        {"status: other bits mean nothing", {0x08, 0xFC, 0xFC}, 8, none, "", false, false, false, false},
        {"code 5 only restarts the clear time", {0x05}, 5, none, "", false, false, false, true},
        {"list changed", {0xFE}, 254, none, "", false, false, false, false},
        {"no data reads as a card of zeros", {}, 0, none, "", false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Kind);
        const ReaderEvent event = ParseReaderEvent(row.Data.data(), row.Data.size());
        EXPECT_EQ(event.Code, row.Code);
        EXPECT_TRUE(SameBytes(Bytes(row.Number.begin(), row.Number.end()), Bytes(event.Number.begin(), event.Number.end())));
        EXPECT_EQ(event.PinUtf8, row.Pin);
        EXPECT_EQ(event.PowerFault(), row.PowerFault);
        EXPECT_EQ(event.Tamper1Active(), row.Tamper1);
        EXPECT_EQ(event.Tamper2Active(), row.Tamper2);
        EXPECT_EQ(event.RestartsClearTime(), row.ClearTime);
    }
}

TEST(ReaderSettings, OptionBlock)
{
    struct Row {
        ReaderOptions Options;
        Bytes Block;
    };
    const Row rows[] = {
        {{false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{false, true, false}, {0x04, 0, 0, 0, 0, 0, 0, 0}},
        {{true, false, false}, {0x02, 0, 0, 0, 0, 0, 0, 0}},
        {{true, true, true}, {0x06, 0x20, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const ReaderCfg block = MakeReaderCfg(row.Options);
        EXPECT_TRUE(SameBytes(row.Block, Bytes(block.begin(), block.end())));
    }
}

TEST(ReaderSettings, G35SettingsPageAndBlock)
{
    struct Read {
        Bytes Page;
        G35Settings Shown;
    };
    const Read reads[] = {
        {{0x00, 0x00}, {0, 0, 0}},  // modes 0 read as 1
        {{0x3F, 0x0B}, {3, 2, 1}},
        {{0xF0, 0x0A}, {15, 1, 1}},
        {{0x1F, 0xFF}, {1, 2, 2}},  // bits 4-7 of byte 1 are not read
    };
    for (const Read& read : reads) {
        G35Cfg page{};
        std::copy(read.Page.begin(), read.Page.end(), page.begin());
        EXPECT_EQ(ReadG35Settings(page), read.Shown) << Hex(read.Page);
    }
    struct Write {
        G35Settings Chosen;
        Bytes Block;
    };
    const Write writes[] = {
        {{1, 2, 1}, {0x1F, 0x0B, 0, 0, 0, 0, 0, 0}},  // "8s", "Wyjścia", "Wejścia"
        {{0, 0, 0}, {0x0F, 0x05, 0, 0, 0, 0, 0, 0}},
        {{15, 2, 2}, {0xFF, 0x0F, 0, 0, 0, 0, 0, 0}},
        {{-1, 3, -1}, {0x0F, 0x05, 0, 0, 0, 0, 0, 0}},  // items outside their lists count as the first
    };
    for (const Write& write : writes) {
        const G35Cfg block = MakeG35Cfg(write.Chosen);
        EXPECT_TRUE(SameBytes(write.Block, Bytes(block.begin(), block.end())));
    }
}

TEST(ReaderSettings, BusSpeedPayloadInUnitsOf100Baud)
{
    const std::pair<uint32_t, Bytes> rows[] = {
        {9600, {0x60, 0x00}}, {19200, {0xC0, 0x00}}, {57600, {0x40, 0x02}}, {230400, {0x00, 0x09}},
    };
    for (const auto& [baud, payload] : rows) {
        const auto bytes = BusSpeedPayload(baud);
        EXPECT_TRUE(SameBytes(payload, Bytes(bytes.begin(), bytes.end()))) << baud;
    }
}

}  // namespace
