# Installs the build into a fresh prefix and checks what lands there: the
# plug-ins of the target, stripped, each exporting exactly its two entries;
# the reference pages; the host note; no test hook in any plug-in. Then
# packs the build and checks the archive's name and contents.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DTARGET=linux-x86_64 -DVERSION=1.0.0
#         "-DPLUGINS=a;b" -DNM=... -DREADELF=... -DCPACK=... -DHOOKED_COPY=... -P CheckInstall.cmake
#
# HOOKED_COPY is a plug-in built with the allocation switch of the tests: the
# hook scan must find the switch there, or it could not find it anywhere.
set(failures "")
macro(fail message)
  string(APPEND failures "  ${message}\n")
endmacro()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# Layout: exactly the target's plug-ins in one folder.
file(GLOB libraries RELATIVE "${prefix}" "${prefix}/*.so" "${prefix}/*/*.so" "${prefix}/*/*/*.so")
set(expected "")
foreach(plugin ${PLUGINS})
  list(APPEND expected "plugins/${TARGET}/${plugin}.so")
endforeach()
list(SORT libraries)
list(SORT expected)
if(NOT libraries STREQUAL expected)
  fail("libraries installed: ${libraries}; expected: ${expected}")
endif()
foreach(page README.md HostVersions.md Interfaces.md AVLTree.md examples/avltree.bas)
  if(NOT EXISTS "${prefix}/docs/${page}")
    fail("docs/${page} is missing")
  endif()
endforeach()
if(NOT EXISTS "${prefix}/LICENSE")
  fail("LICENSE is missing")
endif()
if(NOT EXISTS "${prefix}/HOST-FILES.txt")
  fail("HOST-FILES.txt is missing")
else()
  file(READ "${prefix}/HOST-FILES.txt" note)
  foreach(plugin ${PLUGINS})
    string(FIND "${note}" "plugins/${TARGET}/${plugin}.so" at)
    if(at EQUAL -1)
      fail("HOST-FILES.txt does not name ${plugin}")
    endif()
  endforeach()
endif()

# The names of the allocation switch that the tests link into their copies
# of the plug-ins, and of the fault hooks that plug-ins once carried. Sets
# `found` to those that `path` shows in its symbols or its text.
set(hook_names OskTestAllocation __wrap_ __real_ FailAllocation AllocationFailures InjectedFailure
  RefuseAllocation gFailAllocationCountdown)
function(find_hooks path)
  execute_process(COMMAND "${NM}" -a "${path}" OUTPUT_VARIABLE symbols ERROR_QUIET)
  execute_process(COMMAND "${NM}" -D "${path}" OUTPUT_VARIABLE dynamic ERROR_QUIET)
  file(STRINGS "${path}" text)
  set(hits "")
  foreach(name ${hook_names})
    string(FIND "${symbols}${dynamic}${text}" "${name}" at)
    if(NOT at EQUAL -1)
      list(APPEND hits "${name}")
    endif()
  endforeach()
  set(found "${hits}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${HOOKED_COPY}")
  fail("no plug-in with the allocation switch at ${HOOKED_COPY} to check the hook scan on")
else()
  find_hooks("${HOOKED_COPY}")
  if(NOT found)
    fail("the hook scan finds nothing in ${HOOKED_COPY}, which carries the allocation switch")
  endif()
endif()

# Each plug-in: stripped, exactly two exported symbols, no test hook.
foreach(library ${expected})
  set(path "${prefix}/${library}")
  if(NOT EXISTS "${path}")
    continue()
  endif()
  execute_process(COMMAND "${READELF}" -S -W "${path}" OUTPUT_VARIABLE sections RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("${READELF} cannot read ${library}")
  elseif(sections MATCHES "\\.symtab" OR sections MATCHES "\\.debug_")
    fail("${library} is not stripped")
  endif()
  execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${path}" OUTPUT_VARIABLE symbols)
  string(REGEX REPLACE " [^\n]*" "" symbols "${symbols}")
  string(STRIP "${symbols}" symbols)
  string(REPLACE "\n" ";" symbols "${symbols}")
  list(SORT symbols)
  if(NOT symbols STREQUAL "PluginEntry;REALPluginMain")
    fail("${library} exports: ${symbols}")
  endif()
  find_hooks("${path}")
  if(found)
    fail("${library} carries test hooks: ${found}")
  endif()
endforeach()

# The package: one archive named with the version and the target.
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/packages"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(archive "${WORK_DIR}/packages/osk-containers-${VERSION}-${TARGET}.tar.gz")
if(NOT result EQUAL 0)
  fail("cpack failed: ${output}")
elseif(NOT EXISTS "${archive}")
  file(GLOB made "${WORK_DIR}/packages/*.tar.gz")
  fail("no ${archive}; cpack made: ${made}")
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${archive}" OUTPUT_VARIABLE listing)
  foreach(library ${expected} HOST-FILES.txt LICENSE docs/README.md)
    string(FIND "${listing}" "/${library}" at)
    if(at EQUAL -1)
      fail("the archive lacks ${library}")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "install check failed:\n${failures}")
endif()
message(STATUS "installed and packed ${TARGET}: ${expected}")
