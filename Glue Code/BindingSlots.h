// Cache slots and the one-line wrapper pattern of the binding layer.
// Internal to the glue code: included by the sources that define wrappers.
#ifndef OSK_BINDING_SLOTS_H
#define OSK_BINDING_SLOTS_H

#include "PluginMain.h"

namespace osk {

// Returns the slot's entry, asking the resolver for `key` (then for
// `secondKey`, when given and the first is absent) while the slot is null.
// Whatever the resolver answers is stored, so a missing entry is asked for
// again on the next call and a found one never again.
void* BindSlot(void*& slot, const char* key, const char* secondKey = nullptr);

}  // namespace osk

// A cache slot private to this library (hidden, internal linkage).
#define OSK_SLOT_DEFINE(Slot) static void* Slot = nullptr;

// Defines a wrapper and its slot from one line: result type, wrapper name,
// slot name, resolver key, neutral result, parameter list, argument list.
// An absent entry gives the neutral result without any call.
#define OSK_WRAPPER(Ret, Name, Slot, Key, Neutral, Params, Args)                   \
  OSK_SLOT_DEFINE(Slot)                                                             \
  Ret Name Params {                                                                 \
    typedef Ret(*EntryProc) Params;                                                 \
    EntryProc entry = reinterpret_cast<EntryProc>(osk::BindSlot(Slot, Key));        \
    return entry ? entry Args : Neutral;                                            \
  }

#endif  // OSK_BINDING_SLOTS_H
