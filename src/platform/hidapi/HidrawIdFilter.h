#pragma once

#include "platform/DescriptorWatch.h"
#include "platform/hidapi/HidrawNodeWatch.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Lists from sysfs the hidraw nodes that belong to a HID device of one vendor and product ID,
// so that the K17's listing on a desktop full of keyboards and mice reads little while nothing
// changes, and so that on Linux it needs no hidapi enumeration at all: hidapi's (before 0.14)
// reads a HID device's uevent through udev without looking whether the read gave anything, and
// dies when the device goes between its two reads of it, as an unplug during a listing can have
// it.
//
// A node's IDs come from the HID_ID line of its HID device's uevent
// (class/hidraw/<node>/device/uevent: "HID_ID=BBBB:VVVVVVVV:PPPPPPPP", bus, vendor, product);
// whether it has a vendor collection comes from its HID device's report descriptor
// (class/hidraw/<node>/device/report_descriptor), read only for a node of the IDs. Each node is
// read once: a later scan reads only the directory class/hidraw and reads a node that is new
// there, by name or by inode. A node that goes and comes back under the same name is a new
// sysfs entry, with an inode of its own. A node whose files cannot be read (it is caught while
// it comes or goes) is not listed, and is read again at the next scan.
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

    // A node of the IDs, as the last scan found it.
    struct Node {
        std::string Name;  // hidrawN, its name in class/hidraw and in the device directory
        uint16_t VendorId = 0;
        uint16_t ProductId = 0;
        // One of its top-level collections has a vendor-defined usage page (0xFF00 to 0xFFFF).
        bool VendorCollection = false;
    };

    // `vendorId` or `productId` 0 matches every ID, as hid_enumerate does. The nodes' coming and
    // going is watched in `devRoot`, looking as `looking` says.
    HidrawIdFilter(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devRoot, uint16_t vendorId,
                   uint16_t productId, DescriptorWatch::Looking looking = DescriptorWatch::Looking::FromThread);

    Answer Scan();
    // The nodes of the IDs the last scan found, in the order of their devices' sysfs paths (as
    // udev lists them); empty after an answer None.
    const std::vector<Node>& Matching() const { return Found; }

    // The vendor and product ID of a uevent text's HID_ID line; none when it has no such line
    // that reads as three hexadecimal fields.
    struct HidId {
        uint32_t VendorId;
        uint32_t ProductId;
    };
    static std::optional<HidId> ReadHidId(const std::string& uevent);
    // Whether a report descriptor has a top-level collection of a vendor-defined usage page:
    // its Usage Page in force at the collection, or that of a Usage of four bytes before it.
    // Items that run past the end are not read.
    static bool HasVendorCollection(const std::string& descriptor);

private:
    struct Known {
        uint64_t Inode = 0;
        bool Matches = false;
        Node Listed;  // when it matches
        // Its device's sysfs path, the order of the listing; when it matches.
        std::filesystem::path DevicePath;
        uint64_t SeenInScan = 0;
    };

    // What the node's files tell; none when they cannot be read.
    std::optional<Known> ReadNode(const std::string& name, uint64_t inode) const;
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
    std::vector<Node> Found;
};
