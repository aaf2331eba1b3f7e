# Command-line tests: pytest drives the built set-user-ID binary inside simulated hosts
# (tests/cli/simhost.py), so that one `ctest` runs the unit and the command-line tests.
add_executable(simhost_standin ${CMAKE_CURRENT_LIST_DIR}/standin.cc)
# The stand-in launcher is the harness, not the program: it is never sanitized.
if(MENDOR_SANITIZE)
  target_compile_options(simhost_standin PRIVATE -fno-sanitize=all)
  target_link_options(simhost_standin PRIVATE -fno-sanitize=all)
endif()

# What the distribution adds around the binary (catalogue, manual page, completion, package)
# runs as a test of its own, beside the rest.
set(CLI_DIST_TESTS test_catalogue.py test_manual.py test_completion.py test_option_lists.py
    test_package.py)
list(TRANSFORM CLI_DIST_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE cli_dist_paths)
list(TRANSFORM cli_dist_paths PREPEND --ignore= OUTPUT_VARIABLE cli_dist_ignored)

# With pytest-xdist the hosts are spread over workers, one per processor unless
# PYTEST_XDIST_AUTO_NUM_WORKERS says otherwise (script/test asks for two).
execute_process(COMMAND /usr/bin/python3 -c "import xdist" RESULT_VARIABLE XDIST_MISSING OUTPUT_QUIET ERROR_QUIET)
set(CLI_WORKERS)
if(XDIST_MISSING EQUAL 0)
  set(CLI_WORKERS -n auto)
endif()

set(cli_pytest /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider)
if(MENDOR_SANITIZE)
  # The tests of the harness, of the simulated tools, of what the distribution adds and of
  # the Ansible collection exercise nothing the sanitizers would see: a sanitizer build
  # leaves them to the plain one.
  add_test(NAME cli COMMAND ${cli_pytest} ${CLI_WORKERS} ${CMAKE_CURRENT_LIST_DIR} ${cli_dist_ignored}
    --ignore=${CMAKE_CURRENT_LIST_DIR}/test_platform.py --ignore=${CMAKE_CURRENT_LIST_DIR}/test_simhost.py
    --ignore=${CMAKE_CURRENT_LIST_DIR}/test_ansible.py)
  set(cli_tests cli)
else()
  add_test(NAME cli COMMAND ${cli_pytest} ${CLI_WORKERS} ${CMAKE_CURRENT_LIST_DIR} ${cli_dist_ignored})
  add_test(NAME cli_dist COMMAND ${cli_pytest} ${cli_dist_paths})
  set(cli_tests cli cli_dist)
endif()
# The longest entries, and most of their time is spent waiting on tools and time-outs:
# started first, they overlap with the unit tests instead of running after them all.
set_tests_properties(${cli_tests} PROPERTIES
  COST 100000
  TIMEOUT 1800
  ENVIRONMENT "MENDOR_BINARY=$<TARGET_FILE:mendor>;MENDOR_REMOTE_BINARY=$<TARGET_FILE:mendor-remote>;MENDOR_STANDIN=$<TARGET_FILE:simhost_standin>;MENDOR_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
