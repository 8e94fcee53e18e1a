# What makes a program of the project a Windows program:
#   ravuve_windows_program(<target> GUI|CONSOLE <description>)
# gives it the project's icon, an application manifest and a version resource. A GUI program
# opens no console window of its own, yet answers a terminal that started it (ParentConsole.cpp);
# a console program writes UTF-8 to the console (Utf8Console.cpp).
set(ravuve_windows_dir ${CMAKE_CURRENT_LIST_DIR})

function(ravuve_windows_program target kind description)
  set(icon ${ravuve_windows_dir}/ravuve-config.ico)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(windows_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  set(version_commas ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  configure_file(${ravuve_windows_dir}/program.manifest.in ${manifest} @ONLY)
  configure_file(${ravuve_windows_dir}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres does not see what the resource file pulls in.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${icon} ${manifest})
  if(kind STREQUAL "GUI")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_sources(${target} PRIVATE ${ravuve_windows_dir}/ParentConsole.cpp)
  elseif(kind STREQUAL "CONSOLE")
    target_sources(${target} PRIVATE ${ravuve_windows_dir}/Utf8Console.cpp)
  else()
    message(FATAL_ERROR "ravuve_windows_program: GUI or CONSOLE, not ${kind}")
  endif()
endfunction()
