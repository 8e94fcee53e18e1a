#pragma once

#include <cstdint>
#include <optional>
#include <string>

class OsdpManager;

// A reader as a command line names it: by its number, and by its type where two readers on
// the bus share the number. Written NR or NR:TYPE, TYPE the model's short name as `readers`
// lists it (VE-H66) or the type word in decimal or 0x-hexadecimal.
struct ReaderName {
    uint16_t Nr = 0;
    std::optional<std::string> Type;
};

// Throws CliFailure (usage) for a text that names no reader.
ReaderName ParseReaderName(const std::string& text);
// The index of the listed reader with that name. Throws CliFailure: absent when none has it,
// usage when two share the number and no type tells them apart.
int FindReader(const OsdpManager& manager, const ReaderName& name);
// "NR" or, with a type, "NR:TYPE", as the text named it.
std::string ReaderNameText(const ReaderName& name);
