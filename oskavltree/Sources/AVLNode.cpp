// Node engine of the AVL tree. Every routine works through a reference to
// the link that holds its subtree (the root field or a parent's child
// field), so a rotation puts the new subtree root straight into that link.
#include "AVLNode.h"

#include "DeferredRelease.h"

AVLNode::AVLNode(REALobject value, REALobject key)
    : balance(kBalanced), value(value), key(key), right(nullptr), left(nullptr) {
  OskLockObject(value);
  OskLockObject(key);
}

AVLNode::~AVLNode() {
  // The key and value go back through osk::ReleaseStored, the same route ReplaceComparer takes to
  // let go of a comparer.
  osk::ReleaseStored(value);
  osk::ReleaseStored(key);
}

// The search key always comes first and the node key second; StringCompareRoutine relies on this
// order to recognise the key of the search in progress.
static RBInteger Compare(const AVLTree* tree, REALobject probe, REALobject nodeKey) {
  return tree->compareFn(tree->comparer, probe, nodeKey);
}

// ---------------------------------------------------------------------------
// Rotations after an insertion made a subtree taller. A is right-heavy (or
// left-heavy) and its taller side just grew once more.

void RebalanceRightSubtreeTaller(AVLNode*& link) {
  AVLNode* a = link;
  AVLNode* b = a->right;
  AVLNode* top;
  // After an insertion, B is never balanced here. A right-heavy B takes a single left rotation; a
  // left-heavy B takes the double rotation through its left child G.
  if (b->balance == kRightHeavy) {
    a->right = b->left;
    b->left = a;
    a->balance = kBalanced;
    top = b;
  } else {
    AVLNode* g = b->left;
    b->left = g->right;
    g->right = b;
    a->right = g->left;
    g->left = a;
    // If G was right-heavy, A receives G's shorter left subtree and becomes left-heavy, while B
    // keeps G's full right subtree and is balanced. If G was balanced (G is the new node), both
    // end balanced.
    a->balance = g->balance == kRightHeavy ? kLeftHeavy : kBalanced;
    b->balance = g->balance == kLeftHeavy ? kRightHeavy : kBalanced;
    top = g;
  }
  link = top;
  // Either rotation brings the subtree back to its height before the insertion, so the new top is
  // balanced and the caller clears heightChanged.
  top->balance = kBalanced;
}

void RebalanceLeftSubtreeTaller(AVLNode*& link) {
  AVLNode* a = link;
  AVLNode* b = a->left;
  AVLNode* top;
  // Mirror of the right-side case: a left-heavy B takes a single right rotation; otherwise the
  // double rotation goes through B's right child.
  if (b->balance == kLeftHeavy) {
    a->left = b->right;
    b->right = a;
    a->balance = kBalanced;
    top = b;
  } else {
    AVLNode* g = b->right;
    b->right = g->left;
    g->left = b;
    a->left = g->right;
    g->right = a;
    a->balance = g->balance == kLeftHeavy ? kRightHeavy : kBalanced;
    b->balance = g->balance == kRightHeavy ? kLeftHeavy : kBalanced;
    top = g;
  }
  link = top;
  top->balance = kBalanced;
}

bool InsertNode(AVLTree* tree, AVLNode*& link, AVLNode* node, AVLHeightFlag& heightChanged) {
  // Reaching an empty link places the node there. The subtree went from height 0 to 1, so
  // heightChanged is raised for the caller.
  if (link == nullptr) {
    link = node;
    node->balance = kBalanced;
    heightChanged = 1;
    return true;
  }
  AVLNode* a = link;
  const RBInteger order = Compare(tree, node->key, a->key);
  bool inserted;
  if (order == kOrdersAfter) {
    AVLNode* child = a->right;
    // The recursion works on a local copy of the child, and the child field is written back
    // afterwards, because a rotation below stores its new subtree root into that copy.
    inserted = InsertNode(tree, child, node, heightChanged);
    a->right = child;
    if (heightChanged) {
      // The side that grew decides the new balance. From -1 it goes to 0 and the height stays, so
      // propagation stops. From 0 it goes to +1 and the height grows, so the flag goes up one more
      // level. From +1 the subtree is rotated.
      if (a->balance == kLeftHeavy) {
        a->balance = kBalanced;
        heightChanged = 0;
      } else if (a->balance == kBalanced) {
        a->balance = kRightHeavy;
      } else {
        RebalanceRightSubtreeTaller(link);
        heightChanged = 0;
      }
    }
  } else if (order == kOrdersBefore) {
    AVLNode* child = a->left;
    inserted = InsertNode(tree, child, node, heightChanged);
    a->left = child;
    if (heightChanged) {
      if (a->balance == kRightHeavy) {
        a->balance = kBalanced;
        heightChanged = 0;
      } else if (a->balance == kBalanced) {
        a->balance = kLeftHeavy;
      } else {
        RebalanceLeftSubtreeTaller(link);
        heightChanged = 0;
      }
    }
  } else {
    // On an equal key nothing is linked and heightChanged keeps the caller's value, which is 0 in
    // AddEntry.
    return false;
  }
  return inserted;
}

// ---------------------------------------------------------------------------
// Rebalancing after a removal made one side of A shorter. The sibling's sign
// chooses the rotation, so a sibling with balance 0 takes the single one.

void RebalanceLeftSubtreeSmaller(AVLNode*& link, AVLHeightFlag& heightChanged) {
  AVLNode* a = link;
  // The left side shrank. From -1 the node becomes balanced, but its height dropped, so the flag
  // stays raised. From 0 it becomes +1 and its height is unchanged. From +1 it must be rotated.
  if (a->balance == kLeftHeavy) {
    a->balance = kBalanced;
  } else if (a->balance == kBalanced) {
    a->balance = kRightHeavy;
    heightChanged = 0;
  } else {
    AVLNode* b = a->right;
    if (b->balance >= kBalanced) {
      a->right = b->left;
      b->left = a;
      if (b->balance == kBalanced) {
        a->balance = kRightHeavy;
        b->balance = kLeftHeavy;
        heightChanged = 0;
      } else {
        a->balance = kBalanced;
        b->balance = kBalanced;
      }
      link = b;
    } else {
      // The double rotation always leaves the subtree one shorter, so heightChanged stays 1.
      AVLNode* g = b->left;
      b->left = g->right;
      g->right = b;
      a->right = g->left;
      g->left = a;
      a->balance = g->balance == kRightHeavy ? kLeftHeavy : kBalanced;
      b->balance = g->balance == kLeftHeavy ? kRightHeavy : kBalanced;
      g->balance = kBalanced;
      link = g;
    }
  }
}

void RebalanceRightSubtreeSmaller(AVLNode*& link, AVLHeightFlag& heightChanged) {
  AVLNode* a = link;
  if (a->balance == kRightHeavy) {
    a->balance = kBalanced;
  } else if (a->balance == kBalanced) {
    a->balance = kLeftHeavy;
    heightChanged = 0;
  } else {
    AVLNode* b = a->left;
    // Mirror of RebalanceLeftSubtreeSmaller, for a right side that shrank.
    if (b->balance <= kBalanced) {
      a->left = b->right;
      b->right = a;
      if (b->balance == kBalanced) {
        a->balance = kLeftHeavy;
        b->balance = kRightHeavy;
        heightChanged = 0;
      } else {
        a->balance = kBalanced;
        b->balance = kBalanced;
      }
      link = b;
    } else {
      AVLNode* g = b->right;
      b->right = g->left;
      g->left = b;
      a->left = g->right;
      g->right = a;
      a->balance = g->balance == kLeftHeavy ? kRightHeavy : kBalanced;
      b->balance = g->balance == kRightHeavy ? kLeftHeavy : kBalanced;
      g->balance = kBalanced;
      link = g;
    }
  }
}

void RemoveSearchTree(AVLNode*& target, AVLNode*& link, AVLHeightFlag& heightChanged) {
  AVLNode* p = link;
  // The walk descends right until it reaches the rightmost node. Every level it returns through
  // lost height on its right side.
  if (p->right != nullptr) {
    AVLNode* child = p->right;
    RemoveSearchTree(target, child, heightChanged);
    p->right = child;
    if (heightChanged) RebalanceRightSubtreeSmaller(link, heightChanged);
    return;
  }
  // P is the predecessor: the target takes P's entry (and its references),
  // P takes the entry being removed and leaves the tree.
  REALobject key = target->key;
  REALobject value = target->value;
  target->key = p->key;
  target->value = p->value;
  p->key = key;
  p->value = value;
  // The predecessor has no right child, so its left child, possibly null, takes its place.
  link = p->left;
  heightChanged = 1;
  target = p;
}

// The recursion works on the child fields themselves rather than on copies,
// so the tree is linked consistently whenever a compare runs host code.
AVLNode* UnlinkNode(AVLTree* tree, AVLNode*& link, AVLHeightFlag& heightChanged, REALobject key) {
  if (link == nullptr) return nullptr;
  AVLNode* q = link;
  const RBInteger order = Compare(tree, key, q->key);
  if (order == kOrdersBefore) {
    // Passing the child field itself keeps the tree linked at every step, unlike the copy that
    // InsertNode uses.
    AVLNode* removed = UnlinkNode(tree, q->left, heightChanged, key);
    // Rebalancing runs only when a node was actually found and the height below changed.
    if (removed != nullptr && heightChanged) RebalanceLeftSubtreeSmaller(link, heightChanged);
    return removed;
  }
  if (order == kOrdersAfter) {
    AVLNode* removed = UnlinkNode(tree, q->right, heightChanged, key);
    if (removed != nullptr && heightChanged) RebalanceRightSubtreeSmaller(link, heightChanged);
    return removed;
  }
  // A node with at most one child is spliced out by moving that child, or null, into its link.
  if (q->left == nullptr) {
    link = q->right;
    heightChanged = 1;
    return q;
  }
  if (q->right == nullptr) {
    link = q->left;
    heightChanged = 1;
    return q;
  }
  AVLNode* target = q;
  // A node with two children takes its in-order predecessor's entry from the left subtree. That
  // subtree may shrink, hence the left rebalance. The predecessor node returns through target.
  RemoveSearchTree(target, q->left, heightChanged);
  if (heightChanged) RebalanceLeftSubtreeSmaller(link, heightChanged);
  return target;
}

bool DeleteNode(AVLTree* tree, AVLNode*& link, AVLHeightFlag& heightChanged, REALobject key) {
  AVLNode* removed = UnlinkNode(tree, link, heightChanged, key);
  // Deleting a null pointer does nothing. The tree's count is left to the caller.
  delete removed;
  return removed != nullptr;
}

AVLNode* GetNode(const AVLTree* tree, AVLNode* node, REALobject key) {
  while (node != nullptr) {
    const RBInteger order = Compare(tree, key, node->key);
    if (order == kOrdersAfter) {
      node = node->right;
    } else if (order == kOrdersBefore) {
      node = node->left;
    } else {
      return node;
    }
  }
  return nullptr;
}

// Children are freed first because ~AVLNode leaves them alone. The recursion depth equals the
// tree's height.
void DeleteAll(AVLNode* node) {
  if (node == nullptr) return;
  DeleteAll(node->left);
  DeleteAll(node->right);
  delete node;
}

// ---------------------------------------------------------------------------
// Walks: recurse on one side, loop on the other, so the stack stays as deep
// as the tree is high.

void GetKeys(AVLNode* node, AVLAddProc add, REALobject container) {
  while (node != nullptr) {
    // Left subtree, then the node, then a loop into the right subtree, which yields keys in
    // ascending compare order.
    GetKeys(node->left, add, container);
    add(container, node->key);
    node = node->right;
  }
}

void GetKeysBackwards(AVLNode* node, AVLAddProc add, REALobject container) {
  while (node != nullptr) {
    // Right subtree first, so the keys come out in descending order.
    GetKeysBackwards(node->right, add, container);
    add(container, node->key);
    node = node->left;
  }
}

void GetValues(AVLNode* node, AVLAddProc add, REALobject container) {
  while (node != nullptr) {
    GetValues(node->left, add, container);
    add(container, node->value);
    node = node->right;
  }
}

void GetValuesBackwards(AVLNode* node, AVLAddProc add, REALobject container) {
  while (node != nullptr) {
    GetValuesBackwards(node->right, add, container);
    add(container, node->value);
    node = node->left;
  }
}
