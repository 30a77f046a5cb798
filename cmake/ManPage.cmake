# Writes the man page from the program's own help, so that the two never
# disagree: help2man turns `quillmarsh --help` and `--version` into the page,
# each command of the help's "Commands:" list gets a section with its own
# `quillmarsh COMMAND --help`, and QM_MAN_INCLUDE adds the files, the
# environment and where to read more. The program runs with a home of its
# own, so nothing of the user's is read or written.
# Usage: cmake -DQM_PROGRAM=... -DQM_HELP2MAN=... -DQM_MAN_INCLUDE=... -DQM_MAN_OUTPUT=... -P ManPage.cmake
get_filename_component(_work "${QM_MAN_OUTPUT}.home" ABSOLUTE)
file(REMOVE_RECURSE "${_work}")
file(MAKE_DIRECTORY "${_work}")
set(_env ${CMAKE_COMMAND} -E env HOME=${_work} XDG_CONFIG_HOME=${_work}/config XDG_DATA_HOME=${_work}/data
    XDG_CACHE_HOME=${_work}/cache DBUS_SESSION_BUS_ADDRESS=unix:path=${_work}/no-bus LC_ALL=C.UTF-8
    --unset=QUILLMARSH_MODEL_DIR)

execute_process(COMMAND ${_env} "${QM_PROGRAM}" --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "quillmarsh --help failed (${_rc})")
endif()

# The command names: the first word of each line of the "Commands:" list.
string(REGEX MATCH "\nCommands:\n(.*)" _list "${_help}")
string(REGEX REPLACE "\n\n.*" "" _list "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" _lines "${_list}")
set(_commands "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^  ([a-z][a-z-]*)")
    list(APPEND _commands ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES _commands)
list(REMOVE_ITEM _commands help)
if(NOT _commands)
  message(FATAL_ERROR "no commands found in quillmarsh --help")
endif()

file(READ "${QM_MAN_INCLUDE}" _include)
string(APPEND _include "[COMMANDS]\nEach command's own help, as \\fBquillmarsh help COMMAND\\fR prints it.\n")
foreach(_command IN LISTS _commands)
  execute_process(COMMAND ${_env} "${QM_PROGRAM}" ${_command} --help OUTPUT_VARIABLE _text RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "quillmarsh ${_command} --help failed (${_rc})")
  endif()
  # As printed, in no-fill mode: backslashes escaped, and no line taken for
  # a request.
  string(REPLACE "\\" "\\e" _text "\n${_text}")
  string(REPLACE "\n." "\n\\&." _text "${_text}")
  string(REPLACE "\n'" "\n\\&'" _text "${_text}")
  string(APPEND _include ".SS \"quillmarsh ${_command}\"\n.nf${_text}.fi\n")
endforeach()
file(WRITE "${_work}/quillmarsh.h2m" "${_include}")

get_filename_component(_page "${QM_MAN_OUTPUT}" NAME_WLE)
get_filename_component(_folder "${QM_MAN_OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_folder}")
execute_process(COMMAND ${_env} "${QM_HELP2MAN}" --no-info --section=1 --manual=Quillmarsh
                        "--name=catalog of every drive, disc and share you own"
                        "--include=${_work}/quillmarsh.h2m" "--output=${_folder}/${_page}" "${QM_PROGRAM}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${_rc})")
endif()
# Compressed as Debian does: best compression, no name or time stamp inside.
execute_process(COMMAND gzip -9nf "${_folder}/${_page}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip failed (${_rc})")
endif()
file(REMOVE_RECURSE "${_work}")
