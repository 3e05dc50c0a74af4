# Cross-builds the game for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), and runs what it builds under qemu-user (qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(STOCKGAME_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 NO_CACHE)
if(STOCKGAME_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STOCKGAME_QEMU_AARCH64})
endif()
