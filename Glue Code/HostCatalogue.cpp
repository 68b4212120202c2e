// The host wrapper catalogue: every wrapper of the family tables with its
// cache slot, and the wrappers that take more than one step.
//
// Each wrapper follows the binding core's pattern: its own slot, one resolver
// question until the entry is found, the neutral result without any call
// while it is absent, and its arguments passed on unchanged.
#include "BindingSlots.h"
#include "HostCatalogue.h"

#define OSK_FN_KEY(Ret, X, Key, Neutral, Params, Args) OSK_WRAPPER(Ret, X, Key, Neutral, Params, Args)
#define OSK_FN_BOOL_KEY(X, Key, SecondKey, Params, Args) OSK_WRAPPER_BOOL(X, Key, SecondKey, Params, Args)
#define OSK_FN_GETTER_KEY(X, Key, SecondKey, Params, Args, Out) \
  OSK_WRAPPER_GETTER(X, Key, SecondKey, Params, Args, Out)
#define OSK_ARRAY_GET(X, T, Key, SecondKey) OSK_ARRAY_GETTER(X, T, Key, SecondKey)
#define OSK_ARRAY_SET(X, T, Key, SecondKey) OSK_ARRAY_SETTER(X, T, Key, SecondKey)
#include "CatalogueTables.h"
#undef OSK_FN_KEY
#undef OSK_FN_BOOL_KEY
#undef OSK_FN_GETTER_KEY
#undef OSK_ARRAY_GET
#undef OSK_ARRAY_SET

OSK_SLOT_DEFINE(pGraphicsDrawLine)
void GraphicsDrawLine(REALgraphics graphics, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2) {
  typedef void (*EntryProc)(REALgraphics, RBInteger, RBInteger, RBInteger, RBInteger);
  auto entry = reinterpret_cast<EntryProc>(osk::BindSlot(pGraphicsDrawLine, "RuntimeGraphicsDrawLine"));
  if (entry != nullptr) entry(graphics, x1, y1, x2, y2);
}

namespace osk {

typedef void* (*ArrayAccessEntry)(REALarray array);

void* ArrayAccess(void*& slot, const char* key, const char* secondKey, REALarray array) {
  auto entry = reinterpret_cast<ArrayAccessEntry>(BindSlot(slot, key, secondKey));
  return entry ? entry(array) : nullptr;
}

}  // namespace osk

// A new instance of a registered class, in up to three steps: the host's own
// entry; else the class reference for the definition's name ("pluginObjectType",
// the slot of REALGetClassRef) and an instance of it ("CreateInstance", the
// slot of REALnewInstanceWithClass). Null when the step that is needed is
// missing or finds no class. The instance carries one reference for the caller.
// Hosts on macOS arm64 always have the entry, so the binding there asks for
// nothing else.
OSK_SLOT_DEFINE(pnewInstanceOfClass)
REALobject REALnewInstanceOfClass(REALclassDefinition* definition) {
  typedef REALobject (*NewInstanceOfClassProc)(REALclassDefinition*);
  auto entry = reinterpret_cast<NewInstanceOfClassProc>(osk::BindSlot(pnewInstanceOfClass, "PluginNewInstanceOfClass"));
  if (entry != nullptr) return entry(definition);
#if defined(__APPLE__) && defined(__aarch64__)
  return nullptr;
#else
  REALclassRef classRef = REALGetClassRef(definition->name);
  if (classRef == nullptr) return nullptr;
  return REALnewInstanceWithClass(classRef);
#endif
}
