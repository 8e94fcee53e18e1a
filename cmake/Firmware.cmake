# Firmware images are a build input. The files are checked by firmware/EmbedFirmware.cmake
# during the build (a malformed file stops it) and compiled into a library that defines
# EmbeddedFirmwareImages() (src/upgrade/EmbeddedFirmware.h). A program links exactly one:
#   ravuve_firmware_device   the maker's images, the *.bin files of RAVUVE_FIRMWARE_DIR; none
#                            by default, so that a stand-in never reaches a real device
#                            (ravuve-config, ravuve-cli);
#   ravuve_firmware_standin  generated stand-ins, type 63 version 2 with 34 blocks and type 66
#                            version 2 with 35 blocks, which the simulated devices accept
#                            (tests, benchmarks, ravuve-bench).
# The stand-ins themselves are ravuve_firmware_standin_images, which defines
# StandInFirmwareImages() beside either: the simulated devices check against them, and
# ravuve-cli carries them for its simulated installation alone.

set(RAVUVE_FIRMWARE_DIR "" CACHE PATH
    "Directory of the maker's firmware image files (*.bin) that ravuve-config carries; relative to the source directory; empty: none")

set(RAVUVE_EMBED_FIRMWARE_SCRIPT ${PROJECT_SOURCE_DIR}/firmware/EmbedFirmware.cmake)

# A static library carrying the given image files (none is allowed), handed out by `function`.
function(ravuve_firmware_library name function)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  # The script takes the file list as one argument; '|' keeps it whole on the command line.
  string(REPLACE ";" "|" image_argument "${ARGN}")
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DIMAGES=${image_argument} -DFUNCTION=${function}
            -P ${RAVUVE_EMBED_FIRMWARE_SCRIPT}
    DEPENDS ${ARGN} ${RAVUVE_EMBED_FIRMWARE_SCRIPT}
    COMMENT "Checking and embedding the firmware images of ${name}"
    VERBATIM)
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ravuve_warnings)
endfunction()

# The maker's images.
set(ravuve_device_images "")
if(RAVUVE_FIRMWARE_DIR)
  file(REAL_PATH "${RAVUVE_FIRMWARE_DIR}" ravuve_device_dir BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  if(NOT IS_DIRECTORY "${ravuve_device_dir}")
    message(FATAL_ERROR "RAVUVE_FIRMWARE_DIR: ${ravuve_device_dir} is not a directory")
  endif()
  file(GLOB ravuve_device_images CONFIGURE_DEPENDS "${ravuve_device_dir}/*.bin")
  list(SORT ravuve_device_images)
endif()
# A program without images still finds, lists and configures the devices; it offers no upgrade.
if(NOT ravuve_device_images AND RAVUVE_BUILD_UI)
  if(RAVUVE_FIRMWARE_DIR)
    set(reason "RAVUVE_FIRMWARE_DIR: no *.bin file in ${ravuve_device_dir}")
  else()
    set(reason "RAVUVE_FIRMWARE_DIR is not set")
  endif()
  message(WARNING
    "${reason}. The ravuve-config built here carries no firmware image: it finds, lists and configures the "
    "devices, but upgrades none of them. ravuve-bench and the tests carry stand-in images of their own. To "
    "carry the maker's images configure with -DRAVUVE_FIRMWARE_DIR=/path/to/images (README: Using the tool "
    "with real devices).")
endif()
ravuve_firmware_library(ravuve_firmware_device EmbeddedFirmwareImages ${ravuve_device_images})
# For the package description, which says when the program upgrades nothing.
set_property(GLOBAL PROPERTY RAVUVE_DEVICE_IMAGES "${ravuve_device_images}")

# The stand-ins, written at build time by a small generator: "type version blocks" each.
set(ravuve_standin_layouts "63 2 34" "66 2 35")
add_executable(ravuve_make_standin_image EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/firmware/standin/MakeStandInImage.cpp)
target_link_libraries(ravuve_make_standin_image PRIVATE ravuve_warnings)
set(ravuve_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/standin)
file(MAKE_DIRECTORY ${ravuve_standin_dir})
set(ravuve_standin_images "")
foreach(layout IN LISTS ravuve_standin_layouts)
  separate_arguments(fields UNIX_COMMAND "${layout}")
  list(GET fields 0 type)
  list(GET fields 1 version)
  list(GET fields 2 blocks)
  set(image ${ravuve_standin_dir}/standin-type${type}-v${version}.bin)
  add_custom_command(OUTPUT ${image}
    COMMAND ravuve_make_standin_image ${image} ${type} ${version} ${blocks}
    DEPENDS ravuve_make_standin_image
    COMMENT "Generating the stand-in firmware image for type ${type}"
    VERBATIM)
  list(APPEND ravuve_standin_images ${image})
endforeach()
ravuve_firmware_library(ravuve_firmware_standin_images StandInFirmwareImages ${ravuve_standin_images})
# The stand-ins as the program's own images.
add_library(ravuve_firmware_standin STATIC EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/firmware/standin/StandInsEmbedded.cpp)
target_include_directories(ravuve_firmware_standin PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ravuve_firmware_standin PUBLIC ravuve_firmware_standin_images PRIVATE ravuve_warnings)
