#include "sim/SimFirmwareReceiver.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kBlockSize = 520;
constexpr size_t kBlockPayloadSize = 2 + kBlockSize;
constexpr size_t kEntrySize = 8;
constexpr int kTableBlocks = 4;
constexpr size_t kEntriesPerTableBlock = 64;

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

uint8_t SimFirmwareReceiver::Start(const uint8_t* header, size_t length, uint16_t deviceType)
{
    Active = false;
    if (length != kHeaderSize)
        return kRefused;
    const uint16_t typeCode = static_cast<uint16_t>((header[0] << 8) | header[1]);
    const uint16_t reserved = Le16(header + 6);
    if (typeCode != deviceType || reserved != 0)
        return kRefused;
    if (!Expected.empty() && (Expected.size() < kHeaderSize || std::memcmp(Expected.data(), header, kHeaderSize) != 0))
        return kRefused;
    std::memcpy(Header, header, kHeaderSize);
    BlockCount = Le16(header + 4);
    NextBlock = 0;
    Received.clear();
    Active = true;
    return kAccepted;
}

bool SimFirmwareReceiver::IsRepeatOfLastBlock(int index, const uint8_t* data) const
{
    return index + 1 == NextBlock && Received.size() >= kBlockSize &&
           std::memcmp(Received.data() + Received.size() - kBlockSize, data, kBlockSize) == 0;
}

uint8_t SimFirmwareReceiver::Block(const uint8_t* payload, size_t length)
{
    if (!Active || length != kBlockPayloadSize) {
        Active = false;
        return kRefused;
    }
    const int index = Le16(payload);
    if (!RefuseRepeats && IsRepeatOfLastBlock(index, payload + 2))
        return kAccepted;
    const int lastIndex = BlockCount - 1 + (Kind == Sequence::BusReader ? kTableBlocks : 0);
    if (index != NextBlock || index > lastIndex || RefusedBlock == index) {
        if (RefusedBlock == index)
            RefusedBlock.reset();
        Active = false;
        return kRefused;
    }
    const uint8_t* data = payload + 2;
    const size_t offset = kHeaderSize + kBlockSize * static_cast<size_t>(index);
    if (!Expected.empty() &&
        (Expected.size() < offset + kBlockSize || std::memcmp(Expected.data() + offset, data, kBlockSize) != 0)) {
        Active = false;
        return kRefused;
    }
    Received.insert(Received.end(), data, data + kBlockSize);
    ++NextBlock;
    if (Kind == Sequence::BusReader && NextBlock == lastIndex + 1) {
        Installed = Header[2];
        Active = false;
    }
    return kAccepted;
}

uint8_t SimFirmwareReceiver::Finish(const uint8_t* entry, size_t length, uint16_t deviceNr)
{
    const bool complete = Active && Kind == Sequence::ManagerOrK17 && NextBlock == BlockCount && length == kEntrySize;
    Active = false;
    if (!complete)
        return kRefused;
    if (!Expected.empty()) {
        const size_t low = deviceNr & 0xFF;
        const size_t offset = kHeaderSize + kBlockSize * (BlockCount + low / kEntriesPerTableBlock) +
                              kEntrySize * (low % kEntriesPerTableBlock);
        if (Expected.size() < offset + kEntrySize || std::memcmp(Expected.data() + offset, entry, kEntrySize) != 0)
            return kRefused;
    }
    Installed = Header[2];
    return kAccepted;
}

std::optional<uint8_t> SimFirmwareReceiver::TakeInstalledVersion()
{
    auto version = Installed;
    Installed.reset();
    return version;
}
