// The pure record functions of the core over bytes from the input: the reader list record, the
// event data, the G35 settings page, the identity record and the names built from it, the
// Windows-1250 text, the assembly of frames from pipe reads, and the traffic trace's lines of
// a transfer and of a remark. Byte 0 of the input picks the record, the rest is its bytes. Besides crashes and sanitizer reports, a broken contract of a
// record function is a finding: a change that the second read of the same record still
// reports, a name that is not UTF-8 or longer than the longest name, a list item outside its
// list, a frame handed out that is not whole, a trace line that is more than one line.
#include "device/Cp1250.h"
#include "device/DevIdent.h"
#include "frame/CommandFrame.h"
#include "frame/FrameAssembler.h"
#include "readers/ReaderEntry.h"
#include "readers/ReaderEvent.h"
#include "readers/ReaderSettings.h"
#include "support/FuzzSupport.h"
#include "trace/TraceLine.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest name: "Klawiatura " or "Nieznany " and "Tavo-Q199 Nr: 65535, Soft: 65535" are
// within it; "Moduł" takes one byte more in UTF-8 than in the 8-bit character set.
constexpr size_t kLongestName = 44;
constexpr size_t kLongestShortName = 9;   // "Tavo-Q199"
constexpr size_t kPinCharacters = 8;

// Whether `text` is well-formed UTF-8; counts its code points into `characters`.
bool IsUtf8(const std::string& text, size_t& characters)
{
    characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

bool IsUtf8(const std::string& text)
{
    size_t characters = 0;
    return IsUtf8(text, characters);
}

// `count` bytes from `at`, zero where the input has run out.
template <size_t Count>
std::array<uint8_t, Count> Take(const uint8_t* data, size_t size, size_t at)
{
    std::array<uint8_t, Count> bytes{};
    for (size_t i = 0; i < Count && at + i < size; ++i)
        bytes[i] = data[at + i];
    return bytes;
}

void ListRecord(const uint8_t* data, size_t size)
{
    ReaderEntry entry;
    // The record over an entry that held the one before.
    const auto before = Take<kListRecordSize>(data, size, 0);
    const auto record = Take<kListRecordSize>(data, size, kListRecordSize);
    UpdateEntry(entry, before.data());
    const bool bothEmpty = entry.Key() == 0 && DevIdent::FromBytes(record.data()).Key() == 0;
    UpdateEntry(entry, record.data());
    Expect(!UpdateEntry(entry, record.data()), "the same record again is no change");
    if (!bothEmpty) {
        std::array<uint8_t, DevIdent::kSize> ident{};
        entry.Ident.ToBytes(ident.data());
        Expect(std::memcmp(ident.data(), record.data(), ident.size()) == 0, "the entry holds the record's identity");
        Expect(entry.Online == (record[17] > 2), "online exactly above state 2");
    }
    const ReaderOptions options = ReaderOptionsOf(entry);
    const ReaderCfg cfg = MakeReaderCfg(options);
    Expect(ReaderOptionsOf(ReaderEntry{DevIdent{}, 0, 0, cfg[0], cfg[1]}) == options, "the options written read back");
}

void Event(const uint8_t* data, size_t size)
{
    const ReaderEvent event = ParseReaderEvent(data, size);
    Expect(event.Code == (size > 0 ? data[0] : 0), "the code is byte 0");
    if (event.CarriesNumber())
        for (size_t i = 0; i < event.Number.size(); ++i)
            Expect(event.Number[i] == (2 + i < size ? data[2 + i] : 0), "the number is bytes 2 to 9");
    size_t characters = 0;
    Expect(IsUtf8(event.PinUtf8, characters) && characters <= kPinCharacters, "a PIN is UTF-8, at most 8 characters");
}

void G35Page(const uint8_t* data, size_t size)
{
    const auto page = Take<kSettingsBlockSize>(data, size, 0);
    const G35Settings settings = ReadG35Settings(page);
    Expect(settings.TimeItem >= 0 && settings.TimeItem < 16, "the time item is one of the 16");
    for (int mode : {settings.Reader1ModeItem, settings.Reader2ModeItem})
        Expect(mode >= 0 && mode < 3, "a mode item is one of the 3");
    const G35Cfg written = MakeG35Cfg(settings);
    Expect(ReadG35Settings(written) == settings, "the settings shown are the settings written");
}

void Identity(const uint8_t* data, size_t size)
{
    const auto bytes = Take<DevIdent::kSize>(data, size, 0);
    const DevIdent ident = DevIdent::FromBytes(bytes.data());
    std::array<uint8_t, DevIdent::kSize> back{};
    ident.ToBytes(back.data());
    Expect(back == bytes, "the identity record reads and writes back");

    const std::string shortName = ShortName(ident);
    Expect(IsUtf8(shortName) && shortName.size() <= kLongestShortName, "a short name");
    for (const char* (*name)(const DevIdent&) : {&LongName, &KindLongName}) {
        const std::string text = name(ident);
        Expect(IsUtf8(text) && text.size() <= kLongestName, "a long name");
        if (ident.Type == 0 || ident.Type == 0xFFFF)
            Expect(text == kIdentPlaceholder, "no device known shows the placeholder");
    }
    Expect(IsG35(ident.Type) == IsG35(static_cast<uint16_t>(ident.Type & 0x73FF)), "the G35 test ignores bits 10, 11, 15");

    DevIdent destination = DevIdent::FromBytes(Take<DevIdent::kSize>(data, size, DevIdent::kSize).data());
    const bool differed = !(destination == ident);
    Expect(AssignIdent(destination, ident) == differed && destination == ident, "AssignIdent copies and tells");
}

void Text(const uint8_t* data, size_t size)
{
    size_t characters = 0;
    Expect(IsUtf8(Cp1250ToUtf8(data, size), characters) && characters == size, "one character per byte, as UTF-8");
}

// The input as successive pipe reads: each a length byte and that many bytes.
void Reads(const uint8_t* data, size_t size)
{
    FrameAssembler assembler;
    uint8_t out[frame::kMaxLength];
    size_t at = 0;
    while (at < size) {
        // A long read is a run of the length bytes' worth, so that frames of any size form.
        const size_t count = std::min<size_t>(size - at - 1, size_t{data[at]} * 5);
        assembler.Add(data + at + 1, count);
        at += 1 + count;
        while (const size_t length = assembler.Next(out))
            Expect(length <= frame::kMaxLength && frame::IsWhole(out, length), "a frame handed out is whole");
    }
}

// A trace line of the bytes as a transfer, and of them as a remark's text, at a time from the
// first 8 bytes.
void TraceLines(const uint8_t* data, size_t size)
{
    const auto time = Take<8>(data, size, 0);
    uint64_t fileTime = 0;
    for (uint8_t byte : time)
        fileTime = fileTime << 8 | byte;
    const uint8_t* bytes = size > time.size() ? data + time.size() : data;
    const size_t count = size > time.size() ? size - time.size() : 0;
    const TraceLink link = fileTime % 2 == 0 ? TraceLink::Manager : TraceLink::K17;
    const std::string frame = traceline::Frame(fileTime, link, fileTime % 3 == 0, bytes, count);
    Expect(frame.find_first_of("\r\n") == std::string::npos, "a transfer is one line");
    const traceline::FrameCheck check = traceline::CheckFrame(bytes, count);
    Expect((check == traceline::FrameCheck::Ok) == (count >= frame::kOverhead && frame::IsWhole(bytes, count)) ||
               count == frame::kOverhead,
           "a transfer checks ok exactly when it is a whole frame");
    const std::string note = traceline::Note(fileTime, link, std::string(bytes, bytes + count));
    Expect(note.find_first_of("\r\n") == std::string::npos, "a remark is one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    switch (data[0] % 7) {
    case 0:
        ListRecord(bytes, count);
        break;
    case 1:
        Event(bytes, count);
        break;
    case 2:
        G35Page(bytes, count);
        break;
    case 3:
        Identity(bytes, count);
        break;
    case 4:
        Text(bytes, count);
        break;
    case 5:
        TraceLines(bytes, count);
        break;
    default:
        Reads(bytes, count);
        break;
    }
    return 0;
}
