#pragma once

#include "device/DevIdent.h"
#include "readers/ReaderEntry.h"
#include "readers/ReaderEvent.h"
#include "link/VeWUsbBulkD.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class Clock;

// The PC time for the manager's clock: file time to Unix seconds, low 32 bits.
uint32_t ManagerClockSeconds(uint64_t fileTimeUtc);

// The manager's commands, the OSDP pass-through to the readers behind it, and the reader table.
class OsdpManager : public VeWUsbBulkD {
public:
    static constexpr int kMaxReaders = 32;
    static constexpr uint16_t kNoEvent = 65535;
    static constexpr uint32_t kCommandTimeoutMs = 50;
    static constexpr uint32_t kEventTimeoutMs = 5;
    static constexpr uint32_t kPassTimeoutMs = 2000;
    static constexpr size_t kMaxPassPayload = 1023;

    OsdpManager(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform, Clock& clock);
    ~OsdpManager();

    // The reader table as the last list read left it; entries from ReaderCount() on are not
    // listed. Only the list read and the connection start change it.
    const std::array<ReaderEntry, kMaxReaders>& Readers() const { return Table; }
    int32_t ReaderCount() const { return Count; }
    std::span<const ReaderEntry> ListedReaders() const { return {Table.data(), static_cast<size_t>(Count)}; }
    bool AnyOnline() const { return OnlineListed; }
    uint32_t MaxAddress() const { return HighestAddress; }

    // 'M' into Ident, 'n', ClearReaders, 't' with the PC's clock.
    void StartConnection();
    // 'N': the table up to date; bit i set when entry i's shown data changed, and for every
    // entry the list no longer reaches (a reader that left, or the end of the list moved up).
    uint32_t ReadReaderList();
    void ClearReaders();
    // One pushed event: returns the listed reader's index and fills `buffer` (kEventDataSize
    // bytes; what the event did not carry is zero), or kNoEvent.
    uint16_t FetchEvent(uint8_t* buffer);
    bool AddressInUse(int index, uint32_t address) const;

    // Pass-through to reader `index`; 0 without traffic when the index is not listed.
    size_t PassExchange(int index, uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply,
                        size_t capacity);
    void PassCommand(int index, uint8_t letter, const uint8_t* payload, size_t length);
    uint8_t PassStatus(int index, uint8_t letter, const uint8_t* payload, size_t length);
    bool WriteReaderConfig(int index, uint8_t page, const uint8_t* bytes);
    bool WriteReaderConfigAll(const uint8_t* bytes);
    uint8_t WriteReaderBlock(int index, uint16_t block, const uint8_t* bytes);

    // The manager's and the readers' commands in the tool's terms; each may throw as the
    // operations it is made of.
    // 'b' with the speed in units of 100 baud; the reply must be status 0.
    void SetBusSpeed(uint32_t baud);
    // The same command, the manager's status returned (0: done).
    uint8_t BusSpeedStatus(uint32_t baud);
    // 'A': the reader's status (0: done).
    uint8_t SetReaderAddress(int index, uint8_t address);
    // 'S': the reader makes itself known to the operator; anything but status 0 fails.
    void ShowReader(int index);
    // The same command, the reader's status returned (0: done).
    uint8_t ShowReaderStatus(int index);
    // 'c': one settings page of 8 bytes into `page`; false when the reader answered a status
    // byte instead (it has no such page). Any other reply length fails with code 6.
    bool ReadReaderPage(int index, uint8_t pageNumber, std::array<uint8_t, 8>& page);
    // 'u' with the image's 16-byte header: the reader's status (0: it takes the blocks).
    uint8_t StartReaderUpgrade(int index, const uint8_t* header);
    // Close, then Ident zeroed; safe on a closed object.
    void CloseManager();

private:
    Clock& Time;
    std::array<ReaderEntry, kMaxReaders> Table{};
    int32_t Count = 0;
    bool OnlineListed = false;
    uint32_t HighestAddress = 0;
};
