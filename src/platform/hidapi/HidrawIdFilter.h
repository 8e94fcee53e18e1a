#pragma once

#include "platform/DescriptorWatch.h"
#include "platform/hidapi/HidrawNodeWatch.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// Tells from sysfs whether any hidraw node present belongs to a HID device of one vendor and
// product ID, so that the K17's listing on a desktop full of keyboards and mice skips hidapi's
// enumeration, which opens and reads hundreds of sysfs files each time, while no node does.
//
// A node's IDs come from the HID_ID line of its HID device's uevent
// (class/hidraw/<node>/device/uevent: "HID_ID=BBBB:VVVVVVVV:PPPPPPPP", bus, vendor, product).
// Each node is read once: a later scan reads only the directory class/hidraw and reads the
// uevent of a node that is new there, by name or by inode. A node that goes and comes back
// under the same name is a new sysfs entry, with an inode of its own.
//
// Once a scan has found no node of the IDs, the next scans read nothing while the device
// directory shows no hidraw node coming or going (HidrawNodeWatch); where it cannot tell, every
// scan reads the directory class/hidraw.
class HidrawIdFilter {
public:
    enum class Answer {
        None,     // no node present has the IDs
        Some,     // at least one node has them
        Unknown,  // sysfs cannot tell: class/hidraw cannot be read, or a node's IDs cannot be
    };

    // `vendorId` or `productId` 0 matches every ID, as hid_enumerate does. The nodes' coming and
    // going is watched in `devRoot`, looking as `looking` says.
    HidrawIdFilter(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devRoot, uint16_t vendorId,
                   uint16_t productId, DescriptorWatch::Looking looking = DescriptorWatch::Looking::FromThread);

    Answer Scan();

    // The vendor and product ID of a uevent text's HID_ID line; none when it has no such line
    // that reads as three hexadecimal fields.
    struct HidId {
        uint32_t VendorId;
        uint32_t ProductId;
    };
    static std::optional<HidId> ReadHidId(const std::string& uevent);

private:
    struct Known {
        uint64_t Inode = 0;
        bool Matches = false;
        uint64_t SeenInScan = 0;
    };

    // Whether the node's IDs are the wanted ones; none when they cannot be read.
    std::optional<bool> ReadNode(const std::string& name) const;
    // The answer of the nodes in class/hidraw now.
    Answer ScanClass();

    std::filesystem::path ClassDir;
    uint16_t VendorId;
    uint16_t ProductId;
    std::map<std::string, Known> Nodes;
    uint64_t Scans = 0;
    HidrawNodeWatch NodeWatch;
    // The last scan's answer; Unknown before the first.
    Answer Last = Answer::Unknown;
};
