# Installation: the set-user-ID binary, the shipped parameter defaults, and
# the administrator's files only where none exists yet.
#
# The layout is the system's own and absolute; DESTDIR stages it elsewhere.

set(MENDOR_DIST ${CMAKE_SOURCE_DIR}/dist)

install(TARGETS mendor RUNTIME DESTINATION /usr/sbin
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE SETUID)

# The remote client runs with the invoking user's identity: never set-user-ID.
# Installed as a target, so that --strip and the package strip it too; it
# takes its installed name afterwards.
install(TARGETS mendor-remote RUNTIME DESTINATION /usr/lib/mendkit)
install(CODE [[
  file(RENAME "$ENV{DESTDIR}/usr/lib/mendkit/mendor-remote" "$ENV{DESTDIR}/usr/lib/mendkit/mendor.cim")
]])
# mendor runs the client at the platform's path: a link to it, made here when
# installing in place; a staged install (the package) leaves it to postinst.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    file(MAKE_DIRECTORY /usr/sadm/lib/mendkit)
    file(CREATE_LINK /usr/lib/mendkit/mendor.cim /usr/sadm/lib/mendkit/mendor.cim SYMBOLIC)
  endif()
]])

install(DIRECTORY ${MENDOR_DIST}/usr/lib/patch/ DESTINATION /usr/lib/patch
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)

install(CODE "set(mendor_dist \"${MENDOR_DIST}\")")
install(CODE [[
  set(root "$ENV{DESTDIR}")
  set(written "")

  # Never over an administrator's file, nor through a link in its place.
  foreach(file etc/patch/patch.conf etc/security/authorizations etc/logrotate.d/mendor)
    if(EXISTS "${root}/${file}" OR IS_SYMLINK "${root}/${file}")
      message(STATUS "Kept: ${root}/${file}")
    else()
      get_filename_component(dir "/${file}" DIRECTORY)
      file(INSTALL "${mendor_dist}/${file}" DESTINATION "${dir}"  # under DESTDIR
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      list(APPEND written "${root}/${file}")
    endif()
  endforeach()

  # The binary runs with its owner's identity: root. chown clears the
  # set-user-ID bit, so the mode is set again after it.
  set(binary "${root}/usr/sbin/mendor")
  execute_process(COMMAND id -u OUTPUT_VARIABLE installer OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(installer STREQUAL "0")
    foreach(file "${binary}" ${written})
      execute_process(COMMAND chown 0:0 "${file}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "cannot make ${file} owned by root")
      endif()
    endforeach()
    file(CHMOD "${binary}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE SETUID)
  else()
    message(WARNING "Not installing as root: ${binary} is not owned by root")
  endif()
]])

# The manual page, compressed as the distribution keeps them, and the completion.
set(MENDOR_MANPAGE_GZ ${CMAKE_BINARY_DIR}/mendor.8.gz)
add_custom_command(OUTPUT ${MENDOR_MANPAGE_GZ}
  COMMAND gzip -9 -n -c ${MENDOR_DIST}/usr/share/man/man8/mendor.8 > ${MENDOR_MANPAGE_GZ}
  DEPENDS ${MENDOR_DIST}/usr/share/man/man8/mendor.8 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${MENDOR_MANPAGE_GZ})
install(FILES ${MENDOR_MANPAGE_GZ} DESTINATION /usr/share/man/man8
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The copyright, the changelog (compressed, as the distribution keeps it) and
# the one lintian override, which says why in its comment.
set(MENDOR_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${MENDOR_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${MENDOR_DIST}/usr/share/doc/mendor/changelog > ${MENDOR_CHANGELOG_GZ}
  DEPENDS ${MENDOR_DIST}/usr/share/doc/mendor/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${MENDOR_CHANGELOG_GZ})
install(FILES ${MENDOR_DIST}/usr/share/doc/mendor/copyright ${MENDOR_CHANGELOG_GZ}
        DESTINATION /usr/share/doc/mendor PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${MENDOR_DIST}/usr/share/lintian/overrides/mendor DESTINATION /usr/share/lintian/overrides
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${MENDOR_DIST}/usr/share/bash-completion/completions/mendor
        DESTINATION /usr/share/bash-completion/completions
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Where the shipped defaults put downloaded updates and backout data: owned by
# root and writable by nobody else, since root tools work in them.
install(CODE [[
  foreach(dir var/spool/mendkit var/lib/mendkit var/lib/mendkit/backout)
    file(MAKE_DIRECTORY "$ENV{DESTDIR}/${dir}")
    file(CHMOD "$ENV{DESTDIR}/${dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
]])
