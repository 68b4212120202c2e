// A test-only plug-in that registers classes named after the package's:
// one with the instance data size of the other pointer width, one of the
// right width, and a queue of a 64-bit target's size.
#include "PluginMain.h"

namespace {

void Nothing(REALobject) {}
REALmethodDefinition OneMethod[] = {OSK_METHOD(Nothing, "Clear()")};
constexpr bool kThirtyTwoBit = sizeof(void*) == 4;

#define SIZED_CLASS(var, name, size)                                                                          \
  REALclassDefinition var = {kRecordVersion, name, nullptr, size, 0, nullptr, nullptr, nullptr, 0, OneMethod, \
                             OSK_COUNT(OneMethod), {}, "", {}, nullptr, 0, 0, {}}

SIZED_CLASS(OtherWidthTree, "AVLTree", kThirtyTwoBit ? 40 : 20);
SIZED_CLASS(FourWordList, "StringTokenizerList", 4 * sizeof(void*));
SIZED_CLASS(WideQueue, "ObjectQueue", 32);

}  // namespace

void PluginEntry(void) {
  REALRegisterClass(&OtherWidthTree);
  REALRegisterClass(&FourWordList);
  REALRegisterClass(&WideQueue);
}
