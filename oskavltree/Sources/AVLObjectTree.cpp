// AVLTree: a sorted map from Variant keys to objects for host programs, in
// integer order, string order or the order of a caller's IVariantComparer.
// Keys and values are retained by their nodes; GetKeys/GetValues hand them
// to any IVariantAddable/IObjectAddable container.
#include <new>

#include "AVLNode.h"
#include "DeferredRelease.h"

OskObjectProc OskLockObject = nullptr;
OskObjectProc OskUnlockObject = nullptr;
static OskStringCompProc OskStringComp = nullptr;
static OskVariantToStringProc OskVariantToString = nullptr;

static const char* const kStrCompDeclaration = "StrComp(a as String,b as String,compareMode as Integer) as Integer";
static const char* const kCompareDeclaration = "Compare(a as Variant,b as Variant) as Integer";
static const char* const kAddVariantDeclaration = "Add(item as Variant)";
static const char* const kAddObjectDeclaration = "Add(item as Object)";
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

// The key that the operation in progress looks for, with its text once the
// first compare has asked for it. Every compare of a search takes that key
// first and a node key second, so a search converts the key once rather
// than once per level. Operations nest (host code run by a conversion may
// work on another tree), hence a stack of frames.
struct ProbeFrame {
  REALobject key;
  REALstring text;
  bool converted;
  ProbeFrame* outer;
};

static ProbeFrame* gProbe = nullptr;

class ProbeKey {
 public:
  explicit ProbeKey(REALobject key) : frame_{key, nullptr, false, gProbe} { gProbe = &frame_; }
  ~ProbeKey() {
    gProbe = frame_.outer;
    if (frame_.converted) REALUnlockString(frame_.text);
  }
  ProbeKey(const ProbeKey&) = delete;
  ProbeKey& operator=(const ProbeKey&) = delete;

 private:
  ProbeFrame frame_;
};

// Orders keys by their text, through the host's StrComp in mode 1. The key
// of the operation in progress is converted at its first compare only.
static RBInteger StringCompareRoutine(REALobject, REALobject a, REALobject b) {
  ProbeFrame* probe = gProbe;
  if (probe != nullptr && probe->key == a) {
    if (!probe->converted) {
      probe->text = OskVariantToString(a);
      probe->converted = true;
    }
    REALstring right = OskVariantToString(b);
    const RBInteger order = OskStringComp(probe->text, right, kStrCompTextMode);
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
// Operations in progress. A comparer's Compare, a container's Add or the
// release of a key or value runs host code in the middle of an operation; if
// that code changed the same tree, the operation would go on with freed or
// moved nodes. Each operation that can run host code links a frame on its
// own stack here, and a change requested for a tree listed here is ignored.
// Reads stay allowed: the tree is consistently linked whenever host code runs.

struct BusyFrame {
  const AVLTree* tree;
  BusyFrame* outer;
};

static BusyFrame* gBusyTrees = nullptr;

static bool IsBusy(const AVLTree* tree) {
  for (const BusyFrame* frame = gBusyTrees; frame != nullptr; frame = frame->outer) {
    if (frame->tree == tree) return true;
  }
  return false;
}

class TreeOperation {
 public:
  explicit TreeOperation(const AVLTree* tree) : frame_{tree, gBusyTrees} { gBusyTrees = &frame_; }
  ~TreeOperation() { gBusyTrees = frame_.outer; }
  TreeOperation(const TreeOperation&) = delete;
  TreeOperation& operator=(const TreeOperation&) = delete;

 private:
  BusyFrame frame_;
};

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
  AVLTree* tree = TreeOf(instance);
  TreeOperation operation(tree);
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
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  TreeOperation operation(tree);
  ReplaceComparer(tree, nullptr, StringCompareRoutine);
}

// "Constructor(comparer as Integer)": integer order for 0, string order otherwise.
static void Tree_Constructor2(REALobject instance, RBInteger comparer) {
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  TreeOperation operation(tree);
  ReplaceComparer(tree, nullptr, comparer == kIntegerCompareProc ? IntegerCompareRoutine : StringCompareRoutine);
}

// "Constructor(comparer as IVariantComparer)": the comparer's Compare, which
// the tree retains until it dies. Nil, or an object without that Compare,
// gives string order and is not kept.
static void Tree_Constructor3(REALobject instance, REALobject comparer) {
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  TreeOperation operation(tree);
  void* compare = comparer != nullptr ? REALLoadObjectMethod(comparer, kCompareDeclaration) : nullptr;
  if (compare == nullptr) {
    ReplaceComparer(tree, nullptr, StringCompareRoutine);
    return;
  }
  OskLockObject(comparer);
  ReplaceComparer(tree, comparer, reinterpret_cast<AVLCompareProc>(compare));
}

// ---------------------------------------------------------------------------
// Methods

// Links a new entry; shared by Add and the Item setter. The caller has
// checked that the tree is not busy and holds a TreeOperation.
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
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  EnsureOrder(tree);
  TreeOperation operation(tree);
  ProbeKey probe(key);
  AddEntry(tree, key, value);
}

// "Remove(key as Variant)": removes the entry with an equal key, releasing its
// key and value; an absent key changes nothing. The entry is unlinked and
// counted out before its release runs any destructor.
static void Tree_Remove(REALobject instance, REALobject key) {
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  EnsureOrder(tree);
  TreeOperation operation(tree);
  ProbeKey probe(key);
  AVLHeightFlag heightChanged = 0;
  AVLNode* removed = UnlinkNode(tree, tree->root, heightChanged, key);
  if (removed == nullptr) return;
  --tree->count;
  delete removed;
}

// "Clear()": removes every entry; the comparer stays. The nodes are detached
// before they are freed, so code run by a release sees an empty tree.
static void Tree_Clear(REALobject instance) {
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  TreeOperation operation(tree);
  AVLNode* root = tree->root;
  tree->root = nullptr;
  tree->count = 0;
  DeleteAll(root);
}

// "Exists(key as Variant) as Boolean": whether an entry with an equal key is present.
static RBBoolean Tree_Exists(REALobject instance, REALobject key) {
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  TreeOperation operation(tree);
  ProbeKey probe(key);
  return GetNode(tree, tree->root, key) != nullptr;
}

// "Item(key as Variant) as Object" getter: the value with a new reference for
// the caller, or nil when the key is absent.
static REALobject Tree_GetItem(REALobject instance, REALobject key) {
  AVLTree* tree = TreeOf(instance);
  EnsureOrder(tree);
  TreeOperation operation(tree);
  ProbeKey probe(key);
  AVLNode* node = GetNode(tree, tree->root, key);
  if (node == nullptr) return nullptr;
  OskLockObject(node->value);
  return node->value;
}

// "Item(key as Variant) as Object" setter: replaces the value of a present key
// (the node keeps its key object) or adds the entry. The new value is in place
// and retained before the old one is released.
static void Tree_SetItem(REALobject instance, REALobject key, REALobject value) {
  AVLTree* tree = TreeOf(instance);
  if (IsBusy(tree)) return;
  EnsureOrder(tree);
  TreeOperation operation(tree);
  ProbeKey probe(key);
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
static void ExportEntries(REALobject instance, REALobject container, const char* declaration, bool backwards,
                          void (*forwardWalk)(AVLNode*, AVLAddProc, REALobject),
                          void (*backwardWalk)(AVLNode*, AVLAddProc, REALobject)) {
  if (container == nullptr) return;
  AVLAddProc add = reinterpret_cast<AVLAddProc>(REALLoadObjectMethod(container, declaration));
  if (add == nullptr) return;
  AVLTree* tree = TreeOf(instance);
  TreeOperation operation(tree);
  OskLockObject(container);
  (backwards ? backwardWalk : forwardWalk)(tree->root, add, container);
  OskUnlockObject(container);
}

// "GetKeys(container as IVariantAddable,backwards as Boolean)": every key, as
// stored, to the container's "Add(item as Variant)".
static void Tree_GetKeys(REALobject instance, REALobject container, RBBoolean backwards) {
  ExportEntries(instance, container, kAddVariantDeclaration, backwards != 0, GetKeys, GetKeysBackwards);
}

// "GetValues(container as IObjectAddable,backwards as Boolean)": every value
// (nil included) in key order to the container's "Add(item as Object)".
static void Tree_GetValues(REALobject instance, REALobject container, RBBoolean backwards) {
  ExportEntries(instance, container, kAddObjectDeclaration, backwards != 0, GetValues, GetValuesBackwards);
}

// "Count" getter: the number of entries.
static RBInteger Tree_Count(REALobject instance, RBInteger) {
  return TreeOf(instance)->count;
}

// ---------------------------------------------------------------------------
// Registration

static REALmethodDefinition TreeMethods[] = {
    OSK_METHOD(Tree_Constructor, "Constructor()"),
    OSK_METHOD(Tree_Constructor2, "Constructor(comparer as Integer)"),
    OSK_METHOD(Tree_Constructor3, "Constructor(comparer as IVariantComparer)"),
    OSK_METHOD(Tree_Add, "Add(key as Variant,value as Object)"),
    OSK_METHOD(Tree_Remove, "Remove(key as Variant)"),
    OSK_METHOD(Tree_Clear, "Clear()"),
    OSK_METHOD(Tree_Exists, "Exists(key as Variant) as Boolean"),
    OSK_METHOD_SETTER(Tree_GetItem, Tree_SetItem, "Item(key as Variant) as Object"),
    OSK_METHOD(Tree_GetKeys, "GetKeys(container as IVariantAddable,backwards as Boolean)"),
    OSK_METHOD(Tree_GetValues, "GetValues(container as IObjectAddable,backwards as Boolean)"),
};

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
