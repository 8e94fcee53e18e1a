#include "sim/SimFirmwareReceiver.h"

#include "device/ByteOrder.h"
#include "frame/FirmwareBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = kFirmwareHeaderSize;
constexpr size_t kBlockSize = kFirmwareBlockSize;
constexpr size_t kBlockPayloadSize = sizeof(BlockPayload);
constexpr size_t kEntrySize = kDeviceTableEntrySize;
constexpr int kTableBlocks = 4;
constexpr size_t kEntriesPerTableBlock = 64;


}  // namespace

uint8_t SimFirmwareReceiver::Start(const uint8_t* header, size_t length, uint16_t deviceType)
{
    // A refused header also ends an upgrade that was still running, so the sender has to begin
    // again with an accepted one.
    Active = false;
    if (length != kHeaderSize)
        return kRefused;
    const uint16_t typeCode = byteorder::ReadBe16(header);
    const uint16_t reserved = byteorder::ReadLe16(header + 6);
    if (typeCode != deviceType || reserved != 0)
        return kRefused;
    if (!Expected.empty() && (Expected.size() < kHeaderSize || std::memcmp(Expected.data(), header, kHeaderSize) != 0))
        return kRefused;
    std::memcpy(Header, header, kHeaderSize);
    BlockCount = byteorder::ReadLe16(header + 4);
    NextBlock = 0;
    Received.clear();
    Active = true;
    return kAccepted;
}

bool SimFirmwareReceiver::IsRepeatOfLastBlock(int index, const uint8_t* data) const
{
    // Before the first block NextBlock is 0, so no index from the payload can match here.
    return index + 1 == NextBlock && Received.size() >= kBlockSize &&
           std::memcmp(Received.data() + Received.size() - kBlockSize, data, kBlockSize) == 0;
}

uint8_t SimFirmwareReceiver::Block(const uint8_t* payload, size_t length)
{
    if (!Active || length != kBlockPayloadSize) {
        Active = false;
        return kRefused;
    }
    const int index = byteorder::ReadLe16(payload);
    if (!RefuseRepeats && IsRepeatOfLastBlock(index, payload + 2))
        return kAccepted;
    // With a block count of 10 the last index is 9, or 13 for a bus reader.
    const int lastIndex = BlockCount - 1 + (Kind == Sequence::BusReader ? kTableBlocks : 0);
    if (index != NextBlock || index > lastIndex || RefusedBlock == index) {
        // The planned refusal is used up once, so the next attempt can pass this index.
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
        // Only the low byte of the number picks the entry: 0x0146 gives 70, which is entry 6 of
        // the second table block.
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
