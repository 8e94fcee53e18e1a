#pragma once

#include <cstddef>
#include <cstdint>

// The 8-byte identity record of every device: four little-endian 16-bit words.
// `Aux` is the OSDP address (low byte) for a listed reader and the bus speed in units of
// 100 baud for the manager.
struct DevIdent {
    uint16_t Nr = 0;
    uint16_t Type = 0;
    uint16_t Soft = 0;
    uint16_t Aux = 0;

    static constexpr size_t kSize = 8;

    // Reads the record from kSize bytes.
    static DevIdent FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
    // `Type` in the upper and `Nr` in the lower 16 bits: addresses one reader on the bus.
    uint32_t Key() const { return (static_cast<uint32_t>(Type) << 16) | Nr; }
    bool operator==(const DevIdent&) const = default;
};

// The three name forms. Each returns the shared NameBuffer, which the next call of any of the
// three overwrites: callers copy the text at once. Texts are UTF-8.
const char* ShortName(const DevIdent& ident);
const char* LongName(const DevIdent& ident);
const char* KindLongName(const DevIdent& ident);

const char* FamilyPrefix(const DevIdent& ident);
char ModelLetter(const DevIdent& ident);
unsigned ModelNumber(const DevIdent& ident);

// The G35 input/output module: family 0, model code 764; bits 10, 11 and 15 are ignored.
bool IsG35(uint16_t type);

// Copies each word of `source` that differs into `destination`; true when any differed.
bool AssignIdent(DevIdent& destination, const DevIdent& source);

// Shown by the long forms for the type words 0 and 0xFFFF (no device known).
inline constexpr const char* kIdentPlaceholder = "   ============   ";
