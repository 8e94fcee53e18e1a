#pragma once

#include "link/VeWUsbBulkD.h"
#include "readers/DevIdent.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Clock;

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
};

// Reads one 22-byte list record into the entry; true when the shown data changed (the supply
// values are stored without counting as a change). Two zero keys copy nothing.
bool UpdateEntry(ReaderEntry& entry, const uint8_t* record);

// The PC time for the manager's clock: file time to Unix seconds, low 32 bits.
uint32_t ManagerClockSeconds(uint64_t fileTimeUtc);

// The manager's commands, the OSDP pass-through to the readers behind it, and the reader table.
class OsdpManager : public VeWUsbBulkD {
public:
    static constexpr int kMaxReaders = 32;
    static constexpr size_t kListRecordSize = 22;
    static constexpr size_t kEventDataSize = 256;
    static constexpr uint16_t kNoEvent = 65535;
    static constexpr uint32_t kCommandTimeoutMs = 50;
    static constexpr uint32_t kEventTimeoutMs = 5;
    static constexpr uint32_t kPassTimeoutMs = 2000;
    static constexpr size_t kMaxPassPayload = 1023;

    OsdpManager(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform, Clock& clock);
    ~OsdpManager();

    std::array<ReaderEntry, kMaxReaders> Readers{};
    int32_t ReaderCount = 0;
    bool AnyOnline = false;
    uint32_t MaxAddress = 0;

    // 'M' into Ident, 'n', ClearReaders, 't' with the PC's clock.
    void StartConnection();
    // 'N': the table up to date; bit i set when entry i's shown data changed.
    uint32_t ReadReaderList();
    void ClearReaders();
    // One pushed event: returns the listed reader's index and fills `buffer`
    // (kEventDataSize bytes; what the event did not carry is zero), or kNoEvent.
    uint16_t FetchEvent(uint8_t* buffer);
    bool AddressInUse(int index, uint32_t address) const;

    // Pass-through to reader `index`; 0 without traffic when the index is not listed.
    size_t PassExchange(int index, uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply,
                        size_t capacity);
    // 0 when exactly `capacity` bytes came, the status when 1 byte came; code 11 for a
    // capacity below 2, code 6 for any other length.
    uint8_t PassRead(int index, uint8_t letter, const uint8_t* payload, size_t length, size_t capacity,
                     uint8_t* reply);
    void PassCommand(int index, uint8_t letter, const uint8_t* payload, size_t length);
    uint8_t PassStatus(int index, uint8_t letter, const uint8_t* payload, size_t length);
    bool WriteReaderConfig(int index, uint8_t page, const uint8_t* bytes);
    bool WriteReaderConfigAll(const uint8_t* bytes);
    uint8_t WriteReaderBlock(int index, uint16_t block, const uint8_t* bytes);
    // Close, then Ident zeroed; safe on a closed object.
    void CloseManager();

private:
    Clock& Time;
};
