#pragma once

#include "UsbDescriptors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The eight bytes of a control request's setup stage.
struct SetupPacket {
    uint8_t RequestType = 0;
    uint8_t Request = 0;
    uint16_t Value = 0;
    uint16_t Index = 0;
    uint16_t Length = 0;
};

// A simulated device as the bridge serves it over one usbredir connection, from its device
// side. Standard requests (descriptors, configuration, status, halt) are the port's business;
// a device answers what is its own: class and vendor requests, and its pipes. Every call
// returns at once: a device that has nothing to send says so, and the port asks again.
class BridgedDevice {
public:
    // Whether the device is plugged, as its simulated bus (SimUsbBus, SimHidBus) says.
    enum class Presence {
        Absent,     // unplugged, or dropped off in the middle of an exchange
        Present,
        Restarted,  // dropped off to restart; comes back under a new plug-in
    };

    // One IN transfer as the device's packets deliver it into a buffer of the asked length.
    struct InData {
        std::vector<uint8_t> Bytes;
        // The last packet did not fit the buffer: the host sees a babble.
        bool Overflow = false;
    };

    virtual ~BridgedDevice() = default;

    virtual const std::string& Name() const = 0;
    // What it shows on the bus now; asked when it is connected.
    virtual UsbDescriptorSet Descriptors() = 0;
    // Asked after every transfer and on every turn of the loop; Restarted is answered once
    // per restart, after every IN byte that was due before it has been delivered.
    virtual Presence CheckPresence() = 0;
    // The device is connected to the guest's bus (again): a new plug-in.
    virtual void Connected() = 0;

    // A class or vendor request with data from the host; false stalls it.
    virtual bool ControlOut(const SetupPacket& setup, const uint8_t* data, size_t length) = 0;
    // A class or vendor request for data; none stalls it.
    virtual std::optional<std::vector<uint8_t>> ControlIn(const SetupPacket& setup) = 0;

    // An OUT transfer on a bulk pipe; `accepted` receives the bytes taken. False fails it.
    virtual bool BulkOut(uint8_t endpoint, const uint8_t* bytes, size_t count, size_t& accepted) = 0;
    // The data a pending IN transfer of `length` bytes on a bulk pipe gets now; none while
    // the device has nothing due.
    virtual std::optional<InData> BulkIn(uint8_t endpoint, size_t length) = 0;
    // Interrupt IN reports due now, each with its endpoint, in order.
    virtual std::vector<std::pair<uint8_t, std::vector<uint8_t>>> TakeInterruptReports() = 0;
};
