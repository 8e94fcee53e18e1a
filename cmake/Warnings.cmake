# Every target of the project builds with the same warnings, and a warning is a fault.
add_library(ravuve_warnings INTERFACE)
if(MSVC)
  target_compile_options(ravuve_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(ravuve_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
