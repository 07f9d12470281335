# How the tests' own code is optimised, whatever the build's level for the
# code under test: -O0 in the sanitizer builds, where clang's -O1 (with the
# sanitizers' checks) takes more than twice as long to compile for no gain
# in how fast most tests run (but see COMPUTING below); -Og by GCC, which
# compiles it in a fifth less time than -O1 (-O0 would take longer); else
# -O1.
if(NOT TALLOWICK_SANITIZER STREQUAL "")
  set(TALLOWICK_TEST_CODE_LEVEL -O0)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TALLOWICK_TEST_CODE_LEVEL -Og)
else()
  set(TALLOWICK_TEST_CODE_LEVEL -O1)
endif()

# tallowick_unity_build(<target>): the target's files compiled in unity
# sources of up to TALLOWICK_UNITY_FILES of them (cmake/TallowickLayers.cmake)
# in every build: the tests' files share most of their headers (GoogleTest's
# is precompiled), and compiling each on its own would read and compile them
# again for each. A helper in an anonymous namespace has a name that no other
# file of its target gives one of its own, as in src/.
function(tallowick_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${TALLOWICK_UNITY_FILES})
endfunction()

# tallowick_add_test_suite(<name> <libraries>... [SLOW] [COMPUTING]
#                          [COMPUTING_SOURCES <file>...] [UNTHREADED <pattern>...])
# Builds every *.cpp of the calling folder into one GoogleTest program <name>
# and registers its tests with ctest, each test on its own (ctest -R Name).
# A folder without sources adds nothing.
# `make test` runs the same tests several to a process instead, which spares
# it the start of a program for each (the dynamic linking of FFmpeg's
# libraries, the sanitizers' set-up and leak check): the suite in
# GoogleTest's shards, registered in the build's test-shards/ folder (by
# tallowick_write_test_shards), a ctest of its own. Each test keeps its own
# time limit there (tests/support/test_time_limit.cpp).
# The tests of a SLOW suite (seconds each, rather than milliseconds) are
# started first, so that the short ones fill in beside them at the end, and
# run in more shards.
# The tests of a COMPUTING suite work through whole pictures in their own
# code (making, turning, comparing and measuring them pixel by pixel): that
# code is built at -O1 in every build, under AddressSanitizer too, where at
# -O0 it would take several times as long to run as it takes to compile.
# COMPUTING_SOURCES names the files of a suite that do so where the others
# do not: those alone are built so (without the precompiled header), since
# at -O1 under the sanitizers a file takes three to four times as long to
# compile.
# The tests that UNTHREADED names (GoogleTest filter patterns, such as
# "SomeTest.*") run no thread of the program's own, or only as other tests
# of the suite already do: a ThreadSanitizer build leaves them out.
function(tallowick_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 suite "SLOW;COMPUTING" "" "COMPUTING_SOURCES;UNTHREADED")
  file(GLOB suite_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT suite_sources)
    return()
  endif()
  add_executable(${name} ${suite_sources} $<TARGET_OBJECTS:tallowick_test_time_limit>)
  tallowick_unity_build(${name})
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
    if(suite_COMPUTING_SOURCES AND TARGET tallowick_computing_test_header)
      set_source_files_properties(${suite_COMPUTING_SOURCES} PROPERTIES COMPILE_OPTIONS -O1
                                  SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
  set(filter "*")
  if(TALLOWICK_SANITIZER STREQUAL "thread" AND suite_UNTHREADED)
    list(JOIN suite_UNTHREADED ":" unthreaded)
    set(filter "-${unthreaded}")
  endif()
  if(suite_SLOW)
    set(cost 10)
    set(shards 8)
  else()
    set(cost 0)
    set(shards 3)
  endif()
  # The limit of a test run alone, as test_time_limit.cpp gives it.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 300 COST ${cost})
  # <name>/<shard>of<shards>: ctest's limit only tells a program that hangs
  # from one that has ended.
  set(lines "")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(shard "${name}/${number}of${shards}")
    string(APPEND lines
           "add_test([=[${shard}]=] \"$<TARGET_FILE:${name}>\" [=[--gtest_filter=${filter}]=])\n"
           "set_tests_properties([=[${shard}]=] PROPERTIES"
           " WORKING_DIRECTORY [=[${CMAKE_CURRENT_BINARY_DIR}]=]"
           " ENVIRONMENT \"GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}\""
           " TIMEOUT 3600 COST ${cost})\n")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY tallowick_test_shards "${lines}")
endfunction()

# Writes the shards of every suite added so far as the tests of the build's
# test-shards/ folder: `cd test-shards && ctest` runs them.
function(tallowick_write_test_shards)
  get_property(lines GLOBAL PROPERTY tallowick_test_shards)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/test-shards/CTestTestfile.cmake
       CONTENT "# The test suites in GoogleTest's shards (cmake/TallowickTests.cmake).\n${lines}")
endfunction()
