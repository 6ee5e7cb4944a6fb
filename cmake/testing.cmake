# GoogleTest from Debian's source package, built with the project's 32-bit flags,
# and the helper that declares one test binary.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# It is not the project's code, so it is built without the project's warnings.
get_directory_property(_project_options COMPILE_OPTIONS)
set(_googletest_options ${_project_options})
list(REMOVE_ITEM _googletest_options ${TAVRO_WARNINGS})
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_googletest_options}")
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_project_options}")
include(GoogleTest)

find_program(XVFB_RUN xvfb-run)

# Where the kernel runs no 32-bit code, i386 programs run under qemu-user
# (tools/install-deps.sh sets that up). There the sanitizers' leak checker,
# which stops the world with ptrace, hangs at exit, and a few kernel details
# (fault addresses of signals) differ: tests learn it from
# TAVRO_I386_EMULATED, and the fuzz targets run with TAVRO_FUZZ_ENV.
# AddressSanitizer works out a 32-bit program's address range from its stack:
# qemu puts the stack near 1 GiB and later mappings anywhere in 4 GiB, so after
# a few thousand inputs a block lands where the sanitizer has no shadow for it
# ("CHECK failed ... AddrIsInMem"). QEMU_RESERVED_VA gives the program the 3 GiB
# that an i386 kernel gives, which is what the sanitizer expects, and a small
# quarantine keeps a long run's memory flat.
try_run(_i386_probe_ran _i386_probe_built
  ${CMAKE_BINARY_DIR}/i386_probe ${PROJECT_SOURCE_DIR}/cmake/i386_probe.c
  COMPILE_DEFINITIONS -m32 LINK_OPTIONS -m32
  RUN_OUTPUT_VARIABLE _i386_machine)
string(STRIP "${_i386_machine}" _i386_machine)
if(_i386_machine MATCHES "^i[3-6]86$")
  set(TAVRO_I386_EMULATED 1)
  set(TAVRO_FUZZ_ENV "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16" "QEMU_RESERVED_VA=0xbf000000")
  message(STATUS "i386 programs run under emulation: leak checks of the fuzz targets are off")
else()
  set(TAVRO_I386_EMULATED 0)
  set(TAVRO_FUZZ_ENV "")
endif()

# tavro_links_library(<out> <library> <libs...>): true when one of the
# libraries is the library or links it, directly or through others.
function(tavro_links_library out library)
  set(found FALSE)
  set(seen "")
  set(queue ${ARGN})
  while(queue AND NOT found)
    list(POP_FRONT queue lib)
    if(lib STREQUAL library)
      set(found TRUE)
    elseif(TARGET ${lib} AND NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      get_target_property(type ${lib} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${lib} LINK_LIBRARIES)
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endif()
      get_target_property(ideps ${lib} INTERFACE_LINK_LIBRARIES)
      if(ideps)
        list(APPEND queue ${ideps})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tavro_use_service_doubles(<target>): the recording service doubles
# (tests/engine/service_doubles.h) fill the target's empty service slots.
function(tavro_use_service_doubles target)
  target_link_libraries(${target} PRIVATE tavro_service_doubles GTest::gtest)
endfunction()

# tavro_use_test_services(<target> <libs...>): the service doubles for a
# target that links the engine, and the engine-backed links of analysis
# (tests/analysis/installed_links.cpp) for one that links analysis.
function(tavro_use_test_services target)
  tavro_links_library(_engine tavro_engine ${ARGN})
  if(_engine)
    tavro_use_service_doubles(${target})
  endif()
  tavro_links_library(_analysis tavro_analysis ${ARGN})
  if(_analysis)
    target_link_libraries(${target} PRIVATE tavro_analysis_links)
  endif()
endfunction()

# Every test has a time-out, so that a test that hangs fails under its own
# name rather than holding the whole run: TAVRO_TEST_TIMEOUT seconds unless the
# test sets a TIMEOUT of its own. tavro_test sets it on its tests; for the
# tests added otherwise it is ctest's default time-out, which ctest reads from
# DartConfiguration.tcl in the build folder (`ctest --timeout` overrides that
# default, and only that).
set(TAVRO_TEST_TIMEOUT 1200 CACHE STRING "Seconds a test may take unless it sets a TIMEOUT of its own")
file(WRITE ${CMAKE_BINARY_DIR}/DartConfiguration.tcl
  "# Written by cmake/testing.cmake: the default time-out of a test, in seconds.\n"
  "TimeOut: ${TAVRO_TEST_TIMEOUT}\n")

# tavro_test(<name> SOURCES <files...> [LIBS <libs...>] [DISPLAY] [LABELS <labels...>]
#            [PARTS <filters...>] [TIMEOUT <seconds>])
# DISPLAY runs the test under xvfb-run, for tests that open windows. PARTS
# runs the binary's cases in parts side by side (tests/run_in_parts.sh): one
# part for each GoogleTest filter and one for the cases no filter names, for
# binaries whose cases wait on real time; the parts get a time limit a minute
# short of the test's time-out, so that the script ends them and shows their
# output before ctest ends it. TIMEOUT: the test's time-out, when it needs
# longer than TAVRO_TEST_TIMEOUT.
function(tavro_test name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS;PARTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${TAVRO_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  tavro_use_test_services(${name} ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # GoogleTest's assertions may follow an if without braces (each closes its
  # own else), which GCC's dangling-else warning can't see.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  target_compile_definitions(${name} PRIVATE
    TAVRO_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVRO_TEST_SRC_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TAVRO_APP_DIR="${TAVRO_APP_DIR}"
    TAVRO_I386_EMULATED=${TAVRO_I386_EMULATED})
  set(command $<TARGET_FILE:${name}>)
  if(T_PARTS)
    math(EXPR limit "${T_TIMEOUT} - 60")
    set(command bash ${PROJECT_SOURCE_DIR}/tests/run_in_parts.sh --time-limit ${limit} ${command} ${T_PARTS})
  endif()
  if(T_DISPLAY AND XVFB_RUN)
    add_test(NAME ${name} COMMAND ${XVFB_RUN} -a ${command})
  else()
    add_test(NAME ${name} COMMAND ${command})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/fuzzing.cmake)
