# The layers of src/, from the one table in src/layers.txt.
#
# tallowick_layer(<folder> [<other libraries>...]) makes the library of the
# folder (tallowick_<folder>, a "/" of a sub-folder written "_":
# tallowick_intake_graph for intake/graph) the folder's: its public include
# path is a folder of the build that holds the source folder alone (as
# <folder>/, by a link), so that what includes its headers sees that folder
# and no other; it is linked to the libraries of the folders the table lets
# it use, whose include paths come with them, and to <other libraries>. An
# include of a folder that the table does not allow finds no such file.
#
# tallowick_folder_library(<folder> [<other libraries>...]) makes that
# library of the folder's own *.cpp files (not those of its sub-folders) and
# makes it the folder's layer.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt tallowick_layer_lines REGEX "^[a-z/]+:")

# The library of `folder`, into `variable`.
function(tallowick_layer_library variable folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${variable} tallowick_${name} PARENT_SCOPE)
endfunction()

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
  tallowick_layer_library(library ${folder})
  set(uses "")
  foreach(line IN LISTS tallowick_layer_lines)
    if(line MATCHES "^${folder}:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" listed)
      if(listed)
        string(REPLACE " " ";" uses "${listed}")
      endif()
    endif()
  endforeach()
  string(REPLACE "/" "_" view_name "${folder}")
  set(view ${PROJECT_BINARY_DIR}/layers/${view_name})
  get_filename_component(link_parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(${library} PUBLIC ${view})
  foreach(used IN LISTS uses)
    tallowick_layer_library(used_library ${used})
    target_link_libraries(${library} PUBLIC ${used_library})
  endforeach()
  target_link_libraries(${library} PUBLIC ${ARGN})
  if(NOT TALLOWICK_SANITIZER STREQUAL "")
    set_target_properties(${library} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${TALLOWICK_UNITY_FILES})
    get_target_property(sources ${library} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      if(name IN_LIST tallowick_unity_alone)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

function(tallowick_folder_library folder)
  tallowick_layer_library(library ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${library} STATIC ${sources})
  tallowick_layer(${folder} ${ARGN})
endfunction()
