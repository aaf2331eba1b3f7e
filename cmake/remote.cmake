# The remote client: a program of its own that runs mendor commands on other
# systems through OpenSSH. It reads the local configuration as mendor does.
# Every source is named here, as for mendor itself.
set(MENDOR_REMOTE_DIR ${CMAKE_SOURCE_DIR}/src/remote)
add_library(mendorremote STATIC
  ${MENDOR_REMOTE_DIR}/fanout.cc
  ${MENDOR_REMOTE_DIR}/shown_lines.cc
  ${MENDOR_REMOTE_DIR}/names.cc
  ${MENDOR_REMOTE_DIR}/outcome.cc
  ${MENDOR_REMOTE_DIR}/ranges.cc
  ${MENDOR_REMOTE_DIR}/reports.cc
  ${MENDOR_REMOTE_DIR}/request.cc
  ${MENDOR_REMOTE_DIR}/settings.cc
  ${MENDOR_REMOTE_DIR}/ssh_process.cc
  ${MENDOR_REMOTE_DIR}/status_line.cc
  ${MENDOR_REMOTE_DIR}/ssh_command.cc)
target_link_libraries(mendorremote PUBLIC mendorcore)

add_executable(mendor-remote ${MENDOR_REMOTE_DIR}/main.cc)
target_link_libraries(mendor-remote PRIVATE mendorremote)
set_target_properties(mendor-remote PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# A sanitized remote client may be installed set-user-ID by a test as well.
if(MENDOR_SANITIZE)
  target_sources(mendor-remote PRIVATE ${CMAKE_SOURCE_DIR}/src/sanitize/defaults.cc)
endif()
