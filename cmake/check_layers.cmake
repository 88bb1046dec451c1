cmake_minimum_required(VERSION 3.25)
# Reads the #include lines of the sources and fails on an include that crosses a layer upwards or
# sideways:
#   src/core     nothing from ui/, app/ or features/, and no widget header (the core links no widgets);
#   src/ui       nothing from features/ or app/;
#   src/features nothing from app/ and nothing of another part (features/<other>/): parts reach
#                each other only through the navigation seam in ui/, and only src/app includes
#                every part; the sources outside views/ build the core library: nothing from ui/
#                and no widget header either.
# Widget headers are the names the Qt Widgets and OpenGL Widgets modules install.
# Run: cmake -DSOURCE_DIR=<repo> -DWIDGET_HEADER_DIRS=<dir;dir> -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(widget_headers "")
foreach(dir IN LISTS WIDGET_HEADER_DIRS)
  get_filename_component(module ${dir} NAME)
  list(APPEND widget_headers ${module})
  file(GLOB names RELATIVE ${dir} ${dir}/*)
  foreach(name IN LISTS names)
    if(NOT IS_DIRECTORY ${dir}/${name})
      list(APPEND widget_headers ${name})
    endif()
  endforeach()
endforeach()
if(NOT widget_headers)
  message(FATAL_ERROR "No widget headers found in '${WIDGET_HEADER_DIRS}'")
endif()
list(REMOVE_DUPLICATES widget_headers)

set(crossings "")
function(check_files layer forbidden_re check_widgets)
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    set(file_forbidden_re "${forbidden_re}")
    set(file_checks_widgets ${check_widgets})
    set(part "")
    if(layer STREQUAL "features")
      string(REGEX REPLACE "^src/features/([^/]+)/.*" "\\1" part "${rel}")
      if(rel MATCHES "/views/")
        set(file_checks_widgets FALSE)
      else()
        set(file_forbidden_re "${forbidden_re}|ui")
      endif()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(file_forbidden_re AND line MATCHES "#[ \t]*include[ \t]*[\"<](${file_forbidden_re})/")
        list(APPEND crossings "${rel}: ${line}")
      elseif(part AND line MATCHES "#[ \t]*include[ \t]*[\"<]features/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL part)
        list(APPEND crossings "${rel}: ${line} (another part)")
      elseif(file_checks_widgets AND line MATCHES "#[ \t]*include[ \t]*<([^>/]+)(/[^>]*)?>")
        if(CMAKE_MATCH_1 IN_LIST widget_headers)
          list(APPEND crossings "${rel}: ${line} (a widget header)")
        endif()
      endif()
    endforeach()
  endforeach()
  set(crossings ${crossings} PARENT_SCOPE)
endfunction()

check_files(core "ui|app|features" TRUE)
check_files(ui "app|features" FALSE)
check_files(features "app" TRUE)

if(crossings)
  list(LENGTH crossings count)
  list(JOIN crossings "\n  " text)
  message(FATAL_ERROR "${count} include(s) cross a layer:\n  ${text}")
endif()
message(STATUS "No include crosses a layer")
