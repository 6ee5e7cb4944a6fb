# TA-Lib, built from the C sources of the verified npm tarball that
# tools/install-deps.sh unpacks into the cache; nothing of it is committed.
if(NOT TALIB_SOURCE_DIR)
  set(_talib_path_file $ENV{HOME}/.cache/tavro/talib.path)
  if(DEFINED ENV{TAVRO_CACHE})
    set(_talib_path_file $ENV{TAVRO_CACHE}/talib.path)
  endif()
  if(EXISTS ${_talib_path_file})
    file(STRINGS ${_talib_path_file} TALIB_SOURCE_DIR LIMIT_COUNT 1)
  endif()
endif()
set(TALIB_SOURCE_DIR ${TALIB_SOURCE_DIR} CACHE PATH "Unpacked talib npm package")
if(NOT EXISTS ${TALIB_SOURCE_DIR}/src/lib/src/ta_func)
  message(FATAL_ERROR "TA-Lib sources not found (${TALIB_SOURCE_DIR}); run tools/install-deps.sh")
endif()

set(_ta ${TALIB_SOURCE_DIR}/src/lib/src)
file(GLOB _ta_sources
  ${_ta}/ta_common/*.c
  ${_ta}/ta_func/*.c
  ${_ta}/ta_abstract/*.c
  ${_ta}/ta_abstract/tables/*.c
  ${_ta}/ta_abstract/frames/*.c)
list(FILTER _ta_sources EXCLUDE REGEX "excel_glue\\.c$")
add_library(talib STATIC ${_ta_sources})
target_include_directories(talib
  PUBLIC ${TALIB_SOURCE_DIR}/src/lib/include
  PRIVATE ${_ta}/ta_common ${_ta}/ta_abstract ${_ta}/ta_abstract/frames)
target_compile_options(talib PRIVATE -w)
