#include "ReaderName.h"

#include "CliExit.h"
#include "DecimalNumber.h"
#include "DeviceFacts.h"
#include "device/DevIdent.h"
#include "link/OsdpManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace {

constexpr char kTypeSeparator = ':';

constexpr int kHexBase = 16;

// A 16-bit number in decimal, as every number on the command line; or, where `hexAllowed` (a
// type word, which is written in hexadecimal where device types are listed), 0x-hexadecimal.
std::optional<uint16_t> Number16(const std::string& text, bool hexAllowed)
{
    if (hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        uint16_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value, kHexBase);
        if (error != std::errc() || end != last)
            return std::nullopt;
        return value;
    }
    const std::optional<uint64_t> value = ReadDecimal(text);
    if (!value || *value > std::numeric_limits<uint16_t>::max())
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

bool SameText(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

bool TypeMatches(const DevIdent& ident, const std::string& type)
{
    if (const std::optional<uint16_t> word = Number16(type, true))
        return *word == ident.Type;
    return SameText(ShortName(ident), type);
}

}  // namespace

ReaderName ParseReaderName(const std::string& text)
{
    const size_t separator = text.find(kTypeSeparator);
    const std::optional<uint16_t> nr = Number16(text.substr(0, separator), false);
    if (!nr)
        throw CliFailure{CliExit::Usage, "a reader is named by its number, NR or NR:TYPE, not \"" + text + "\""};
    ReaderName name{*nr, std::nullopt};
    if (separator != std::string::npos) {
        name.Type = text.substr(separator + 1);
        if (name.Type->empty())
            throw CliFailure{CliExit::Usage, "the type after \"" + text + "\" is missing"};
    }
    return name;
}

std::string ReaderNameText(const ReaderName& name)
{
    return std::to_string(name.Nr) + (name.Type ? kTypeSeparator + *name.Type : std::string());
}

int FindReader(const OsdpManager& manager, const ReaderName& name)
{
    std::vector<int> found;
    const std::span<const ReaderEntry> listed = manager.ListedReaders();
    for (size_t i = 0; i < listed.size(); ++i) {
        const DevIdent& ident = listed[i].Ident;
        if (ident.Nr == name.Nr && (!name.Type || TypeMatches(ident, *name.Type)))
            found.push_back(static_cast<int>(i));
    }
    if (found.empty())
        throw CliFailure{CliExit::Absent, "no reader " + ReaderNameText(name) + " is listed on the bus"};
    if (found.size() > 1)
        throw CliFailure{CliExit::Usage, "two readers have the number " + std::to_string(name.Nr) +
                                             "; name one with its type, as NR:TYPE"};
    return found.front();
}
