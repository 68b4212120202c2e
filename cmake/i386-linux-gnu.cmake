# Linux i386 with Debian's cross compilers (crossbuild-essential-i386) and
# the :i386 libraries. The binaries run natively on an x86_64 machine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(OSK_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
