/*
 * Checks what is special to the K17 reader: the 16-byte configuration record, its transfer in two
 * parts of 8 bytes, and the keystrokes the reader types for a card or a phone. BuildK17Config
 * turns list indices and flags into the record, WriteConfigPart sends one half of it, and the
 * simulated reader keeps what it accepts and types accordingly. The typing tests run through this
 * whole chain, while the record tests need no reader.
 */
#include "HidTestSupport.h"

#include "sim/hid/HidKeyText.h"

#include <functional>

namespace {

using hidtest::OneReader;
using hidtest::SameBytes;
using hidtest::Thrown;

// Takes pairs of position and value; positions not named stay 0, so a row lists only what differs
// from an empty record. A position must be below 16, as it is not checked.
std::vector<uint8_t> Record(std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    std::vector<uint8_t> record(16, 0);
    for (const auto& [at, value] : bytes)
        record[at] = value;
    return record;
}

std::vector<uint8_t> AsBytes(const K17Config& config) { return {config.begin(), config.end()}; }

// List items: 0 "brak", 1 "Sp.", 2 "Tab", 6 ":", 8 "#", 13 "|".
struct ConfigRow {
    const char* Name;
    // Indices into the list above, which ends at 13; -1 and 14 serve as values outside it.
    int Card, Phone, End;
    bool ReadPhone, Enter;
    std::vector<uint8_t> Expected;
};

void PrintTo(const ConfigRow& row, std::ostream* os) { *os << row.Name; }

class K17ConfigRecord : public testing::TestWithParam<ConfigRow> {};

TEST_P(K17ConfigRecord, HoldsTheChosenKeysAndFlags)
{
    const ConfigRow& row = GetParam();
    EXPECT_TRUE(SameBytes(row.Expected, AsBytes(BuildK17Config(row.Card, row.Phone, row.End, row.ReadPhone, row.Enter))))
        << row.Name;
}

// Pairs of rows isolate single bytes. "defaults" and "nothing at all" differ only in Enter, which
// sets byte 15 to 0x80. Phone item 8 gives 0xA0 in byte 9 whether phone reading is on or off, and
// end item 13 gives 0xB1 in byte 13.
INSTANTIATE_TEST_SUITE_P(
    Settings, K17ConfigRecord,
    testing::Values(
        ConfigRow{"defaults", 0, 0, 0, false, true, Record({{15, 0x80}})},
        ConfigRow{"space, hash with VuRe, colon, Enter", 1, 8, 6, true, true,
                  Record({{1, 0x20}, {8, 0x2C}, {9, 0xA0}, {13, 0xB3}, {15, 0x80}})},
        ConfigRow{"VuRe character kept with the box cleared", 0, 8, 0, false, true, Record({{9, 0xA0}, {15, 0x80}})},
        ConfigRow{"indices outside the list leave their byte 0", -1, 14, 13, false, false, Record({{13, 0xB1}})},
        ConfigRow{"nothing at all", 0, 0, 0, false, false, Record({})}));

// --- WriteConfigPart ---------------------------------------------------------------------------

struct PartRow {
    const char* Name;
    uint8_t Part;
    std::function<void(SimK17&)> Arrange;
    // The part modulo 4, as the link masks it: 5 goes out as 1, 6 as 2.
    uint8_t SentIndex;
    std::optional<bool> Result;  // nothing: throws
    // Looked at only in the row that throws.
    int32_t Code;
    bool Kept;  // the reader keeps the part (a reply spoilt after acceptance does not undo it)
};

void PrintTo(const PartRow& row, std::ostream* os) { *os << row.Name; }

class WriteConfigPart : public OneReader, public testing::WithParamInterface<PartRow> {};

TEST_P(WriteConfigPart, SendsTheMaskedIndexAndTheEightBytes)
{
    const PartRow& row = GetParam();
    row.Arrange(reader);
    const uint8_t bytes[kK17ConfigPartSize] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    bool result = false;
    const auto error = Thrown([&] { result = link.WriteConfigPart(row.Part, bytes); });

    if (row.Result) {
        ASSERT_FALSE(error) << row.Name << ": code " << error->Code;
        EXPECT_EQ(result, *row.Result) << row.Name;
    } else {
        ASSERT_TRUE(error) << row.Name;
        EXPECT_EQ(error->Code, row.Code) << row.Name;
        EXPECT_EQ(error->Cmd, 'C') << row.Name;
    }
    // The request is logged even when the reader refuses it or its reply is spoilt, so this holds
    // for every row.
    ASSERT_EQ(reader.ConfigLog().size(), 1u) << row.Name;
    std::vector<uint8_t> payload{row.SentIndex};
    payload.insert(payload.end(), bytes, bytes + sizeof bytes);
    EXPECT_TRUE(SameBytes(payload, reader.ConfigLog()[0].Payload)) << row.Name;

    // The reader keeps only what it accepted.
    std::vector<uint8_t> kept(16, 0);
    // Part 1 lands in bytes 8 to 15. Index 2 would start at 16, behind the record, so a row that
    // sends it must have Kept false.
    if (row.Kept)
        std::copy(bytes, bytes + sizeof bytes, kept.begin() + kK17ConfigPartSize * row.SentIndex);
    EXPECT_TRUE(SameBytes(kept, AsBytes(reader.Config()))) << row.Name;
}

// A refusal by status, be it 2 or another nonzero value, makes the call return false; only a reply
// of the wrong length throws. In that last row the reader had already stored the part, hence Kept
// is true.
INSTANTIATE_TEST_SUITE_P(
    Parts, WriteConfigPart,
    testing::Values(PartRow{"part 0", 0, [](SimK17&) {}, 0, true, 0, true},
                    PartRow{"part 1", 1, [](SimK17&) {}, 1, true, 0, true},
                    PartRow{"part 5 goes as 1", 5, [](SimK17&) {}, 1, true, 0, true},
                    PartRow{"part 6 goes as 2, which the reader refuses", 6, [](SimK17&) {}, 2, false, 0, false},
                    PartRow{"part 0 refused", 0, [](SimK17& r) { r.RefuseConfigPart(0); }, 0, false, 0, false},
                    PartRow{"status 2", 1, [](SimK17& r) { r.Refuse('C', 2); }, 1, false, 0, false},
                    PartRow{"two-byte status reply", 0, [](SimK17& r) { r.SetNextReplyPayload({0, 0}); }, 0,
                            std::nullopt, vehiderr::kStatusLength, true}));

// --- Keystrokes --------------------------------------------------------------------------------

TEST(K17Keys, EveryListItemTypesItsCharacter)
{
    const std::vector<std::pair<const char*, char>> items = {
        {"brak", '\0'}, {"Sp.", ' '}, {"Tab", '\t'}, {",", ','}, {";", ';'}, {".", '.'}, {":", ':'},
        {"*", '*'},     {"#", '#'},   {"-", '-'},    {"_", '_'}, {"/", '/'}, {"\\", '\\'}, {"|", '|'}};
    // The loop reads both lists by the same index, so their lengths must agree first.
    ASSERT_EQ(items.size(), K17KeyCodes.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(HidKeyChar(K17KeyCodes[i]), items[i].second) << "item " << items[i].first;
}

struct TypingRow {
    const char* Name;
    K17Config Config;
    bool Phone;
    uint64_t Number;
    std::string Text;
};

void PrintTo(const TypingRow& row, std::ostream* os) { *os << row.Name; }

class K17Typing : public OneReader, public testing::WithParamInterface<TypingRow> {};

TEST_P(K17Typing, TypesWhatItReadsWithTheAcceptedSettings)
{
    const TypingRow& row = GetParam();
    ASSERT_TRUE(link.WriteConfigPart(0, row.Config.data()));
    // The record is sent in halves: this one starts at byte 8. Both must be accepted before the
    // read, or the reader would type with mixed settings.
    ASSERT_TRUE(link.WriteConfigPart(1, row.Config.data() + kK17ConfigPartSize));
    std::vector<std::string> typed;
    reader.SetKeystrokeSink([&](const std::string& text) { typed.push_back(text); });

    const std::vector<uint8_t> keys = row.Phone ? reader.PresentPhoneId(row.Number) : reader.PresentCard(row.Number);
    EXPECT_EQ(HidKeysText(keys), row.Text) << row.Name;
    // With nothing to type the sink must not be called at all, not even with an empty string;
    // otherwise the whole text comes in one call.
    if (row.Text.empty())
        EXPECT_TRUE(typed.empty()) << row.Name;
    else
        EXPECT_EQ(typed, std::vector<std::string>{row.Text}) << row.Name;
}

// Item 1 puts a space before a card number, item 8 a "#" before a phone number and item 6 a ":"
// after either, with phone reading and Enter on.
const K17Config kWorkedExample = BuildK17Config(1, 8, 6, true, true);

// Numbers are typed as 16 uppercase hex digits with leading zeros, so card number 0 gives sixteen
// zeros. Enter adds the final "\n", and a phone presented while its reading is off types nothing,
// although a character is set for it.
INSTANTIATE_TEST_SUITE_P(
    Reads, K17Typing,
    testing::Values(
        TypingRow{"card, defaults", BuildK17Config(0, 0, 0, false, true), false, 0x0123456789ABCDEFULL,
                  "0123456789ABCDEF\n"},
        TypingRow{"card, worked example", kWorkedExample, false, 0x0123456789ABCDEFULL, " 0123456789ABCDEF:\n"},
        TypingRow{"phone, worked example", kWorkedExample, true, 0xFEDCBA9876543210ULL, "#FEDCBA9876543210:\n"},
        TypingRow{"phone with VuRe reading off", BuildK17Config(0, 8, 0, false, true), true, 0x1ULL, ""},
        TypingRow{"card, tab before, bar after, no Enter", BuildK17Config(2, 0, 13, false, false), false, 0,
                  "\t0000000000000000|"}));

}  // namespace
