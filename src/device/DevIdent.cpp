#include "device/DevIdent.h"

#include "device/ByteOrder.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* FamilyPrefixes[8] = {"VE", "QOR", "Tavo", "ZAF", "", "", "", "RUJ"};
constexpr char ModelLetters[] = "HWNFJFLGQQQ";
constexpr const char* KindNames[9] = {"Czytnik",    "Terminal",  "Zamek", "Kontroler", "Ctr",
                                      "Klawiatura", "Interfejs", "Moduł", "Nieznany"};
constexpr unsigned kModelCodeMask = 0x03FF;
constexpr unsigned kG35TestMask = 0x73FF;
constexpr unsigned kG35TypeCode = 0x02FC;

// Room for the longest name (43 bytes in the 8-bit character set; "Moduł" takes one byte
// more in UTF-8) and its terminator.
char NameBuffer[64];

unsigned ModelClass(const DevIdent& ident) { return (ident.Type & kModelCodeMask) / 100; }

bool NoDeviceKnown(const DevIdent& ident) { return ident.Type == 0 || ident.Type == 0xFFFF; }

}  // namespace

DevIdent DevIdent::FromBytes(const uint8_t* bytes)
{
    using byteorder::ReadLe16;
    return DevIdent{ReadLe16(bytes), ReadLe16(bytes + 2), ReadLe16(bytes + 4), ReadLe16(bytes + 6)};
}

void DevIdent::ToBytes(uint8_t* bytes) const
{
    const uint16_t words[4] = {Nr, Type, Soft, Aux};
    for (size_t i = 0; i < 4; ++i)
        byteorder::WriteLe16(bytes + 2 * i, words[i]);
}

const char* FamilyPrefix(const DevIdent& ident) { return FamilyPrefixes[(ident.Type >> 12) & 7]; }

char ModelLetter(const DevIdent& ident) { return ModelLetters[ModelClass(ident)]; }

unsigned ModelNumber(const DevIdent& ident)
{
    const unsigned digits = (ident.Type & kModelCodeMask) % 100;
    const bool threeDigitFamily = ((ident.Type >> 12) & 5) == 1;
    return threeDigitFamily ? digits + 100 : digits;
}

const char* ShortName(const DevIdent& ident)
{
    std::snprintf(NameBuffer, sizeof NameBuffer, "%s-%c%02u", FamilyPrefix(ident), ModelLetter(ident),
                  ModelNumber(ident));
    return NameBuffer;
}

const char* LongName(const DevIdent& ident)
{
    if (NoDeviceKnown(ident))
        std::snprintf(NameBuffer, sizeof NameBuffer, "%s", kIdentPlaceholder);
    else
        std::snprintf(NameBuffer, sizeof NameBuffer, "%s-%c%02u Nr: %u, Soft: %u", FamilyPrefix(ident),
                      ModelLetter(ident), ModelNumber(ident), unsigned{ident.Nr}, unsigned{ident.Soft});
    return NameBuffer;
}

const char* KindLongName(const DevIdent& ident)
{
    if (NoDeviceKnown(ident))
        std::snprintf(NameBuffer, sizeof NameBuffer, "%s", kIdentPlaceholder);
    else
        std::snprintf(NameBuffer, sizeof NameBuffer, "%s %s-%c%02u Nr: %u, Soft: %u",
                      KindNames[std::min(ModelClass(ident), 8u)], FamilyPrefix(ident), ModelLetter(ident),
                      ModelNumber(ident), unsigned{ident.Nr}, unsigned{ident.Soft});
    return NameBuffer;
}

bool IsG35(uint16_t type) { return (type & kG35TestMask) == kG35TypeCode; }

bool AssignIdent(DevIdent& destination, const DevIdent& source)
{
    bool changed = false;
    for (auto member : {&DevIdent::Nr, &DevIdent::Type, &DevIdent::Soft, &DevIdent::Aux}) {
        if (destination.*member != source.*member) {
            destination.*member = source.*member;
            changed = true;
        }
    }
    return changed;
}
