// Cache slots and the one-line wrapper pattern of the binding layer.
// Internal to the glue code: included by the sources that define wrappers.
#ifndef OSK_BINDING_SLOTS_H
#define OSK_BINDING_SLOTS_H

#include "HostCatalogue.h"
#include "PluginMain.h"

namespace osk {

// Returns the slot's entry, asking the resolver for `key` (then for
// `secondKey`, when given and the first is absent) while the slot is null.
// Whatever the resolver answers is stored, so a missing entry is asked for
// again on the next call and a found one never again.
void* BindSlot(void*& slot, const char* key, const char* secondKey = nullptr);

// A second key that only the 32-bit targets ask for; null on 64-bit targets.
constexpr const char* kOnlyOn32Bit(const char* key) { return sizeof(void*) == 4 ? key : nullptr; }

// First stage of a typed array wrapper: binds the slot (`key`, then
// `secondKey`) and asks its entry for the access procedure of `array`.
// Null when the entry is absent or has no procedure for that array.
void* ArrayAccess(void*& slot, const char* key, const char* secondKey, REALarray array);

}  // namespace osk

// A cache slot private to this library (hidden, internal linkage).
#define OSK_SLOT_DEFINE(Slot) static void* Slot = nullptr;

// A wrapper's name, its cache slot and its resolver key come from one token
// X: the wrapper REAL<X> keeps its entry in the slot p<X>, and asks for the
// key "REAL<X>" (the _OWN forms) or for a key written out where it differs.
// A name, its slot and its key therefore cannot drift apart.

// Defines a wrapper and its slot from one line: result type, token, resolver
// key, neutral result, parameter list, argument list. An absent entry gives
// the neutral result without any call.
#define OSK_WRAPPER(Ret, X, Key, Neutral, Params, Args)                            \
  OSK_SLOT_DEFINE(p##X)                                                             \
  Ret REAL##X Params {                                                              \
    typedef Ret(*EntryProc) Params;                                                 \
    EntryProc entry = reinterpret_cast<EntryProc>(osk::BindSlot(p##X, Key));        \
    return entry ? entry Args : Neutral;                                            \
  }

#define OSK_WRAPPER_OWN(Ret, X, Neutral, Params, Args) OSK_WRAPPER(Ret, X, OSK_OWN_KEY(X), Neutral, Params, Args)

// A wrapper with a Boolean result: only the low byte of the entry's result
// counts; false when the entry is absent. `SecondKey` is asked for when the
// first key is absent (nullptr for none, osk::kOnlyOn32Bit("key") for a key
// that only the 32-bit targets ask for).
#define OSK_WRAPPER_BOOL(X, Key, SecondKey, Params, Args)                           \
  OSK_SLOT_DEFINE(p##X)                                                             \
  bool REAL##X Params {                                                             \
    typedef RBBoolean(*EntryProc) Params;                                           \
    EntryProc entry = reinterpret_cast<EntryProc>(osk::BindSlot(p##X, Key, SecondKey)); \
    return entry ? entry Args != 0 : false;                                         \
  }

// A getter of a named property: the host writes the value through `Out` and
// answers whether it could (low byte). A null `Out` gives false at once, so
// the host is never handed a null place to write to.
#define OSK_WRAPPER_GETTER(X, Key, SecondKey, Params, Args, Out)                    \
  OSK_SLOT_DEFINE(p##X)                                                             \
  bool REAL##X Params {                                                             \
    typedef RBBoolean(*EntryProc) Params;                                           \
    if (Out == nullptr) return false;                                               \
    EntryProc entry = reinterpret_cast<EntryProc>(osk::BindSlot(p##X, Key, SecondKey)); \
    return entry ? entry Args != 0 : false;                                         \
  }

// Typed array access in two stages: the slot's entry hands out the access
// procedure for one array (or null), which then reads, sets or inserts.
// Nothing happens without a procedure; a getter without `out` reads nothing.
#define OSK_ARRAY_GETTER(X, T, Key, SecondKey)                                      \
  OSK_SLOT_DEFINE(p##X)                                                             \
  void REAL##X(REALarray array, RBInteger index, T* out) {                         \
    typedef T (*AccessProc)(REALarray, RBInteger);                                  \
    AccessProc access = reinterpret_cast<AccessProc>(osk::ArrayAccess(p##X, Key, SecondKey, array)); \
    if (out != nullptr && access != nullptr) *out = access(array, index);           \
  }

#define OSK_ARRAY_SETTER(X, T, Key, SecondKey)                                      \
  OSK_SLOT_DEFINE(p##X)                                                             \
  void REAL##X(REALarray array, RBInteger index, T value) {                        \
    typedef void (*AccessProc)(REALarray, RBInteger, T);                            \
    AccessProc access = reinterpret_cast<AccessProc>(osk::ArrayAccess(p##X, Key, SecondKey, array)); \
    if (access != nullptr) access(array, index, value);                             \
  }

#endif  // OSK_BINDING_SLOTS_H
