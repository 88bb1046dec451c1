cmake_minimum_required(VERSION 3.25)
# Shows that the layer check fails on each kind of crossing: it builds a small tree of sources with
# one planted crossing per rule beside clean includes, runs check_layers.cmake over it, and fails
# unless the check failed naming every planted file and none of the clean ones.
# Run: cmake -DWORK_DIR=<dir> -DCHECK=<check_layers.cmake> -DWIDGET_HEADER_DIRS=<dir;dir> -P check_layers_planted.cmake
if(NOT WORK_DIR OR NOT CHECK)
  message(FATAL_ERROR "WORK_DIR and CHECK must be set")
endif()

set(root ${WORK_DIR}/planted_layers)
file(REMOVE_RECURSE ${root})
# name;include — a crossing for each rule.
set(planted
  "src/core/models/core_to_ui.h|ui/theme/app_theme.h"
  "src/core/models/core_to_feature.h|features/home/home_shell_state.h"
  "src/core/models/core_widget.h|<QWidget>"
  "src/ui/chrome/ui_to_feature.h|features/title/views/media_single_screen.h"
  "src/ui/chrome/ui_to_app.h|app/shell_navigator.h"
  "src/features/title/views/view_to_other_view.cpp|features/account/views/purchase_standalone_screen.h"
  "src/features/player/services/service_to_other_part.cpp|features/title/media_single_screen_state.h"
  "src/features/home/home_state_to_ui.h|ui/navigation/navigator.h"
  "src/features/home/home_state_widget.h|<QLabel>"
  "src/features/browse/views/view_to_app.cpp|app/home_shell_composition.h")
# Includes the rules allow.
set(clean
  "src/app/composition.cpp|features/title/views/media_single_screen.h"
  "src/features/title/views/own_view.cpp|features/title/media_single_screen_state.h"
  "src/features/title/views/view_to_ui.cpp|ui/navigation/navigator.h"
  "src/features/title/views/view_widget.cpp|<QLabel>"
  "src/features/title/state_to_core.h|core/services/title/single_service.h"
  "src/ui/chrome/ui_to_core.h|core/models/navigation_types.h")
foreach(entry IN LISTS planted clean)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 header)
  if(header MATCHES "^<")
    file(WRITE ${root}/${name} "#include ${header}\n")
  else()
    file(WRITE ${root}/${name} "#include \"${header}\"\n")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} "-DWIDGET_HEADER_DIRS=${WIDGET_HEADER_DIRS}" -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "The layer check passed a tree with planted crossings:\n${text}")
endif()
set(problems "")
foreach(entry IN LISTS planted)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  string(FIND "${text}" "${name}:" at)
  if(at EQUAL -1)
    list(APPEND problems "not caught: ${name}")
  endif()
endforeach()
foreach(entry IN LISTS clean)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  string(FIND "${text}" "${name}:" at)
  if(NOT at EQUAL -1)
    list(APPEND problems "a clean include reported: ${name}")
  endif()
endforeach()
file(REMOVE_RECURSE ${root})
if(problems)
  list(JOIN problems "\n  " list)
  message(FATAL_ERROR "${list}\nThe check said:\n${text}")
endif()
message(STATUS "Every planted crossing was caught, and no clean include")
