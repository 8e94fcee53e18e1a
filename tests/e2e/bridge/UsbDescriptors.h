#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

// What a bridged device shows of itself on the bus: the descriptors the kernel reads while it
// enumerates the device, and the interfaces and endpoints usbredir announces before the
// device is connected.
struct UsbDescriptorSet {
    static constexpr uint8_t kTypeBulk = 2;
    static constexpr uint8_t kTypeInterrupt = 3;
    // Full speed: bulk and interrupt packets of at most 64 bytes, so that a frame of the
    // bulk link spans several packets as it does on the real device.
    static constexpr uint16_t kFullSpeedMaxPacket = 64;

    struct Endpoint {
        uint8_t Address = 0;  // bit 7 set for IN
        uint8_t Type = kTypeBulk;
        uint16_t MaxPacket = kFullSpeedMaxPacket;
        uint8_t Interval = 0;  // frames; interrupt endpoints only
    };
    struct Interface {
        uint8_t Number = 0;
        uint8_t Class = 0;
        uint8_t SubClass = 0;
        uint8_t Protocol = 0;
        std::vector<Endpoint> Endpoints;
        // A HID interface carries its report descriptor; the configuration then holds a HID
        // class descriptor naming its length.
        std::vector<uint8_t> ReportDescriptor;
    };

    std::vector<uint8_t> Device;  // the 18-byte device descriptor
    std::vector<Interface> Interfaces;
    // String descriptors by index; index 0 is the language list.
    std::map<uint8_t, std::vector<uint8_t>> Strings;

    // The whole configuration descriptor (configuration 1, bus powered): configuration,
    // then each interface with its HID descriptor and endpoints.
    std::vector<uint8_t> Configuration() const;
    const Interface* FindInterface(uint8_t number) const;
};

// The device descriptor fields a bridged device needs.
std::vector<uint8_t> DeviceDescriptor(uint8_t deviceClass, uint16_t vendorId, uint16_t productId,
                                      uint8_t manufacturerIndex, uint8_t productIndex, uint8_t serialIndex);
// Sets idVendor and idProduct of a device descriptor of at least 12 bytes.
void SetDeviceIds(std::vector<uint8_t>& deviceDescriptor, uint16_t vendorId, uint16_t productId);
// A string descriptor holding `text` (ASCII) in UTF-16LE.
std::vector<uint8_t> AsciiStringDescriptor(std::string_view text);
// String descriptor 0: US English only.
std::vector<uint8_t> LanguageListDescriptor();
