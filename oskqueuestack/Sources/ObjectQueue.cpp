// ObjectQueue and VariantQueue: first in, first out. One set of functions
// serves both classes (a Variant reaches the plug-in as an object handle);
// the two differ only in their declarations and in that VariantQueue offers
// no iteration. Each stored value is retained while it is queued.
#include <cstdlib>

#include "QueueStack.h"

namespace {

// Instance data of both queue classes.
struct ObjectQueueData {
  ListNode* front;   // oldest node: Front shows it, Pop removes it
  ListNode* back;    // newest node: Back shows it
  ListNode* cursor;  // node the next GetNext/Value returns, or null
  RBInteger count;   // number of nodes: the Size property
};
constexpr std::size_t kObjectQueueDataSize = 32;
static_assert(sizeof(ObjectQueueData) == kObjectQueueDataSize, "queue instance data is four 64-bit fields");

ObjectQueueData* QueueOf(REALobject instance) {
  return static_cast<ObjectQueueData*>(REALGetClassData(instance, &ObjectQueueClass));
}

// Links a chain of `added` nodes, `first` to `last`, whose items are already
// retained, behind the back. The first node of an empty queue also becomes
// the front and the cursor, so a new queue can be walked without MoveFirst;
// otherwise the cursor stays put.
void LinkChain(ObjectQueueData* queue, ListNode* first, ListNode* last, RBInteger added) {
  last->next = nullptr;
  if (queue->back != nullptr) {
    queue->back->next = first;
  } else {
    queue->front = first;
    queue->cursor = first;
  }
  queue->back = last;
  queue->count += added;
}

// Retains `item` and links it behind the back. When no node can be
// allocated the queue stays as it was and nothing is retained.
bool Append(ObjectQueueData* queue, REALobject item) {
  ListNode* node = queuestack::NewNode();
  if (node == nullptr) return false;
  OskLockObject(item);
  node->item = item;
  LinkChain(queue, node, node, 1);
  return true;
}

}  // namespace

// Class constructor: an empty queue without a cursor.
static void ObjectQueueConstructor(REALobject instance) {
  ObjectQueueData* queue = QueueOf(instance);
  queue->front = queue->back = queue->cursor = nullptr;
  queue->count = 0;
}

// Destructor: releases every stored value once and frees every node. The
// nodes are detached before any release, and whatever a value's destructor
// queues meanwhile is released in turn, so nothing outlives the queue.
static void ObjectQueueDestructor(REALobject instance) {
  const osk::GuardedOperation operation(osk::GuardedOperation::DyingInstance(), instance, queuestack::kNestedChanges);
  ObjectQueueData* queue = QueueOf(instance);
  while (queue->front != nullptr) {
    ListNode* node = queue->front;
    queue->front = queue->back = queue->cursor = nullptr;
    queue->count = 0;
    queuestack::FreeChain(node);
  }
}

// Push(item) and Add(item): queues the item (nil included) at the back and
// retains it. The cursor moves only when the queue was empty. If no node can
// be allocated the queue is left unchanged.
static void ObjectQueuePush(REALobject instance, REALobject item) { Append(QueueOf(instance), item); }

// Front(): the oldest value with a new reference for the caller; nil when
// the queue is empty. The queue is unchanged.
static REALobject ObjectQueueFront(REALobject instance) { return queuestack::ShareItem(QueueOf(instance)->front); }

// Back(): the newest value with a new reference for the caller; nil when
// the queue is empty.
static REALobject ObjectQueueBack(REALobject instance) { return queuestack::ShareItem(QueueOf(instance)->back); }

// Pop(): removes the oldest value and releases it; does nothing on an empty
// queue. A cursor on the removed node moves to the following one.
static void ObjectQueuePop(REALobject instance) {
  ObjectQueueData* queue = QueueOf(instance);
  if (queue->count == 0 || queue->front == nullptr) return;
  const osk::GuardedOperation operation(instance, queuestack::kNestedChanges);
  ListNode* node = queue->front;
  if (queue->cursor == node) queue->cursor = node->next;
  queue->front = node->next;
  if (queue->front == nullptr) queue->back = nullptr;
  --queue->count;
  // Unlinked before the release, which may run the value's destructor.
  REALobject item = node->item;
  queuestack::FreeNode(node);
  OskUnlockObject(item);
}

// Size: the number of queued values.
static RBInteger ObjectQueueGetSize(REALobject instance, RBInteger) { return QueueOf(instance)->count; }

// MoveFirst(): puts the cursor back on the oldest value.
static void ObjectQueueMoveFirst(REALobject instance) {
  ObjectQueueData* queue = QueueOf(instance);
  queue->cursor = queue->front;
}

// HasNext(): true while a value stands at the cursor; the cursor stays.
static RBBoolean ObjectQueueHasNext(REALobject instance) {
  const ObjectQueueData* queue = QueueOf(instance);
  return queue->count != 0 && queue->cursor != nullptr;
}

// GetNext(): the value at the cursor with a new reference for the caller,
// then the cursor moves toward the back; nil when the walk has ended.
static REALobject ObjectQueueNext(REALobject instance) {
  ObjectQueueData* queue = QueueOf(instance);
  ListNode* node = queue->cursor;
  if (node == nullptr) return nullptr;
  queue->cursor = node->next;
  return queuestack::ShareItem(node);
}

// PeekNext(): the value at the cursor with a new reference for the caller;
// the cursor stays. Nil when the walk has ended.
static REALobject ObjectQueuePeekNext(REALobject instance) { return queuestack::ShareItem(QueueOf(instance)->cursor); }

// AddItems(iter): appends what the source iterator yields from where it
// stands to its end, in order, nil values included; the source is not
// rewound. Each value is retained by the queue and the reference that the
// source handed over is released. A nil source, or one without HasNext and
// GetNext, adds nothing. A node is allocated before each value is taken, so
// when memory runs out the adding stops without consuming a value.
// The values join the queue when the source is done: a source that reads
// this very queue (itself or through any forwarding iterator) sees the queue
// as it stood and comes to an end instead of chasing its own additions.
static void ObjectQueueAddItems(REALobject instance, REALobject iter) {
  if (iter == nullptr) return;
  const osk::GuardedOperation operation(instance, queuestack::kNestedChanges);
  ObjectQueueData* queue = QueueOf(instance);
  ListNode* first = nullptr;
  ListNode* last = nullptr;
  RBInteger added = 0;
  queuestack::TakeFromSource(iter, [&](ListNode* node) {
    node->next = nullptr;
    (last != nullptr ? last->next : first) = node;
    last = node;
    ++added;
  });
  if (first != nullptr) LinkChain(queue, first, last, added);
}

// Iterator(): rewinds the cursor and returns the queue itself, retained
// once for the caller: the queue is its own iterator.
static REALobject Iterable(REALobject instance) {
  ObjectQueueMoveFirst(instance);
  REALLockObject(instance);
  return instance;
}

// MoveNext(): HasNext; the host's loop advances in Value.
static RBBoolean MoveNext(REALobject instance) { return ObjectQueueHasNext(instance); }

// Value(): GetNext, for the host's for-each loop.
static REALobject GetValue(REALobject instance) { return ObjectQueueNext(instance); }

// ---------------------------------------------------------------------------
// Registration records

#define OBJECT_QUEUE_ROWS(METHOD, SETTER, ITERATION)            \
  METHOD(ObjectQueuePush, "Push(item as Object)")               \
  METHOD(ObjectQueueFront, "Front() as Object")                 \
  METHOD(ObjectQueuePop, "Pop()")                               \
  METHOD(ObjectQueueBack, "Back() as Object")                   \
  /* IIterator */                                               \
  METHOD(ObjectQueueHasNext, "HasNext() as Boolean")            \
  METHOD(ObjectQueueNext, "GetNext() as Object")                \
  METHOD(ObjectQueueMoveFirst, "MoveFirst()")                   \
  METHOD(ObjectQueueAddItems, "AddItems(iter as IIterator)")    \
  METHOD(ObjectQueuePeekNext, "PeekNext() as Object")           \
  /* IObjectAddable */                                          \
  METHOD(ObjectQueuePush, "Add(item as Object)")                \
  /* The host's Iterable and Iterator, exposed from 2019.02. */ \
  OSK_HOST_ITERATION_ROWS(ITERATION)
static REALmethodDefinition ObjectQueueMethods[] = OSK_METHOD_ROWS(OBJECT_QUEUE_ROWS);
OSK_CHECK_ROWS(OBJECT_QUEUE_ROWS);

#define VARIANT_QUEUE_ROWS(METHOD, SETTER, ITERATION) \
  METHOD(ObjectQueuePush, "Push(item as Variant)")    \
  METHOD(ObjectQueueFront, "Front() as Variant")      \
  METHOD(ObjectQueuePop, "Pop()")                     \
  METHOD(ObjectQueueBack, "Back() as Variant")        \
  /* IVariantAddable */                               \
  METHOD(ObjectQueuePush, "Add(item as Variant)")
static REALmethodDefinition VariantQueueMethods[] = OSK_METHOD_ROWS(VARIANT_QUEUE_ROWS);
OSK_CHECK_ROWS(VARIANT_QUEUE_ROWS);

static REALproperty ObjectQueueProperties[] = {
    OSK_PROPERTY("Size", "Integer", ObjectQueueGetSize),
};

static REALproperty VariantQueueProperties[] = {
    OSK_PROPERTY("Size", "Integer", ObjectQueueGetSize),
};

REALclassDefinition ObjectQueueClass = {
    kRecordVersion, "ObjectQueue", nullptr, sizeof(ObjectQueueData), 0,
    ObjectQueueConstructor, ObjectQueueDestructor,
    ObjectQueueProperties, OSK_COUNT(ObjectQueueProperties),
    ObjectQueueMethods, OSK_COUNT(ObjectQueueMethods),
    {}, queuestack::kObjectInterfaces, {}, nullptr, 0, 0, {}};

REALclassDefinition VariantQueueClass = {
    kRecordVersion, "VariantQueue", nullptr, sizeof(ObjectQueueData), 0,
    ObjectQueueConstructor, ObjectQueueDestructor,
    VariantQueueProperties, OSK_COUNT(VariantQueueProperties),
    VariantQueueMethods, OSK_COUNT(VariantQueueMethods),
    {}, queuestack::kVariantInterfaces, {}, nullptr, 0, 0, {}};
