# Linux arm64 with Debian's cross compilers (crossbuild-essential-arm64) and
# the :arm64 libraries. Tests run under user-mode QEMU, with / as the
# target's root so that it finds the arm64 system loader and libraries.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(OSK_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
