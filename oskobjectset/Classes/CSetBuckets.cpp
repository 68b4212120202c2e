// The set's bucket index and the heap it lives on.
#include "CSetBuckets.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Nested tables shrink by one slot per level inside this range and start
// over at kRestartSlots outside it.
constexpr RBInteger kSmallestShrinking = 8;
constexpr RBInteger kLargestShrinking = 999;
constexpr RBInteger kRestartSlots = 15;

}  // namespace

namespace oskset {

void* AllocateBlock(std::size_t bytes) { return std::malloc(bytes); }

void* ResizeBlock(void* block, std::size_t bytes) { return std::realloc(block, bytes); }

void FreeBlock(void* block) { std::free(block); }

}  // namespace oskset

CBuckets::CBuckets(RBInteger count) : slots(nullptr), slotCount(count) {
  // A count whose byte size cannot be represented fails at once, as the
  // allocation of such a size would.
  constexpr std::size_t kMaxSlots = std::numeric_limits<std::size_t>::max() / sizeof(CPart*);
  if (count < 1 || static_cast<std::size_t>(count) > kMaxSlots) throw std::bad_alloc();
  slots = static_cast<CPart**>(oskset::AllocateBlock(static_cast<std::size_t>(count) * sizeof(CPart*)));
  if (slots == nullptr) throw std::bad_alloc();
  for (RBInteger k = 0; k < slotCount; ++k) slots[k] = nullptr;
}

CBuckets::~CBuckets() {
  for (RBInteger k = 0; k < slotCount; ++k) {
    CPart* part = slots[k];
    slots[k] = nullptr;
    oskset::Destroy(part);
  }
  oskset::FreeBlock(slots);
}

RBInteger CBuckets::NestedSlots(RBInteger parentSlots) {
  if (parentSlots >= kSmallestShrinking && parentSlots <= kLargestShrinking) return parentSlots - 1;
  return kRestartSlots;
}

// Host handles are aligned, so the low bits of an address carry nothing and
// an address taken modulo the slot count would use a fraction of the slots.
// The key rotates the low bits to the top and multiplies by an odd constant
// (one to one, so distinct handles keep distinct keys); each table then
// takes its slot as the leading fraction of the key times its slot count
// and passes the remainder on. Objects allocated one after the other, at a
// regular stride, land in distinct slots, and those that share a slot are
// spread again over the table below it. Rotating by five bits rather than
// by the four of the alignment spreads best the runs of allocations that a
// heap with holes in it hands out.
SlotWalk::SlotWalk(REALobject object) {
  constexpr unsigned kAlignmentBits = 5;
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;  // 2^64 divided by the golden ratio, made odd
  const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  rest_ = ((address >> kAlignmentBits) | (address << (64 - kAlignmentBits))) * kMix;
}

RBInteger SlotWalk::Next(RBInteger slotCount) {
  // The top 32 bits of the remainder times the count: below slotCount, and
  // exact enough for counts far beyond any table's.
  const uint64_t count = static_cast<uint64_t>(slotCount);
  const uint64_t slot = ((rest_ >> 32) * count) >> 32;
  rest_ *= count;
  return static_cast<RBInteger>(slot);
}

CPart* CBuckets::AddValue(REALobject object) {
  if (object == nullptr) return nullptr;
  CBuckets* table = this;
  SlotWalk walk(object);
  for (;;) {
    CPart*& slot = table->slots[walk.Next(table->slotCount)];
    if (slot == nullptr) {
      slot = oskset::Create<CPart>(object);
      return slot;
    }
    if (slot->data == object) return nullptr;
    if (slot->child == nullptr) {
      // Build the nested table and the new part before attaching either, so
      // that a failure leaves the tree untouched.
      CBuckets* child = oskset::Create<CBuckets>(NestedSlots(table->slotCount));
      CPart* part = nullptr;
      try {
        part = oskset::Create<CPart>(object);
      } catch (const std::bad_alloc&) {
        oskset::Destroy(child);
        throw;
      }
      child->slots[walk.Next(child->slotCount)] = part;
      slot->child = child;
      return part;
    }
    table = slot->child;
  }
}

CPart* CBuckets::FindItem(REALobject object) const {
  // Nil would match an emptied part.
  if (object == nullptr) return nullptr;
  const CBuckets* table = this;
  SlotWalk walk(object);
  while (table != nullptr) {
    CPart* part = table->slots[walk.Next(table->slotCount)];
    if (part == nullptr) return nullptr;
    if (part->data == object) return part;
    table = part->child;
  }
  return nullptr;
}

bool CBuckets::Exists(REALobject object) const { return FindItem(object) != nullptr; }

void CBuckets::RemoveItem(REALobject object) {
  if (object == nullptr) return;
  CBuckets* table = this;
  SlotWalk walk(object);
  while (table != nullptr) {
    CPart*& slot = table->slots[walk.Next(table->slotCount)];
    if (slot == nullptr) return;
    if (slot->data == object) {
      if (slot->child == nullptr) {
        // Empty the slot first: the release may call back into the set.
        CPart* part = slot;
        slot = nullptr;
        oskset::Destroy(part);
      } else {
        // Objects below it stay reachable through the emptied part.
        slot->KillDataPart();
      }
      return;
    }
    table = slot->child;
  }
}
