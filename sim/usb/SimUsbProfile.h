#pragma once

#include "link/BulkPlatform.h"
#include "link/UsbGuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What a simulated manager shows of itself at the USB level, and the platform calls it makes
// fail. The defaults are a sound manager: the manager's interface GUID, an 18-byte device
// descriptor naming string 3 as its serial number, one bulk IN pipe 0x81 and one bulk OUT
// pipe 0x02.
struct SimUsbProfile {
    static constexpr uint8_t kSerialStringIndex = 3;
    static constexpr uint8_t kInPipe = 0x81;
    static constexpr uint8_t kOutPipe = 0x02;

    UsbGuid InterfaceGuid = ManagerInterfaceGuid();
    std::vector<uint8_t> DeviceDescriptor = StandardDeviceDescriptor(kSerialStringIndex);
    // Pipes of alternate setting 0, in pipe-index order; add interrupt or a second bulk pipe
    // to exercise the pipe checks.
    std::vector<BulkPlatform::PipeInfo> Pipes = {{BulkPlatform::kPipeTypeBulk, kInPipe},
                                                 {BulkPlatform::kPipeTypeBulk, kOutPipe}};
    // The serial-number string descriptor as returned; without it, built from the manager's
    // serial-number text.
    std::optional<std::vector<uint8_t>> SerialDescriptor;
    // The count the string read reports, whatever it copied: a faulty driver's lie.
    std::optional<size_t> SerialCount;

    bool Openable = true;
    bool UsbInitFails = false;
    bool DeviceDescriptorFails = false;
    bool StringDescriptorFails = false;
    bool InterfaceQueryFails = false;
    bool PipeQueryFails = false;
    bool PipeTimeoutRefused = false;

    // A USB 2.0 device descriptor of a vendor-class device.
    static std::vector<uint8_t> StandardDeviceDescriptor(uint8_t serialIndex);
    // A string descriptor holding `text` in UTF-16LE.
    static std::vector<uint8_t> StringDescriptor(std::u16string_view text);
};
