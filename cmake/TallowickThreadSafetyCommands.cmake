# cmake -DBUILD_DIR=<folder> -P TallowickThreadSafetyCommands.cmake
# Turns the compile_commands.json of BUILD_DIR, a build configured for
# clang, into BUILD_DIR/thread-safety-commands: one shell line per
# translation unit that compiles it, syntax only (no object file), with the
# thread-safety analysis as errors; and BUILD_DIR/precompiled-header-commands:
# the commands, as they are, that make the precompiled headers those units
# read. Read by scripts/check-thread-safety.sh.
cmake_minimum_required(VERSION 3.19)
file(READ "${BUILD_DIR}/compile_commands.json" units)
string(JSON count LENGTH "${units}")
set(lines "")
set(headers "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON folder GET "${units}" ${index} directory)
    string(JSON command GET "${units}" ${index} command)
    string(JSON source GET "${units}" ${index} file)
    if(source MATCHES "/cmake_pch\\.hxx\\.cxx$")
      string(APPEND headers "cd '${folder}' && ${command}\n")
      continue()
    endif()
    # The object file goes: nothing is written.
    string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
    string(APPEND lines
           "cd '${folder}' && ${command} -fsyntax-only -Wthread-safety -Werror\n")
  endforeach()
endif()
file(WRITE "${BUILD_DIR}/thread-safety-commands" "${lines}")
file(WRITE "${BUILD_DIR}/precompiled-header-commands" "${headers}")
