# Writes, from the window module's dynamic symbols, what the program's link
# needs for it (cmake -DNM=... -DMODULE=... -DEXPORTS=... -DPULL=... -P):
#   EXPORTS: a dynamic list naming every symbol that the module uses or defines
#            with the program, so that the program exports its copies (the
#            module's references, and its copies of inline and template code
#            and their statics, bind to the program's);
#   PULL:    a linker script that asks for every symbol the module uses, so
#            that the program's static libraries give the objects that define
#            them even where the program itself doesn't call them.
execute_process(COMMAND ${NM} -D -P ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exports "")
set(pull "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ @]+)(@[^ ]*)? ([A-Za-z]) ")
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_3}")
    string(APPEND exports "  \"${name}\";\n")
    if(type STREQUAL "U")
      string(APPEND pull "  \"${name}\"\n")
    endif()
  endif()
endforeach()
file(WRITE ${EXPORTS}.new "{\n${exports}};\n")
file(WRITE ${PULL}.new "EXTERN(\n${pull})\n")
# Rewritten only when changed, so that the program is linked again only then.
file(COPY_FILE ${EXPORTS}.new ${EXPORTS} ONLY_IF_DIFFERENT)
file(COPY_FILE ${PULL}.new ${PULL} ONLY_IF_DIFFERENT)
file(REMOVE ${EXPORTS}.new ${PULL}.new)
