#include "link/OsdpManager.h"

#include "clock/Clock.h"
#include "device/ByteOrder.h"
#include "frame/FirmwareBlock.h"
#include "link/ManagerCommands.h"
#include "readers/ReaderSettings.h"
#include "link/WUsbErr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kStatusAccepted = 0;
constexpr size_t kStatusLength = 1;
constexpr size_t kKeySize = 4;
constexpr size_t kClockPayloadSize = 4;
constexpr size_t kListCapacity = kListRecordSize * OsdpManager::kMaxReaders;
constexpr size_t kEventCapacity = kKeySize + kEventDataSize;
// The reader makes itself known to the operator.
constexpr uint8_t kShowYourself = 5;

// The file time counts from 1601, the manager's clock from 1970.
constexpr uint32_t kUnixEpochInFileTimeSeconds = static_cast<uint32_t>(kFileTimeToUnixSeconds);

[[noreturn]] void Fail(int32_t code, uint8_t letter) { throw WUsbErr{code, letter}; }

}  // namespace

uint32_t ManagerClockSeconds(uint64_t fileTimeUtc)
{
    const auto seconds = static_cast<uint32_t>(fileTimeUtc / kFileTimeTicksPerSecond);
    return seconds - kUnixEpochInFileTimeSeconds;
}

OsdpManager::OsdpManager(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform, Clock& clock)
    : VeWUsbBulkD(interfaceGuid, trace, platform), Time(clock)
{
    // Events pushed while a command waits for its reply wait for the next event fetch.
    KeepUnaskedFrames(Letter(ManagerCommand::Event));
}

// The WUsbBulkD destructor closes the link.
OsdpManager::~OsdpManager() = default;

void OsdpManager::StartConnection()
{
    Identify();
    Command(Letter(ManagerCommand::NoOp), nullptr, 0, kCommandTimeoutMs);
    ClearReaders();
    uint8_t now[kClockPayloadSize];
    byteorder::WriteLe32(now, ManagerClockSeconds(Time.FileTimeUtc()));
    Command(Letter(ManagerCommand::SetClock), now, sizeof now, kCommandTimeoutMs);
}

uint32_t OsdpManager::ReadReaderList()
{
    const int32_t countBefore = Count;
    HighestAddress = 0;
    OnlineListed = false;
    uint8_t list[kListCapacity];
    const uint8_t letter = Letter(ManagerCommand::ReadList);
    const size_t length = Exchange(letter, nullptr, 0, list, sizeof list, kCommandTimeoutMs);
    if (length < kListRecordSize || length > kListCapacity || length % kListRecordSize != 0)
        Fail(wusberr::kBadReply, letter);
    Count = static_cast<int32_t>(length / kListRecordSize);

    uint32_t mask = 0;
    for (int32_t i = 0; i < Count; ++i) {
        ReaderEntry& entry = Table[static_cast<size_t>(i)];
        if (UpdateEntry(entry, list + kListRecordSize * static_cast<size_t>(i)))
            mask |= 1u << i;
        if (entry.Key() == 0) {
            Count = i;
            break;
        }
        if (entry.Online)
            OnlineListed = true;
        HighestAddress = std::max<uint32_t>(HighestAddress, entry.Address());
    }
    for (int32_t i = Count; i < countBefore; ++i)
        mask |= 1u << i;
    return mask;
}

void OsdpManager::ClearReaders()
{
    for (ReaderEntry& entry : std::span(Table.data(), static_cast<size_t>(Count)))
        entry.Ident = DevIdent{};
    Count = 0;
    OnlineListed = false;
}

uint16_t OsdpManager::FetchEvent(uint8_t* buffer)
{
    SetPipeTimeout(kEventTimeoutMs);
    uint8_t payload[kEventCapacity];
    const size_t length = WaitReply(Letter(ManagerCommand::Event), payload, sizeof payload);
    if (length < kKeySize)
        return kNoEvent;
    const uint32_t key = byteorder::ReadLe32(payload);
    // A short event leaves zeros, not the bytes of an earlier one, behind its data.
    const size_t data = std::min(length - kKeySize, kEventDataSize);
    std::memcpy(buffer, payload + kKeySize, data);
    std::memset(buffer + data, 0, kEventDataSize - data);
    for (size_t i = 0; i < static_cast<size_t>(Count); ++i)
        if (Table[i].Key() == key)
            return static_cast<uint16_t>(i);
    return kNoEvent;
}

bool OsdpManager::AddressInUse(int index, uint32_t address) const
{
    for (size_t i = 0; i < static_cast<size_t>(Count); ++i)
        if (Table[i].Address() == address && static_cast<int>(i) != index)
            return true;
    return false;
}

size_t OsdpManager::PassExchange(int index, uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply,
                                 size_t capacity)
{
    if (index < 0 || static_cast<size_t>(index) >= static_cast<size_t>(Count))
        return 0;
    SetPipeTimeout(kPassTimeoutMs);
    // The pass-through frame is a plain frame whose payload is the key, then the request's
    // payload; its reply carries the same key in front. A request payload over
    // kMaxPassPayload stays over the frame's limit here, so that nothing is sent.
    uint8_t keyed[kKeySize + kMaxPassPayload + 1];
    byteorder::WriteLe32(keyed, Table[static_cast<size_t>(index)].Key());
    const size_t taken = std::min(length, kMaxPassPayload + 1);
    if (taken > 0)
        std::memcpy(keyed + kKeySize, payload, taken);
    return Transact(letter, keyed, kKeySize + taken, kKeySize, reply, capacity);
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
    uint8_t payload[1 + kSettingsBlockSize];
    payload[0] = page;
    std::memcpy(payload + 1, bytes, kSettingsBlockSize);
    return PassStatus(index, Letter(ReaderCommand::WritePage), payload, sizeof payload) == kStatusAccepted;
}

bool OsdpManager::WriteReaderConfigAll(const uint8_t* bytes)
{
    bool result = true;
    for (size_t i = 0; i < static_cast<size_t>(Count); ++i)
        if (Table[i].Online && !WriteReaderConfig(static_cast<int>(i), kReaderOptionsBlock, bytes))
            result = false;
    return result;
}

uint8_t OsdpManager::WriteReaderBlock(int index, uint16_t block, const uint8_t* bytes)
{
    const BlockPayload payload = MakeBlockPayload(block, bytes);
    return PassStatus(index, Letter(ReaderCommand::Upgrade), payload.data(), payload.size());
}

void OsdpManager::SetBusSpeed(uint32_t baud)
{
    if (BusSpeedStatus(baud) != kStatusAccepted)
        Fail(wusberr::kNoAck, Letter(ManagerCommand::SetBusSpeed));
}

uint8_t OsdpManager::BusSpeedStatus(uint32_t baud)
{
    const std::array<uint8_t, 2> payload = BusSpeedPayload(baud);
    return CommandStatus(Letter(ManagerCommand::SetBusSpeed), payload.data(), payload.size(), kCommandTimeoutMs);
}

uint8_t OsdpManager::SetReaderAddress(int index, uint8_t address)
{
    return PassStatus(index, Letter(ReaderCommand::SetAddress), &address, 1);
}

void OsdpManager::ShowReader(int index)
{
    if (ShowReaderStatus(index) != kStatusAccepted)
        Fail(wusberr::kNoAck, Letter(ReaderCommand::Show));
}

uint8_t OsdpManager::ShowReaderStatus(int index)
{
    return PassStatus(index, Letter(ReaderCommand::Show), &kShowYourself, 1);
}

bool OsdpManager::ReadReaderPage(int index, uint8_t pageNumber, std::array<uint8_t, 8>& page)
{
    const uint8_t letter = Letter(ReaderCommand::ReadPage);
    std::array<uint8_t, 8> reply{};
    const size_t length = PassExchange(index, letter, &pageNumber, 1, reply.data(), reply.size());
    if (length == reply.size()) {
        page = reply;
        return true;
    }
    if (length == kStatusLength)
        return false;
    Fail(wusberr::kBadReply, letter);
}

uint8_t OsdpManager::StartReaderUpgrade(int index, const uint8_t* header)
{
    return PassStatus(index, Letter(ReaderCommand::Upgrade), header, kFirmwareHeaderSize);
}

void OsdpManager::CloseManager()
{
    Close();
    Ident = DevIdent{};
}
