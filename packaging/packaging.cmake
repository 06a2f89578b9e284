# What `cmake --install` puts in besides the programs, and the Debian package of it all (`make deb`).
#   The manual pages from their scdoc sources, the AppStream metainfo, the icons the game draws,
#   the desktop entry, and the package's copyright and changelog.
include(GNUInstallDirs)
set(VV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/viivaruutu)

# Manual pages, compressed as Debian installs them.
find_program(VV_SCDOC scdoc REQUIRED)
find_program(VV_GZIP gzip REQUIRED)
set(VV_MAN_PAGES viivaruutu.6 viivaruutu-headless.6 viivaruutu-server.6 viivaruutu-match.6)
set(VV_MAN_OUTPUTS)
foreach(page ${VV_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${VV_SCDOC} < ${source} > ${PROJECT_BINARY_DIR}/man/${page}
    COMMAND ${VV_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${source} VERBATIM)
  list(APPEND VV_MAN_OUTPUTS ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(man ALL DEPENDS ${VV_MAN_OUTPUTS})
install(FILES ${VV_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(TARGETS viivaruutu-headless viivaruutu-server viivaruutu-match RUNTIME DESTINATION ${VIIVARUUTU_BINDIR})

# The server's unit names the installed server and the installed page, wherever the prefix puts them.
set(VIIVARUUTU_WEB_SITE "" CACHE PATH "A built web page (build-web/site) to install for the server to serve")
set(VV_WEB_DIR ${CMAKE_INSTALL_FULL_DATADIR}/viivaruutu/web)
if(IS_ABSOLUTE ${VIIVARUUTU_BINDIR})
  set(VV_SERVER_PATH ${VIIVARUUTU_BINDIR}/viivaruutu-server)
else()
  set(VV_SERVER_PATH ${CMAKE_INSTALL_PREFIX}/${VIIVARUUTU_BINDIR}/viivaruutu-server)
endif()
if(VIIVARUUTU_WEB_SITE)
  if(NOT EXISTS ${VIIVARUUTU_WEB_SITE}/index.html)
    message(FATAL_ERROR "VIIVARUUTU_WEB_SITE=${VIIVARUUTU_WEB_SITE} holds no built page (index.html)")
  endif()
  install(DIRECTORY ${VIIVARUUTU_WEB_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/viivaruutu/web)
  set(VV_WEB_OPTION " --web ${VV_WEB_DIR}")
else()
  # Without the page the server still holds matches for the window and the runner.
  set(VV_WEB_OPTION "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/viivaruutu-server.service.in
  ${PROJECT_BINARY_DIR}/viivaruutu-server.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/viivaruutu-server.service DESTINATION lib/systemd/system)
# What the manual pages refer to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/docs/online.md
  ${PROJECT_SOURCE_DIR}/docs/scaling.md DESTINATION ${VV_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/fi.tervaskanto.viivaruutu.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VV_DOCDIR})
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.Debian.gz
  COMMAND ${VV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${VV_DOCDIR})

# The Debian package: the programs in /usr/games (make deb sets VIIVARUUTU_BINDIR), their libraries'
# packages found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME viivaruutu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Viivaruutu 2 maintainers <maintainers@viivaruutu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five in a row for two players at one keyboard")
set(CPACK_PACKAGE_DESCRIPTION "Viivaruutu 2 is a five-in-a-row game made by Tervaskanto in 1996 for DOS
and VGA, brought back as a modern program: a board of 30 columns by 17 rows,
the original 320 x 200 picture with its palette fades and colour cycling,
and Finnish texts. It plays in a window; a headless runner replays key
scripts and recordings and writes pictures and animations of them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
