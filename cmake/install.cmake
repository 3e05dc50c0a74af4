# What `cmake --install` puts where, and the packages CPack makes of it: a .deb on Linux, a zip on
# Windows.

# The packages' maintainer is whoever builds and hands them out: named as Debian's own tools find
# them (DEBFULLNAME and DEBEMAIL), or else the user building, at this machine.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  cmake_host_system_information(RESULT host QUERY FQDN)
  set(user "$ENV{USER}")
  if(user STREQUAL "")
    execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  set(maintainer "${user} <${user}@${host}>")
endif()
set(STOCKGAME_MAINTAINER "${maintainer}"
    CACHE STRING "The packages' maintainer, a name and an address: whoever builds and hands them out")

include(GNUInstallDirs)

# The pages the README links to, installed in a doc/ folder beside it so that its links hold.
set(STOCKGAME_DOC_PAGES doc/building.md doc/playing.md doc/porting.md doc/saves.md doc/web.md
                        doc/windows.md)

# stockgame_installed_page(PAGE LAYOUT OUTPUT): OUTPUT is PAGE with its links renamed as LAYOUT's
# package names the files (cmake/installed-page.cmake).
function(stockgame_installed_page page layout output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${page} -DOUT=${output}
            -DLAYOUT=${layout} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/installed-page.cmake
    DEPENDS ${page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/installed-page.cmake
    VERBATIM)
endfunction()

if(WIN32)
  # A zip to unpack anywhere: the program and its README side by side, the README named so that
  # a double click opens it.
  install(TARGETS stockgame RUNTIME DESTINATION .)
  set(pages)
  foreach(page IN ITEMS README.md CHANGELOG.md ${STOCKGAME_DOC_PAGES})
    stockgame_installed_page(${page} zip ${CMAKE_CURRENT_BINARY_DIR}/zip/${page})
    list(APPEND pages ${CMAKE_CURRENT_BINARY_DIR}/zip/${page})
  endforeach()
  add_custom_target(zip_pages ALL DEPENDS ${pages})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zip/README.md DESTINATION . RENAME README.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zip/CHANGELOG.md DESTINATION . RENAME CHANGELOG.txt)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/zip/doc/ DESTINATION doc)
  set(CPACK_GENERATOR ZIP)
else()
  option(STOCKGAME_DEBIAN_LAYOUT
         "Install as Debian's policy asks: the game in games/, the manual page and the changelog compressed, and the copyright file"
         OFF)
  if(STOCKGAME_DEBIAN_LAYOUT)
    # Debian keeps games apart from other programs, in /usr/games.
    set(bindir games)
  else()
    # /usr/local/games and /usr/games are on few PATHs outside Debian, and not on root's there.
    set(bindir ${CMAKE_INSTALL_BINDIR})
  endif()

  configure_file(doc/stockgame.6.in stockgame.6 @ONLY)
  install(TARGETS stockgame RUNTIME DESTINATION ${bindir})

  if(STOCKGAME_DEBIAN_LAYOUT)
    # Debian's changelog names the version too: it must name this one.
    file(STRINGS packaging/debian/changelog newest LIMIT_COUNT 1)
    if(NOT newest MATCHES "^stockgame \\(${PROJECT_VERSION}\\) ")
      message(FATAL_ERROR "packaging/debian/changelog does not begin with version "
                          "${PROJECT_VERSION}; add an entry for it")
    endif()
    # CPack's Debian packages need dpkg-dev (for the dependencies of the game) and file (for the
    # type of each file packaged): say so now, not when the package is made.
    find_program(STOCKGAME_DPKG_SHLIBDEPS dpkg-shlibdeps)
    find_program(STOCKGAME_FILE file)
    if(NOT STOCKGAME_DPKG_SHLIBDEPS OR NOT STOCKGAME_FILE)
      message(FATAL_ERROR "The Debian package needs dpkg-dev and file: apt-get install dpkg-dev file")
    endif()
    find_program(STOCKGAME_GZIP gzip REQUIRED)
    # The changelog is signed by the package's maintainer.
    configure_file(packaging/debian/changelog debian-changelog @ONLY)
    # -n: no name or time stamp inside, so the same sources make the same package.
    add_custom_command(
      OUTPUT stockgame.6.gz changelog.gz
      COMMAND ${STOCKGAME_GZIP} -9 -n -c stockgame.6 > stockgame.6.gz
      COMMAND ${STOCKGAME_GZIP} -9 -n -c debian-changelog > changelog.gz
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/stockgame.6 ${CMAKE_CURRENT_BINARY_DIR}/debian-changelog
      VERBATIM)
    # The README, the project's changelog and the pages, their links leading to the .gz files.
    set(compressed_pages)
    foreach(page IN ITEMS README.md CHANGELOG.md ${STOCKGAME_DOC_PAGES})
      stockgame_installed_page(${page} debian ${CMAKE_CURRENT_BINARY_DIR}/debian/${page})
      add_custom_command(
        OUTPUT debian/${page}.gz
        COMMAND ${STOCKGAME_GZIP} -9 -n -c debian/${page} > debian/${page}.gz
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/${page}
        VERBATIM)
      list(APPEND compressed_pages ${CMAKE_CURRENT_BINARY_DIR}/debian/${page}.gz)
    endforeach()
    add_custom_target(compressed_docs ALL DEPENDS stockgame.6.gz changelog.gz ${compressed_pages})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/README.md.gz
                  ${CMAKE_CURRENT_BINARY_DIR}/debian/CHANGELOG.md.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/debian/doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc
            FILES_MATCHING PATTERN "*.gz")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/stockgame.6.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz packaging/debian/copyright
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/stockgame.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    # The Debian package has the copyright file in place of LICENSE.
    install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${STOCKGAME_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  endif()
  set(CPACK_GENERATOR DEB)
endif()


set(CPACK_PACKAGE_NAME stockgame)
set(CPACK_PACKAGE_VENDOR "stockgame developers")
set(CPACK_PACKAGE_CONTACT "${STOCKGAME_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The first line, the summary, comes from the project's description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A single-player game for the terminal. A new game begins on January 1st,
2005 with $1000 in cash and a loan of $1000. Each day the prices of twelve
stocks move by a random amount; you buy and sell shares, borrow or pay back,
and pass to the next day. A salary follows your cash, the loan grows by 1%
a day, and the best score is kept in scores.txt in the working directory.

The game can also be played from a script through a pipe.")

include(CPack)
