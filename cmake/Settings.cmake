# Installation settings. The defaults are placeholders: the owner of the devices supplies the
# real ones at configure time, for example
#   cmake --preset release -DRAVUVE_MANAGER_VID=0x1234 -DRAVUVE_MANAGER_PID=0x5678
# They end up in the generated header BuildSettings.h.

set(ravuve_placeholder_MANAGER_INTERFACE_GUID "{6F3C2A91-5B7D-4E08-A1C4-9D2E7B40C517}")  # a GUID no system class uses
set(ravuve_placeholder_MANAGER_VID 0xFFF0)
set(ravuve_placeholder_MANAGER_PID 0x0001)
set(ravuve_placeholder_K17_VID 0xFFF0)
set(ravuve_placeholder_K17_PID 0x0017)

set(RAVUVE_MANAGER_INTERFACE_GUID "${ravuve_placeholder_MANAGER_INTERFACE_GUID}" CACHE STRING
    "Device-interface class GUID under which the RaVUVE Manager's WinUSB interface is registered (default: a placeholder)")
set(RAVUVE_MANAGER_VID "${ravuve_placeholder_MANAGER_VID}" CACHE STRING "USB vendor ID of the RaVUVE Manager (default: a placeholder)")
set(RAVUVE_MANAGER_PID "${ravuve_placeholder_MANAGER_PID}" CACHE STRING "USB product ID of the RaVUVE Manager (default: a placeholder)")
set(RAVUVE_K17_VID "${ravuve_placeholder_K17_VID}" CACHE STRING "USB vendor ID of the VE-K17 keyboard reader (default: a placeholder)")
set(RAVUVE_K17_PID "${ravuve_placeholder_K17_PID}" CACHE STRING "USB product ID of the VE-K17 keyboard reader (default: a placeholder)")

# The USB IDs as four lower-case hexadecimal digits (RAVUVE_<setting>_HEX), as udev compares
# them; the udev rules and the AppStream metadata are written with them.
foreach(setting IN ITEMS MANAGER_VID MANAGER_PID K17_VID K17_PID)
  math(EXPR number "${RAVUVE_${setting}}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${number}" 2 -1 digits)
  string(TOLOWER "${digits}" digits)
  string(LENGTH "${digits}" length)
  if(length GREATER 4)
    message(FATAL_ERROR "RAVUVE_${setting}: USB ID ${RAVUVE_${setting}} does not fit in 16 bits")
  endif()
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(RAVUVE_${setting}_HEX "${digits}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
add_library(ravuve_settings INTERFACE)
target_include_directories(ravuve_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Which devices are left on their placeholder identity: a program built so finds none of them.
# The first setting of an identity decides, the one no real device carries: the placeholder
# vendor ID (a product ID of 1 may well be real), or on Windows the manager's placeholder GUID.
# The settings of such an identity that are placeholders are named in the warning.
set(ravuve_placeholder_devices "")
set(ravuve_placeholder_settings "")
function(ravuve_is_placeholder out setting)
  if(setting STREQUAL "MANAGER_INTERFACE_GUID")
    string(TOUPPER "${RAVUVE_${setting}}" given)
    set(placeholder "${ravuve_placeholder_${setting}}")
  else()
    math(EXPR given "${RAVUVE_${setting}}")
    math(EXPR placeholder "${ravuve_placeholder_${setting}}")
  endif()
  if(given STREQUAL placeholder)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
if(WIN32)
  set(ravuve_manager_identity MANAGER_INTERFACE_GUID)
else()
  set(ravuve_manager_identity MANAGER_VID MANAGER_PID)
endif()
foreach(device IN ITEMS "RaVUVE Manager" "VE-K17")
  if(device STREQUAL "VE-K17")
    set(identity K17_VID K17_PID)
  else()
    set(identity ${ravuve_manager_identity})
  endif()
  list(GET identity 0 deciding)
  ravuve_is_placeholder(left_on_placeholder ${deciding})
  if(left_on_placeholder)
    list(APPEND ravuve_placeholder_devices "${device}")
    foreach(setting IN LISTS identity)
      ravuve_is_placeholder(placeholder ${setting})
      if(placeholder)
        list(APPEND ravuve_placeholder_settings RAVUVE_${setting})
      endif()
    endforeach()
  endif()
endforeach()
if(ravuve_placeholder_devices AND RAVUVE_BUILD_UI)
  list(JOIN ravuve_placeholder_settings ", " settings_text)
  list(JOIN ravuve_placeholder_devices " and no real " devices_text)
  message(WARNING
    "Placeholder device identities (${settings_text}). The ravuve-config built here finds no real "
    "${devices_text}: it opens its window but connects to no such device, and its udev rules give access "
    "to none. ravuve-bench and the tests do not depend on these settings. For the real devices configure "
    "with the maker's values, for example -DRAVUVE_MANAGER_VID=0x.... -DRAVUVE_MANAGER_PID=0x.... "
    "-DRAVUVE_K17_VID=0x.... -DRAVUVE_K17_PID=0x.... (README: Using the tool with real devices).")
endif()
