# Copies the repository's runtime content into the program folder: runtime/<Folder>
# to <app>/<Folder>, the script headers include/ to <app>/include, and the
# scripting guide and function reference of docs/ to <app>/Help, where the
# help page links them. Files that the program writes (logs, data, trained
# files) are never touched.
file(GLOB folders RELATIVE ${SRC}/runtime ${SRC}/runtime/*)
foreach(f ${folders})
  if(IS_DIRECTORY ${SRC}/runtime/${f})
    file(COPY ${SRC}/runtime/${f} DESTINATION ${DST})
  endif()
endforeach()
if(IS_DIRECTORY ${SRC}/include)
  file(COPY ${SRC}/include/ DESTINATION ${DST}/include)
endif()
foreach(doc SCRIPTING.md FUNCTIONS.md)
  if(EXISTS ${SRC}/docs/${doc})
    file(COPY ${SRC}/docs/${doc} DESTINATION ${DST}/Help)
  endif()
endforeach()
