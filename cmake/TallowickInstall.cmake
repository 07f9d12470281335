# What `cmake --install` (and so `make install` and the package) puts in
# place under the prefix: the converter, its manual page, the README and the
# licence as Debian's copyright file, the desktop entry with the script it
# runs; and the script with which `make uninstall` removes them again.
include(GNUInstallDirs)

install(TARGETS tallowick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page goes out compressed, as man finds it and as Debian wants
# it; -n leaves the name and time out, so that every build gives the same
# bytes.
set(TALLOWICK_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tallowick.1.gz)
add_custom_command(
  OUTPUT ${TALLOWICK_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/tallowick.1
          ${PROJECT_BINARY_DIR}/man/tallowick.1
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/man/tallowick.1
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/tallowick.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(tallowick_man_page ALL DEPENDS ${TALLOWICK_MAN_PAGE})
install(FILES ${TALLOWICK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# LICENSE in Debian's machine-readable copyright format: its copyright line
# and, indented, the text below it, an empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tallowick_license)
if(NOT tallowick_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE holds no copyright line followed by the licence's text")
endif()
set(tallowick_copyright_holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" tallowick_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " tallowick_license_text " ${tallowick_license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${tallowick_copyright_holder}\n"
  "License: Expat\n"
  "Comment: The MIT License, as in the LICENSE file of the sources.\n"
  "\n"
  "License: Expat\n"
  "${tallowick_license_text}\n")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop entry, which file managers offer for videos: it runs a script
# in a terminal that converts the chosen files beside themselves. Both name
# the installed paths, as they will be once installed (the package installs
# under its own prefix, and configures them for it).
set(TALLOWICK_DESKTOP_SCRIPT_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tallowick)
set(TALLOWICK_DESKTOP_SCRIPT_NAME convert-in-terminal)
# They are made at install time, for the prefix of that install, in a
# folder of that install's own: two installs at once (to two prefixes) do
# not write each other's files.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(TALLOWICK_PROGRAM \"\${prefix}/${CMAKE_INSTALL_BINDIR}/tallowick\")
  set(TALLOWICK_DESKTOP_SCRIPT
      \"\${prefix}/${TALLOWICK_DESKTOP_SCRIPT_DIR}/${TALLOWICK_DESKTOP_SCRIPT_NAME}\")
  string(RANDOM LENGTH 16 made_token)
  string(SHA1 made_token \"\$ENV{DESTDIR}|\${prefix}|\${made_token}\")
  set(made \"${PROJECT_BINARY_DIR}/desktop/install-\${made_token}\")
  configure_file(${PROJECT_SOURCE_DIR}/desktop/tallowick.desktop.in
                 \"\${made}/tallowick.desktop\" @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/desktop/convert-in-terminal.in
                 \"\${made}/${TALLOWICK_DESKTOP_SCRIPT_NAME}\" @ONLY)
  file(INSTALL DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"\${made}/tallowick.desktop\")
  file(INSTALL DESTINATION \"\${prefix}/${TALLOWICK_DESKTOP_SCRIPT_DIR}\"
       TYPE PROGRAM FILES \"\${made}/${TALLOWICK_DESKTOP_SCRIPT_NAME}\")
  file(REMOVE_RECURSE \"\${made}\")
")

# Every file installed above, from the prefix, and the folders of its own.
set(TALLOWICK_INSTALLED_FILES
    ${CMAKE_INSTALL_BINDIR}/tallowick ${CMAKE_INSTALL_MANDIR}/man1/tallowick.1.gz
    ${CMAKE_INSTALL_DOCDIR}/README.md ${CMAKE_INSTALL_DOCDIR}/copyright
    ${CMAKE_INSTALL_DATADIR}/applications/tallowick.desktop
    ${TALLOWICK_DESKTOP_SCRIPT_DIR}/${TALLOWICK_DESKTOP_SCRIPT_NAME})
set(TALLOWICK_INSTALLED_FOLDERS ${CMAKE_INSTALL_DOCDIR} ${TALLOWICK_DESKTOP_SCRIPT_DIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TallowickUninstall.cmake.in
               ${PROJECT_BINARY_DIR}/tallowick_uninstall.cmake @ONLY)
