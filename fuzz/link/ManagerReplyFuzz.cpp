// Feeds arbitrary IN transfers to the manager link. Byte 0 of the input picks the operation;
// the rest is a run of transfers, each a flag byte, a 16-bit length and that many bytes. With
// flag bit 0 set the bytes become a well-formed frame (first byte the letter, the rest the
// payload), so that the parsers behind the frame check are reached too. The simulated
// manager itself stays silent: everything the link reads is fuzzed. Any outcome other than a
// return or a WUsbErr (a crash, a sanitizer report, a hang) is a fault.
#include "diag/TraceSet.h"
#include "link/Crc16.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr size_t kChunkHeader = 3;
constexpr int kOperations = 9;

// A sink that reads every byte it is given, so that an overlong count shows.
class ReadingTrace : public TraceSet {
public:
    void TraceData(int32_t, int32_t count, const uint8_t* bytes, uint32_t, int32_t) override
    {
        for (int32_t i = 0; i < count; ++i)
            Sum += bytes[i];
    }
    unsigned Sum = 0;
};

std::vector<std::vector<uint8_t>> Transfers(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> transfers;
    size_t at = 0;
    while (at + kChunkHeader <= size) {
        const bool asFrame = (data[at] & 1) != 0;
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - kChunkHeader);
        const uint8_t* bytes = data + at + kChunkHeader;
        at += kChunkHeader + length;
        if (!asFrame) {
            transfers.emplace_back(bytes, bytes + length);
            continue;
        }
        if (length == 0)
            continue;
        const uint16_t total = static_cast<uint16_t>(length + 4);
        std::vector<uint8_t> frame{static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
        frame.insert(frame.end(), bytes, bytes + length);
        const uint16_t crc = Crc16(frame.data(), frame.size(), kCrc16Initial);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        transfers.push_back(std::move(frame));
    }
    return transfers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    VirtualClock clock;
    SimUsbBus bench{clock};
    SimManager device{DevIdent{1, 63, 1, 96}};
    SimReader first{DevIdent{101, 0x0146, 1, 3}};
    SimReader second{DevIdent{102, 0x02FC, 1, 4}};
    device.Bus().Attach(first);
    device.Bus().Attach(second);
    ReadingTrace trace;
    OsdpManager manager{ManagerInterfaceGuid(), trace, bench, clock};
    const int operation = data[0] % kOperations;
    if (operation == 0)  // the serial-number descriptor, as returned and with its claimed count
        device.Usb().SerialDescriptor = std::vector<uint8_t>(data + 1, data + size);
    if (operation == 1 && size > 1)
        device.Usb().SerialCount = data[1] * size_t{4};
    bench.Plug(device);
    if (!manager.Link())
        return 0;
    try {
        manager.ReadReaderList();  // a real list first, so that the pass-through has readers
    } catch (const WUsbErr&) {
        return 0;
    }
    device.Faults().Inject(SimFault::NoReply, SimFaultPlan::kAnyLetter, SimFaultPlan::kAlways);
    for (auto& transfer : Transfers(data + 1, size - 1))
        device.QueueRaw(std::move(transfer));

    std::array<uint8_t, kEventDataSize> event{};
    std::array<uint8_t, 16> reply{};
    const uint8_t page = 1;
    try {
        switch (operation) {
        case 0:
        case 1:
            manager.Identify();
            break;
        case 2:
            manager.ReadReaderList();
            manager.FetchEvent(event.data());
            break;
        case 3:
            // As the poll does: fetch until none comes.
            while (manager.FetchEvent(event.data()) != OsdpManager::kNoEvent)
                trace.Sum += event[0];
            break;
        case 4:
            {
                std::array<uint8_t, 8> settings{};
                manager.ReadReaderPage(1, page, settings);
            }
            break;
        case 5:
            manager.PassStatus(0, 'A', &page, 1);
            break;
        case 6:
            manager.Command('n', nullptr, 0, 50);
            break;
        case 7:
            manager.StartConnection();
            break;
        default:
            manager.WriteReaderConfigAll(reply.data());
            break;
        }
    } catch (const WUsbErr&) {
    }
    return 0;
}
