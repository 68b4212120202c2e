# macOS arm64 (from macOS 11.0), cross-built with Zig's compiler and LLVM's
# Mach-O linker. Plug-ins only: the stand-in host and the tests are Linux
# programs.
set(OSK_APPLE_ARCH arm64)
set(OSK_APPLE_ZIG_TARGET aarch64-macos)
set(OSK_MACOS_MINIMUM 11.0)
include(${CMAKE_CURRENT_LIST_DIR}/AppleZig.cmake)
