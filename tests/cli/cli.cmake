# Command-line tests: pytest drives the built set-user-ID binary inside simulated hosts
# (tests/cli/simhost.py), so that one `ctest` runs the unit and the command-line tests.
add_executable(simhost_standin ${CMAKE_CURRENT_LIST_DIR}/standin.cc)

# What the distribution adds around the binary (catalogue, manual page, completion, package)
# runs as a test of its own, beside the rest.
set(CLI_DIST_TESTS test_catalogue.py test_manual.py test_completion.py test_package.py)
list(TRANSFORM CLI_DIST_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE cli_dist_paths)
list(TRANSFORM cli_dist_paths PREPEND --ignore= OUTPUT_VARIABLE cli_dist_ignored)

set(cli_pytest /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider)
add_test(NAME cli COMMAND ${cli_pytest} ${CMAKE_CURRENT_LIST_DIR} ${cli_dist_ignored})
add_test(NAME cli_dist COMMAND ${cli_pytest} ${cli_dist_paths})
set_tests_properties(cli cli_dist PROPERTIES
  TIMEOUT 1800
  ENVIRONMENT "MENDOR_BINARY=$<TARGET_FILE:mendor>;MENDOR_REMOTE_BINARY=$<TARGET_FILE:mendor-remote>;MENDOR_STANDIN=$<TARGET_FILE:simhost_standin>;MENDOR_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
