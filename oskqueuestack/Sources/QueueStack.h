// What the queue and stack units share: the node that holds one stored
// value, the host entries bound at start-up, and the class records that the
// plug-in entry adapts and registers.
#ifndef OSK_QUEUE_STACK_H
#define OSK_QUEUE_STACK_H

#include <cstdlib>

#include "DeferredRelease.h"
#include "GuardedOperation.h"
#include "ItemWalk.h"
#include "PluginMain.h"

static_assert(sizeof(void*) == 8, "the queue and stack plug-in is built for 64-bit targets only");

// One stored object or Variant. The node holds one reference to `item`
// (which may be nil) for as long as the node exists.
struct ListNode {
  REALobject item;
  ListNode* next;  // toward the back of a queue, toward the bottom of a stack
};

// Bound by PluginEntry before any class is registered; no class is
// registered when either is missing, so they are never null when called.
extern OskObjectProc OskLockObject;
extern OskObjectProc OskUnlockObject;

// Class records, defined at the foot of ObjectQueue.cpp and ObjectStack.cpp.
extern REALclassDefinition ObjectQueueClass;
extern REALclassDefinition VariantQueueClass;
extern REALclassDefinition ObjectStackClass;
extern REALclassDefinition VariantStackClass;

// Interface lists; the host version decides which one a class registers.
namespace queuestack {

inline constexpr char kObjectInterfaces[] = "IIterator,IObjectAddable";
// From 2019.02 the object classes also take part in the host's for-each loop.
inline constexpr char kObjectIterableInterfaces[] = "IIterator,IObjectAddable,Iterable,Iterator";
inline constexpr char kVariantInterfaces[] = "IVariantAddable";

// Operations that run host code (the release of a value, a source's
// methods) take a GuardedOperation; the queues and stacks cope with any
// change made meanwhile, so none is ignored.
inline constexpr osk::GuardedOperation::Rule kNestedChanges = osk::GuardedOperation::kAllowsChanges;

// The stored item with a new reference for the caller; nil for no node.
inline REALobject ShareItem(const ListNode* node) {
  if (node == nullptr || node->item == nullptr) return nullptr;
  OskLockObject(node->item);
  return node->item;
}

// A new node with no item and no successor, or null when memory runs out.
// Nodes are two plain words; malloc and free are the cheapest way to get
// and give back one per push and pop.
inline ListNode* NewNode() {
  auto* node = static_cast<ListNode*>(std::malloc(sizeof(ListNode)));
  if (node != nullptr) *node = ListNode{nullptr, nullptr};
  return node;
}

inline void FreeNode(ListNode* node) { std::free(node); }

// AddItems' walk over a caller's IIterator (osk::ReadItems): retains each
// value in a new node and hands the node to `link`. The node is allocated
// before the value is taken, so when memory runs out the walk stops without
// consuming a value. The caller holds a GuardedOperation on its instance.
template <typename Link>
void TakeFromSource(REALobject iter, Link link) {
  ListNode* node = nullptr;
  osk::ReadItems(
      iter,
      [&] {
        node = NewNode();
        return node != nullptr;
      },
      [&](REALobject item) {
        OskLockObject(item);
        node->item = item;
        link(node);
      });
}

// Releases the items of a detached chain of nodes and frees the nodes; for
// destructors only. An item that is a container of this plug-in dies here
// and its own items are released before this returns, after its destructor.
inline void FreeChain(ListNode* node) {
  osk::DestructorScope nesting;
  while (node != nullptr) {
    ListNode* next = node->next;
    REALobject item = node->item;
    FreeNode(node);
    osk::ReleaseStored(item);
    node = next;
  }
}

}  // namespace queuestack

#endif  // OSK_QUEUE_STACK_H
