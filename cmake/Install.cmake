# What `cmake --install` puts under the prefix, and the TGZ package that
# CPack makes of it, one per target:
#
#   plugins/<system>-<arch>/<plug-in>.so   the stripped plug-ins of this build's target
#   docs/                                   the reference pages and their examples
#   HOST-FILES.txt                          which files a host needs
#   LICENSE                                 the licence

# The target's name: linux-x86_64, linux-i386, linux-arm64.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
   OR (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  set(OSK_TARGET_ARCH i386)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(OSK_TARGET_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(OSK_TARGET_ARCH arm64)
else()
  set(OSK_TARGET_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${OSK_TARGET_ARCH}" OSK_TARGET)
set(OSK_PLUGIN_SUFFIX .so)
if(APPLE)
  set(OSK_TARGET "macos-${OSK_TARGET_ARCH}")
  set(OSK_PLUGIN_SUFFIX .dylib)
endif()
set(OSK_INSTALL_PLUGIN_DIR "plugins/${OSK_TARGET}")

install(TARGETS ${OSK_PLUGINS} LIBRARY DESTINATION "${OSK_INSTALL_PLUGIN_DIR}")

# Installed plug-ins are stripped whether or not --strip is given: a host
# needs only their two exported entries.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip program for ${OSK_TARGET}: the install step needs one")
endif()
set(OSK_INSTALLED_PLUGIN_FILES "")
foreach(plugin ${OSK_PLUGINS})
  list(APPEND OSK_INSTALLED_PLUGIN_FILES "$<TARGET_FILE_NAME:${plugin}>")
endforeach()
if(APPLE)
  # Mach-O plug-ins are linked without debug information and signed by the
  # linker; stripping them afterwards would void the signature.
  set(OSK_INSTALLED_PLUGIN_FILES "")
endif()
install(CODE "
  foreach(file ${OSK_INSTALLED_PLUGIN_FILES})
    set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OSK_INSTALL_PLUGIN_DIR}/\${file}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${path}\" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${path}\")
    endif()
  endforeach()")

install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/" DESTINATION docs)

# Which files a host needs, for this target.
set(OSK_PLUGIN_PURPOSE_oskinterfaces "the eight interfaces; needed with every other plug-in")
set(OSK_PLUGIN_PURPOSE_oskavltree "AVLTree")
set(OSK_PLUGIN_PURPOSE_oskobjectset "ObjectSet")
set(OSK_PLUGIN_PURPOSE_oskbitvector "BitArray")
set(OSK_PLUGIN_PURPOSE_oskqueuestack "ObjectQueue, VariantQueue, ObjectStack, VariantStack (64-bit targets only)")
set(OSK_PLUGIN_PURPOSE_osktokenizer "StringTokenizerArray, StringTokenizerList, StringMultiTokenizerList")
set(host_files "OSK container plug-ins ${PROJECT_VERSION} for ${OSK_TARGET}\n\n")
string(APPEND host_files "Put these files into the host's plug-in folder:\n\n")
foreach(plugin ${OSK_PLUGINS})
  string(APPEND host_files "  ${OSK_INSTALL_PLUGIN_DIR}/${plugin}${OSK_PLUGIN_SUFFIX}\n      ${OSK_PLUGIN_PURPOSE_${plugin}}\n")
endforeach()
string(APPEND host_files "
oskinterfaces.so is needed whenever any other plug-in is used: the other
plug-ins name its interfaces in their declarations, and a host of version
5.5 or later resolves those names only when it is loaded.
Plug-ins whose classes a program does not use may be left out.
")
if(NOT oskqueuestack IN_LIST OSK_PLUGINS)
  string(APPEND host_files "
oskqueuestack (ObjectQueue, VariantQueue, ObjectStack, VariantStack) is
built for 64-bit targets only, so this ${OSK_TARGET} package has no queues or
stacks.
")
endif()
string(APPEND host_files "
Each plug-in exports exactly two symbols, REALPluginMain and PluginEntry.
The reference for programmers of the host language is docs/README.md.
")
file(WRITE "${CMAKE_BINARY_DIR}/HOST-FILES.txt" "${host_files}")
install(FILES "${CMAKE_BINARY_DIR}/HOST-FILES.txt" "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION .)

# One archive per target: osk-containers-<version>-<target>.tar.gz.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME osk-containers)
set(CPACK_PACKAGE_VENDOR "OSK")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Container classes and collection interfaces for the host language")
set(CPACK_PACKAGE_FILE_NAME "osk-containers-${PROJECT_VERSION}-${OSK_TARGET}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
include(CPack)
