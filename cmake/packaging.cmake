# The Debian package: `cpack --config <build>/CPackConfig.cmake -B <folder>` (or `cpack` in the build
# folder) makes tarvio_<version>_<arch>.deb of the install rules (install_rules.cmake), with the
# version of the top CMakeLists.txt. Its dependencies are those dpkg-shlibdeps finds in what the
# programs link, and libmpv, which the client loads at run time. The font needs no package: the
# client carries it in its resources.

set(TARVIO_PACKAGE_MAINTAINER "The Tarvio developers <packages@tarvio.app>")

# The copyright file: the program's, and the licence of the font it carries.
set(_doc ${CMAKE_BINARY_DIR}/packaging/doc)
file(READ ${CMAKE_SOURCE_DIR}/packaging/copyright.in _copyright)
string(CONFIGURE "${_copyright}" _copyright @ONLY)
if(TARVIO_BUNDLED_FONT)
  file(READ ${TARVIO_FONT_DIR}/OFL.txt _font_licence)
  string(APPEND _copyright "\nThe client carries the Vazirmatn font (in libtarvio_ui.so), under the SIL Open Font License 1.1:\n\n"
    "${_font_licence}")
endif()
file(WRITE ${_doc}/copyright.part "${_copyright}")
configure_file(${_doc}/copyright.part ${_doc}/copyright COPYONLY)
install(FILES ${_doc}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog a Debian package carries: this version, on its release day (its day of the week by
# Zeller's rule), compressed as Debian's tools do (gzip -9n: no name or time in it).
set(_weekday_names Sat Sun Mon Tue Wed Thu Fri)
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _date "${TARVIO_RELEASE_DATE}")
if(NOT _date)
  message(FATAL_ERROR "TARVIO_RELEASE_DATE must be a date as YYYY-MM-DD")
endif()
math(EXPR _year "${CMAKE_MATCH_1}")
math(EXPR _month "${CMAKE_MATCH_2}")
math(EXPR _day "${CMAKE_MATCH_3}")
if(_month LESS 3)
  math(EXPR _month "${_month} + 12")
  math(EXPR _year "${_year} - 1")
endif()
math(EXPR _weekday "(${_day} + (13 * (${_month} + 1)) / 5 + ${_year} + ${_year} / 4 - ${_year} / 100 + ${_year} / 400) % 7")
list(GET _weekday_names ${_weekday} _weekday_name)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR _month_index "${CMAKE_MATCH_2} - 1")
list(GET _months ${_month_index} _month_name)
set(TARVIO_CHANGELOG_DATE "${_weekday_name}, ${CMAKE_MATCH_3} ${_month_name} ${CMAKE_MATCH_1} 00:00:00 +0000")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${_doc}/changelog @ONLY)
if(NOT EXISTS ${_doc}/changelog.gz OR ${_doc}/changelog IS_NEWER_THAN ${_doc}/changelog.gz)
  execute_process(COMMAND gzip -9nc ${_doc}/changelog OUTPUT_FILE ${_doc}/changelog.gz RESULT_VARIABLE _gzip)
  if(NOT _gzip EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${_doc}/changelog")
  endif()
endif()
install(FILES ${_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvio developers")
set(CPACK_PACKAGE_CONTACT "${TARVIO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Tarvio film and series service")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarvio is a Persian-language subscription service for films and series. Its
desktop client browses the home feed and the archive, searches, opens a
title's page, plays video through libmpv and downloads files with resume.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${TARVIO_INSTALL_PRIVATE_LIBDIR})
# Loaded at run time (QLibrary), so no link names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2")
# What the client uses where it is there: the image formats of posters beyond PNG and JPEG (WebP
# among them), the toolkit's own Persian words, and the desktop's opener of addresses and folders.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
