// What the queue and stack units share: the node that holds one stored
// value, the host entries bound at start-up, and the class records that the
// plug-in entry adapts and registers.
#ifndef OSK_QUEUE_STACK_H
#define OSK_QUEUE_STACK_H

#include <cstdlib>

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

// Table sizes and interface lists; the host version decides how many rows
// of each table a host reads (osk::RowsForVersion).
namespace queuestack {

// Rows in the method tables of the object classes, iteration rows included.
extern const std::size_t kObjectQueueTableRows;
extern const std::size_t kObjectStackTableRows;

inline constexpr char kObjectInterfaces[] = "IIterator,IObjectAddable";
// From 2019.02 the object classes also take part in the host's for-each loop.
inline constexpr char kObjectIterableInterfaces[] = "IIterator,IObjectAddable,Iterable,Iterator";
inline constexpr char kVariantInterfaces[] = "IVariantAddable";

// Declarations of the IIterator rows that AddItems loads from its source.
inline constexpr char kHasNextDeclaration[] = "HasNext() as Boolean";
inline constexpr char kGetNextDeclaration[] = "GetNext() as Object";
typedef RBBoolean (*HasNextProc)(REALobject iterator);
typedef REALobject (*GetNextProc)(REALobject iterator);

// The stored item with a new reference for the caller; nil for no node.
inline REALobject ShareItem(const ListNode* node) {
  if (node == nullptr || node->item == nullptr) return nullptr;
  OskLockObject(node->item);
  return node->item;
}

// AddItems' walk over a caller's IIterator: while HasNext is true, takes the
// next value, retains it in a new node, hands the node to `link` and releases
// the reference GetNext handed over. A source without both methods adds
// nothing. The node is allocated before the value is taken, so when memory
// runs out the walk stops without consuming a value. The source is held
// while it is read, so nothing its methods do can destroy it mid-walk.
// A new node with no item and no successor, or null when memory runs out.
// Nodes are two plain words; malloc and free are the cheapest way to get
// and give back one per push and pop.
inline ListNode* NewNode() {
  auto* node = static_cast<ListNode*>(std::malloc(sizeof(ListNode)));
  if (node != nullptr) *node = ListNode{nullptr, nullptr};
  return node;
}

inline void FreeNode(ListNode* node) { std::free(node); }

template <typename Link>
void TakeFromSource(REALobject iter, Link link) {
  auto hasNext = reinterpret_cast<HasNextProc>(REALLoadObjectMethod(iter, kHasNextDeclaration));
  auto getNext = reinterpret_cast<GetNextProc>(REALLoadObjectMethod(iter, kGetNextDeclaration));
  if (hasNext == nullptr || getNext == nullptr) return;
  OskLockObject(iter);
  while (hasNext(iter) != 0) {
    ListNode* node = NewNode();
    if (node == nullptr) break;
    REALobject item = getNext(iter);
    OskLockObject(item);
    node->item = item;
    link(node);
    OskUnlockObject(item);
  }
  OskUnlockObject(iter);
}

// Releases the items of a detached chain of nodes and frees the nodes.
inline void FreeChain(ListNode* node) {
  while (node != nullptr) {
    ListNode* next = node->next;
    REALobject item = node->item;
    FreeNode(node);
    OskUnlockObject(item);
    node = next;
  }
}

}  // namespace queuestack

#endif  // OSK_QUEUE_STACK_H
