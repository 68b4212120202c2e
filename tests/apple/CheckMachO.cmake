# Inspects one macOS plug-in, which cannot be loaded here. Each slice
# (<build>/<arch>/plugins/<plug-in>.dylib) must be a Mach-O dylib of its
# architecture for macOS from the stated minimum, name itself
# @rpath/<plug-in>.dylib, export exactly REALPluginMain and PluginEntry, and
# depend on nothing but the system's C library (libSystem) and C++ runtime
# (libc++); arm64 code must carry the linker's signature, without which a Mac
# refuses to load it. The universal file (<build>/plugins/<plug-in>.dylib)
# must hold exactly these slices, byte for byte.
#
#   cmake -DPLUGIN=oskavltree -DBUILD_DIR=... -DWORK_DIR=... "-DARCHS=arm64;x86_64"
#         "-DMINIMUMS=11.0;10.13" -DOBJDUMP=... -DNM=... -DLIPO=... -P CheckMachO.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")
macro(fail message)
  string(APPEND failures "  ${message}\n")
endmacro()

# The scratch folder for the slices taken out of the universal file.
if(NOT IS_ABSOLUTE "${WORK_DIR}" OR NOT WORK_DIR MATCHES "/check-${PLUGIN}$")
  message(FATAL_ERROR "WORK_DIR must be an absolute path ending in check-${PLUGIN}: '${WORK_DIR}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(cpu_arm64 ARM64)
set(cpu_x86_64 X86_64)
set(allowed_libraries /usr/lib/libSystem.B.dylib /usr/lib/libc++.1.dylib)

foreach(arch minimum IN ZIP_LISTS ARCHS MINIMUMS)
  set(path "${BUILD_DIR}/${arch}/plugins/${PLUGIN}.dylib")
  if(NOT EXISTS "${path}")
    fail("${arch}: there is no ${path}")
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" --macho --private-headers "${path}"
    OUTPUT_VARIABLE headers ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("${arch}: ${OBJDUMP} cannot read ${path}: ${error}")
    continue()
  endif()

  if(NOT headers MATCHES "\nMH_MAGIC_64 +${cpu_${arch}} +[^ ]+ +[^ ]+ +DYLIB ")
    string(REGEX MATCH "\nMH_MAGIC[^\n]*" header "${headers}")
    fail("${arch}: not a 64-bit ${arch} dylib:${header}")
  endif()

  # The minimum macOS: Apple's linkers state it in LC_VERSION_MIN_MACOSX
  # below macOS 10.14 and in LC_BUILD_VERSION from 10.14 on.
  string(REGEX MATCHALL "cmd LC_(BUILD_VERSION|VERSION_MIN_[A-Z]+)" version_commands "${headers}")
  string(REPLACE "." "\\." minimum_pattern "${minimum}")
  if(minimum VERSION_LESS 10.14)
    set(expected "cmd LC_VERSION_MIN_MACOSX\n +cmdsize [0-9]+\n +version ${minimum_pattern}\n")
    set(expected_text "LC_VERSION_MIN_MACOSX, version ${minimum}")
  else()
    set(expected "cmd LC_BUILD_VERSION\n +cmdsize [0-9]+\n +platform macos\n +sdk [^\n]+\n +minos ${minimum_pattern}\n")
    set(expected_text "LC_BUILD_VERSION, platform macos, minos ${minimum}")
  endif()
  list(LENGTH version_commands count)
  if(NOT count EQUAL 1 OR NOT headers MATCHES "${expected}")
    string(REGEX MATCH "cmd LC_(BUILD_VERSION|VERSION_MIN_)[^\n]*(\n +[a-z]+ [^\n]*)*" stated "${headers}")
    fail("${arch}: the minimum macOS is not stated as ${expected_text}; found: ${stated}")
  endif()

  if(arch STREQUAL "arm64" AND NOT headers MATCHES "cmd LC_CODE_SIGNATURE\n")
    fail("${arch}: no code signature (LC_CODE_SIGNATURE)")
  endif()

  # Its own name and the libraries it needs.
  string(REGEX MATCHALL "cmd LC_[A-Z_]*DYLIB\n[^\n]*\n +name [^ ]+" dylib_commands "${headers}")
  set(needs "")
  foreach(command ${dylib_commands})
    string(REGEX REPLACE "cmd (LC_[A-Z_]*DYLIB)\n[^\n]*\n +name ([^ ]+)" "\\1;\\2" command "${command}")
    list(GET command 0 kind)
    list(GET command 1 name)
    if(kind STREQUAL "LC_ID_DYLIB")
      if(NOT name STREQUAL "@rpath/${PLUGIN}.dylib")
        fail("${arch}: names itself ${name}, not @rpath/${PLUGIN}.dylib")
      endif()
    elseif(NOT kind STREQUAL "LC_LOAD_DYLIB" OR NOT name IN_LIST allowed_libraries)
      fail("${arch}: depends on ${name} (${kind})")
    else()
      list(APPEND needs "${name}")
    endif()
  endforeach()
  if(NOT "/usr/lib/libSystem.B.dylib" IN_LIST needs)
    fail("${arch}: does not load /usr/lib/libSystem.B.dylib")
  endif()

  # Exactly two entries, in the table the loader reads and in the symbol table.
  execute_process(COMMAND "${OBJDUMP}" --macho --exports-trie "${path}" OUTPUT_VARIABLE trie)
  string(REGEX MATCHALL "\n0x[0-9A-Fa-f]+ +[^ \n]+" exports "${trie}")
  list(TRANSFORM exports REPLACE "\n0x[0-9A-Fa-f]+ +" "")
  list(SORT exports)
  if(NOT exports STREQUAL "_PluginEntry;_REALPluginMain")
    fail("${arch}: exports ${exports}")
  endif()
  execute_process(COMMAND "${NM}" -g --defined-only -j "${path}" OUTPUT_VARIABLE globals)
  string(STRIP "${globals}" globals)
  string(REPLACE "\n" ";" globals "${globals}")
  list(SORT globals)
  if(NOT globals STREQUAL "_PluginEntry;_REALPluginMain")
    fail("${arch}: global symbols ${globals}")
  endif()
endforeach()

# The universal file: these slices and no others.
set(universal "${BUILD_DIR}/plugins/${PLUGIN}.dylib")
execute_process(COMMAND "${LIPO}" -archs "${universal}" OUTPUT_VARIABLE archs ERROR_VARIABLE error RESULT_VARIABLE result)
string(STRIP "${archs}" archs)
string(REPLACE " " ";" archs "${archs}")
list(SORT archs)
set(expected_archs ${ARCHS})
list(SORT expected_archs)
if(NOT result EQUAL 0)
  fail("universal: ${LIPO} cannot read ${universal}: ${error}")
elseif(NOT archs STREQUAL expected_archs)
  fail("universal: holds ${archs}, expected ${expected_archs}")
else()
  foreach(arch ${ARCHS})
    set(slice "${WORK_DIR}/${arch}.dylib")
    execute_process(COMMAND "${LIPO}" "${universal}" -thin ${arch} -output "${slice}" RESULT_VARIABLE result)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${slice}" "${BUILD_DIR}/${arch}/plugins/${PLUGIN}.dylib"
      RESULT_VARIABLE different)
    if(NOT result EQUAL 0 OR NOT different EQUAL 0)
      fail("universal: its ${arch} slice is not ${BUILD_DIR}/${arch}/plugins/${PLUGIN}.dylib")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${PLUGIN} fails its macOS checks:\n${failures}")
endif()
message(STATUS "${PLUGIN}: ${ARCHS} slices and the universal file pass")
