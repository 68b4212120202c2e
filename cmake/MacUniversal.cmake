# The macOS universal build (preset macos). It configures this project twice
# with the presets macos-arm64 and macos-x86_64, in <build>/arm64 and
# <build>/x86_64, builds both, and joins the two slices of each plug-in into
# one universal file with llvm-lipo:
#
#   plugins/<plug-in>.dylib                 the universal plug-ins
#   packages/osk-containers-<version>-macos-universal.tar.gz   from cpack
#
# The plug-ins cannot run here; the tests (tests/apple) inspect the files.
find_program(OSK_LIPO NAMES llvm-lipo llvm-lipo-14 REQUIRED)
find_program(OSK_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(OSK_NM NAMES llvm-nm llvm-nm-14 REQUIRED)

set(OSK_MACOS_ARCHS arm64 x86_64)
set(OSK_MACOS_PLUGINS ${OSK_DELIVERABLES})
set(OSK_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")

# Configure both builds now, so that a missing compiler or linker stops here.
# The compile commands feed the width checks.
foreach(arch ${OSK_MACOS_ARCHS})
  set(dir "${CMAKE_BINARY_DIR}/${arch}")
  message(STATUS "Configuring the macOS ${arch} build in ${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset macos-${arch} -B "${dir}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the macOS ${arch} build does not configure:\n${output}")
  endif()
  set(slices_${arch} "")
  foreach(plugin ${OSK_MACOS_PLUGINS})
    list(APPEND slices_${arch} "${dir}/plugins/${plugin}.dylib")
  endforeach()
  # One build at a time (the terminal pool): each runs its own parallel jobs.
  add_custom_target(macos-${arch} ALL
    COMMAND "${CMAKE_COMMAND}" --build "${dir}"
    BYPRODUCTS ${slices_${arch}}
    USES_TERMINAL
    COMMENT "Building the macOS ${arch} plug-ins")
endforeach()

set(OSK_UNIVERSAL_PLUGINS "")
foreach(plugin ${OSK_MACOS_PLUGINS})
  set(universal "${OSK_PLUGIN_DIR}/${plugin}.dylib")
  set(slices "")
  foreach(arch ${OSK_MACOS_ARCHS})
    list(APPEND slices "${CMAKE_BINARY_DIR}/${arch}/plugins/${plugin}.dylib")
  endforeach()
  add_custom_command(OUTPUT "${universal}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${OSK_PLUGIN_DIR}"
    COMMAND "${OSK_LIPO}" -create ${slices} -output "${universal}"
    DEPENDS ${slices}
    COMMENT "Joining the macOS slices of ${plugin}")
  list(APPEND OSK_UNIVERSAL_PLUGINS "${universal}")
endforeach()
add_custom_target(macos-universal ALL DEPENDS ${OSK_UNIVERSAL_PLUGINS})
foreach(arch ${OSK_MACOS_ARCHS})
  add_dependencies(macos-universal macos-${arch})
endforeach()

# Install and package: the universal plug-ins, the reference, the licence
# and the host note, as for Linux.
set(OSK_TARGET macos-universal)
set(OSK_INSTALL_PLUGIN_DIR "plugins/${OSK_TARGET}")
install(PROGRAMS ${OSK_UNIVERSAL_PLUGINS} DESTINATION "${OSK_INSTALL_PLUGIN_DIR}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/" DESTINATION docs)
if(EXISTS "${CMAKE_SOURCE_DIR}/LICENSE")
  install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION .)
endif()
set(host_files "OSK container plug-ins ${PROJECT_VERSION} for macOS (arm64 from macOS 11.0, x86_64 from macOS 10.13)\n\n")
string(APPEND host_files "Put these files into the host's plug-in folder; each holds an arm64 and an\nx86_64 build:\n\n")
foreach(plugin ${OSK_MACOS_PLUGINS})
  string(APPEND host_files "  ${OSK_INSTALL_PLUGIN_DIR}/${plugin}.dylib\n")
endforeach()
string(APPEND host_files "
oskinterfaces.dylib is needed whenever any other plug-in is used: the other
plug-ins name its interfaces in their declarations. Plug-ins whose classes a
program does not use may be left out.

Each plug-in exports exactly two symbols, REALPluginMain and PluginEntry, and
needs only /usr/lib/libSystem.B.dylib and /usr/lib/libc++.1.dylib.
The reference for programmers of the host language is docs/README.md.
")
file(WRITE "${CMAKE_BINARY_DIR}/HOST-FILES.txt" "${host_files}")
install(FILES "${CMAKE_BINARY_DIR}/HOST-FILES.txt" DESTINATION .)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME osk-containers)
set(CPACK_PACKAGE_VENDOR "OSK")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Container classes and collection interfaces for the host language")
set(CPACK_PACKAGE_FILE_NAME "osk-containers-${PROJECT_VERSION}-${OSK_TARGET}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
include(CPack)

enable_testing()
add_subdirectory(tests/apple)
