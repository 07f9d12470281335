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
endfunction()
