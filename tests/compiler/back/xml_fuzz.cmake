# The XML reader's fuzz target: built with clang's libFuzzer and
# AddressSanitizer straight from the reader's sources (they need no platform
# layer), and run as a test for a few seconds from the fixtures as seeds.
find_program(TAVRO_CLANGXX NAMES clang++)
if(NOT TAVRO_CLANGXX)
  message(STATUS "clang++ not found: the XML fuzz target is not built")
  return()
endif()

set(xml_fuzz_sources
  ${PROJECT_SOURCE_DIR}/compiler/back/xml_document.cpp
  ${PROJECT_SOURCE_DIR}/compiler/back/mfc_string.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/xml_fuzz.cpp)
set(xml_fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/xml_fuzz)
add_custom_command(OUTPUT ${xml_fuzz_binary}
  COMMAND ${TAVRO_CLANGXX} -std=c++20 -m32 -msse2 -g -O1
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
          -I${PROJECT_SOURCE_DIR} ${xml_fuzz_sources} -o ${xml_fuzz_binary}
  DEPENDS ${xml_fuzz_sources}
          ${PROJECT_SOURCE_DIR}/compiler/back/xml_document.h
          ${PROJECT_SOURCE_DIR}/compiler/back/mfc_string.h
  COMMENT "Building the XML reader's fuzz target")
add_custom_target(xml_fuzz ALL DEPENDS ${xml_fuzz_binary})

set(xml_fuzz_corpus ${CMAKE_CURRENT_BINARY_DIR}/xml_fuzz_corpus)
add_test(NAME xml_fuzz
  COMMAND sh -c "mkdir -p '${xml_fuzz_corpus}' && exec '${xml_fuzz_binary}' -max_total_time=5 -seed=1 -max_len=4096 '${xml_fuzz_corpus}' '${CMAKE_CURRENT_SOURCE_DIR}/xml_fixtures'")
set_tests_properties(xml_fuzz PROPERTIES LABELS fuzz ENVIRONMENT "${TAVRO_FUZZ_ENV}")
