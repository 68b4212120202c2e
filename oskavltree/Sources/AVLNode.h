// The height-balanced tree behind AVLTree: key/value nodes, the tree record
// (the class's instance data) and the routines that insert, find, remove and
// walk entries. Keys and values are host objects; the node retains both.
#ifndef OSK_AVLNODE_H
#define OSK_AVLNODE_H

#include <cstdint>

#include "CallerMethods.h"
#include "PluginMain.h"

// Bound by the plug-in entry (or by a test); called without a null test.
extern OskObjectProc OskLockObject;
extern OskObjectProc OskUnlockObject;

// Orders two keys: 1 when a sorts after b, -1 when a sorts before b; every
// other result means equal. Called as (comparer, probe key, node key): the
// shape of a caller's Compare, which the tree calls directly.
typedef osk::CompareProc AVLCompareProc;

// Balance factor values.
enum : int32_t { kLeftHeavy = -1, kBalanced = 0, kRightHeavy = 1 };

// Compare results that order; anything else is a match.
enum : RBInteger { kOrdersBefore = -1, kOrdersAfter = 1 };

class AVLNode {
 public:
  // Stores the entry and retains the value, then the key.
  AVLNode(REALobject value, REALobject key);
  // Releases the value, then the key. Leaves the children alone.
  virtual ~AVLNode();
  AVLNode(const AVLNode&) = delete;
  AVLNode& operator=(const AVLNode&) = delete;

  int32_t balance;  // height(right) - height(left)
  REALobject value;
  REALobject key;
  AVLNode* right;
  AVLNode* left;
};

// The tree record; the host allocates it zero-filled as AVLTree's instance data.
struct AVLTree {
  AVLNode* root;
  RBInteger count;
  AVLNode* newNode;     // the node the latest add created
  REALobject comparer;  // first argument of every compare call
  AVLCompareProc compareFn;
};
static_assert(sizeof(AVLTree) == 5 * sizeof(void*), "the tree record is five pointer-sized fields");

// Set to 1 while the subtree a level works on has changed height.
typedef int8_t AVLHeightFlag;

// Links `node` into the subtree at `link`; false when an equal key is present
// (the tree is then unchanged and the node still belongs to the caller).
bool InsertNode(AVLTree* tree, AVLNode*& link, AVLNode* node, AVLHeightFlag& heightChanged);
// Unlinks the entry whose key equals `key` and hands its node, still holding
// key and value, to the caller, who destroys it once the tree is in order;
// null when absent.
AVLNode* UnlinkNode(AVLTree* tree, AVLNode*& link, AVLHeightFlag& heightChanged, REALobject key);
// Removes and destroys the entry whose key equals `key`; false when absent.
bool DeleteNode(AVLTree* tree, AVLNode*& link, AVLHeightFlag& heightChanged, REALobject key);
// Moves the in-order predecessor's entry (the rightmost node under `link`)
// into `target` and leaves the unlinked predecessor node in `target`.
void RemoveSearchTree(AVLNode*& target, AVLNode*& link, AVLHeightFlag& heightChanged);

void RebalanceLeftSubtreeTaller(AVLNode*& link);
void RebalanceRightSubtreeTaller(AVLNode*& link);
void RebalanceLeftSubtreeSmaller(AVLNode*& link, AVLHeightFlag& heightChanged);
void RebalanceRightSubtreeSmaller(AVLNode*& link, AVLHeightFlag& heightChanged);

// The node whose key equals `key` in the subtree under `node`, or null.
AVLNode* GetNode(const AVLTree* tree, AVLNode* node, REALobject key);
// Destroys `node` and both its subtrees.
void DeleteAll(AVLNode* node);

// A container's add entry, called as (container, item).
typedef osk::AddProc AVLAddProc;

// In-order walks that hand each key or value, as stored, to `add`.
void GetKeys(AVLNode* node, AVLAddProc add, REALobject container);
void GetKeysBackwards(AVLNode* node, AVLAddProc add, REALobject container);
void GetValues(AVLNode* node, AVLAddProc add, REALobject container);
void GetValuesBackwards(AVLNode* node, AVLAddProc add, REALobject container);

#endif  // OSK_AVLNODE_H
