# Command-line tests: pytest drives the built set-user-ID binary inside simulated hosts
# (tests/cli/simhost.py), so that one `ctest` runs the unit and the command-line tests.
add_executable(simhost_standin ${CMAKE_CURRENT_LIST_DIR}/standin.cc)

add_test(NAME cli
  COMMAND /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(cli PROPERTIES
  TIMEOUT 1800
  ENVIRONMENT "MENDOR_BINARY=$<TARGET_FILE:mendor>;MENDOR_REMOTE_BINARY=$<TARGET_FILE:mendor-remote>;MENDOR_STANDIN=$<TARGET_FILE:simhost_standin>;PYTHONDONTWRITEBYTECODE=1")
