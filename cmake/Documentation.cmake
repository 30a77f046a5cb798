# What `cmake --install` puts under share/doc/quillmarsh and share/man, as a
# Debian package carries it: the README, the machine-readable copyright file
# that names every bundled component and data set with its licence, the
# licence texts that came with them, the change log, and the man page made
# from the program's own help. A data file's licence stays findable beside the
# data by a link into the documentation.
set(QM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillmarsh)
set(QM_DEB_DIR ${PROJECT_SOURCE_DIR}/cmake/deb)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${QM_DEB_DIR}/copyright DESTINATION ${QM_DOC_DIR})

# The change log's latest entry is the version the program and the package
# carry (the project's own).
file(STRINGS ${QM_DEB_DIR}/changelog _qm_latest LIMIT_COUNT 1)
string(REPLACE "." "\\." _qm_version_pattern "${PROJECT_VERSION}")
if(NOT _qm_latest MATCHES "^quillmarsh \\(${_qm_version_pattern}\\) ")
  message(FATAL_ERROR "The latest entry of cmake/deb/changelog is not for version ${PROJECT_VERSION}: ${_qm_latest}")
endif()
set(QM_CHANGELOG ${PROJECT_BINARY_DIR}/${QM_DOC_DIR}/changelog.gz)
add_custom_command(OUTPUT ${QM_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E copy ${QM_DEB_DIR}/changelog ${PROJECT_BINARY_DIR}/${QM_DOC_DIR}/changelog
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/${QM_DOC_DIR}/changelog
  DEPENDS ${QM_DEB_DIR}/changelog VERBATIM)

find_program(QM_HELP2MAN help2man REQUIRED)
set(QM_MAN_PAGE ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1/quillmarsh.1.gz)
add_custom_command(OUTPUT ${QM_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DQM_PROGRAM=$<TARGET_FILE:quillmarsh> -DQM_HELP2MAN=${QM_HELP2MAN}
          -DQM_MAN_INCLUDE=${PROJECT_SOURCE_DIR}/src/main/quillmarsh.h2m -DQM_MAN_OUTPUT=${QM_MAN_PAGE}
          -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
  DEPENDS quillmarsh ${PROJECT_SOURCE_DIR}/src/main/quillmarsh.h2m ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
  VERBATIM)
add_custom_target(quillmarsh-documentation ALL DEPENDS ${QM_CHANGELOG} ${QM_MAN_PAGE})
install(FILES ${QM_CHANGELOG} DESTINATION ${QM_DOC_DIR})
install(FILES ${QM_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Installs the licence file FILE (when it is there) under the name NAME in
# the documentation, with a link to it of that name in DATA_DIR.
function(qm_install_licence file name data_dir)
  install(FILES "${file}" DESTINATION ${QM_DOC_DIR} RENAME ${name} OPTIONAL)
  file(RELATIVE_PATH _target "/prefix/${data_dir}" "/prefix/${QM_DOC_DIR}/${name}")
  install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    if(EXISTS \"\${_root}/${QM_DOC_DIR}/${name}\")
      file(MAKE_DIRECTORY \"\${_root}/${data_dir}\")
      message(STATUS \"Installing: \${_root}/${data_dir}/${name} -> ${_target}\")
      file(CREATE_LINK \"${_target}\" \"\${_root}/${data_dir}/${name}\" SYMBOLIC)
    endif()")
endfunction()
