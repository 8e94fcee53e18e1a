#pragma once

#include "hid/HidPlatform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Clock;
class SimHidDevice;

// The HID side of the simulated installation: the devices plugged into the PC, behind the
// HID-platform seam. Any number of devices can be plugged and unplugged at any moment;
// they are listed in the order they were plugged, each node of a device in its own order under
// a path of its own that a new plug-in never reuses, with a device key that the nodes of one
// plug-in share; a node this program holds open is listed as held. An open handle belongs to
// one node of one plug-in: when its device is unplugged or restarts, every transfer on the
// handle fails and closing it changes nothing. The bench does not own its devices; a device
// must outlive its time on the bench.
class SimHidBus : public HidPlatform {
public:
    explicit SimHidBus(Clock& clock);

    // Plugs a device in at the end of the enumeration order; one already plugged stays as it is.
    void Plug(SimHidDevice& device);
    // Takes a device, with all its nodes, off the bench at once; nothing happens when it is
    // not plugged.
    void Unplug(SimHidDevice& device);
    bool IsPlugged(const SimHidDevice& device) const;
    // Whether this program holds any node of the device open, or node `node` of it.
    bool IsHeld(const SimHidDevice& device) const;
    bool IsNodeHeld(const SimHidDevice& device, size_t node) const;
    // The handles open on present devices.
    size_t HeldCount() const;
    // The current path of the device's node `node`; empty when it is not plugged or has no
    // such node.
    std::string PathOf(const SimHidDevice& device, size_t node = 0) const;

    // Every feature-report set first sleeps this long on the clock, so that a bench running
    // in real time paces its devices like a USB link; 0 (the default) costs nothing.
    void SetExchangeDelayMs(uint32_t milliseconds) { ExchangeDelayMs = milliseconds; }
    // Feature-report sets passed to a device since the bench was made.
    uint64_t FeatureSets() const { return Sets; }

    std::vector<HidNode> ListHidNodes() override;
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;
    void ClosePath(Handle device) override;

private:
    struct Slot {
        SimHidDevice* Device;
        std::string Key;                 // the physical device, new with each plug-in
        std::vector<std::string> Paths;  // one per node, in the device's node order
    };
    // A node of a plugged device.
    struct NodeRef {
        Slot* Plugged = nullptr;
        size_t Node = 0;
    };

    void PlugIn(Slot& slot);
    NodeRef FindPath(const std::string& path);
    const Slot* FindDevice(const SimHidDevice& device) const;
    NodeRef NodeOf(Handle device);
    bool IsPathHeld(const std::string& path) const;
    void DropHandles(const Slot& slot);
    void AfterTransfer(SimHidDevice& device);

    Clock& Time;
    std::vector<Slot> Slots;
    std::map<Handle, std::string> OpenHandles;
    Handle NextHandle = 1;
    uint64_t NextPathNumber = 0;
    uint64_t NextDeviceNumber = 0;
    uint32_t ExchangeDelayMs = 0;
    uint64_t Sets = 0;
};
