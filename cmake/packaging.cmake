# The Debian package (cpack -G DEB in the build directory): the tool in
# /usr/bin, the system's configuration file in /etc/tarnway (a conffile), the
# manual page and the user documentation with the copyright file and the
# changelog. It needs zip and unzip, which the default configuration names
# for QWK packets and the database archives, and recommends arj and lhasa for
# packets of those kinds; the libraries it is linked with (libdeflate, Nettle)
# come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rolling QWK message base for offline mail readers")
set(CPACK_PACKAGE_CONTACT "Tarnway developers <tarnway@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tarnway keeps a message base for every BBS whose QWK mail packets you
download. An offline mail reader such as MultiMail calls it where it would
call its unarchiver; each new packet is merged into the base stored beside
it, so that the reader shows the whole accumulated base of the BBS.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "arj, lhasa")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "multimail")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
