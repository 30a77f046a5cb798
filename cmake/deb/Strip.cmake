# Run by CPack over the staged files before it builds the package: strips
# every ELF file as Debian's dh_strip does, the compiler's comment and note
# sections with the debugging information, and for shared objects what no
# other object needs to link against them.
find_program(_strip strip REQUIRED)
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/*")
foreach(_file IN LISTS _files)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46")
    continue()
  endif()
  set(_options --remove-section=.comment --remove-section=.note)
  if(_file MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND _options --strip-unneeded)
  endif()
  execute_process(COMMAND ${_strip} ${_options} "${_file}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${_file}")
  endif()
endforeach()
