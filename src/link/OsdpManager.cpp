#include "link/OsdpManager.h"

#include "link/CommandFrame.h"
#include "link/WUsbErr.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kNoOpLetter = 'n';
constexpr uint8_t kClockLetter = 't';
constexpr uint8_t kListLetter = 'N';
constexpr uint8_t kEventLetter = 'e';
constexpr uint8_t kConfigLetter = 'C';
constexpr uint8_t kReaderBlockLetter = 'u';
constexpr uint8_t kStatusAccepted = 0;
constexpr size_t kStatusLength = 1;
constexpr size_t kKeySize = 4;
constexpr size_t kClockPayloadSize = 4;
constexpr size_t kListCapacity = OsdpManager::kListRecordSize * OsdpManager::kMaxReaders;
constexpr size_t kEventCapacity = kKeySize + OsdpManager::kEventDataSize;
constexpr size_t kConfigBlockSize = 8;
// A list state above this value means online.
constexpr uint8_t kHighestOfflineState = 2;

// The reader list record.
constexpr size_t kRecordCapFlagsAt = 8;
constexpr size_t kRecordBusSpeedAt = 12;
constexpr size_t kRecordOption0At = 14;
constexpr size_t kRecordOption1At = 15;
constexpr size_t kRecordOption2At = 16;
constexpr size_t kRecordStateAt = 17;
constexpr size_t kRecordSupplyUAt = 18;
constexpr size_t kRecordSupplyUppAt = 20;
constexpr size_t kRecordSupplyMaxUppAt = 21;

// The file time counts from 1601, the manager's clock from 1970.
constexpr uint32_t kUnixEpochInFileTimeSeconds = static_cast<uint32_t>(kFileTimeToUnixSeconds);

[[noreturn]] void Fail(int32_t code, uint8_t letter) { throw WUsbErr{code, letter}; }

uint32_t ReadLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

void WriteLe32(uint8_t* at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Stores `value` into `field` when it differs; true when it did.
bool Store(uint32_t& field, uint32_t value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The number of entries that a (public, writable) ReaderCount really covers.
size_t ListedCount(int32_t readerCount)
{
    return static_cast<size_t>(std::clamp(readerCount, 0, OsdpManager::kMaxReaders));
}

}  // namespace

bool UpdateEntry(ReaderEntry& entry, const uint8_t* record)
{
    const DevIdent ident = DevIdent::FromBytes(record);
    if (ident.Key() == 0 && entry.Key() == 0)
        return false;
    bool changed = AssignIdent(entry.Ident, ident);
    changed |= Store(entry.CapFlags, ReadLe32(record + kRecordCapFlagsAt));
    changed |= Store(entry.BusSpeed, frame::ReadLe16(record + kRecordBusSpeedAt));
    changed |= Store(entry.Option0, record[kRecordOption0At]);
    changed |= Store(entry.Option1, record[kRecordOption1At]);
    changed |= Store(entry.Option2, record[kRecordOption2At]);
    const bool online = record[kRecordStateAt] > kHighestOfflineState;
    if (entry.Online != online) {
        entry.Online = online;
        changed = true;
    }
    // The poll shows the selected reader's supply values on every tick, so they are no change.
    entry.SupplyU = frame::ReadLe16(record + kRecordSupplyUAt);
    entry.SupplyUpp = record[kRecordSupplyUppAt];
    entry.SupplyMaxUpp = record[kRecordSupplyMaxUppAt];
    return changed;
}

uint32_t ManagerClockSeconds(uint64_t fileTimeUtc)
{
    const auto seconds = static_cast<uint32_t>(fileTimeUtc / kFileTimeTicksPerSecond);
    return seconds - kUnixEpochInFileTimeSeconds;
}

OsdpManager::OsdpManager(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform, Clock& clock)
    : VeWUsbBulkD(interfaceGuid, trace, platform), Time(clock)
{
    // Events pushed while a command waits for its reply wait for the next event fetch.
    KeepUnaskedFrames(kEventLetter);
}

// The WUsbBulkD destructor closes the link.
OsdpManager::~OsdpManager() = default;

void OsdpManager::StartConnection()
{
    Identify();
    Command(kNoOpLetter, nullptr, 0, kCommandTimeoutMs);
    ClearReaders();
    uint8_t now[kClockPayloadSize];
    WriteLe32(now, ManagerClockSeconds(Time.FileTimeUtc()));
    Command(kClockLetter, now, sizeof now, kCommandTimeoutMs);
}

uint32_t OsdpManager::ReadReaderList()
{
    MaxAddress = 0;
    AnyOnline = false;
    uint8_t list[kListCapacity];
    const size_t length = Exchange(kListLetter, nullptr, 0, list, sizeof list, kCommandTimeoutMs);
    if (length < kListRecordSize || length > kListCapacity || length % kListRecordSize != 0)
        Fail(wusberr::kBadReply, kListLetter);
    ReaderCount = static_cast<int32_t>(length / kListRecordSize);

    uint32_t mask = 0;
    for (int32_t i = 0; i < ReaderCount; ++i) {
        ReaderEntry& entry = Readers[static_cast<size_t>(i)];
        if (UpdateEntry(entry, list + kListRecordSize * static_cast<size_t>(i)))
            mask |= 1u << i;
        if (entry.Key() == 0) {
            ReaderCount = i;
            break;
        }
        if (entry.Online)
            AnyOnline = true;
        MaxAddress = std::max<uint32_t>(MaxAddress, entry.Address());
    }
    return mask;
}

void OsdpManager::ClearReaders()
{
    for (size_t i = 0; i < ListedCount(ReaderCount); ++i)
        Readers[i].Ident = DevIdent{};
    ReaderCount = 0;
    AnyOnline = false;
}

uint16_t OsdpManager::FetchEvent(uint8_t* buffer)
{
    SetPipeTimeout(kEventTimeoutMs);
    uint8_t payload[kEventCapacity];
    const size_t length = WaitReply(kEventLetter, payload, sizeof payload);
    if (length < kKeySize)
        return kNoEvent;
    const uint32_t key = ReadLe32(payload);
    // A short event leaves zeros, not the bytes of an earlier one, behind its data.
    const size_t data = std::min(length - kKeySize, kEventDataSize);
    std::memcpy(buffer, payload + kKeySize, data);
    std::memset(buffer + data, 0, kEventDataSize - data);
    for (size_t i = 0; i < ListedCount(ReaderCount); ++i)
        if (Readers[i].Key() == key)
            return static_cast<uint16_t>(i);
    return kNoEvent;
}

bool OsdpManager::AddressInUse(int index, uint32_t address) const
{
    for (size_t i = 0; i < ListedCount(ReaderCount); ++i)
        if (Readers[i].Address() == address && static_cast<int>(i) != index)
            return true;
    return false;
}

size_t OsdpManager::PassExchange(int index, uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply,
                                 size_t capacity)
{
    if (index < 0 || static_cast<size_t>(index) >= ListedCount(ReaderCount))
        return 0;
    SetPipeTimeout(kPassTimeoutMs);
    // The pass-through frame is a plain frame whose payload is the key, then the request's
    // payload; its reply carries the same key in front. A request payload over
    // kMaxPassPayload stays over the frame's limit here, so that nothing is sent.
    uint8_t keyed[kKeySize + kMaxPassPayload + 1];
    WriteLe32(keyed, Readers[static_cast<size_t>(index)].Key());
    const size_t taken = std::min(length, kMaxPassPayload + 1);
    if (taken > 0)
        std::memcpy(keyed + kKeySize, payload, taken);
    return Transact(letter, keyed, kKeySize + taken, kKeySize, reply, capacity);
}

uint8_t OsdpManager::PassRead(int index, uint8_t letter, const uint8_t* payload, size_t length, size_t capacity,
                              uint8_t* reply)
{
    // Below 2 bytes a data reply could not be told from a status reply.
    constexpr size_t kSmallestReadCapacity = 2;
    if (capacity < kSmallestReadCapacity)
        Fail(wusberr::kBadParameters, letter);
    const size_t received = PassExchange(index, letter, payload, length, reply, capacity);
    if (received == capacity)
        return kStatusAccepted;
    if (received == kStatusLength)
        return reply[0];
    Fail(wusberr::kBadReply, letter);
}

void OsdpManager::PassCommand(int index, uint8_t letter, const uint8_t* payload, size_t length)
{
    if (PassStatus(index, letter, payload, length) != kStatusAccepted)
        Fail(wusberr::kNoAck, letter);
}

uint8_t OsdpManager::PassStatus(int index, uint8_t letter, const uint8_t* payload, size_t length)
{
    uint8_t status = 0;
    if (PassExchange(index, letter, payload, length, &status, kStatusLength) != kStatusLength)
        Fail(wusberr::kNoReply, letter);
    return status;
}

bool OsdpManager::WriteReaderConfig(int index, uint8_t page, const uint8_t* bytes)
{
    uint8_t payload[1 + kConfigBlockSize];
    payload[0] = page;
    std::memcpy(payload + 1, bytes, kConfigBlockSize);
    return PassStatus(index, kConfigLetter, payload, sizeof payload) == kStatusAccepted;
}

bool OsdpManager::WriteReaderConfigAll(const uint8_t* bytes)
{
    constexpr uint8_t kReaderOptionsPage = 0;
    bool result = true;
    for (size_t i = 0; i < ListedCount(ReaderCount); ++i)
        if (Readers[i].Online && !WriteReaderConfig(static_cast<int>(i), kReaderOptionsPage, bytes))
            result = false;
    return result;
}

uint8_t OsdpManager::WriteReaderBlock(int index, uint16_t block, const uint8_t* bytes)
{
    const BlockPayload payload = MakeBlockPayload(block, bytes);
    return PassStatus(index, kReaderBlockLetter, payload.data(), payload.size());
}

void OsdpManager::CloseManager()
{
    Close();
    Ident = DevIdent{};
}
