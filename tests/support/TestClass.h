// The class record of a test-only plug-in: a name, an instance data size
// and a method table, with no superclass, constructor, destructor,
// properties or constants. A plug-in that tests a faulty record writes that
// record out in full instead.
#ifndef OSK_TESTS_TEST_CLASS_H
#define OSK_TESTS_TEST_CLASS_H

#include <cstddef>

#include "PluginMain.h"

namespace osktest {

template <std::size_t N>
constexpr REALclassDefinition TestClass(const char* name, REALslot dataSize, REALmethodDefinition (&methods)[N],
                                        const char* interfaces = "") {
  return {kRecordVersion, name, nullptr, dataSize, 0, nullptr, nullptr, nullptr, 0,
          methods, N, {}, interfaces, {}, nullptr, 0, 0, {}};
}

}  // namespace osktest

#endif  // OSK_TESTS_TEST_CLASS_H
