# What a desktop installs besides the program and its resources, and the Debian package made of it
# all (bash scripts/package.sh). One application id names the desktop entry, the AppStream file
# and the icon.
set(TESSALY_APP_ID org.tessaly.Tessaly)

install(FILES packaging/${TESSALY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${TESSALY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon: the SVG and the PNGs rendered from it (packaging/render-icons.sh).
install(DIRECTORY packaging/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/icons/${TESSALY_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The manual page, from its scdoc source, compressed as Debian keeps manual pages.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
if(SCDOC_PROGRAM AND GZIP_PROGRAM)
  set(TESSALY_MAN_PAGE ${CMAKE_BINARY_DIR}/man/tessaly.1.gz)
  add_custom_command(
    OUTPUT ${TESSALY_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${SCDOC_PROGRAM}' < '${CMAKE_SOURCE_DIR}/docs/man/tessaly.1.scd' | '${GZIP_PROGRAM}' -9n > '${TESSALY_MAN_PAGE}'"
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/tessaly.1.scd
    COMMENT "Writing the manual page"
    VERBATIM)
  add_custom_target(tessaly_man ALL DEPENDS ${TESSALY_MAN_PAGE})
  install(FILES ${TESSALY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The package's changelog (packaging/debian/changelog), compressed as Debian keeps changelogs.
  set(TESSALY_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(
    OUTPUT ${TESSALY_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND sh -c "'${GZIP_PROGRAM}' -9n < '${CMAKE_SOURCE_DIR}/packaging/debian/changelog' > '${TESSALY_CHANGELOG}'"
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(tessaly_changelog ALL DEPENDS ${TESSALY_CHANGELOG})
  install(FILES ${TESSALY_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  message(WARNING "scdoc not found: the manual page is neither built nor installed (Debian package scdoc)")
endif()

# The Debian package. Its runtime dependencies come from the libraries the program links
# (dpkg-shlibdeps); the Qt platform plugins ship in libqt6gui6, which that finds.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "The Tessaly developers")
set(CPACK_PACKAGE_CONTACT "The Tessaly developers <developers@tessaly.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion for the web page open in your browser")
# The long description in lines of at most 80 characters, as Debian's checker asks.
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaly opens a window beside your browser for the page you are looking at:\n"
    "an image gallery of the page, a slideshow, album filing and one-click web\n"
    "tools (whois, speed test, IP location, page to PDF, save page).\n"
    "The package adds the Tessaly button to Debian's Chromium and Firefox ESR.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq is loaded on first use, not linked, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tessaly.example/Tessaly.html")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The Chromium host manifest in /etc is a configuration file; postinst and postrm link it into the
# folders of Google Chrome and Microsoft Edge under /etc/opt and take the links away again.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr | firefox | google-chrome-stable | microsoft-edge-stable | brave-browser")
include(CPack)
