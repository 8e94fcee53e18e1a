#pragma once

#include "diag/TraceSet.h"
#include "frame/FrameTestSupport.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "device/DevIdent.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimG35Module.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ByteStrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace linktest {

using frametest::Bytes;
using frametest::Concat;
using frametest::Frame;

using ::Hex;
using ::SameBytes;

// A sink that keeps every call.
class RecordingTrace : public TraceSet {
public:
    struct Data {
        int32_t Direction;
        int32_t Count;
        Bytes Transfer;
        uint32_t DeviceNumber;
        int32_t TraceClass;
    };

    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t deviceNumber,
                   int32_t traceClass) override
    {
        // The bytes are copied, so a record stays valid after the caller reuses its buffer. With a
        // count of 0 or less the pointer is not read.
        Calls.push_back(Data{direction, count, count > 0 ? Bytes(bytes, bytes + count) : Bytes{}, deviceNumber,
                             traceClass});
    }
    void TraceText(const char* text) override { Texts.emplace_back(text); }

    size_t CountOf(int32_t direction) const
    {
        size_t n = 0;
        for (const Data& call : Calls)
            n += call.Direction == direction ? 1 : 0;
        return n;
    }
    void Clear()
    {
        Calls.clear();
        Texts.clear();
    }

    std::vector<Data> Calls;
    std::vector<std::string> Texts;
};

// What a thrown WUsbErr carried, or nothing when the call returned.
inline std::optional<WUsbErr> Thrown(const std::function<void()>& call)
{
    // Only a WUsbErr is caught. An exception of another type passes through to the test and fails
    // it there.
    try {
        call();
    } catch (const WUsbErr& error) {
        return error;
    }
    return std::nullopt;
}

// Code and letter must both match. The failure text tells a call that returned normally from one
// that threw something different.
inline ::testing::AssertionResult ThrowsWUsbErr(const std::function<void()>& call, int32_t code, uint8_t letter)
{
    const auto error = Thrown(call);
    if (!error)
        return ::testing::AssertionFailure() << "nothing thrown, expected code " << code;
    // The letter is converted to int, or the message would print it as a character.
    if (error->Code != code || error->Cmd != letter)
        return ::testing::AssertionFailure() << "thrown code " << error->Code << " cmd " << int(error->Cmd)
                                             << ", expected code " << code << " cmd " << int(letter);
    return ::testing::AssertionSuccess();
}

inline constexpr uint16_t kManagerType = 63;

inline DevIdent ManagerIdent(uint16_t nr = 0x0123, uint16_t soft = 1) { return DevIdent{nr, kManagerType, soft, 0}; }
// A reader of type VE-F26 with the given number and address.
inline DevIdent ReaderIdent(uint16_t nr, uint8_t address, uint16_t type = 0x0146) { return DevIdent{nr, type, 7, address}; }

inline Bytes ListRecord(const SimReader& reader)
{
    Bytes record(SimReader::kListRecordSize);
    reader.WriteListRecord(record.data());
    return record;
}

// A manager on the bench and the program's manager object, not yet linked.
struct LinkRig {
    // The clock stands before the bus and the manager object, which are built on it, and so
    // outlives both.
    VirtualClock Clock;
    SimUsbBus Bus{Clock};
    RecordingTrace Trace;
    SimManager Device{ManagerIdent(), u"00A1"};
    OsdpManager Manager{ManagerInterfaceGuid(), Trace, Bus, Clock};

    // Plugged in the constructor's body, when all members exist. The manager object is therefore
    // created before its device is on the bus.
    LinkRig() { Bus.Plug(Device); }
};

}  // namespace linktest
