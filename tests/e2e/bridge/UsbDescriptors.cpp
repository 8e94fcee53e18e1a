/*
 * Lays out USB descriptors as raw bytes, 16-bit fields low byte first. The device descriptor and
 * the strings are built by free functions and stored in a UsbDescriptorSet by its owner, while the
 * configuration descriptor is put together from Interfaces at each call, so it follows any change
 * made to them.
 */
#include "UsbDescriptors.h"

#include <algorithm>

namespace {

constexpr uint8_t kDeviceType = 1;
constexpr uint8_t kConfigurationType = 2;
constexpr uint8_t kStringType = 3;
constexpr uint8_t kInterfaceType = 4;
constexpr uint8_t kEndpointType = 5;
constexpr uint8_t kHidType = 0x21;
constexpr uint8_t kReportType = 0x22;

constexpr uint8_t kDeviceLength = 18;
constexpr uint8_t kConfigurationLength = 9;
constexpr uint8_t kInterfaceLength = 9;
constexpr uint8_t kEndpointLength = 7;
constexpr uint8_t kHidLength = 9;

constexpr uint8_t kConfigurationValue = 1;
constexpr uint8_t kBusPowered = 0x80;
constexpr uint8_t kMaxPower100mA = 50;  // units of 2 mA
constexpr uint8_t kEp0MaxPacket = 64;
constexpr uint16_t kUsb20 = 0x0200;
constexpr uint16_t kDeviceRelease = 0x0100;
constexpr uint16_t kHid111 = 0x0111;
constexpr uint16_t kLanguageUsEnglish = 0x0409;

void PutLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<uint8_t> UsbDescriptorSet::Configuration() const
{
    // Bytes 2 and 3, the total length, stay zero until everything behind them is in place.
    std::vector<uint8_t> out{kConfigurationLength, kConfigurationType, 0, 0, static_cast<uint8_t>(Interfaces.size()),
                             kConfigurationValue, 0, kBusPowered, kMaxPower100mA};
    for (const Interface& usbInterface : Interfaces) {
        out.insert(out.end(), {kInterfaceLength, kInterfaceType, usbInterface.Number, 0,
                               static_cast<uint8_t>(usbInterface.Endpoints.size()), usbInterface.Class,
                               usbInterface.SubClass, usbInterface.Protocol, 0});
        // The HID descriptor has to come straight after its interface and before the endpoints:
        // HidDescriptorOf in the port looks for it only there.
        if (!usbInterface.ReportDescriptor.empty()) {
            out.insert(out.end(), {kHidLength, kHidType});
            PutLe16(out, kHid111);
            out.insert(out.end(), {0, 1, kReportType});
            PutLe16(out, static_cast<uint16_t>(usbInterface.ReportDescriptor.size()));
        }
        for (const Endpoint& endpoint : usbInterface.Endpoints) {
            out.insert(out.end(), {kEndpointLength, kEndpointType, endpoint.Address, endpoint.Type});
            PutLe16(out, endpoint.MaxPacket);
            out.push_back(endpoint.Interval);
        }
    }
    // One HID interface with one endpoint gives 9 + 9 + 9 + 7 = 34 bytes, so byte 2 becomes 34 and
    // byte 3 stays 0.
    const auto total = static_cast<uint16_t>(out.size());
    out[2] = static_cast<uint8_t>(total & 0xFF);
    out[3] = static_cast<uint8_t>(total >> 8);
    return out;
}

const UsbDescriptorSet::Interface* UsbDescriptorSet::FindInterface(uint8_t number) const
{
    const auto found = std::find_if(Interfaces.begin(), Interfaces.end(),
                                    [number](const Interface& usbInterface) { return usbInterface.Number == number; });
    // The pointer leads into Interfaces, so it holds only until that vector changes; null means no
    // interface has the number.
    return found != Interfaces.end() ? &*found : nullptr;
}

std::vector<uint8_t> DeviceDescriptor(uint8_t deviceClass, uint16_t vendorId, uint16_t productId,
                                      uint8_t manufacturerIndex, uint8_t productIndex, uint8_t serialIndex)
{
    // The pieces add up to the 18 bytes declared here: 2 + 2 + 4 + 2 + 2 + 2 + 4. That puts the
    // vendor at byte 8 and the product at byte 10, which SetDeviceIds relies on.
    std::vector<uint8_t> out{kDeviceLength, kDeviceType};
    PutLe16(out, kUsb20);
    out.insert(out.end(), {deviceClass, 0, 0, kEp0MaxPacket});
    PutLe16(out, vendorId);
    PutLe16(out, productId);
    PutLe16(out, kDeviceRelease);
    out.insert(out.end(), {manufacturerIndex, productIndex, serialIndex, 1});
    return out;
}

void SetDeviceIds(std::vector<uint8_t>& deviceDescriptor, uint16_t vendorId, uint16_t productId)
{
    constexpr size_t kVendorAt = 8;
    constexpr size_t kProductAt = 10;
    // A descriptor too short for both ids is left untouched, not half changed.
    if (deviceDescriptor.size() < kProductAt + 2)
        return;
    deviceDescriptor[kVendorAt] = static_cast<uint8_t>(vendorId & 0xFF);
    deviceDescriptor[kVendorAt + 1] = static_cast<uint8_t>(vendorId >> 8);
    deviceDescriptor[kProductAt] = static_cast<uint8_t>(productId & 0xFF);
    deviceDescriptor[kProductAt + 1] = static_cast<uint8_t>(productId >> 8);
}

std::vector<uint8_t> AsciiStringDescriptor(std::string_view text)
{
    // bLength is one byte: at most 126 characters.
    constexpr size_t kLongest = (255 - 2) / 2;
    // Longer text is cut without notice; 126 characters make 2 + 2 * 126 = 254 bytes, the largest
    // even length one byte can hold.
    text = text.substr(0, std::min(text.size(), kLongest));
    std::vector<uint8_t> out{static_cast<uint8_t>(2 + 2 * text.size()), kStringType};
    for (char c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> LanguageListDescriptor()
{
    std::vector<uint8_t> out{4, kStringType};
    PutLe16(out, kLanguageUsEnglish);
    return out;
}
