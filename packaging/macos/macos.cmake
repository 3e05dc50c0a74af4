# The game for macOS, built here with Zig's C++ compiler and Apple's own libc headers and libc++
# (cmake/zig-macos.cmake), for both of Apple's processors, each in a build of its own, with
# warnings as errors. Nothing built for macOS can run here: the checks say only that each game is
# a Mach-O program for its processor (doc/porting.md).
include(ExternalProject)
set(stockgame_previous)
foreach(target IN ITEMS aarch64-macos x86_64-macos)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${target}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/zig-macos.cmake
               -DSTOCKGAME_ZIG_TARGET=${target} -DCMAKE_BUILD_TYPE=Release
               -DSTOCKGAME_TESTS=OFF -DSTOCKGAME_WERROR=ON
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    # One after the other: the first installs Zig for both.
    DEPENDS ${stockgame_previous})
  set(stockgame_previous ${target})
endforeach()

enable_testing()
add_test(NAME aarch64-macos COMMAND file -b ${CMAKE_BINARY_DIR}/aarch64-macos/stockgame)
set_tests_properties(aarch64-macos PROPERTIES
  PASS_REGULAR_EXPRESSION "^Mach-O 64-bit arm64 executable")
add_test(NAME x86_64-macos COMMAND file -b ${CMAKE_BINARY_DIR}/x86_64-macos/stockgame)
set_tests_properties(x86_64-macos PROPERTIES
  PASS_REGULAR_EXPRESSION "^Mach-O 64-bit x86_64 executable")
