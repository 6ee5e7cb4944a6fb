# libFuzzer targets. A target's own sources (the harness and the reader it
# drives) are compiled by clang++ with libFuzzer, AddressSanitizer and UBSan
# instrumentation through tools/clang_fuzz.sh; everything else they call comes
# from the project's libraries as built, so the reader runs exactly as in the
# program. Each target runs for a few seconds in `make test` (label fuzz) from
# its seed folders, and for FUZZ_SECONDS under `make fuzz` (tools/fuzz.sh).
# Without clang++ (with its i386 runtimes) no fuzz target is built.
if(TAVRO_SANITIZE)
  set(TAVRO_CLANGXX "")  # the sweep's build: its sanitizer runtime is gcc's
else()
  find_program(TAVRO_CLANGXX NAMES clang++)
endif()
set(TAVRO_FUZZ_LAUNCHER ${PROJECT_SOURCE_DIR}/tools/clang_fuzz.sh)

# tavro_fuzz(<name> SOURCES <harness and instrumented sources...>
#            LIBS <libraries...> SEEDS <folders...> [DICT <file>] [MAX_LEN <n>])
function(tavro_fuzz name)
  cmake_parse_arguments(F "" "DICT;MAX_LEN" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT TAVRO_CLANGXX)
    message(STATUS "clang++ not found: ${name} is not built")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  tavro_use_test_services(${name} ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    CXX_COMPILER_LAUNCHER "${TAVRO_FUZZ_LAUNCHER};compile"
    CXX_LINKER_LAUNCHER "${TAVRO_FUZZ_LAUNCHER};link")
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  # The seeds go in as a file list: a folder of seeds can't be listed where
  # the i386 program runs emulated on a file system with 64-bit inode numbers.
  # Leaks are not looked for: engine memory lives as long as the process.
  set(seed_files)
  foreach(folder IN LISTS F_SEEDS)
    file(GLOB found LIST_DIRECTORIES false ${folder}/*)
    list(APPEND seed_files ${found})
  endforeach()
  list(FILTER seed_files EXCLUDE REGEX "\\.(py|md)$")
  string(REPLACE ";" "," seed_list "${seed_files}")
  # Memory is bounded per allocation, without libFuzzer's RSS thread: where
  # i386 code runs under qemu-user, all threads share one descriptor table,
  # so the thread pointer that a signal handler's return loads (the timeout's
  # alarm comes every few seconds) is the last started thread's, and the
  # target would go on with that thread's thread-local variables.
  set(options -max_len=${F_MAX_LEN} -timeout=10 -rss_limit_mb=0 -malloc_limit_mb=1536 -detect_leaks=0
      -seed_inputs=${seed_list})
  if(F_DICT)
    list(APPEND options -dict=${F_DICT})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  string(REPLACE ";" " " option_text "${options}")
  add_test(NAME ${name}
    COMMAND sh -c "mkdir -p '${corpus}' && exec '$<TARGET_FILE:${name}>' -max_total_time=5 -seed=1 -artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/${name}.' ${option_text} '${corpus}'")
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "${TAVRO_FUZZ_ENV}")
  # The long runs of `make fuzz`: one line per target for tools/fuzz.sh.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/${name}.run
    CONTENT "$<TARGET_FILE:${name}>\n${corpus}\n${option_text}\n${TAVRO_FUZZ_ENV}\n")
endfunction()
