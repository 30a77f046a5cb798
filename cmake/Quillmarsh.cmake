# One static library per source folder. Sources are picked up from the folder
# itself (not its subfolders, which are libraries of their own), so adding a
# file needs no edit here; each library names the libraries it may use:
# DEPS are those its headers include (its users see them too), PRIVATE_DEPS
# those only its sources use. EXCLUDE names sources of the folder that another
# library of the same folder builds instead.
function(qm_library target)
  cmake_parse_arguments(QM "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_excluded IN LISTS QM_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
    list(REMOVE_ITEM _units ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  if(NOT _units)
    # A folder without sources yet still gives its users the include path.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${QM_DEPS} ${QM_PRIVATE_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${QM_DEPS} PRIVATE ${QM_PRIVATE_DEPS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# One GoogleTest executable per test folder, registered case by case with CTest.
function(qm_test_suite target)
  cmake_parse_arguments(QM "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _units)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE qm_testsupport qm_testmain ${QM_DEPS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  include(GoogleTest)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8;LANG=C.UTF-8")
endfunction()

# An interface suite. OFFSCREEN suites (view models, widgets that need no real
# display) are registered case by case on the offscreen platform. XVFB suites
# open real windows: the whole executable runs under one private X server
# started by the launcher script, and writes its screenshots to
# build/screenshots.
function(qm_gui_test_suite target)
  cmake_parse_arguments(QM "OFFSCREEN;XVFB" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${QM_SOURCES})
  target_link_libraries(${target} PRIVATE qm_testsupport qm_gui_testmain ${QM_DEPS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  set(_env "TZ=UTC;LC_ALL=C.UTF-8;LANG=C.UTF-8")
  if(QM_XVFB)
    add_test(NAME ${target}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-under-xvfb $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
  else()
    include(GoogleTest)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${_env};QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
