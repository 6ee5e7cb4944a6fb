# GoogleTest from Debian's source package, built with the project's 32-bit flags,
# and the helper that declares one test binary.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

find_program(XVFB_RUN xvfb-run)

# tavro_test(<name> SOURCES <files...> [LIBS <libs...>] [DISPLAY] [LABELS <labels...>])
# DISPLAY runs the test under xvfb-run, for tests that open windows.
function(tavro_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    TAVRO_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVRO_TEST_SRC_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TAVRO_APP_DIR="${TAVRO_APP_DIR}")
  if(T_DISPLAY AND XVFB_RUN)
    add_test(NAME ${name} COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
