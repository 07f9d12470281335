# The layers of src/, from the one table in src/layers.txt.
#
# tallowick_layer(<folder> [<other libraries>...]) makes the library
# tallowick_<folder> the folder's: its public include path is a folder of
# the build that holds the source folder alone (as <folder>/, by a link), so
# that what includes its headers sees that folder and no other; it is linked
# to the libraries of the folders the table lets it use, whose include paths
# come with them, and to <other libraries>. An include of a folder that the
# table does not allow finds no such file.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt tallowick_layer_lines REGEX "^[a-z]+:")

# In the sanitizer builds each library is compiled in unity sources of up to
# this many of its files (CMake's UNITY_BUILD), and so are the tests' own
# programs and libraries in every build (cmake/TallowickTests.cmake): the
# headers that the files share are read, and the inline functions that they
# use compiled, once for them all, which takes about half the time of
# compiling each file on its own. The plain build's libraries, the product,
# are compiled a file at a time.
set(TALLOWICK_UNITY_FILES 16 CACHE STRING "Files in one unity source")
# The files that give a helper of their own (in an anonymous namespace) the
# name of one that another file of the same library has: in one unity source
# the two would clash, or one would silently overload the other. Each is
# compiled on its own.
set(tallowick_unity_alone
    card_number_claim.cpp   # IsDigit, as camera_card.cpp
    field_filter.cpp        # kRowAlignment, kWaitingFrames, as field_weaver.cpp, deinterlacer.cpp
    memory_destination.cpp  # the destination's callbacks, as file_destination.cpp
    movie_template.cpp      # at, as movie_finalise.cpp
    movie_writer.cpp        # chunkAlignment, as movie_limits.cpp
    plane_tap_kernel.cpp    # Divide, as paired_tap_kernel.cpp
    sound_layout.cpp        # silence, as audio_ring.cpp
    stamp_joins.cpp         # kHundredNanoseconds, as probed_file.cpp
    status_line.cpp         # outputDescriptor, as closed_output.cpp
    ycbcr_to_bgr.cpp)       # ConvertAvx2, as linear_light_to_bgr.cpp

function(tallowick_layer folder)
  set(uses "")
  foreach(line IN LISTS tallowick_layer_lines)
    if(line MATCHES "^${folder}:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" listed)
      if(listed)
        string(REPLACE " " ";" uses "${listed}")
      endif()
    endif()
  endforeach()
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(tallowick_${folder} PUBLIC ${view})
  foreach(used IN LISTS uses)
    target_link_libraries(tallowick_${folder} PUBLIC tallowick_${used})
  endforeach()
  target_link_libraries(tallowick_${folder} PUBLIC ${ARGN})
  if(NOT TALLOWICK_SANITIZER STREQUAL "")
    set_target_properties(tallowick_${folder} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${TALLOWICK_UNITY_FILES})
    get_target_property(sources tallowick_${folder} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      if(name IN_LIST tallowick_unity_alone)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()
