// A test-only plug-in that registers classes named after the package's:
// one with the instance data size of the other pointer width, one of the
// right width, and a queue of a 64-bit target's size.
#include "PluginMain.h"
#include "TestClass.h"

namespace {

void Nothing(REALobject) {}
REALmethodDefinition OneMethod[] = {OSK_METHOD(Nothing, "Clear()")};
constexpr bool kThirtyTwoBit = sizeof(void*) == 4;

REALclassDefinition OtherWidthTree = osktest::TestClass("AVLTree", kThirtyTwoBit ? 40 : 20, OneMethod);
REALclassDefinition FourWordList = osktest::TestClass("StringTokenizerList", 4 * sizeof(void*), OneMethod);
REALclassDefinition WideQueue = osktest::TestClass("ObjectQueue", 32, OneMethod);

}  // namespace

void PluginEntry(void) {
  REALRegisterClass(&OtherWidthTree);
  REALRegisterClass(&FourWordList);
  REALRegisterClass(&WideQueue);
}
