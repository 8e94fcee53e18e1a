#pragma once

#include "hid/HidPlatform.h"
#include "platform/HandleTable.h"
#include "platform/PermissionNotice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct hid_device_;

// The HID seam on hidapi. On Linux this is hidapi's hidraw flavour: its libusb flavour would
// detach the kernel's keyboard driver, and the K17 would stop typing card numbers while this
// program holds it; on macOS devices are opened without seizing them, for the same reason.
// hidraw lets any number of openers in, so a path this program holds is refused through
// HeldPaths. Vendor and product IDs are those the listing before the open gave the path.
class HidapiHidPlatform : public HidPlatform {
public:
    // Lists the interfaces of `vendorId`:`productId` only; 0 for either matches every ID, as
    // hid_enumerate does. `notice`, when given, is told of listed interfaces that may not be
    // opened for lack of permission.
    HidapiHidPlatform(uint16_t vendorId, uint16_t productId, std::unique_ptr<PermissionNotice> notice = nullptr);
    ~HidapiHidPlatform() override;
    HidapiHidPlatform(const HidapiHidPlatform&) = delete;
    HidapiHidPlatform& operator=(const HidapiHidPlatform&) = delete;

    // False when hidapi could not start; every operation then fails.
    bool Started() const { return IsStarted; }

    // hidraw lists a node once per top-level collection; each path is given once, in the
    // order of its first appearance, except that nodes with a vendor-defined collection come
    // first (see OrderForFeatureReports).
    std::vector<std::string> ListHidPaths() override;

    struct ListedCollection {
        std::string Path;
        uint16_t UsagePage = 0;
    };
    // Each path once, vendor-defined collections' nodes (usage page 0xFF00 and up) first, each
    // group in listing order. A K17 whose keyboard and feature reports sit on two interfaces
    // shows two nodes; on Windows the keyboard's cannot be opened for writing and is passed
    // over, but hidraw opens either, and the feature reports must go to the vendor node.
    static std::vector<std::string> OrderForFeatureReports(const std::vector<ListedCollection>& collections);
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
    };

    uint16_t VendorId;
    uint16_t ProductId;
    std::unique_ptr<PermissionNotice> Notice;
    bool IsStarted = false;
    // Path → vendor and product ID, from the last listing.
    std::map<std::string, std::pair<uint16_t, uint16_t>> Listed;
    HandleTable<OpenDevice> Devices;
};
