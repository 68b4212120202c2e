// Binding core: the exported entry, the resolver and the lazily bound
// wrappers that the containers call by their host names.
//
// Each wrapper owns a cache slot (p + entry name). The first call asks the
// resolver; a found entry is kept for the life of the process, a missing one
// is asked for again next time and the wrapper answers its neutral result.
#include "PluginMain.h"

#include "BindingSlots.h"

REALResolver gResolver = nullptr;

void* HCallResolver(const char* key) { return gResolver(key); }

namespace osk {

void* BindSlot(void*& slot, const char* key, const char* secondKey) {
  if (slot == nullptr) {
    slot = gResolver(key);
    if (slot == nullptr && secondKey != nullptr) slot = gResolver(secondKey);
  }
  return slot;
}

}  // namespace osk

// ---------------------------------------------------------------------------
// Entry

typedef void (*RegisterPluginVersionProc)(RBInteger version);

// Stores the resolver, announces the SDK version and runs the plug-in's own
// registration. A host without "RegisterPluginVersion" is not one that can
// load this package: nothing is registered then, so nothing can call through
// a missing entry later.
void REALPluginMain(REALResolver resolver) {
  gResolver = resolver;
  RegisterPluginVersionProc announce = nullptr;
  if (!osk::BindEntry(announce, "RegisterPluginVersion")) return;
  announce(kPluginSdkVersion);
  PluginEntry();
}

// ---------------------------------------------------------------------------
// Wrappers used by the containers

OSK_SLOT_DEFINE(pLoadGlobalMethod)
OSK_SLOT_DEFINE(pLenB)

OSK_WRAPPER_OWN(double, GetRBVersion, 0.0, (), ())
OSK_WRAPPER(void, RegisterClass, "PluginRegisterClass", (void)0, (REALclassDefinition * definition), (definition))
OSK_WRAPPER(void, RegisterInterface, "PluginRegisterInterface", (void)0, (REALinterfaceDefinition * definition),
            (definition))
OSK_WRAPPER_OWN(void, LockObject, (void)0, (REALobject object), (object))
OSK_WRAPPER_OWN(void, UnlockObject, (void)0, (REALobject object), (object))
OSK_WRAPPER_OWN(void, LockString, (void)0, (REALstring string), (string))
OSK_WRAPPER_OWN(void, UnlockString, (void)0, (REALstring string), (string))
OSK_WRAPPER_OWN(void*, LoadObjectMethod, nullptr, (REALobject object, const char* declaration),
                (object, declaration))
OSK_WRAPPER(REALobject, NewVariantString, "StringToVariant", nullptr, (REALstring string), (string))
OSK_WRAPPER_OWN(REALstring, BuildStringWithEncoding, nullptr,
                (const char* bytes, int length, unsigned int encoding), (bytes, length, encoding))

typedef void* (*LoadGlobalMethodProc)(const char* module, const char* declaration);

// Global host-language functions by declaration; the module is never passed on.
void* REALLoadFrameworkMethod(const char* declaration) {
  auto entry = reinterpret_cast<LoadGlobalMethodProc>(osk::BindSlot(pLoadGlobalMethod, "REALLoadGlobalMethod"));
  return entry ? entry(nullptr, declaration) : nullptr;
}

void* REALLoadGlobalMethod(const char*, const char* declaration) { return REALLoadFrameworkMethod(declaration); }

// The 32-bit key is asked for only on 32-bit targets, and only when the
// first key is absent. The entry's result is cut to its low byte.
OSK_SLOT_DEFINE(pGetPropValueInteger)
bool REALGetPropValueInteger(REALobject object, const char* name, RBInteger* value) {
  typedef uintptr_t (*Proc)(REALobject, const char*, RBInteger*);
  const char* secondKey = sizeof(void*) == 4 ? "REALGetPropValueInt" : nullptr;
  auto entry = reinterpret_cast<Proc>(osk::BindSlot(pGetPropValueInteger, "REALGetPropValueInteger", secondKey));
  return entry ? (entry(object, name, value) & 0xFF) != 0 : false;
}

// ---------------------------------------------------------------------------
// String length and contents through the host's LenB global method.

static const char kLenBDeclaration[] = "LenB( s as string ) as integer";
typedef RBInteger (*LenBProc)(REALstring);

// Loads LenB through the shared global-method slot; null when either step fails.
static void* LoadLenB() {
  auto loader = reinterpret_cast<LoadGlobalMethodProc>(osk::BindSlot(pLoadGlobalMethod, "REALLoadGlobalMethod"));
  return loader ? loader(nullptr, kLenBDeclaration) : nullptr;
}

// Byte length of a host string; 0 when the host cannot tell.
RBInteger REALStringLength(REALstring string) {
  if (pLenB == nullptr) pLenB = LoadLenB();
  return pLenB ? reinterpret_cast<LenBProc>(pLenB)(string) : 0;
}

// Bytes of a host string (valid while it lives), with the byte length
// through `length` when asked for and known. Null for a nil string.
OSK_SLOT_DEFINE(pStringGetCString)
OSK_SLOT_DEFINE(pContentsLenB)
const void* REALGetStringContents(REALstring string, RBInteger* length) {
  typedef const void* (*CStringProc)(REALstring);
  if (string == nullptr) return nullptr;
  if (pStringGetCString == nullptr) pStringGetCString = gResolver("StringGetCString");
  if (pContentsLenB == nullptr) pContentsLenB = LoadLenB();
  if (length != nullptr && pContentsLenB != nullptr) *length = reinterpret_cast<LenBProc>(pContentsLenB)(string);
  return pStringGetCString ? reinterpret_cast<CStringProc>(pStringGetCString)(string) : nullptr;
}

// ---------------------------------------------------------------------------
// Class flag helpers (no host call)

void SetClassConsoleSafe(REALclassDefinition* definition) { definition->flags |= kFlagConsoleSafe; }

void SetClassWebOnly(REALclassDefinition* definition) {
  definition->flags = (definition->flags & ~static_cast<REALslot>(kFlagWebCapable)) | kFlagWebOnly;
}
