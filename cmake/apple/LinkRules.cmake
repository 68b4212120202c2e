# Link rules of the macOS cross builds (cmake/AppleZig.cmake): every library
# is a Mach-O dylib, made by ld64.lld against two link stubs, libSystem from
# the compiler's macOS files and the C++ runtime (libc++.tbd here), so that a
# plug-in depends on /usr/lib/libSystem.B.dylib and /usr/lib/libc++.1.dylib
# and nothing else. The linker signs arm64 output (ad hoc), which a Mac
# needs before it loads arm64 code; nothing may change a library afterwards.

# The libSystem stub that Zig carries, in the form lld 14 reads: it lists
# arm64e (and an arm64e variant lld 14 does not know) where lld wants arm64.
if(DEFINED ENV{OSK_ZIG})
  set(zig_command "$ENV{OSK_ZIG}")
else()
  set(zig_command python3 -m ziglang)
endif()
execute_process(COMMAND ${zig_command} env OUTPUT_VARIABLE zig_env RESULT_VARIABLE zig_result)
if(NOT zig_result EQUAL 0 OR NOT zig_env MATCHES "lib_dir\"?[ =:]+\"([^\"]+)\"")
  message(FATAL_ERROR "cannot ask Zig for its library folder (python3 -m ziglang env): install it with "
    "`python3 -m pip install ziglang==<version in .ci/run>`")
endif()
set(zig_system_stub "${CMAKE_MATCH_1}/libc/darwin/libSystem.tbd")
if(NOT EXISTS "${zig_system_stub}")
  message(FATAL_ERROR "Zig has no macOS libSystem stub at ${zig_system_stub}")
endif()
file(READ "${zig_system_stub}" stub)
string(REGEX REPLACE ",?[ \n]*arm64e\\.x1-(macos|maccatalyst)" "" stub "${stub}")
string(REGEX REPLACE "arm64e-(macos|maccatalyst)" "arm64-\\1, arm64e-\\1" stub "${stub}")
set(OSK_APPLE_SYSTEM_STUB "${CMAKE_BINARY_DIR}/apple/libSystem.tbd")
file(WRITE "${OSK_APPLE_SYSTEM_STUB}.new" "${stub}")
configure_file("${OSK_APPLE_SYSTEM_STUB}.new" "${OSK_APPLE_SYSTEM_STUB}" COPYONLY)
set(OSK_APPLE_CXX_STUB "${CMAKE_CURRENT_LIST_DIR}/libc++.tbd")

# LINKER: options reach ld64.lld as they are.
set(CMAKE_CXX_LINKER_WRAPPER_FLAG "")
set(CMAKE_CXX_LINKER_WRAPPER_FLAG_SEP)
set(osk_apple_link "<CMAKE_LINKER> -dylib -arch ${OSK_APPLE_ARCH}"
  " -platform_version macos ${OSK_MACOS_MINIMUM} ${OSK_MACOS_MINIMUM} -S -dead_strip_dylibs <LINK_FLAGS> -o <TARGET>")
string(APPEND osk_apple_link " <OBJECTS> <LINK_LIBRARIES> \"${OSK_APPLE_SYSTEM_STUB}\" \"${OSK_APPLE_CXX_STUB}\"")
string(REPLACE ";" "" osk_apple_link "${osk_apple_link}")
set(CMAKE_CXX_CREATE_SHARED_MODULE "${osk_apple_link}")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY "${osk_apple_link} -install_name <TARGET_INSTALLNAME_DIR><TARGET_SONAME>")
