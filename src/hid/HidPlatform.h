#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The platform operations the K17's HID link relies on. The link's own algorithms (the walk
// in enumeration order, the vendor/product match, report sizes, reply checks) live in VeHID.
// Every operation reports failure by its result and never throws.
class HidPlatform {
public:
    using Handle = int64_t;
    static constexpr Handle kNoHandle = -1;

    virtual ~HidPlatform() = default;

    // The device paths of the present HID interfaces, in enumeration order.
    virtual std::vector<std::string> ListHidPaths() = 0;
    // Opens a path for reading and writing while letting others only read: a path this
    // program already holds is refused. kNoHandle when it cannot be opened.
    virtual Handle OpenPath(const std::string& path) = 0;
    virtual bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) = 0;
    // Sets a feature report; byte 0 is the report ID, `length` counts it.
    virtual bool SetFeature(Handle device, const uint8_t* report, size_t length) = 0;
    // Gets a feature report into `report`, whose byte 0 holds the wanted report ID on entry.
    virtual bool GetFeature(Handle device, uint8_t* report, size_t length) = 0;
    virtual void ClosePath(Handle device) = 0;
};
