# MENDOR_SANITIZE: every target built with AddressSanitizer and UndefinedBehaviorSanitizer.
# MENDOR_FUZZERS (clang): also the libFuzzer targets of tests/fuzz; the library they link
# gets the coverage instrumentation (tests/fuzz/CMakeLists.txt), and every target the hook
# that lets a fuzz target survive an error exit.
option(MENDOR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MENDOR_FUZZERS "Build the libFuzzer targets (clang; implies MENDOR_SANITIZE)" OFF)

if(MENDOR_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MENDOR_FUZZERS needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(MENDOR_SANITIZE ON)
  add_compile_definitions(MENDOR_FATAL_HOOK)
endif()

if(MENDOR_SANITIZE)
  set(MENDOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${MENDOR_SANITIZER_FLAGS})
  # Line tables are all a report needs, and they build much faster than full debug information.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  endif()
  add_link_options(${MENDOR_SANITIZER_FLAGS})
endif()
