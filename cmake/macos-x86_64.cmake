# macOS x86_64 (from macOS 10.13), cross-built with Zig's compiler and LLVM's
# Mach-O linker. Plug-ins only: the stand-in host and the tests are Linux
# programs.
set(OSK_APPLE_ARCH x86_64)
set(OSK_APPLE_ZIG_TARGET x86_64-macos)
set(OSK_MACOS_MINIMUM 10.13)
include(${CMAKE_CURRENT_LIST_DIR}/AppleZig.cmake)
