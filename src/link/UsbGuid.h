#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A 128-bit device-interface class GUID, laid out as Windows lays out a GUID.
struct UsbGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const UsbGuid&) const = default;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional).
std::optional<UsbGuid> ParseUsbGuid(std::string_view text);

// The interface GUID of the RaVUVE Manager, from the build settings.
const UsbGuid& ManagerInterfaceGuid();
