# How the libraries name their sources: by folder, each folder given by name.

# Adds the .cpp and .h files of each named folder (relative to the calling CMakeLists.txt; "." for
# its own) to the target. Only the folder itself is read, not the folders inside it: each of those
# is named where it belongs. A file added to a named folder is picked up at the next build.
function(tarvio_add_folders target)
  foreach(folder IN LISTS ARGN)
    get_filename_component(dir ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR "${target}: there is no folder ${dir}")
    endif()
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    target_sources(${target} PRIVATE ${files})
    set_property(GLOBAL APPEND PROPERTY TARVIO_OWNED_FOLDERS ${dir})
  endforeach()
endfunction()

# Stops the configure step when a folder under root holds sources that no library names (a new
# folder has to be given to one), or when two libraries name the same folder. The extra arguments
# are files that belong to no library (the program's main file).
function(tarvio_check_sources_owned root)
  get_property(owned GLOBAL PROPERTY TARVIO_OWNED_FOLDERS)
  set(seen "")
  foreach(dir IN LISTS owned)
    if(dir IN_LIST seen)
      message(FATAL_ERROR "${dir} is named by two libraries")
    endif()
    list(APPEND seen ${dir})
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h)
  list(REMOVE_ITEM files ${ARGN})
  set(orphans "")
  foreach(file IN LISTS files)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir IN_LIST owned)
      list(APPEND orphans ${dir})
    endif()
  endforeach()
  if(orphans)
    list(REMOVE_DUPLICATES orphans)
    string(REPLACE ";" "\n  " orphans "${orphans}")
    message(FATAL_ERROR "No library names these folders (add them to the CMakeLists.txt of their layer):\n  ${orphans}")
  endif()
endfunction()
