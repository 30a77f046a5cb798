# Run by CPack after it built the package. CPack gives a package that holds
# shared objects under /usr/lib postinst and postrm scripts that run
# ldconfig; ours are private to the program (found through its run path),
# and the ldconfig trigger of libc-bin runs on every install anyway, so the
# package carries no maintainer scripts. Only the small control archive is
# written again; the data archive goes back into the package as it was.
find_program(_ar ar REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_work "${_deb}.parts")
  file(REMOVE_RECURSE "${_work}")
  file(MAKE_DIRECTORY "${_work}/control")
  execute_process(COMMAND ${_ar} x "${_deb}" WORKING_DIRECTORY "${_work}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_work}/control.tar.gz" OR NOT EXISTS "${_work}/data.tar.gz")
    message(FATAL_ERROR "could not take ${_deb} apart")
  endif()
  execute_process(COMMAND tar -xzf ../control.tar.gz WORKING_DIRECTORY "${_work}/control" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not read the control archive of ${_deb}")
  endif()
  file(REMOVE "${_work}/control/postinst" "${_work}/control/postrm")
  file(GLOB _members RELATIVE "${_work}/control" "${_work}/control/*")
  list(SORT _members)
  list(TRANSFORM _members PREPEND "./")
  execute_process(COMMAND tar --owner=0 --group=0 --numeric-owner -czf ../control.tar.gz ${_members}
                  WORKING_DIRECTORY "${_work}/control" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not write the control archive of ${_deb}")
  endif()
  file(REMOVE "${_deb}")
  execute_process(COMMAND ${_ar} rcD "${_deb}" debian-binary control.tar.gz data.tar.gz
                  WORKING_DIRECTORY "${_work}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not write ${_deb}")
  endif()
  file(REMOVE_RECURSE "${_work}")
endforeach()
