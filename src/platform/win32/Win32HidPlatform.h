#pragma once

#include "hid/HidPlatform.h"
#include "platform/HandleTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The HID seam on Windows: SetupAPI lists the HID interfaces, CreateFileA opens a path for
// reading and writing while sharing it only for reading (so a second writer is refused by the
// system, and by HeldPaths as on every platform), HidD_* read the IDs and move the feature
// reports. Windows may refuse a feature report buffer shorter than the collection's longest
// feature report; such reports are padded with zeros to that length.
//
// Windows lists each top-level collection as an interface of its own and refuses a write-open
// of a keyboard's, so that the walk in enumeration order reaches the vendor collection by
// itself: each interface is listed as a device of its own, with no device key. A node is never
// listed as held: among the interfaces the system refuses (every keyboard's), one that another
// program holds cannot be told apart, so a K17 held elsewhere counts as absent.
class Win32HidPlatform : public HidPlatform {
public:
    Win32HidPlatform() = default;
    ~Win32HidPlatform() override;
    Win32HidPlatform(const Win32HidPlatform&) = delete;
    Win32HidPlatform& operator=(const Win32HidPlatform&) = delete;

    std::vector<HidNode> ListHidNodes() override;
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;
    void ClosePath(Handle device) override;

private:
    struct OpenDevice {
        void* File = nullptr;
        std::string Path;
        // The collection's longest feature report, report ID included; 0 until first needed
        // or when the system does not tell it.
        size_t FeatureLength = 0;
        bool FeatureLengthKnown = false;
        // The padded report, kept so that an exchange allocates once per device.
        std::vector<uint8_t> Padded;
    };

    // `length`, or the collection's feature report length where that is longer.
    static size_t PaddedLength(OpenDevice& device, size_t length);

    HandleTable<OpenDevice> Devices;
};
