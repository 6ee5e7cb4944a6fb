# The front end's fuzz target: built with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer from the front end's sources (the generated
# scanner and parser included) and the compiler's support below it, one
# object per source so that the build runs in parallel. It runs as a test for a
# bounded time, seeded with the program fixtures, the inputs of faults it
# found (fuzz/seeds) and the language's words.
find_program(TAVRO_CLANGXX NAMES clang++)
if(NOT TAVRO_CLANGXX)
  message(STATUS "clang++ not found: the script fuzz target is not built")
  return()
endif()

set(script_fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/script_fuzz.cpp)
foreach(library tavro_compiler_front tavro_compiler_support)
  get_target_property(library_sources ${library} SOURCES)
  get_target_property(library_dir ${library} SOURCE_DIR)
  list(FILTER library_sources INCLUDE REGEX "\\.cpp$")
  foreach(source IN LISTS library_sources)
    if(IS_ABSOLUTE ${source})
      list(APPEND script_fuzz_sources ${source})
    else()
      list(APPEND script_fuzz_sources ${library_dir}/${source})
    endif()
  endforeach()
endforeach()
list(APPEND script_fuzz_sources ${PROJECT_SOURCE_DIR}/platform/file_replacement.cpp
                                ${PROJECT_SOURCE_DIR}/platform/folders.cpp
                                ${PROJECT_SOURCE_DIR}/platform/file_status.cpp)

set(script_fuzz_flags -std=c++20 -m32 -msse2 -g -O1 -fno-sanitize-recover=undefined
    -I${PROJECT_SOURCE_DIR})
set(script_fuzz_objects)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/script_fuzz_objects)
foreach(source IN LISTS script_fuzz_sources)
  get_filename_component(stem ${source} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/script_fuzz_objects/${stem}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${TAVRO_CLANGXX} ${script_fuzz_flags} -fsanitize=fuzzer-no-link,address,undefined
            -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Fuzz build: ${stem}.cpp")
  list(APPEND script_fuzz_objects ${object})
endforeach()
set(script_fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/script_fuzz)
add_custom_command(OUTPUT ${script_fuzz_binary}
  COMMAND ${TAVRO_CLANGXX} -m32 -fsanitize=fuzzer,address,undefined ${script_fuzz_objects}
          -o ${script_fuzz_binary}
  DEPENDS ${script_fuzz_objects}
  COMMENT "Linking the script fuzz target")
add_custom_target(script_fuzz ALL DEPENDS ${script_fuzz_binary})
# The generated scanner and parser come from the front end's own target.
add_dependencies(script_fuzz tavro_compiler_front)

set(script_fuzz_corpus ${CMAKE_CURRENT_BINARY_DIR}/script_fuzz_corpus)
add_test(NAME script_fuzz
  COMMAND sh -c "mkdir -p '${script_fuzz_corpus}' && exec '${script_fuzz_binary}' -max_total_time=10 -seed=1 -max_len=4096 -timeout=10 -dict='${CMAKE_CURRENT_SOURCE_DIR}/fuzz/script.dict' '${script_fuzz_corpus}' '${CMAKE_CURRENT_SOURCE_DIR}/programs' '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds'")
set_tests_properties(script_fuzz PROPERTIES LABELS fuzz ENVIRONMENT "${TAVRO_FUZZ_ENV}")
