// A test-only plug-in that reads memory after giving up the last reference
// to it: a string's bytes, and an instance's data. Each method takes over
// the caller's reference to its argument.
#include "PluginMain.h"
#include "TestClass.h"

namespace {

REALclassDefinition* ProbeClassDefinition();

// Reads the first byte of a string after releasing it.
RBInteger ReadStringAfterRelease(REALobject, REALstring string) {
  const auto* bytes = static_cast<const volatile unsigned char*>(REALGetStringContents(string, nullptr));
  REALUnlockString(string);
  return bytes[0];
}

// Reads the first byte of an instance's data after releasing the instance.
RBInteger ReadDataAfterRelease(REALobject, REALobject instance) {
  const auto* data = static_cast<const volatile unsigned char*>(REALGetClassData(instance, ProbeClassDefinition()));
  REALUnlockObject(instance);
  return data[0];
}

// Sets the first byte of the instance data, so that a later read shows whether it changed.
void Mark(REALobject instance, RBInteger value) {
  *static_cast<unsigned char*>(REALGetClassData(instance, ProbeClassDefinition())) = static_cast<unsigned char>(value);
}

REALmethodDefinition DeadMemoryProbeMethods[] = {
    OSK_METHOD(ReadStringAfterRelease, "ReadStringAfterRelease(s as String) as Integer"),
    OSK_METHOD(ReadDataAfterRelease, "ReadDataAfterRelease(o as Object) as Integer"),
    OSK_METHOD(Mark, "Mark(value as Integer)"),
};

REALclassDefinition DeadMemoryProbeClass = osktest::TestClass("DeadMemoryProbe", 16, DeadMemoryProbeMethods);

REALclassDefinition* ProbeClassDefinition() { return &DeadMemoryProbeClass; }

}  // namespace

void PluginEntry(void) {
  SetClassConsoleSafe(&DeadMemoryProbeClass);
  REALRegisterClass(&DeadMemoryProbeClass);
}
