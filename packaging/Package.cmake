# The Debian package of ravuve-config, made by cpack's DEB generator in a build configured with
# RAVUVE_DEB_PACKAGE (the "package" presets: cmake --workflow --preset package). Its run-time
# dependencies come from dpkg-shlibdeps; its maintainer scripts have udev apply the rules.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "RAVUVE_DEB_PACKAGE: the package installs under /usr; configure with "
                      "-DCMAKE_INSTALL_PREFIX=/usr (the package preset does)")
endif()
set(RAVUVE_PACKAGE_MAINTAINER "RaVUVE Config maintainers <ravuve-config@example.invalid>" CACHE STRING
    "Name and e-mail address of whoever publishes the Debian package (its Maintainer field and changelog)")
set(deb_dir ${linux_dir}/deb)

# A package of our own making is "native": its changelog is changelog.gz, compressed like the
# manual page.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/ravuve-config)
configure_file(${deb_dir}/changelog.in ${built_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${built_dir}/changelog.gz
  COMMAND ${RAVUVE_GZIP} -9nkf ${built_dir}/changelog
  DEPENDS ${built_dir}/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(ravuve_package_changelog ALL DEPENDS ${built_dir}/changelog.gz)
install(FILES ${deb_dir}/copyright ${built_dir}/changelog.gz DESTINATION ${doc_dir})

# cpack strips the programs (CPACK_STRIP_FILES) but leaves the compilers' notes in .comment,
# which Debian's own packages drop; this runs after the programs' install.
set(packaged_programs ravuve-config)
if(TARGET ravuve-cli)
  list(APPEND packaged_programs ravuve-cli)
endif()
foreach(program IN LISTS packaged_programs)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# What a build with placeholder identities or without images cannot do stands in the
# description, where apt shows it before anyone installs the package. Each line is an element
# of a CMake list: a line holds no semicolon, which would cut it in two.
set(description_lines
  "RaVUVE Config configures and services a RaVUVE access-control installation:"
  "the RaVUVE Manager, a USB-to-OSDP converter with up to 32 card readers and"
  "modules on its bus, and the VE-K17 keyboard card reader. It lists the readers"
  "with their live events, writes their settings and upgrades device firmware"
  "from images carried in the program. Its user interface is Polish, and"
  "ravuve-cli runs the same operations from a terminal or a script."
  ""
  "The package gives the devices to the user at the seat and to the members of"
  "the group plugdev, also over a remote shell (udev rules).")
if(ravuve_placeholder_devices)
  list(JOIN ravuve_placeholder_devices " and no real " devices_text)
  list(APPEND description_lines ""
    "This build carries placeholder device identities: it finds no real"
    "${devices_text}.")
endif()
get_property(device_images GLOBAL PROPERTY RAVUVE_DEVICE_IMAGES)
if(NOT device_images)
  list(APPEND description_lines "" "This build carries no firmware images: it upgrades no device.")
endif()
list(JOIN description_lines "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and service tool for RaVUVE access-control devices")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravuve-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAVUVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# udev hands the devices to the user; a proportional font keeps the window legible where only
# the metric-compatible fonts are installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/postinst ${deb_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
