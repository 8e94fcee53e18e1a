#pragma once

#include "BridgedDevice.h"
#include "link/BulkPlatform.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class SimManager;
class SimUsbBus;

// A simulated manager as a USB device: its profile's device descriptor with the build's
// manager IDs, one vendor-specific interface with the profile's pipes, its serial-number
// string. The bridge drives it through SimUsbBus's bulk seam, as the program would, so
// that its device side stays the simulator's: an OUT transfer is one write, and what a
// read brings is held in the pipe's FIFO until the host's IN transfers have taken it.
//
// IN transfers follow the packets of the pipe: a transfer no longer than the buffer ends
// with its short packet; one that is longer fills a buffer that is a whole number of packets
// and leaves the rest for the next transfer; a buffer that is not ends in a babble on the
// packet that does not fit, which is lost with it.
//
// The profile's failing platform calls (an open or a descriptor read that fails) belong to the
// program's seam, not to the bus: here the kernel asks, and the device answers.
class BridgedManager : public BridgedDevice {
public:
    BridgedManager(std::string name, SimManager& manager, SimUsbBus& bus);

    const std::string& Name() const override { return DeviceName; }
    UsbDescriptorSet Descriptors() override;
    Presence CheckPresence() override;
    void Connected() override;
    bool ControlOut(const SetupPacket& setup, const uint8_t* data, size_t length) override;
    std::optional<std::vector<uint8_t>> ControlIn(const SetupPacket& setup) override;
    bool BulkOut(uint8_t endpoint, const uint8_t* bytes, size_t count, size_t& accepted) override;
    std::optional<InData> BulkIn(uint8_t endpoint, size_t length) override;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> TakeInterruptReports() override { return {}; }

private:
    // Opens the manager's current path on SimUsbBus; false when it is not plugged.
    bool OpenOnBus();
    std::vector<uint8_t> BusString(uint8_t index);

    std::string DeviceName;
    SimManager& Manager;
    SimUsbBus& Bus;
    BulkPlatform::Handle File = BulkPlatform::kNoHandle;
    BulkPlatform::Handle Usb = BulkPlatform::kNoHandle;
    std::string OpenPath;
    bool RestartSeen = false;
    // Transfers read from the manager, not yet taken by the host.
    std::deque<std::vector<uint8_t>> Fifo;
};
