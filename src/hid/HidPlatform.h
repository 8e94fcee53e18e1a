#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One node of the HID listing: what the system opens. A device with several HID interfaces
// has several nodes (hidraw gives one per interface).
struct HidNode {
    std::string Path;
    // The physical device the node hangs off: an opaque key, equal for the nodes of one device.
    // Empty when the platform cannot tell; the node is then a device of its own.
    std::string Device;
    // The node carries a vendor-defined top-level collection (usage page 0xFF00 and up), which
    // is where the K17 takes its feature reports. Only compared among the nodes of one device.
    bool VendorCollection = false;
    // The node is held open at the time of the listing, by this program or by another program
    // that uses it exclusively, and an open of it is refused. False where the platform cannot
    // tell: such a node then counts as absent rather than busy.
    bool Held = false;
};

// The platform operations the K17's HID link relies on. The link's own algorithms (one node
// per physical device, the walk in enumeration order, the vendor/product match, report sizes,
// reply checks) live in the core. Every operation reports failure by its result and never
// throws.
class HidPlatform {
public:
    using Handle = int64_t;
    static constexpr Handle kNoHandle = -1;

    virtual ~HidPlatform() = default;

    // The nodes of the present HID interfaces, each once, in enumeration order.
    virtual std::vector<HidNode> ListHidNodes() = 0;
    // Opens a path for reading and writing while letting others only read: a path this
    // program already holds is refused, and so is one another program uses exclusively (where
    // the platform lets a program say so). kNoHandle when it cannot be opened.
    virtual Handle OpenPath(const std::string& path) = 0;
    virtual bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) = 0;
    // Sets a feature report; byte 0 is the report ID, `length` counts it.
    virtual bool SetFeature(Handle device, const uint8_t* report, size_t length) = 0;
    // Gets a feature report into `report`, whose byte 0 holds the wanted report ID on entry.
    virtual bool GetFeature(Handle device, uint8_t* report, size_t length) = 0;
    virtual void ClosePath(Handle device) = 0;
};
