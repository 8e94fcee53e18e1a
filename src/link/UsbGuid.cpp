#include "link/UsbGuid.h"

#include "BuildSettings.h"

#include <cstdlib>

namespace {

std::optional<uint64_t> ParseHexField(std::string_view text)
{
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

std::optional<UsbGuid> ParseUsbGuid(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    const auto d1 = ParseHexField(text.substr(0, 8));
    const auto d2 = ParseHexField(text.substr(9, 4));
    const auto d3 = ParseHexField(text.substr(14, 4));
    const auto d4a = ParseHexField(text.substr(19, 4));
    const auto d4b = ParseHexField(text.substr(24, 12));
    if (!d1 || !d2 || !d3 || !d4a || !d4b)
        return std::nullopt;
    UsbGuid guid;
    guid.Data1 = static_cast<uint32_t>(*d1);
    guid.Data2 = static_cast<uint16_t>(*d2);
    guid.Data3 = static_cast<uint16_t>(*d3);
    guid.Data4[0] = static_cast<uint8_t>(*d4a >> 8);
    guid.Data4[1] = static_cast<uint8_t>(*d4a);
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<uint8_t>(*d4b >> (8 * (5 - i)));
    return guid;
}

const UsbGuid& ManagerInterfaceGuid()
{
    static const UsbGuid guid = [] {
        const auto parsed = ParseUsbGuid(RAVUVE_MANAGER_INTERFACE_GUID_TEXT);
        if (!parsed)
            std::abort();  // a malformed setting is a build fault; cmake/Settings.cmake documents the form
        return *parsed;
    }();
    return guid;
}
