# What `cmake --install` puts where, and the Debian package made from it (cpack -G DEB;
# scripts/package.sh builds and checks it).
include(GNUInstallDirs)

install(TARGETS tessarel tessarel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Menu entry and the program's icon in the hicolor theme, drawn from the one SVG.
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/tessarel.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(TESSAREL_ICON ${CMAKE_SOURCE_DIR}/resources/icons/tessarel.svg)
install(FILES ${TESSAREL_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TESSAREL_PACKAGE_FILES "")
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/package/icons/${size}/tessarel.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TESSAREL_ICON}
    DEPENDS ${TESSAREL_ICON} VERBATIM)
  list(APPEND TESSAREL_PACKAGE_FILES ${png})
  install(FILES ${png}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages, with the version filled in, compressed as Debian wants them.
foreach(page tessarel.1 tessarel-cli.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/package/man/${page}
    @ONLY)
  set(gz ${CMAKE_BINARY_DIR}/package/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/man/${page} > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/package/man/${page})
  list(APPEND TESSAREL_PACKAGE_FILES ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's own documents: copyright, the Debian changelog, the German CHANGELOG. Debian
# looks for them under the package's name, not the project's.
set(TESSAREL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tessarel)
configure_file(${CMAKE_SOURCE_DIR}/docs/debian/changelog.in
  ${CMAKE_BINARY_DIR}/package/doc/changelog @ONLY)
foreach(doc changelog CHANGELOG.md)
  if(doc STREQUAL "changelog")
    set(in ${CMAKE_BINARY_DIR}/package/doc/changelog)
  else()
    set(in ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
  endif()
  set(gz ${CMAKE_BINARY_DIR}/package/doc/${doc}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9n -c ${in} > ${gz} DEPENDS ${in})
  list(APPEND TESSAREL_PACKAGE_FILES ${gz})
  install(FILES ${gz} DESTINATION ${TESSAREL_DOCDIR})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/debian/copyright DESTINATION ${TESSAREL_DOCDIR})
add_custom_target(package_files ALL DEPENDS ${TESSAREL_PACKAGE_FILES})

# Shell completion, the nightly backup (a systemd user timer, off until enabled), and the
# built-in report templates and help pages as data files.
install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/tessarel-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/resources/systemd/tessarel-backup.service
  ${CMAKE_SOURCE_DIR}/resources/systemd/tessarel-backup.timer
  DESTINATION lib/systemd/user)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/resources/systemd/nachtsicherung
  DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessarel)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/reports ${CMAKE_SOURCE_DIR}/resources/help
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tessarel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessarel-Team")
set(CPACK_PACKAGE_CONTACT "Tessarel-Team <team@tessarel.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lagerbuch für Sprengstofflager nach dem Sprengstoffgesetz")
# The body only: CPack puts the summary above it, indents every line and marks the empty
# line between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tessarel führt das vorgeschriebene Lagerbuch eines Sprengstofflagers: jeden
Lagereingang (eine Zeile je Produktcode, mit dem Handscanner oder aus einer
Lieferdatei), jeden Lagerausgang nach Prüfung von Erlaubnis und Ausweis des
Empfängers, die Stammdaten dazu, Ausgabescheine und Listen mit PDF-Kopie,
Exporte und Datensicherungen, in einer verschlüsselten Datenbank.

Enthält das Programm tessarel und das Befehlszeilenwerkzeug tessarel-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: Qt's SVG plugins (the icons), and
# recommended its German texts of the standard dialogs and the keyring tool of the nightly
# backup.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libsecret-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
