# The hardening Debian builds its own packages with, asked of dpkg-buildflags
# (all of its hardening features, bind-now included): stack protection, the
# checked forms of the C library's buffer functions, a read-only relocation
# table resolved at start. Optimisation and debug information stay the build
# type's. Included for the program's own sources (the tests need none of it).
# Sanitizer and fuzzing builds are never packaged and keep their own
# instrumentation alone.
find_program(QM_DPKG_BUILDFLAGS dpkg-buildflags)
if(QM_DPKG_BUILDFLAGS AND NOT QM_SANITIZE AND NOT QM_BUILD_FUZZ)
  # C and C++ get the same compiler flags from Debian.
  foreach(_area CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QM_DPKG_BUILDFLAGS} --get ${_area}
                    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    list(FILTER _flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
    set(QM_HARDENING_${_area} ${_flags})
  endforeach()
  add_compile_options(${QM_HARDENING_CPPFLAGS} ${QM_HARDENING_CXXFLAGS})
  add_link_options(${QM_HARDENING_LDFLAGS})
endif()
