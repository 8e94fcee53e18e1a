# Every target of the project builds with the same warnings. In the developers' and CI's builds
# (the dev preset and those that inherit it) a warning is a fault; a user's release or package
# build only reports it, since another compiler version may warn where ours does not.
option(RAVUVE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(ravuve_warnings INTERFACE)
if(MSVC)
  target_compile_options(ravuve_warnings INTERFACE /W4 $<$<BOOL:${RAVUVE_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(ravuve_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${RAVUVE_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
