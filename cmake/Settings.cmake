# Installation settings. The values below are placeholders: the owner of the devices supplies
# the real ones at configure time, for example
#   cmake --preset dev -DRAVUVE_MANAGER_VID=0x1234 -DRAVUVE_MANAGER_PID=0x5678
# They end up in the generated header BuildSettings.h.

set(RAVUVE_MANAGER_INTERFACE_GUID "{6F3C2A91-5B7D-4E08-A1C4-9D2E7B40C517}" CACHE STRING
    "Device-interface class GUID under which the RaVUVE Manager's WinUSB interface is registered (placeholder: a GUID no system class uses)")
set(RAVUVE_MANAGER_VID "0xFFF0" CACHE STRING "USB vendor ID of the RaVUVE Manager (placeholder)")
set(RAVUVE_MANAGER_PID "0x0001" CACHE STRING "USB product ID of the RaVUVE Manager (placeholder)")
set(RAVUVE_K17_VID "0xFFF0" CACHE STRING "USB vendor ID of the VE-K17 keyboard reader (placeholder)")
set(RAVUVE_K17_PID "0x0017" CACHE STRING "USB product ID of the VE-K17 keyboard reader (placeholder)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
add_library(ravuve_settings INTERFACE)
target_include_directories(ravuve_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
