# Linux i386 with Debian's cross compilers (crossbuild-essential-i386) and
# the :i386 libraries. The binaries run natively on an x86_64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs run with the i386 system libraries (libc6:i386, libstdc++6:i386),
# never with the cross toolchain's own copies in /usr/i686-linux-gnu/lib: the
# loader /lib/ld-linux.so.2 comes from libc6:i386, and a C library of another
# build beside it breaks in ways such as a child that dies inside fork().
