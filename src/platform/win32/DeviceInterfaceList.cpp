#include "platform/win32/DeviceInterfaceList.h"

#include <windows.h>

#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Destroys the device information set however the walk ends.
class InfoSet {
public:
    explicit InfoSet(const GUID& interfaceClass)
        : Set(SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE))
    {
    }
    ~InfoSet()
    {
        if (Set != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(Set);
    }
    InfoSet(const InfoSet&) = delete;
    InfoSet& operator=(const InfoSet&) = delete;

    HDEVINFO Set;
};

} // namespace

std::vector<std::string> ListDeviceInterfaces(const GUID& interfaceClass)
{
    std::vector<std::string> paths;
    InfoSet info(interfaceClass);
    if (info.Set == INVALID_HANDLE_VALUE)
        return paths;
    // The size field holds the size of the fixed part, which the system checks: 8 bytes on
    // 64-bit Windows, 5 on 32-bit, where SetupAPI packs its records to single bytes.
    constexpr size_t kFixedPart = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    static_assert(kFixedPart == (sizeof(void*) == 8 ? 8 : 5), "SetupAPI's packing of the detail record");
    constexpr size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    try {
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(info.Set, nullptr, &interfaceClass, index, &data))
                break;
            DWORD required = 0;
            SetupDiGetDeviceInterfaceDetailA(info.Set, &data, nullptr, 0, &required, nullptr);
            if (required < kFixedPart)
                continue;
            // Whole DWORDs, so that the detail record is aligned.
            std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD));
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
            detail->cbSize = kFixedPart;
            if (!SetupDiGetDeviceInterfaceDetailA(info.Set, &data, detail, required, nullptr, nullptr))
                continue;
            paths.emplace_back(detail->DevicePath, strnlen(detail->DevicePath, required - kPathOffset));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for a detail record: the walk ends with what it has.
    }
    return paths;
}
