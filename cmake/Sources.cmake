# Each folder builds the sources it holds; new files join their folder's target at the next
# build without editing a list (CONFIGURE_DEPENDS re-globs on every build).
function(ravuve_sources out)
  file(GLOB found CONFIGURE_DEPENDS ${ARGN})
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
