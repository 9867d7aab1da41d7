# What the program installs, and the Windows archive.
#
# Linux (GNUInstallDirs; Debian's layout with CMAKE_INSTALL_PREFIX=/usr): the show as
# games/tremavolk-invite, invite-capture and xmrender in bin/, the desktop entry, the AppStream
# metainfo, the icon at the hicolor theme's sizes (drawn by make_icon from the show's pictures)
# and the manual pages (section 6 for the show, 1 for the tools). The files of dist/ are
# filled in with the version and the install paths here.
#
# Windows: the target windows_archive makes tremavolk-invite-VERSION-win64.zip in the build
# folder (cmake/windows_archive.cmake says what it holds).
if(INVITE_LOGIC_ONLY OR EMSCRIPTEN)
  return()
endif()

set(INVITE_APP_ID party.tremavolk.invite)
# Where the release is published, beside its screenshot (the metainfo's home page and
# screenshot); whoever hosts the release sets it.
set(INVITE_HOMEPAGE "https://tremavolk.example/invite/" CACHE STRING
  "the address the release is published at, ending in /")
set(dist ${CMAKE_SOURCE_DIR}/dist)
set(dist_out ${CMAKE_BINARY_DIR}/dist)

if(WIN32)
  find_program(INVITE_GROFF groff)
  find_program(INVITE_WIN_STRIP x86_64-w64-mingw32-strip)
  find_program(INVITE_PYTHON python3)
  set(archive_name tremavolk-invite-${PROJECT_VERSION}-win64)
  add_custom_target(windows_archive
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR}
            -DNAME=${archive_name} -DVERSION=${PROJECT_VERSION} -DDATE=${INVITE_RELEASE_DATE}
            -DGROFF=${INVITE_GROFF} -DSTRIP=${INVITE_WIN_STRIP} -DPYTHON=${INVITE_PYTHON}
            -P ${CMAKE_SOURCE_DIR}/cmake/windows_archive.cmake
    DEPENDS invite xmrender
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${archive_name}.zip
    COMMENT "the Windows archive ${archive_name}.zip")
  return()
endif()

include(GNUInstallDirs)
set(INVITE_INSTALL_GAMESDIR games CACHE PATH "where the show is installed (below the prefix)")
if(IS_ABSOLUTE "${INVITE_INSTALL_GAMESDIR}")
  set(games_full ${INVITE_INSTALL_GAMESDIR})
else()
  set(games_full ${CMAKE_INSTALL_PREFIX}/${INVITE_INSTALL_GAMESDIR})
endif()
set(INVITE_SHOW_PATH ${games_full}/tremavolk-invite)

configure_file(${dist}/invite.desktop.in ${dist_out}/${INVITE_APP_ID}.desktop @ONLY)
configure_file(${dist}/invite.metainfo.xml.in ${dist_out}/${INVITE_APP_ID}.metainfo.xml @ONLY)
set(manual_pages tremavolk-invite.6 invite-capture.1 xmrender.1)
foreach(page ${manual_pages})
  configure_file(${dist}/man/${page}.in ${dist_out}/man/${page} @ONLY)
endforeach()

set(icon_sizes 16 24 32 48 64 128 256)
set(icons "")
foreach(size ${icon_sizes})
  list(APPEND icons ${dist_out}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_out}/icons
  COMMAND make_icon ${dist_out}/icons
  DEPENDS make_icon
  COMMENT "the icon, from the show's pictures")
add_custom_target(icons ALL DEPENDS ${icons})

install(PROGRAMS $<TARGET_FILE:invite> DESTINATION ${INVITE_INSTALL_GAMESDIR}
  RENAME tremavolk-invite)
install(TARGETS invite-capture xmrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dist_out}/${INVITE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist_out}/${INVITE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${icon_sizes})
  install(FILES ${dist_out}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${INVITE_APP_ID}.png)
endforeach()
foreach(page ${manual_pages})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${dist_out}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
