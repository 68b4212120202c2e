# Linux arm64 with Debian's cross compilers (crossbuild-essential-arm64) and
# the :arm64 libraries. Tests run under user-mode QEMU with the arm64 system
# libraries (libc6:arm64, libstdc++6:arm64) and their loader
# /lib/ld-linux-aarch64.so.1. The cross toolchain's folder is no root for
# them: its loader beside the system's C library (found through the loader
# cache) is a mismatched pair, and a forked child then spins inside fork().
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
