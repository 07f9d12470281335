# tallowick_add_test_suite(<name> <libraries>...)
# Builds every *.cpp of the calling folder into one GoogleTest program <name>
# and registers its tests with ctest. A folder without sources adds nothing.
function(tallowick_add_test_suite name)
  file(GLOB suite_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT suite_sources)
    return()
  endif()
  add_executable(${name} ${suite_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} tallowick_test_support GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 300)
endfunction()
