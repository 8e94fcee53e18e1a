#pragma once

#include "hid/HidPlatform.h"
#include "platform/HandleTable.h"
#include "platform/PermissionNotice.h"
#include "platform/ExclusiveNodeLock.h"
#include "platform/hidapi/HidrawIdFilter.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct hid_device_;

// The HID seam on hidapi. On Linux this is hidapi's hidraw flavour: its libusb flavour would
// detach the kernel's keyboard driver, and the K17 would stop typing card numbers while this
// program holds it; on macOS devices are opened without seizing them, for the same reason.
// hidraw lets any number of openers in, so a path this program holds is refused through
// HeldPaths, and on Linux an open node is locked exclusively (ExclusiveNodeLock) beside
// hidapi's own descriptor, so that a second program is refused it too and the two never cross
// their requests and replies. The lock is advisory and on the hidraw node only: the kernel goes
// on delivering the K17's keystrokes to the system. Vendor and product IDs are those the listing
// before the open gave the path.
class HidapiHidPlatform : public HidPlatform {
public:
    // Where the system's sysfs is, and its device nodes, on Linux.
    static constexpr const char* kSysfsRoot = "/sys";
    static constexpr const char* kDevRoot = "/dev";

    // Lists the interfaces of `vendorId`:`productId` only; 0 for either matches every ID, as
    // hid_enumerate does. `notice`, when given, is told of listed interfaces that may not be
    // opened for lack of permission. `sysfsRoot` is where the listing looks for the hidraw
    // nodes, their IDs, collections and device keys, `devRoot` where the nodes are and where it
    // watches them come and go.
    HidapiHidPlatform(uint16_t vendorId, uint16_t productId, std::unique_ptr<PermissionNotice> notice = nullptr,
                      const std::filesystem::path& sysfsRoot = kSysfsRoot,
                      const std::filesystem::path& devRoot = kDevRoot);
    ~HidapiHidPlatform() override;
    HidapiHidPlatform(const HidapiHidPlatform&) = delete;
    HidapiHidPlatform& operator=(const HidapiHidPlatform&) = delete;

    // False when hidapi could not start; every operation then fails.
    bool Started() const { return IsStarted; }

    // Each node once, with its vendor collection when any of its top-level collections has a
    // vendor-defined usage page, held when this program holds it or, on Linux, another program
    // has it locked. On Linux the nodes are read from sysfs (HidrawIdFilter), in the order of
    // their devices there, and named in `devRoot`; a node's device key is its USB device in
    // sysfs (UsbDeviceKey). While no node of the IDs is there, the listing costs one directory
    // read, and none while no hidraw node comes or goes in `devRoot`. Elsewhere hid_enumerate
    // lists them, where it first gives each node, and the device key is left empty.
    std::vector<HidNode> ListHidNodes() override;
    // The sysfs directory of the USB device that hidraw node `nodePath` (/dev/hidrawN) hangs off,
    // found under `sysfsRoot` (/sys): class/hidraw/<node>/device resolves to the HID device
    // …/usbB/B-P/B-P:C.I/0003:VVVV:PPPP.NNNN, whose interface directory B-P:C.I sits in the USB
    // device's B-P. Empty when the node is not there or not on USB.
    static std::string UsbDeviceKey(const std::filesystem::path& sysfsRoot, const std::string& nodePath);
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    // A report shorter than `length` is padded with zeros.
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;
    void ClosePath(Handle device) override;

private:
    struct OpenDevice {
        hid_device_* Device = nullptr;
        std::string Path;
        uint16_t VendorId = 0;
        uint16_t ProductId = 0;
        bool IdsKnown = false;
        // Linux: the exclusive lock on the node, held as long as the device is open.
        std::optional<ExclusiveNodeLock> Lock;
    };

    uint16_t VendorId;
    uint16_t ProductId;
    std::unique_ptr<PermissionNotice> Notice;
    std::filesystem::path SysfsRoot;
    std::filesystem::path DevRoot;
    HidrawIdFilter Candidates;
    bool IsStarted = false;
    // Path → vendor and product ID, from the last listing.
    std::map<std::string, std::pair<uint16_t, uint16_t>> Listed;
    HandleTable<OpenDevice> Devices;
};
