#include "sim/usb/SimUsbProfile.h"

namespace {

constexpr uint8_t kDeviceDescriptorLength = 18;
constexpr uint8_t kStringDescriptorType = 3;
// Nothing behind the bulk seam looks at the IDs; these are the build's placeholder values.
constexpr uint16_t kVendorId = 0xFFF0;
constexpr uint16_t kProductId = 0x0001;
// bLength and bDescriptorType take 2 bytes; bLength is one byte.
constexpr size_t kLongestStringText = (255 - 2) / 2;

}  // namespace

std::vector<uint8_t> SimUsbProfile::StandardDeviceDescriptor(uint8_t serialIndex)
{
    return {kDeviceDescriptorLength,
            BulkPlatform::kDeviceDescriptor,
            0x00, 0x02,  // bcdUSB 2.00
            0xFF,        // vendor-specific class
            0x00, 0x00,
            64,  // bMaxPacketSize0
            static_cast<uint8_t>(kVendorId & 0xFF), static_cast<uint8_t>(kVendorId >> 8),
            static_cast<uint8_t>(kProductId & 0xFF), static_cast<uint8_t>(kProductId >> 8),
            0x00, 0x01,  // bcdDevice 1.00
            1, 2,        // iManufacturer, iProduct
            serialIndex,
            1};  // bNumConfigurations
}

std::vector<uint8_t> SimUsbProfile::StringDescriptor(std::u16string_view text)
{
    if (text.size() > kLongestStringText)
        text = text.substr(0, kLongestStringText);
    std::vector<uint8_t> descriptor{static_cast<uint8_t>(2 + 2 * text.size()), kStringDescriptorType};
    for (char16_t unit : text) {
        descriptor.push_back(static_cast<uint8_t>(unit & 0xFF));
        descriptor.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return descriptor;
}
