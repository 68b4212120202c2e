# What the cross toolchain files share: Debian's cross compilers for the
# GNU triplet OSK_CROSS_TRIPLET, the target's multiarch libraries, and
# programs of the build machine. The caller sets CMAKE_SYSTEM_PROCESSOR,
# CMAKE_LIBRARY_ARCHITECTURE and OSK_CROSS_TRIPLET first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${OSK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OSK_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${OSK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs run with the target's system C and C++ libraries (libc6 and
# libstdc++6 of that architecture) and its loader, never with the cross
# toolchain's own copies in /usr/<triplet>/lib: a loader and a C library of
# different builds make a mismatched pair that breaks, for example, inside
# fork(). So no run path points there.
