#pragma once

#include "device/DevIdent.h"

#include <cstddef>
#include <cstdint>

// One reader or module as the manager lists it.
struct ReaderEntry {
    DevIdent Ident;          // Aux low byte: the OSDP address, 0 for none yet
    uint32_t CapFlags = 0;   // bit 3: tamper input 1; bit 4: tamper input 2
    uint32_t BusSpeed = 0;   // units of 100 baud
    uint32_t Option0 = 0;    // bit 1 PIN sent whole, bit 2 star clears the digits
    uint32_t Option1 = 0;    // bit 5 reads the phone's VuRe identifier
    uint32_t Option2 = 0;
    bool Online = false;     // list state above 2
    uint16_t SupplyU = 0;    // units of 10 mV
    uint16_t SupplyUpp = 0;
    uint16_t SupplyMaxUpp = 0;

    uint32_t Key() const { return Ident.Key(); }
    uint8_t Address() const { return static_cast<uint8_t>(Ident.Aux & 0xFF); }
    bool HasTamperInput1() const { return (CapFlags & kCapTamper1) != 0; }
    bool HasTamperInput2() const { return (CapFlags & kCapTamper2) != 0; }

    static constexpr uint32_t kCapTamper1 = 1u << 3;
    static constexpr uint32_t kCapTamper2 = 1u << 4;
};

// The reader list record, 22 bytes:
//   0-7 DevIdent | 8-11 capability flags | 12-13 bus speed | 14, 15, 16 option bytes 0, 1, 2 |
//   17 state (above 2: online) | 18-19 supply voltage | 20 ripple | 21 largest ripple.
inline constexpr size_t kListRecordSize = 22;

// Reads one list record into the entry; true when the shown data changed (the supply values
// are stored without counting as a change). Two zero keys copy nothing.
bool UpdateEntry(ReaderEntry& entry, const uint8_t* record);
