// The set's bucket index: a tree of fixed-size hash tables keyed by object
// identity. A collision never rehashes; it descends into a nested table
// under the part it collided with.
#ifndef OSK_CSETBUCKETS_H
#define OSK_CSETBUCKETS_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "CSetPart.h"
#include "PluginMain.h"

// The slots an object takes on its way down the tables, one table at a time:
// the first Next gives its slot in the root, the next one its slot in the
// table nested there, and so on.
class SlotWalk {
 public:
  explicit SlotWalk(REALobject object);
  // The object's slot in the next table down, which has `slotCount` slots.
  RBInteger Next(RBInteger slotCount);

 private:
  uint64_t rest_;
};

class CBuckets {
 public:
  // Slot count of the root table that the set builds.
  static constexpr RBInteger kRootSlots = 150;

  // A table of `slotCount` empty slots. A count below one, or one whose byte
  // size overflows, fails like any other allocation: std::bad_alloc.
  explicit CBuckets(RBInteger slotCount);
  // Destroys every part (members released once each, depth first).
  ~CBuckets();
  CBuckets(const CBuckets&) = delete;
  CBuckets& operator=(const CBuckets&) = delete;

  // Slot count of a table nested under a part of a table of `parentSlots`.
  static RBInteger NestedSlots(RBInteger parentSlots);

  // Inserts and retains `object` and returns its new part; null when it is
  // already a member or nil (nothing retained). On std::bad_alloc the index is
  // exactly as it was before the call.
  CPart* AddValue(REALobject object);
  // True when `object` is a member; false for nil.
  bool Exists(REALobject object) const;
  // Takes `object` out and releases it; nothing happens for a non-member.
  void RemoveItem(REALobject object);
  // The part that holds `object`, or null.
  CPart* FindItem(REALobject object) const;

  CPart** slots;         // slotCount entries, each a part or null; owned
  RBInteger slotCount;   // fixed when the table is built
};

namespace oskset {

// Heap of the index and of the set's member array: malloc, realloc and free,
// returning null on failure.
void* AllocateBlock(std::size_t bytes);
void* ResizeBlock(void* block, std::size_t bytes);
void FreeBlock(void* block);

// Builds a part or a table on that heap; std::bad_alloc when it cannot, with
// nothing left allocated.
template <typename T, typename Arg>
T* Create(Arg arg) {
  void* block = AllocateBlock(sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  try {
    return new (block) T(arg);
  } catch (...) {
    FreeBlock(block);
    throw;
  }
}

// Destroys and frees what Create built; nothing for null.
template <typename T>
void Destroy(T* object) {
  if (object == nullptr) return;
  object->~T();
  FreeBlock(object);
}

}  // namespace oskset

#endif  // OSK_CSETBUCKETS_H
