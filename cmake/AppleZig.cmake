# What the macOS toolchain files share: Zig's C++ compiler (cmake/apple/zig-c++)
# for the target and LLVM's Mach-O linker from Debian (lld-14), called
# directly by the link rules in cmake/apple/LinkRules.cmake.
# The caller sets OSK_APPLE_ARCH (arm64, x86_64), OSK_APPLE_ZIG_TARGET
# (aarch64-macos, x86_64-macos) and OSK_MACOS_MINIMUM first.
#
# Zig compiles against the macOS C and C++ headers that it carries. Its own
# linker cannot limit what a library exports, so the link is LLVM's.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${OSK_APPLE_ARCH})

set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/apple/zig-c++")
# Every compile gets --target=<arch>-macos.<minimum>. CMake's compiler check
# then compiles without linking: a link by Zig would first build a whole C++
# runtime for the target, for minutes.
set(CMAKE_CXX_COMPILER_TARGET "${OSK_APPLE_ZIG_TARGET}.${OSK_MACOS_MINIMUM}")
# Zig adds the UndefinedBehaviorSanitizer to unoptimised builds; its runtime
# does not exist on a Mac.
set(CMAKE_CXX_FLAGS_INIT "-fno-sanitize=all")
# Nothing is linked while CMake probes the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Build-machine programs, never the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
find_program(CMAKE_LINKER NAMES ld64.lld ld64.lld-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool llvm-install-name-tool-14)
# No Apple SDK: the compiler brings its headers and the linker its stubs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)

set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/apple/LinkRules.cmake")
