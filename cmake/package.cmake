# The Debian package: `cpack -G DEB --config build/CPackConfig.cmake` packs what
# `cmake --install` installs (install.cmake), staged below DESTDIR since every
# destination is absolute.

set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)  # only where relative paths would go; there are none
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME mendor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "mendor maintainers <maintainers@users.noreply.c-seed-26886147.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administrator's front end for the host's software updates")
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "mendor installs downloaded updates in dependency order, removes installed\n"
  "updates, runs the update analysis service, reads and changes the update\n"
  "service's parameters, lists updates and restarts the host, for the users\n"
  "that the authorization database names. Its remote client carries a command\n"
  "to other systems through OpenSSH.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS unzip)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # adds the libraries each binary is linked with
# Every binary is stripped (install.cmake installs both as targets). No
# -dbgsym package: the one CPack 3.25 splits off lists absolute paths in its
# md5sums, which dpkg and lintian refuse.
set(CPACK_STRIP_FILES ON)
# The remote client reaches other systems through OpenSSH; mendor itself works without it.
if(TARGET mendor-remote)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openssh-client)
endif()

# The administrator's files: dpkg never replaces an edited one.
set(MENDOR_CONFFILES ${CMAKE_BINARY_DIR}/debian/conffiles)
file(WRITE ${MENDOR_CONFFILES} "/etc/logrotate.d/mendor\n/etc/patch/patch.conf\n/etc/security/authorizations\n")
# postinst links the remote client at the platform path mendor runs it from;
# postrm takes the link away.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MENDOR_CONFFILES} ${MENDOR_DIST}/debian/postinst
    ${MENDOR_DIST}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
