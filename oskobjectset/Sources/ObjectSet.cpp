// ObjectSet: an ordered set of host objects kept by identity. The bucket
// index answers membership and owns the set's reference to each member; the
// member array keeps the order for indexed access, sorting and iteration.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "CSetBuckets.h"
#include "CSetPart.h"
#include "CallerMethods.h"
#include "DeferredRelease.h"
#include "GuardedOperation.h"
#include "ItemWalk.h"
#include "PluginMain.h"

OskObjectProc OskLockObject = nullptr;
OskObjectProc OskUnlockObject = nullptr;
OskStringProc OskLockString = nullptr;  // bound with the others; the set keeps no strings

extern REALclassDefinition ObjectSetClass;

namespace {

using osk::CompareProc;
using osk::GuardedOperation;

// Instance data of one set.
struct SetItem {
  CBuckets* buckets;      // membership index, owned; null only after a failed allocation
  CPart** items;          // parts of the members in member order, owned
  RBInteger count;        // valid entries of items
  RBInteger capacity;     // entries items has room for
  RBInteger lastError;    // value of LastError
  RBInteger position;     // cursor of GetNext / Value
  CompareProc compareFn;  // Compare of the last comparer given to Sort
  REALobject comparer;    // that comparer; not retained
};
static_assert(sizeof(SetItem) == 8 * sizeof(void*), "SetItem is eight pointer-wide fields");

constexpr RBInteger kGrowthStep = 40;
constexpr std::size_t kPlaceholderEntries = 1;

// LastError codes.
constexpr RBInteger kErrorNone = 0;
constexpr RBInteger kErrorAlreadyMember = -1;
constexpr RBInteger kErrorNotFound = -2;
constexpr RBInteger kErrorOutOfMemory = -3;  // nothing changed

// Sort directions: the Compare result that moves a scan on.
constexpr int32_t kAscending = -1;
constexpr int32_t kDescending = 1;

SetItem* Data(REALobject instance) { return static_cast<SetItem*>(REALGetClassData(instance, &ObjectSetClass)); }

// Operations that run host code (a comparer's Compare, an iterator's
// methods, the destructor of a released member) take a GuardedOperation.
// Only a sort ignores the changes that such code asks for: while a set is
// sorted its membership and order are left alone. The other operations
// finish their work on the set's fields before host code runs, or read
// them afresh afterwards, so changes made meanwhile are kept.

// ---------------------------------------------------------------------------
// Members

CBuckets* NewIndex() {
  try {
    return oskset::Create<CBuckets>(CBuckets::kRootSlots);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The empty state of a new or cleared set. A failed allocation leaves the
// index or the placeholder null; Add builds them when it next needs them.
void MakeEmpty(SetItem* set) {
  set->buckets = NewIndex();
  set->count = 0;
  set->capacity = 0;
  set->items = static_cast<CPart**>(oskset::AllocateBlock(kPlaceholderEntries * sizeof(CPart*)));
  if (set->items != nullptr) set->items[0] = nullptr;
  set->position = 0;
}

// The index and member array of a set, taken out of it.
struct Members {
  CBuckets* buckets;
  CPart** items;
};

// Takes the members out of the set, which is left without any.
Members TakeMembers(SetItem* set) {
  const Members members = {set->buckets, set->items};
  set->buckets = nullptr;
  set->items = nullptr;
  set->count = 0;
  set->capacity = 0;
  return members;
}

// Releases each member once and frees what held them. Releasing a member
// may run host code that calls back into the set, so this runs only on
// members already taken out of it. A member that is a container of this
// plug-in dies here, and what it held is released before this returns,
// after its destructor.
void DestroyMembers(const Members& members) {
  osk::DestructorScope nesting;
  oskset::FreeBlock(members.items);
  oskset::Destroy(members.buckets);
}

// Makes room for kGrowthStep more entries; false when that cannot be had.
bool Grow(SetItem* set) {
  constexpr std::size_t kMaxEntries = std::numeric_limits<std::size_t>::max() / sizeof(CPart*);
  if (static_cast<std::size_t>(set->count) + kGrowthStep > kMaxEntries) return false;
  const RBInteger capacity = set->count + kGrowthStep;
  void* grown = oskset::ResizeBlock(set->items, static_cast<std::size_t>(capacity) * sizeof(CPart*));
  if (grown == nullptr) return false;
  set->items = static_cast<CPart**>(grown);
  set->capacity = capacity;
  return true;
}

// Adds a non-nil item and returns the LastError code of the outcome. The
// index and the member array change together or not at all.
RBInteger AddMember(SetItem* set, REALobject item) {
  try {
    if (set->buckets == nullptr) set->buckets = oskset::Create<CBuckets>(CBuckets::kRootSlots);
    if (set->count == set->capacity) {
      if (set->buckets->Exists(item)) return kErrorAlreadyMember;
      if (!Grow(set)) return kErrorOutOfMemory;
    }
    CPart* part = set->buckets->AddValue(item);
    if (part == nullptr) return kErrorAlreadyMember;
    set->items[set->count++] = part;
    return kErrorNone;
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
}

// Removes the member at a valid index. The array is closed up before the
// index releases the member, which may call back into the set.
void RemoveAt(SetItem* set, RBInteger index) {
  REALobject member = set->items[index]->data;
  std::memmove(set->items + index, set->items + index + 1,
               static_cast<std::size_t>(set->count - index - 1) * sizeof(CPart*));
  --set->count;
  set->lastError = kErrorNone;
  set->buckets->RemoveItem(member);
}

// A member with a new reference for the caller, or nil outside 0..count-1.
REALobject MemberAt(const SetItem* set, RBInteger index) {
  if (index < 0 || index >= set->count) return nullptr;
  REALobject member = set->items[index]->data;
  OskLockObject(member);
  return member;
}

// ---------------------------------------------------------------------------
// Sorting

struct Order {
  CompareProc compare;
  REALobject comparer;
  int32_t direction;  // kAscending or kDescending
};

// The comparer's answer, read as a 32-bit value.
int32_t Compare(const Order& order, REALobject a, REALobject b) {
  return static_cast<int32_t>(order.compare(order.comparer, a, b));
}

// Quicksort of items lo..hi around the middle member. A scan moves on only
// while the answer is exactly the direction, and never past the other end
// of the range, so every pass leaves both halves strictly smaller than
// lo..hi and the sort ends whatever the comparer answers. The smaller half
// is sorted by recursion and the larger by the loop, which bounds the depth.
void InternalSort(SetItem* set, const Order& order, RBInteger lo, RBInteger hi) {
  while (lo < hi) {
    CPart** items = set->items;
    REALobject pivot = items[lo + (hi - lo) / 2]->data;
    RBInteger i = lo;
    RBInteger j = hi;
    while (i <= j) {
      while (i < hi && Compare(order, items[i]->data, pivot) == order.direction) ++i;
      while (j > lo && Compare(order, pivot, items[j]->data) == order.direction) --j;
      if (i <= j) {
        if (i != j) {
          CPart* swap = items[i];
          items[i] = items[j];
          items[j] = swap;
        }
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      if (lo < j) InternalSort(set, order, lo, j);
      lo = i;
    } else {
      if (i < hi) InternalSort(set, order, i, hi);
      hi = j;
    }
  }
}

// ---------------------------------------------------------------------------
// Registered functions

// Class constructor: an empty set with its 150-slot index.
void SetConstructor(REALobject instance) { MakeEmpty(Data(instance)); }

// Destructor: releases every member once and frees the set's memory, also
// what a released member's own destructor may have added meanwhile.
void SetDestructor(REALobject instance) {
  const GuardedOperation operation(GuardedOperation::DyingInstance(), instance, GuardedOperation::kAllowsChanges);
  SetItem* set = Data(instance);
  while (set->buckets != nullptr || set->items != nullptr) DestroyMembers(TakeMembers(set));
}

// Add(item as Object): appends a new member. LastError 0 when added, -1 when
// already a member, -3 when memory ran out (nothing changed). Nil is ignored.
void SetAdd(REALobject instance, REALobject item) {
  if (item == nullptr || GuardedOperation::ChangesIgnoredOn(instance)) return;
  SetItem* set = Data(instance);
  set->lastError = AddMember(set, item);
}

// Exists(item as Object) as Boolean: membership by identity; false for nil.
RBBoolean SetExists(REALobject instance, REALobject item) {
  const SetItem* set = Data(instance);
  return set->buckets != nullptr && set->buckets->Exists(item);
}

// Remove(Index as Integer): removes the member at Index (LastError 0) and
// moves the later ones down; outside 0..Count-1 LastError -2, nothing changes.
void SetRemove(REALobject instance, RBInteger index) {
  const GuardedOperation operation(instance, GuardedOperation::kAllowsChanges);
  if (operation.ChangesIgnored()) return;
  SetItem* set = Data(instance);
  if (index < 0 || index >= set->count) {
    set->lastError = kErrorNotFound;
    return;
  }
  RemoveAt(set, index);
}

// Remove(item as Object): removes the member that is the item (LastError 0);
// a non-member or nil sets LastError -2. The index gives the member's part,
// and the member array is searched for that part's address, so the scan
// reads the array alone and no record of an earlier member.
void SetRemoveByValue(REALobject instance, REALobject item) {
  const GuardedOperation operation(instance, GuardedOperation::kAllowsChanges);
  if (operation.ChangesIgnored()) return;
  SetItem* set = Data(instance);
  const CPart* part = set->buckets != nullptr ? set->buckets->FindItem(item) : nullptr;
  if (part != nullptr) {
    CPart* const* items = set->items;
    for (RBInteger i = 0; i < set->count; ++i) {
      if (items[i] == part) {
        RemoveAt(set, i);
        return;
      }
    }
  }
  set->lastError = kErrorNotFound;
}

// Sort(ascending as Boolean,comparer as IComparer): reorders the members by
// the comparer's Compare. Nil, or a comparer without Compare, does nothing.
// The comparer is not retained.
void SetSort(REALobject instance, RBBoolean ascending, REALobject comparer) {
  if (comparer == nullptr || GuardedOperation::ChangesIgnoredOn(instance)) return;
  const CompareProc compare = osk::kCompareObjects.Find(comparer);
  if (compare == nullptr) return;
  SetItem* set = Data(instance);
  set->compareFn = compare;
  set->comparer = comparer;
  if (set->count < 2) return;
  const Order order = {compare, comparer, ascending ? kAscending : kDescending};
  const GuardedOperation operation(instance);
  // Held while the sort calls it, so nothing its Compare does can destroy it.
  OskLockObject(comparer);
  InternalSort(set, order, 0, set->count - 1);
  OskUnlockObject(comparer);
}

// Clear(): releases every member once and starts over empty; LastError stays.
void SetClear(REALobject instance) {
  const GuardedOperation operation(instance, GuardedOperation::kAllowsChanges);
  if (operation.ChangesIgnored()) return;
  SetItem* set = Data(instance);
  const Members old = TakeMembers(set);
  MakeEmpty(set);
  DestroyMembers(old);
}

// Count() as Integer.
RBInteger SetGetSize(REALobject instance) { return Data(instance)->count; }

// GetAt(n as Integer) as Object and Operator_Subscript: the member at n with
// a new reference for the caller; nil outside 0..Count-1.
REALobject SetGetItemByIndex(REALobject instance, RBInteger n) { return MemberAt(Data(instance), n); }

// HasNext() as Boolean: true while a member stands at the cursor.
RBBoolean GetHasNext(REALobject instance) {
  const SetItem* set = Data(instance);
  return set->position < set->count;
}

// GetNext() as Object: the member at the cursor with a new reference, and the
// cursor moves on; nil at the end.
REALobject GetNext(REALobject instance) {
  SetItem* set = Data(instance);
  REALobject member = MemberAt(set, set->position);
  if (member != nullptr) ++set->position;
  return member;
}

// PeekNext() as Object: the member at the cursor with a new reference; the
// cursor stays. Nil at the end.
REALobject SetPeekNext(REALobject instance) {
  const SetItem* set = Data(instance);
  return MemberAt(set, set->position);
}

// MoveFirst(): the cursor goes back to the first member.
void SetMoveFirst(REALobject instance) { Data(instance)->position = 0; }

// AddItems(iter as IIterator): adds every remaining item of the iterator as
// Add does, releasing the reference each GetNext hands over. Nil, or an
// iterator without HasNext or GetNext, adds nothing. Stops when memory runs out.
void SetAddItems(REALobject instance, REALobject iter) {
  if (iter == nullptr) return;
  const GuardedOperation operation(instance, GuardedOperation::kAllowsChanges);
  if (operation.ChangesIgnored()) return;
  SetItem* set = Data(instance);
  bool memoryLeft = true;
  osk::ReadItems(
      iter, [&] { return memoryLeft; },
      [&](REALobject item) {
        if (item == nullptr) return;
        set->lastError = AddMember(set, item);
        memoryLeft = set->lastError != kErrorOutOfMemory;
      });
}

// Iterator() as Iterator: rewinds the cursor and returns the set itself with
// a new reference; the set is its own iterator.
REALobject Iterable(REALobject instance) {
  Data(instance)->position = 0;
  REALLockObject(instance);
  return instance;
}

// MoveNext() as Boolean: true while a member stands at the cursor; the
// cursor does not move (Value moves it).
RBBoolean MoveNext(REALobject instance) { return GetHasNext(instance); }

// Value() as Variant: as GetNext.
REALobject GetValue(REALobject instance) { return GetNext(instance); }

// LastError as Integer: outcome of the last Add, AddItems item or Remove.
RBInteger SetGetLastError(REALobject instance, RBInteger) { return Data(instance)->lastError; }

// ---------------------------------------------------------------------------
// Registration

REALproperty ResourceProperties[] = {
    OSK_PROPERTY("LastError", "Integer", SetGetLastError),
};

#define OBJECT_SET_ROWS(METHOD, SETTER, ITERATION)                            \
  METHOD(SetAdd, "Add(item as Object)")                                       \
  METHOD(SetExists, "Exists(item as Object) as Boolean")                      \
  METHOD(SetRemove, "Remove(Index as Integer)")                               \
  METHOD(SetRemoveByValue, "Remove(item as Object)")                          \
  METHOD(SetSort, "Sort(ascending as Boolean,comparer as IComparer)")         \
  METHOD(SetClear, "Clear()")                                                 \
  METHOD(SetGetSize, "Count() as Integer")                                    \
  METHOD(SetGetItemByIndex, "GetAt(n as Integer) as Object")                  \
  METHOD(GetHasNext, "HasNext() as Boolean")                                  \
  METHOD(GetNext, "GetNext() as Object")                                      \
  METHOD(SetMoveFirst, "MoveFirst()")                                         \
  METHOD(SetAddItems, "AddItems(iter as IIterator)")                          \
  METHOD(SetPeekNext, "PeekNext() as Object")                                 \
  /* From 2010.04. */                                                         \
  METHOD(SetGetItemByIndex, "Operator_Subscript(index as Integer) as Object") \
  /* From 2019.02: the host's for-each loop. */                               \
  OSK_HOST_ITERATION_ROWS(ITERATION)
REALmethodDefinition ObjectSetMethods[] = OSK_METHOD_ROWS(OBJECT_SET_ROWS);
OSK_CHECK_ROWS(OBJECT_SET_ROWS);

const char kInterfaceList[] = "IArrayReader,IIterator,IObjectAddable";
const char kIterableInterfaceList[] = "IArrayReader,IIterator,IObjectAddable,Iterable,Iterator";

}  // namespace

REALclassDefinition ObjectSetClass = {
    kRecordVersion, "ObjectSet", nullptr, sizeof(SetItem), 0, SetConstructor, SetDestructor,
    ResourceProperties, OSK_COUNT(ResourceProperties), ObjectSetMethods, OSK_COUNT(ObjectSetMethods), {}, kInterfaceList, {},
    nullptr, 0, 0, {}};

// Binds the member retain/release entries, exposes the rows this host
// version knows and registers ObjectSet. A host without the retain/release
// entries gets no class, so nothing calls through a null pointer.
void PluginEntry(void) {
  // Both are bound whether or not the other is found.
  const bool unlockBound = osk::BindEntry(OskUnlockObject, "REALUnlockObject");
  const bool lockBound = osk::BindEntry(OskLockObject, "REALLockObject");
  const bool bound = unlockBound && lockBound;
  osk::BindEntry(OskLockString, "REALLockString");
  const double version = REALGetRBVersion();
  if (!bound) return;
  ObjectSetClass.interfaces = osk::HasHostIteration(version) ? kIterableInterfaceList : kInterfaceList;
  ObjectSetClass.methodCount = osk::RowsForVersion(ObjectSetMethods, version);
  SetClassConsoleSafe(&ObjectSetClass);
  REALRegisterClass(&ObjectSetClass);
}
