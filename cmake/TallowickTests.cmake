# How the tests' own code is optimised, whatever the build's level for the
# code under test: -O1, and -O0 under AddressSanitizer, where the checks of
# UndefinedBehaviorSanitizer make -O1 take more than twice as long to
# compile for little gain in how fast most tests run.
if(TALLOWICK_SANITIZER STREQUAL "address")
  set(TALLOWICK_TEST_CODE_LEVEL -O0)
else()
  set(TALLOWICK_TEST_CODE_LEVEL -O1)
endif()

# tallowick_add_test_suite(<name> <libraries>... [SLOW] [COMPUTING]
#                          [UNTHREADED <pattern>...])
# Builds every *.cpp of the calling folder into one GoogleTest program <name>
# and registers its tests with ctest. A folder without sources adds nothing.
# The tests of a SLOW suite (seconds each, rather than milliseconds) are
# started first, so that the short ones fill in beside them at the end.
# The tests of a COMPUTING suite work through whole pictures in their own
# code (making, turning, comparing and measuring them pixel by pixel): that
# code is built at -O1 in every build, under AddressSanitizer too, where at
# -O0 it would take several times as long to run as it takes to compile.
# The tests that UNTHREADED names (GoogleTest filter patterns, such as
# "SomeTest.*") run no thread of the program's own, or only as other tests
# of the suite already do: a ThreadSanitizer build leaves them out.
function(tallowick_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 suite "SLOW;COMPUTING" "" "UNTHREADED")
  file(GLOB suite_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT suite_sources)
    return()
  endif()
  add_executable(${name} ${suite_sources})
  target_link_libraries(${name} PRIVATE ${suite_UNPARSED_ARGUMENTS} tallowick_test_support
                        GTest::gtest_main)
  # Most of what the tests cost is their compiling: GoogleTest's header is
  # read once for the whole build.
  if(suite_COMPUTING AND TARGET tallowick_computing_test_header)
    target_precompile_headers(${name} REUSE_FROM tallowick_computing_test_header)
    target_compile_options(${name} PRIVATE -O1)
  else()
    target_precompile_headers(${name} REUSE_FROM tallowick_test_header)
    target_compile_options(${name} PRIVATE ${TALLOWICK_TEST_CODE_LEVEL})
  endif()
  set(filter "*")
  if(TALLOWICK_SANITIZER STREQUAL "thread" AND suite_UNTHREADED)
    list(JOIN suite_UNTHREADED ":" unthreaded)
    set(filter "-${unthreaded}")
  endif()
  if(suite_SLOW)
    set(cost 10)
  else()
    set(cost 0)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 300 COST ${cost})
endfunction()
