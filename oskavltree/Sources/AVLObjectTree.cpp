// AVLTree: a sorted map from Variant keys to objects for host programs, in
// integer order, string order or the order of a caller's IVariantComparer.
// Keys and values are retained by their nodes; GetKeys/GetValues hand them
// to any IVariantAddable/IObjectAddable container.
#include <new>

#include "AVLNode.h"
#include "CallerMethods.h"
#include "DeferredRelease.h"
#include "GuardedOperation.h"

OskObjectProc OskLockObject = nullptr;
OskObjectProc OskUnlockObject = nullptr;
static OskStringCompProc OskStringComp = nullptr;
static OskVariantToStringProc OskVariantToString = nullptr;

static const char* const kStrCompDeclaration = "StrComp(a as String,b as String,compareMode as Integer) as Integer";
static const char* const kIntegerValueProperty = "IntegerValue";

// StrComp mode that ignores ASCII case.
static const RBInteger kStrCompTextMode = 1;
// "Constructor(comparer as Integer)" value that chooses integer order.
static const RBInteger kIntegerCompareProc = 0;

extern REALclassDefinition AVLTreeClass;

static AVLTree* TreeOf(REALobject instance) {
  return static_cast<AVLTree*>(REALGetClassData(instance, &AVLTreeClass));
}

// ---------------------------------------------------------------------------
// Compare routines

// Orders keys by their "IntegerValue"; a key without a readable one counts as 0.
static RBInteger IntegerCompareRoutine(REALobject, REALobject a, REALobject b) {
  RBInteger left = 0;
  RBInteger right = 0;
  REALGetPropValueInteger(a, kIntegerValueProperty, &left);
  REALGetPropValueInteger(b, kIntegerValueProperty, &right);
  if (left < right) return kOrdersBefore;
  if (left > right) return kOrdersAfter;
  return 0;
}

// An operation on a tree: the guarded frame (see GuardedOperation.h) and,
// for a search, the key it looks for with that key's text once the first
// compare has asked for it. Every compare of a search takes that key first
// and a node key second, so a search converts the key once rather than once
// per level. Operations nest (host code run by a conversion may work on
// another tree), so the innermost one is found through its predecessors.
class TreeOperation {
 public:
  explicit TreeOperation(REALobject instance) : guard_(instance), outer_(gInnermost) { gInnermost = this; }
  // A search for `key`.
  TreeOperation(REALobject instance, REALobject key)
      : guard_(instance), searching_(true), key_(key), outer_(gInnermost) {
    gInnermost = this;
  }
  TreeOperation(osk::GuardedOperation::DyingInstance dying, REALobject instance)
      : guard_(dying, instance), outer_(gInnermost) {
    gInnermost = this;
  }
  ~TreeOperation() {
    gInnermost = outer_;
    if (converted_) REALUnlockString(text_);
  }
  TreeOperation(const TreeOperation&) = delete;
  TreeOperation& operator=(const TreeOperation&) = delete;

  // A change asked for by code that runs inside an operation on this tree
  // is ignored; reads stay allowed, as the tree is consistently linked
  // whenever host code runs.
  bool ChangesIgnored() const { return guard_.ChangesIgnored(); }

  // When `key` is the key of the innermost search, its text (converted at
  // the first use) in *text, and true; false for any other key.
  static bool ProbeText(REALobject key, REALstring* text) {
    TreeOperation* search = gInnermost;
    while (search != nullptr && !search->searching_) search = search->outer_;
    if (search == nullptr || search->key_ != key) return false;
    if (!search->converted_) {
      search->text_ = OskVariantToString(key);
      search->converted_ = true;
    }
    *text = search->text_;
    return true;
  }

 private:
  osk::GuardedOperation guard_;
  bool searching_ = false;
  bool converted_ = false;
  REALobject key_ = nullptr;
  REALstring text_ = nullptr;
  TreeOperation* outer_;
  static TreeOperation* gInnermost;
};

TreeOperation* TreeOperation::gInnermost = nullptr;

// Orders keys by their text, through the host's StrComp in mode 1. The key
// of the search in progress is converted at its first compare only.
static RBInteger StringCompareRoutine(REALobject, REALobject a, REALobject b) {
  REALstring probe = nullptr;
  if (TreeOperation::ProbeText(a, &probe)) {
    REALstring right = OskVariantToString(b);
    const RBInteger order = OskStringComp(probe, right, kStrCompTextMode);
    REALUnlockString(right);
    return order;
  }
  REALstring left = OskVariantToString(a);
  REALstring right = OskVariantToString(b);
  const RBInteger order = OskStringComp(left, right, kStrCompTextMode);
  REALUnlockString(left);
  REALUnlockString(right);
  return order;
}

// A tree on which no "Constructor" ran compares in string order.
static void EnsureOrder(AVLTree* tree) {
  if (tree->compareFn == nullptr) tree->compareFn = StringCompareRoutine;
}

// Installs a compare routine and the comparer it is called with (nil for
// the tree's own orders), then releases the comparer the tree held before.
// The new pair is in place before the release, whose destructor may run
// host code, so that code never finds a comparer's Compare without its
// comparer. The caller holds a TreeOperation, so changes that code asks
// for are ignored.
static void ReplaceComparer(AVLTree* tree, REALobject comparer, AVLCompareProc compareFn) {
  REALobject previous = tree->comparer;
  tree->comparer = comparer;
  tree->compareFn = compareFn;
  osk::ReleaseStored(previous);
}

// ---------------------------------------------------------------------------
// Class constructor and destructor

// Runs before any "Constructor": an empty tree without a comparer.
static void Tree_DefaultConstructor(REALobject instance) {
  AVLTree* tree = TreeOf(instance);
  tree->root = nullptr;
  tree->count = 0;
}

// Frees every node (releasing each key and value once), then the comparer.
// The nodes are detached first and the tree counts as busy throughout, so
// code run by a release finds an empty tree in string order and cannot
// store anything in it. A tree that dies inside the destructor of another
// container of this plug-in leaves its keys, values and comparer to be
// released after it has returned.
static void Tree_Destructor(REALobject instance) {
  TreeOperation operation(osk::GuardedOperation::DyingInstance(), instance);
  AVLTree* tree = TreeOf(instance);
  osk::DestructorScope nesting;
  AVLNode* root = tree->root;
  tree->root = nullptr;
  tree->count = 0;
  DeleteAll(root);
  ReplaceComparer(tree, nullptr, StringCompareRoutine);
}

// ---------------------------------------------------------------------------
// "Constructor" rows. Each replaces any comparer an earlier call stored; a
// call from code that runs inside an operation on this tree is ignored.

// "Constructor()": string order.
static void Tree_Constructor(REALobject instance) {
  TreeOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  ReplaceComparer(TreeOf(instance), nullptr, StringCompareRoutine);
}

// "Constructor(comparer as Integer)": integer order for 0, string order otherwise.
static void Tree_Constructor2(REALobject instance, RBInteger comparer) {
  TreeOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  ReplaceComparer(TreeOf(instance), nullptr, comparer == kIntegerCompareProc ? IntegerCompareRoutine : StringCompareRoutine);
}

// "Constructor(comparer as IVariantComparer)": the comparer's Compare, which
// the tree retains until it dies. Nil, or an object without that Compare,
// gives string order and is not kept.
static void Tree_Constructor3(REALobject instance, REALobject comparer) {
  TreeOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  AVLTree* tree = TreeOf(instance);
  const osk::CompareProc compare = comparer != nullptr ? osk::kCompareVariants.Find(comparer) : nullptr;
  if (compare == nullptr) {
    ReplaceComparer(tree, nullptr, StringCompareRoutine);
    return;
  }
  OskLockObject(comparer);
  ReplaceComparer(tree, comparer, compare);
}

// ---------------------------------------------------------------------------
// Methods

// Links a new entry; shared by Add and the Item setter. The caller holds a
// TreeOperation that does not ignore changes.
static void AddEntry(AVLTree* tree, REALobject key, REALobject value) {
  AVLNode* node = new (std::nothrow) AVLNode(value, key);
  if (node == nullptr) return;
  tree->newNode = node;
  AVLHeightFlag heightChanged = 0;
  if (InsertNode(tree, tree->root, node, heightChanged)) {
    ++tree->count;
    return;
  }
  tree->newNode = nullptr;
  delete node;
}

// "Add(key as Variant,value as Object)": inserts the entry, retaining key and
// value. A key already present keeps its entry; the new pair is let go again.
static void Tree_Add(REALobject instance, REALobject key, REALobject value) {
  TreeOperation operation(instance, key);
  if (operation.ChangesIgnored()) return;
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  AddEntry(tree, key, value);
}

// "Remove(key as Variant)": removes the entry with an equal key, releasing its
// key and value; an absent key changes nothing. The entry is unlinked and
// counted out before its release runs any destructor.
static void Tree_Remove(REALobject instance, REALobject key) {
  TreeOperation operation(instance, key);
  if (operation.ChangesIgnored()) return;
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  AVLHeightFlag heightChanged = 0;
  AVLNode* removed = UnlinkNode(tree, tree->root, heightChanged, key);
  if (removed == nullptr) return;
  --tree->count;
  delete removed;
}

// "Clear()": removes every entry; the comparer stays. The nodes are detached
// before they are freed, so code run by a release sees an empty tree.
static void Tree_Clear(REALobject instance) {
  TreeOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  AVLTree* tree = TreeOf(instance);
  AVLNode* root = tree->root;
  tree->root = nullptr;
  tree->count = 0;
  DeleteAll(root);
}

// "Exists(key as Variant) as Boolean": whether an entry with an equal key is present.
static RBBoolean Tree_Exists(REALobject instance, REALobject key) {
  TreeOperation operation(instance, key);
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  return GetNode(tree, tree->root, key) != nullptr;
}

// "Item(key as Variant) as Object" getter: the value with a new reference for
// the caller, or nil when the key is absent.
static REALobject Tree_GetItem(REALobject instance, REALobject key) {
  TreeOperation operation(instance, key);
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  AVLNode* node = GetNode(tree, tree->root, key);
  if (node == nullptr) return nullptr;
  OskLockObject(node->value);
  return node->value;
}

// "Item(key as Variant) as Object" setter: replaces the value of a present key
// (the node keeps its key object) or adds the entry. The new value is in place
// and retained before the old one is released.
static void Tree_SetItem(REALobject instance, REALobject key, REALobject value) {
  TreeOperation operation(instance, key);
  if (operation.ChangesIgnored()) return;
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  AVLNode* node = GetNode(tree, tree->root, key);
  if (node == nullptr) {
    AddEntry(tree, key, value);
    return;
  }
  REALobject old = node->value;
  node->value = value;
  OskLockObject(value);
  OskUnlockObject(old);
}

// Hands every key or value to the container's add entry, ascending or
// descending; the container is kept alive meanwhile. A nil container, or one
// without the add method, gets nothing.
static void ExportEntries(REALobject instance, REALobject container, const osk::CallerMethod<osk::AddProc>& method,
                          bool backwards, void (*forwardWalk)(AVLNode*, AVLAddProc, REALobject),
                          void (*backwardWalk)(AVLNode*, AVLAddProc, REALobject)) {
  if (container == nullptr) return;
  const osk::AddProc add = method.Find(container);
  if (add == nullptr) return;
  TreeOperation operation(instance);
  OskLockObject(container);
  (backwards ? backwardWalk : forwardWalk)(TreeOf(instance)->root, add, container);
  OskUnlockObject(container);
}

// "GetKeys(container as IVariantAddable,backwards as Boolean)": every key, as
// stored, to the container's "Add(item as Variant)".
static void Tree_GetKeys(REALobject instance, REALobject container, RBBoolean backwards) {
  ExportEntries(instance, container, osk::kAddVariant, backwards != 0, GetKeys, GetKeysBackwards);
}

// "GetValues(container as IObjectAddable,backwards as Boolean)": every value
// (nil included) in key order to the container's "Add(item as Object)".
static void Tree_GetValues(REALobject instance, REALobject container, RBBoolean backwards) {
  ExportEntries(instance, container, osk::kAddObject, backwards != 0, GetValues, GetValuesBackwards);
}

// "Count" getter: the number of entries.
static RBInteger Tree_Count(REALobject instance, RBInteger) {
  return TreeOf(instance)->count;
}

// ---------------------------------------------------------------------------
// Registration

#define TREE_ROWS(METHOD, SETTER, ITERATION)                                            \
  METHOD(Tree_Constructor, "Constructor()")                                             \
  METHOD(Tree_Constructor2, "Constructor(comparer as Integer)")                         \
  METHOD(Tree_Constructor3, "Constructor(comparer as IVariantComparer)")                \
  METHOD(Tree_Add, "Add(key as Variant,value as Object)")                               \
  METHOD(Tree_Remove, "Remove(key as Variant)")                                         \
  METHOD(Tree_Clear, "Clear()")                                                         \
  METHOD(Tree_Exists, "Exists(key as Variant) as Boolean")                              \
  SETTER(Tree_GetItem, Tree_SetItem, "Item(key as Variant) as Object")                  \
  METHOD(Tree_GetKeys, "GetKeys(container as IVariantAddable,backwards as Boolean)")    \
  METHOD(Tree_GetValues, "GetValues(container as IObjectAddable,backwards as Boolean)")
static REALmethodDefinition TreeMethods[] = OSK_METHOD_ROWS(TREE_ROWS);
OSK_CHECK_ROWS(TREE_ROWS);

static REALproperty TreeProperties[] = {
    OSK_PROPERTY("Count", "Integer", Tree_Count),
};

static REALconstant AVLTreeConstants[] = {
    OSK_CONSTANT("IntegerCompareProc = 0"),
    OSK_CONSTANT("StringCompareProc = 1"),
};

REALclassDefinition AVLTreeClass = {
    kRecordVersion, "AVLTree", nullptr, sizeof(AVLTree), 0, Tree_DefaultConstructor, Tree_Destructor,
    TreeProperties, OSK_COUNT(TreeProperties), TreeMethods, OSK_COUNT(TreeMethods), {}, "", {},
    AVLTreeConstants, OSK_COUNT(AVLTreeConstants), 0, {}};

// Binds the host entries the tree calls directly (StrComp from the framework
// on hosts from 2010.04, the older "StringStrCompare" entry before) and
// registers AVLTree. A host lacking any of them gets no class, so nothing is
// ever called through a null entry.
void PluginEntry(void) {
  const double version = REALGetRBVersion();
  bool bound = osk::BindEntry(OskUnlockObject, "REALUnlockObject");
  bound = osk::BindEntry(OskLockObject, "REALLockObject") && bound;
  if (osk::HasFrameworkFeatures(version)) {
    bound = osk::BindFrameworkMethod(OskStringComp, kStrCompDeclaration) && bound;
  } else {
    bound = osk::BindEntry(OskStringComp, "StringStrCompare") && bound;
  }
  bound = osk::BindEntry(OskVariantToString, "variantToString") && bound;
  if (!bound) return;
  SetClassConsoleSafe(&AVLTreeClass);
  REALRegisterClass(&AVLTreeClass);
}
