// Feeds arbitrary reply reports to the HID link. Byte 0 of the input picks the operation, the
// rest (up to 63 bytes, zero-filled) is the report the device answers with. Any outcome other
// than a return or a VeHIDErr (a crash, a sanitizer report) is a fault.
#include "diag/TraceSet.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimHidDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kVendor = 0x1234;
constexpr uint16_t kProduct = 0x5678;

// A device that takes every request and answers with the scripted report.
class ScriptedReplies : public SimHidDevice {
public:
    explicit ScriptedReplies(std::vector<uint8_t> report) : SimHidDevice(kVendor, kProduct), Report(std::move(report))
    {
    }
    bool SetFeature(size_t, const uint8_t*, size_t) override { return true; }
    bool GetFeature(size_t, uint8_t* report, size_t length) override
    {
        std::memcpy(report, Report.data(), std::min(length, Report.size()));
        return true;
    }

private:
    std::vector<uint8_t> Report;
};

// A sink that reads every byte it is allowed to, so that an overlong count shows.
class ReadingTrace : public TraceSet {
public:
    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t) override
    {
        const int32_t bound = direction == kFromDevice ? std::min(count, int32_t{62}) : count;
        for (int32_t i = 0; i < bound; ++i)
            Sum += bytes[i];
    }
    unsigned Sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> report(VeHID::kReplyReportLength, 0);
    std::copy(data + 1, data + std::min(size, report.size() + 1), report.begin());

    VirtualClock clock;
    SimHidBus bench{clock};
    ScriptedReplies device{report};
    bench.Plug(device);
    ReadingTrace trace;
    VeK17 link{kVendor, kProduct, trace, bench};
    if (!link.Open())
        return 0;

    const uint8_t part[kK17ConfigPartSize] = {};
    uint8_t reply[64] = {};
    try {
        switch (data[0] % 5) {
        case 0:
            link.Identify();
            break;
        case 1:
            link.CommandStatus('C', 0, nullptr);
            break;
        case 2:
            link.Command('Z', 0, nullptr);
            break;
        case 3:
            link.WriteConfigPart(data[0] >> 3, part);
            break;
        default:
            link.Exchange(report[3] & 0x7F, 0, nullptr, data[0] >> 2, reply);
            break;
        }
    } catch (const VeHIDErr&) {
    }
    return 0;
}
