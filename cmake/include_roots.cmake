# tavro_include_root(<target> <paths...>): the target's own sources, and those
# that link it, find project headers only under the given folders and files
# (relative to the source tree), through a folder of symbolic links in the
# build tree that stands in for the whole tree as the include path. An include
# of anything else does not compile, so the build keeps a library from
# reaching above its floor. A target that links one of these and includes
# more names its own include path.
function(tavro_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "tavro_include_root(${target}): ${path} is not in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
