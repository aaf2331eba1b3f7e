# Command-line tests: pytest drives the built set-user-ID binary inside simulated hosts
# (tests/cli/simhost.py), so that one `ctest` runs the unit and the command-line tests.
add_executable(simhost_standin ${CMAKE_CURRENT_LIST_DIR}/standin.cc)
# The stand-in launcher is the harness, not the program: it is never sanitized.
if(MENDOR_SANITIZE)
  target_compile_options(simhost_standin PRIVATE -fno-sanitize=all)
  target_link_options(simhost_standin PRIVATE -fno-sanitize=all)
endif()

# With pytest-xdist the hosts are spread over workers, one per processor unless
# PYTEST_XDIST_AUTO_NUM_WORKERS says otherwise (script/test asks for two).
execute_process(COMMAND /usr/bin/python3 -c "import xdist" RESULT_VARIABLE XDIST_MISSING OUTPUT_QUIET ERROR_QUIET)
set(CLI_WORKERS)
if(XDIST_MISSING EQUAL 0)
  set(CLI_WORKERS -n auto)
endif()
# The tests of the harness and of the simulated tools do not run mendor: a sanitizer
# build leaves them to the plain one.
set(CLI_SKIPPED)
if(MENDOR_SANITIZE)
  set(CLI_SKIPPED --ignore=${CMAKE_CURRENT_LIST_DIR}/test_platform.py --ignore=${CMAKE_CURRENT_LIST_DIR}/test_simhost.py)
endif()
add_test(NAME cli
  COMMAND /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider ${CLI_WORKERS} ${CLI_SKIPPED} ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(cli PROPERTIES
  TIMEOUT 1800
  ENVIRONMENT "MENDOR_BINARY=$<TARGET_FILE:mendor>;MENDOR_STANDIN=$<TARGET_FILE:simhost_standin>;PYTHONDONTWRITEBYTECODE=1")
