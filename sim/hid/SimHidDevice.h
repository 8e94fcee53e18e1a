#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A device on the simulated HID bench. The base class is a device without vendor feature
// reports (a plain keyboard, a mouse): it is listed, it opens, it tells its IDs, and it fails
// every feature-report transfer. Devices with a protocol derive from it.
class SimHidDevice {
public:
    // What a device asks of the bench after a transfer.
    enum class BusEvent {
        None,
        Unplug,   // the device drops off the bench
        Restart,  // the device drops off and comes back at once, under new paths
    };

    // One HID interface of the device, which the bench lists as a node of its own.
    struct Node {
        bool VendorCollection = false;  // it carries a vendor-defined top-level collection
    };

    // A device of one plain node.
    SimHidDevice(uint16_t vendorId, uint16_t productId);
    // `nodes` in the order the system lists them; a device has at least one (an empty list
    // gives one plain node).
    SimHidDevice(uint16_t vendorId, uint16_t productId, std::vector<Node> nodes);
    virtual ~SimHidDevice() = default;
    SimHidDevice(const SimHidDevice&) = delete;
    SimHidDevice& operator=(const SimHidDevice&) = delete;

    uint16_t VendorId() const { return Vendor; }
    uint16_t ProductId() const { return Product; }
    const std::vector<Node>& Nodes() const { return Interfaces; }

    // A device the operating system keeps for itself (as it does a keyboard on some systems)
    // cannot be opened by the program through any of its nodes; it is still listed.
    void SetOpenable(bool openable) { Openable = openable; }
    bool IsOpenable() const { return Openable; }

    // The device side of setting a feature report through node `node` (an index into Nodes());
    // `report[0]` is its ID, `length` counts it. False fails the transfer.
    virtual bool SetFeature(size_t node, const uint8_t* report, size_t length);
    // The device side of getting a feature report through node `node` into `length` bytes;
    // `report[0]` holds the wanted ID on entry. False fails the transfer.
    virtual bool GetFeature(size_t node, uint8_t* report, size_t length);
    // Asked by the bench after every transfer; taking it clears it.
    virtual BusEvent TakeBusEvent();
    // The device lost power: it was unplugged, or it restarts.
    virtual void PoweredDown();

private:
    uint16_t Vendor;
    uint16_t Product;
    std::vector<Node> Interfaces;
    bool Openable = true;
};
