# ravuve-cli's manual page: the text of ravuve-cli.1.in with the command line's reference filled
# in by ravuve-cli-manual-page, a step of the build made from the same command line as --help
# (tools/cli/ManualPage.h); compressed as Debian wants it, and installed beside the program.
# Included by tools/cli where the build runs what it builds.
include(GNUInstallDirs)
find_program(RAVUVE_GZIP gzip REQUIRED)
set(cli_page_dir ${PROJECT_BINARY_DIR}/packaging/linux)
# The reference's own line stays for the step to fill.
set(COMMAND_LINE_REFERENCE "@COMMAND_LINE_REFERENCE@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ravuve-cli.1.in ${cli_page_dir}/ravuve-cli.1.template @ONLY)
add_custom_command(OUTPUT ${cli_page_dir}/ravuve-cli.1 ${cli_page_dir}/ravuve-cli.1.gz
  COMMAND ravuve-cli-manual-page ${cli_page_dir}/ravuve-cli.1.template ${cli_page_dir}/ravuve-cli.1
  COMMAND ${RAVUVE_GZIP} -9nkf ${cli_page_dir}/ravuve-cli.1
  DEPENDS ravuve-cli-manual-page ${cli_page_dir}/ravuve-cli.1.template
  COMMENT "Writing ravuve-cli's manual page"
  VERBATIM)
add_custom_target(ravuve_cli_manual_page ALL DEPENDS ${cli_page_dir}/ravuve-cli.1.gz)
install(FILES ${cli_page_dir}/ravuve-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
