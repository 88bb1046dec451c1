# What `cmake --install <build> --prefix <P>` puts in place, and (packaging.cmake) the Debian package
# made of the same rules: the client, its two libraries in a folder of their own, and on Linux the
# desktop entry, the icons and the AppStream metadata (packaging/). The sample API, the tests, the
# benchmarks and the fuzz targets have no install rules: they stay in the build folder.
include(GNUInstallDirs)

install(TARGETS tarvio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARVIO_LIBRARY_TYPE STREQUAL "SHARED")
  # The libraries are the client's own, not for other programs to link: a private folder (in the
  # multiarch one where the system has it, as Debian keeps a program's own libraries), found from
  # the executable's place, so that the installed client runs from any prefix.
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(TARVIO_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tarvio)
  else()
    set(TARVIO_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarvio)
  endif()
  file(RELATIVE_PATH _libs_from_bin /${CMAKE_INSTALL_BINDIR} /${TARVIO_INSTALL_PRIVATE_LIBDIR})
  set_target_properties(tarvio PROPERTIES INSTALL_RPATH "$ORIGIN/${_libs_from_bin}")
  set_target_properties(tarvio_ui PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS tarvio_core tarvio_ui LIBRARY DESTINATION ${TARVIO_INSTALL_PRIVATE_LIBDIR})
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(_packaging ${CMAKE_BINARY_DIR}/packaging)
# The desktop entry and the metadata carry the id, the version and its release date of the top
# CMakeLists.txt.
configure_file(${CMAKE_SOURCE_DIR}/packaging/tarvio.desktop.in ${_packaging}/${TARVIO_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tarvio.metainfo.xml.in ${_packaging}/${TARVIO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_packaging}/${TARVIO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/${TARVIO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the logo (assets/images/app_logo.png) drawn as a vector, installed as the theme's
# scalable icon and drawn by the build at the theme's usual sizes.
add_executable(icon_render ${CMAKE_SOURCE_DIR}/tools/icon_render/icon_render.cpp)
target_link_libraries(icon_render PRIVATE Qt6::Svg Qt6::Gui tarvio_warnings)
set_target_properties(icon_render PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/icon_render)
set(TARVIO_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/tarvio.svg)
set(TARVIO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_icons ${_packaging}/icons/hicolor)
set(_icon_files "")
foreach(size IN LISTS TARVIO_ICON_SIZES)
  list(APPEND _icon_files ${_icons}/${size}x${size}/apps/${TARVIO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${_icon_files}
  COMMAND icon_render ${TARVIO_ICON_SVG} ${TARVIO_APP_ID} ${_icons} ${TARVIO_ICON_SIZES}
  DEPENDS icon_render ${TARVIO_ICON_SVG}
  COMMENT "Drawing the icon at the theme's sizes" VERBATIM)
add_custom_target(tarvio_icons ALL DEPENDS ${_icon_files})
install(DIRECTORY ${_icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${TARVIO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${TARVIO_APP_ID}.svg)

include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
