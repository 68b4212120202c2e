// A test-only plug-in with an entry of its own instead of the binding
// layer's, built once per way of getting the start-up order wrong:
//   OSK_ANNOUNCE_TWICE      announces, announces again, registers
//   OSK_REGISTER_FIRST      registers, then announces
//   OSK_NEVER_ANNOUNCE      registers without announcing
// and with none of them, announces once and registers (the sound order).
#include "PluginMain.h"
#include "TestClass.h"

namespace {

typedef void (*AnnounceProc)(RBInteger version);
typedef void (*RegisterClassProc)(REALclassDefinition* definition);

void Clear(REALobject) {}

REALmethodDefinition OrderMethods[] = {OSK_METHOD(Clear, "Clear()")};
REALclassDefinition OrderClass = osktest::TestClass("Ordered", 0, OrderMethods);

REALResolver gHost = nullptr;

[[maybe_unused]] void Announce() { reinterpret_cast<AnnounceProc>(gHost("RegisterPluginVersion"))(kPluginSdkVersion); }

}  // namespace

void PluginEntry(void) {
  reinterpret_cast<RegisterClassProc>(gHost("PluginRegisterClass"))(&OrderClass);
}

void REALPluginMain(REALResolver resolver) {
  gHost = resolver;
#if defined(OSK_REGISTER_FIRST)
  PluginEntry();
  Announce();
#elif defined(OSK_NEVER_ANNOUNCE)
  PluginEntry();
#elif defined(OSK_ANNOUNCE_TWICE)
  Announce();
  Announce();
  PluginEntry();
#else
  Announce();
  PluginEntry();
#endif
}
