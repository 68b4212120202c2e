// ObjectStack and VariantStack: last in, first out. One set of functions
// serves both classes; VariantStack offers no iteration. Each stored value
// is retained while it is on the stack. Walks run from the top down.
#include <cstdlib>

#include "QueueStack.h"

namespace {

// Instance data of both stack classes.
struct ObjectStackData {
  ListNode* top;     // newest node: Top shows it, Pop removes it
  RBInteger count;   // number of nodes: the Size property
  ListNode* cursor;  // node the next GetNext/Value returns, or null
};
constexpr std::size_t kObjectStackDataSize = 24;
static_assert(sizeof(ObjectStackData) == kObjectStackDataSize, "stack instance data is three 64-bit fields");

ObjectStackData* StackOf(REALobject instance) {
  return static_cast<ObjectStackData*>(REALGetClassData(instance, &ObjectStackClass));
}

// Puts a node whose item is already retained on top. A cursor on the old
// top (or the missing cursor of an empty stack) follows onto the new node,
// so a walk that has taken nothing yet starts with the newest value; a walk
// already past the top does not see the new value.
void LinkTop(ObjectStackData* stack, ListNode* node) {
  node->next = stack->top;
  if (stack->cursor == stack->top) stack->cursor = node;
  stack->top = node;
  ++stack->count;
}

}  // namespace

// Class constructor: an empty stack without a cursor.
static void ObjectStackConstructor(REALobject instance) {
  ObjectStackData* stack = StackOf(instance);
  stack->top = stack->cursor = nullptr;
  stack->count = 0;
}

// Destructor: releases every stored value once and frees every node. The
// nodes are detached before any release, and whatever a value's destructor
// pushes meanwhile is released in turn, so nothing outlives the stack.
static void ObjectStackDestructor(REALobject instance) {
  const osk::GuardedOperation operation(osk::GuardedOperation::DyingInstance(), instance, queuestack::kNestedChanges);
  ObjectStackData* stack = StackOf(instance);
  while (stack->top != nullptr) {
    ListNode* node = stack->top;
    stack->top = stack->cursor = nullptr;
    stack->count = 0;
    queuestack::FreeChain(node);
  }
}

// Push(item) and Add(item): puts the item (nil included) on top and retains
// it. If no node can be allocated the stack is left unchanged.
static void ObjectStackPush(REALobject instance, REALobject item) {
  ListNode* node = queuestack::NewNode();
  if (node == nullptr) return;
  OskLockObject(item);
  node->item = item;
  LinkTop(StackOf(instance), node);
}

// Top(): the newest value with a new reference for the caller; nil when the
// stack is empty. The stack is unchanged.
static REALobject ObjectStackTop(REALobject instance) { return queuestack::ShareItem(StackOf(instance)->top); }

// Pop(): removes the newest value and releases it; does nothing on an empty
// stack. A cursor on the removed node moves to the next older one.
static void ObjectStackPop(REALobject instance) {
  ObjectStackData* stack = StackOf(instance);
  if (stack->count == 0 || stack->top == nullptr) return;
  const osk::GuardedOperation operation(instance, queuestack::kNestedChanges);
  ListNode* node = stack->top;
  if (stack->cursor == node) stack->cursor = node->next;
  stack->top = node->next;
  --stack->count;
  // Unlinked before the release, which may run the value's destructor.
  REALobject item = node->item;
  queuestack::FreeNode(node);
  OskUnlockObject(item);
}

// Size: the number of values on the stack.
static RBInteger ObjectStackGetSize(REALobject instance, RBInteger) { return StackOf(instance)->count; }

// MoveFirst(): puts the cursor back on the top.
static void ObjectStackMoveFirst(REALobject instance) {
  ObjectStackData* stack = StackOf(instance);
  stack->cursor = stack->top;
}

// HasNext(): true while a value stands at the cursor; the cursor stays.
static RBBoolean ObjectStackHasNext(REALobject instance) {
  const ObjectStackData* stack = StackOf(instance);
  return stack->count != 0 && stack->cursor != nullptr;
}

// GetNext(): the value at the cursor with a new reference for the caller,
// then the cursor moves to the next older value; nil when the walk has ended.
static REALobject ObjectStackNext(REALobject instance) {
  ObjectStackData* stack = StackOf(instance);
  ListNode* node = stack->cursor;
  if (node == nullptr) return nullptr;
  stack->cursor = node->next;
  return queuestack::ShareItem(node);
}

// PeekNext(): the value at the cursor with a new reference for the caller;
// the cursor stays. Nil when the walk has ended.
static REALobject ObjectStackPeekNext(REALobject instance) { return queuestack::ShareItem(StackOf(instance)->cursor); }

// AddItems(iter): pushes what the source iterator yields from where it
// stands to its end, nil values included, so the last value read ends on
// top; the source is not rewound. Each value is retained by the stack and
// the reference that the source handed over is released. A nil source, or
// one without HasNext and GetNext, adds nothing. With the stack as its own
// source the walk ends too: each pushed value lands above the cursor. A node
// is allocated before each value is taken, so when memory runs out the adding
// stops without consuming a value.
static void ObjectStackAddItems(REALobject instance, REALobject iter) {
  if (iter == nullptr) return;
  const osk::GuardedOperation operation(instance, queuestack::kNestedChanges);
  queuestack::TakeFromSource(iter, [instance](ListNode* node) { LinkTop(StackOf(instance), node); });
}

// Iterator(): rewinds the cursor to the top and returns the stack itself,
// retained once for the caller: the stack is its own iterator.
static REALobject Iterable(REALobject instance) {
  ObjectStackMoveFirst(instance);
  REALLockObject(instance);
  return instance;
}

// MoveNext(): HasNext; the host's loop advances in Value.
static RBBoolean MoveNext(REALobject instance) { return ObjectStackHasNext(instance); }

// Value(): GetNext, for the host's for-each loop.
static REALobject GetValue(REALobject instance) { return ObjectStackNext(instance); }

// ---------------------------------------------------------------------------
// Registration records

#define OBJECT_STACK_ROWS(METHOD, SETTER, ITERATION)            \
  METHOD(ObjectStackPush, "Push(item as Object)")               \
  METHOD(ObjectStackTop, "Top() as Object")                     \
  METHOD(ObjectStackPop, "Pop()")                               \
  /* IIterator */                                               \
  METHOD(ObjectStackHasNext, "HasNext() as Boolean")            \
  METHOD(ObjectStackNext, "GetNext() as Object")                \
  METHOD(ObjectStackMoveFirst, "MoveFirst()")                   \
  METHOD(ObjectStackAddItems, "AddItems(iter as IIterator)")    \
  METHOD(ObjectStackPeekNext, "PeekNext() as Object")           \
  /* IObjectAddable */                                          \
  METHOD(ObjectStackPush, "Add(item as Object)")                \
  /* The host's Iterable and Iterator, exposed from 2019.02. */ \
  OSK_HOST_ITERATION_ROWS(ITERATION)
static REALmethodDefinition ObjectStackMethods[] = OSK_METHOD_ROWS(OBJECT_STACK_ROWS);
OSK_CHECK_ROWS(OBJECT_STACK_ROWS);

#define VARIANT_STACK_ROWS(METHOD, SETTER, ITERATION) \
  METHOD(ObjectStackPush, "Push(item as Variant)")    \
  METHOD(ObjectStackTop, "Top() as Variant")          \
  METHOD(ObjectStackPop, "Pop()")                     \
  /* IVariantAddable */                               \
  METHOD(ObjectStackPush, "Add(item as Variant)")
static REALmethodDefinition VariantStackMethods[] = OSK_METHOD_ROWS(VARIANT_STACK_ROWS);
OSK_CHECK_ROWS(VARIANT_STACK_ROWS);

static REALproperty ObjectStackProperties[] = {
    OSK_PROPERTY("Size", "Integer", ObjectStackGetSize),
};

static REALproperty VariantStackProperties[] = {
    OSK_PROPERTY("Size", "Integer", ObjectStackGetSize),
};

REALclassDefinition ObjectStackClass = {
    kRecordVersion, "ObjectStack", nullptr, sizeof(ObjectStackData), 0,
    ObjectStackConstructor, ObjectStackDestructor,
    ObjectStackProperties, OSK_COUNT(ObjectStackProperties),
    ObjectStackMethods, OSK_COUNT(ObjectStackMethods),
    {}, queuestack::kObjectInterfaces, {}, nullptr, 0, 0, {}};

REALclassDefinition VariantStackClass = {
    kRecordVersion, "VariantStack", nullptr, sizeof(ObjectStackData), 0,
    ObjectStackConstructor, ObjectStackDestructor,
    VariantStackProperties, OSK_COUNT(VariantStackProperties),
    VariantStackMethods, OSK_COUNT(VariantStackMethods),
    {}, queuestack::kVariantInterfaces, {}, nullptr, 0, 0, {}};
