// The node engine on its own: integer keys encoded in fake handles, a plain
// integer compare routine, and lock/unlock stubs that count references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "AVLNode.h"

namespace {

// Reference count per handle as seen through the lock and unlock hooks. TearDown requires every
// entry to be back at 0.
std::map<REALobject, int> gRefs;
// Over-releases are collected here instead of failing at once, and TearDown reports them.
std::vector<std::string> gRefFaults;

// Null is skipped, so no count entry is ever created for a null handle.
void CountingLock(REALobject object) {
  if (object != nullptr) ++gRefs[object];
}

// A count that goes below 0 means one more unlock than lock for that handle.
void CountingUnlock(REALobject object) {
  if (object == nullptr) return;
  if (--gRefs[object] < 0) gRefFaults.push_back("released too often: " + std::to_string(reinterpret_cast<intptr_t>(object)));
}

}  // namespace

// Points the engine's lock and unlock hooks at the counting stubs, so every reference the node
// code takes or drops shows up in gRefs.
OskObjectProc OskLockObject = CountingLock;
OskObjectProc OskUnlockObject = CountingUnlock;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Keys and values as distinct, never-null fake handles.
REALobject K(int k) { return reinterpret_cast<REALobject>(static_cast<intptr_t>(k) * 16 + 8); }
// Values are 16k + 4 and keys are 16k + 8, so for k = 3 the key is 56 and the value is 52. They
// never coincide, and neither is null for any int.
REALobject V(int k) { return reinterpret_cast<REALobject>(static_cast<intptr_t>(k) * 16 + 4); }
// Inverts K: (56 - 8) / 16 = 3. Only key handles decode this way.
int KeyOf(REALobject key) { return static_cast<int>((reinterpret_cast<intptr_t>(key) - 8) / 16); }

// The leading object argument is ignored. The result is -1, 0 or 1 from the decoded integer keys.
RBInteger IntegerCompare(REALobject, REALobject a, REALobject b) {
  const int left = KeyOf(a);
  const int right = KeyOf(b);
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Answers 5 for every pair. With it the engine finds every key equal to the stored one, as
// CompareAnsweringFiveMakesEveryKeyCollide expects.
RBInteger AlwaysFive(REALobject, REALobject, REALobject) { return 5; }

std::vector<int> gAdded;
// Walk callback that records each decoded key in gAdded, in the order the walk visits them.
void Record(REALobject, REALobject item) { gAdded.push_back(KeyOf(item)); }

// "key" for a balanced node, "key+" / "key-" for right / left heavy, with the
// children in parentheses (left, right) when there are any.
std::string Shape(const AVLNode* node) {
  // Inserting 1, 2, 3, 4 gives "2+(1,3+(,4))". A missing child prints as an empty string, which is
  // why "(,4)" has an empty left side.
  if (node == nullptr) return "";
  std::string text = std::to_string(KeyOf(node->key));
  if (node->balance > 0) text += "+";
  if (node->balance < 0) text += "-";
  if (node->left || node->right) text += "(" + Shape(node->left) + "," + Shape(node->right) + ")";
  return text;
}

// Height of the subtree; records every broken invariant under `faults`.
int Check(const AVLNode* node, const int* low, const int* high, std::vector<std::string>& faults) {
  // Bounds are exclusive and narrow on the way down: the left subtree gets this key as its upper
  // bound, the right subtree as its lower bound. Balance must equal right height minus left height
  // and lie in [-1, 1], and the value must still be V(key), so a rotation that moves a key without
  // its value is caught. Returns the height, which is 1 for a leaf.
  if (node == nullptr) return 0;
  const int key = KeyOf(node->key);
  if ((low && key <= *low) || (high && key >= *high)) faults.push_back("order broken at " + std::to_string(key));
  if (node->value != V(key)) faults.push_back("value of " + std::to_string(key) + " moved");
  const int left = Check(node->left, low, &key, faults);
  const int right = Check(node->right, &key, high, faults);
  if (node->balance != right - left || node->balance < -1 || node->balance > 1) {
    faults.push_back("balance of " + std::to_string(key) + " is " + std::to_string(node->balance) + ", heights " +
                     std::to_string(left) + "/" + std::to_string(right));
  }
  return 1 + (left > right ? left : right);
}

// Drives the node functions directly on a bare AVLTree whose root the fixture owns.
class AVLNodeTest : public ::testing::Test {
 protected:
  // The globals outlive each test, so they are cleared here; the tree is reset and given the
  // integer compare.
  void SetUp() override {
    gRefs.clear();
    gRefFaults.clear();
    gAdded.clear();
    tree_ = AVLTree{};
    tree_.compareFn = IntegerCompare;
  }

  // DeleteAll frees whatever remains, so every handle ever counted must be back at 0. Handles a
  // test only looked up through gRefs[...] sit at 0 and pass.
  void TearDown() override {
    DeleteAll(tree_.root);
    tree_.root = nullptr;
    for (const auto& [handle, refs] : gRefs) EXPECT_EQ(refs, 0) << "handle " << reinterpret_cast<intptr_t>(handle);
    EXPECT_THAT(gRefFaults, IsEmpty());
  }

  // InsertNode returns false on a duplicate key and leaves the node unlinked. The caller still
  // owns that node and deletes it, and deleting it drops the references the node holds. `changed`
  // reports whether the subtree grew taller.
  bool Insert(int k, AVLHeightFlag* changed = nullptr) {
    AVLNode* node = new AVLNode(V(k), K(k));
    AVLHeightFlag heightChanged = 0;
    const bool linked = InsertNode(&tree_, tree_.root, node, heightChanged);
    if (changed) *changed = heightChanged;
    if (!linked) delete node;
    return linked;
  }
  void InsertAll(std::initializer_list<int> keys) {
    for (int k : keys) ASSERT_TRUE(Insert(k)) << k;
  }
  // The height flag is needed by DeleteNode but of no interest to callers, so it is dropped.
  bool Remove(int k) {
    AVLHeightFlag heightChanged = 0;
    return DeleteNode(&tree_, tree_.root, heightChanged, K(k));
  }
  // In-order keys collected through GetKeys; gAdded is cleared first so earlier walks do not leak
  // in.
  std::vector<int> InOrder() {
    gAdded.clear();
    GetKeys(tree_.root, Record, nullptr);
    return gAdded;
  }
  // Runs Check over the whole tree with no bounds and returns every broken invariant found.
  std::vector<std::string> Faults() {
    std::vector<std::string> faults;
    Check(tree_.root, nullptr, nullptr, faults);
    return faults;
  }

  AVLTree tree_{};
};

// A single node is balanced, and the height flag reports that the tree grew. The key and the value
// each hold exactly one counted reference.
TEST_F(AVLNodeTest, FirstInsertBecomesTheBalancedRootAndReportsGrowth) {
  AVLHeightFlag changed = 0;
  ASSERT_TRUE(Insert(7, &changed));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Shape(tree_.root), "7");
  EXPECT_EQ(gRefs[K(7)], 1);
  EXPECT_EQ(gRefs[V(7)], 1);
}

// Keys inserted in order, and the Shape the tree must end in.
struct ShapeCase {
  const char* label;
  std::vector<int> inserts;
  const char* shape;
};

// Makes gtest print the case label instead of a dump of the struct's bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class InsertShapes : public AVLNodeTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(InsertShapes, RotateIntoTheExpectedShape) {
  for (int k : GetParam().inserts) ASSERT_TRUE(Insert(k)) << k;
  EXPECT_EQ(Shape(tree_.root), GetParam().shape);
  EXPECT_THAT(Faults(), IsEmpty());
}

// In SingleLeft, inserting 3 leaves root 1 at balance +2, so one left rotation lifts 2 to the
// root. In DoubleRightLeft, 3, 1, 2 needs the two-step rotation that lifts 2 past both.
INSTANTIATE_TEST_SUITE_P(
    Engine, InsertShapes,
    ::testing::Values(
        ShapeCase{"SingleLeft", {1, 2, 3}, "2(1,3)"}, ShapeCase{"SingleRight", {3, 2, 1}, "2(1,3)"},
        ShapeCase{"DoubleRightLeft", {3, 1, 2}, "2(1,3)"}, ShapeCase{"DoubleLeftRight", {1, 3, 2}, "2(1,3)"},
        ShapeCase{"GrowsRightHeavy", {1, 2, 3, 4}, "2+(1,3+(,4))"},
        ShapeCase{"GrowsLeftHeavy", {4, 3, 2, 1}, "3-(2-(1,),4)"},
        // The double rotation hands the pivot's balance on: a right-heavy
        // pivot leaves A left heavy, a left-heavy one leaves B right heavy.
        ShapeCase{"DoubleWithRightHeavyPivot", {10, 4, 16, 14, 18, 15}, "14(10-(4,),16(15,18))"},
        ShapeCase{"DoubleWithLeftHeavyPivot", {5, 2, 8, 7, 9, 6}, "7(5(2,6),8+(,9))"},
        ShapeCase{"MirrorDoubleWithLeftHeavyPivot", {10, 4, 16, 2, 6, 5}, "6(4(2,5),10+(,16))"},
        ShapeCase{"AscendingRun", {1, 2, 3, 4, 5, 6, 7}, "4(2(1,3),6(5,7))"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.label); });

// The refused node changes neither the height flag nor the shape, and the stored value of key 3 is
// not overwritten. V(99) stays referenced by the rejected node until it is deleted. After that,
// K(3) is back to the single reference of the stored node.
TEST_F(AVLNodeTest, DuplicateKeyIsRefusedAndLeavesTreeAndEntryAlone) {
  InsertAll({2, 1, 3, 4});
  const std::string before = Shape(tree_.root);
  AVLNode* duplicate = new AVLNode(V(99), K(3));
  AVLHeightFlag changed = 0;
  EXPECT_FALSE(InsertNode(&tree_, tree_.root, duplicate, changed));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Shape(tree_.root), before);
  EXPECT_EQ(GetNode(&tree_, tree_.root, K(3))->value, V(3));
  EXPECT_EQ(gRefs[V(99)], 1);
  delete duplicate;
  EXPECT_EQ(gRefs[V(99)], 0);
  EXPECT_EQ(gRefs[K(3)], 1);
}

// Keys just outside the stored range (0 and 8), and a null root, must all give null.
TEST_F(AVLNodeTest, LookupFindsPresentKeysOnly) {
  InsertAll({4, 2, 6, 1, 3, 5, 7});
  for (int k = 1; k <= 7; ++k) {
    const AVLNode* node = GetNode(&tree_, tree_.root, K(k));
    ASSERT_NE(node, nullptr) << k;
    EXPECT_EQ(node->value, V(k));
  }
  EXPECT_EQ(GetNode(&tree_, tree_.root, K(0)), nullptr);
  EXPECT_EQ(GetNode(&tree_, tree_.root, K(8)), nullptr);
  EXPECT_EQ(GetNode(&tree_, nullptr, K(1)), nullptr);
}

// A removal that finds nothing returns false, leaves the height flag at 0, and keeps the shape
// unchanged.
TEST_F(AVLNodeTest, RemovingFromAnEmptyTreeOrAnAbsentKeyChangesNothing) {
  EXPECT_FALSE(Remove(1));
  InsertAll({2, 1, 3});
  AVLHeightFlag changed = 0;
  EXPECT_FALSE(DeleteNode(&tree_, tree_.root, changed, K(5)));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Shape(tree_.root), "2(1,3)");
}

// Keys inserted in order, the key then removed, and the Shape the tree must end in.
struct RemoveCase {
  const char* label;
  std::vector<int> inserts;
  int removed;
  const char* shape;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.label; }

class RemoveShapes : public AVLNodeTest, public ::testing::WithParamInterface<RemoveCase> {};

// Besides shape and invariants, only the removed entry's references drop to 0. Every other key and
// value keeps exactly one reference and can still be found.
TEST_P(RemoveShapes, ReleaseOnlyTheRemovedEntryAndRebalance) {
  const RemoveCase& c = GetParam();
  for (int k : c.inserts) ASSERT_TRUE(Insert(k)) << k;
  ASSERT_TRUE(Remove(c.removed));
  EXPECT_EQ(Shape(tree_.root), c.shape);
  EXPECT_THAT(Faults(), IsEmpty());
  EXPECT_EQ(gRefs[K(c.removed)], 0);
  EXPECT_EQ(gRefs[V(c.removed)], 0);
  for (int k : c.inserts) {
    if (k == c.removed) continue;
    EXPECT_EQ(gRefs[K(k)], 1) << k;
    EXPECT_EQ(gRefs[V(k)], 1) << k;
    EXPECT_NE(GetNode(&tree_, tree_.root, K(k)), nullptr) << k;
  }
}

// In Leaf, removing 3 from 2(1,3) leaves the root left heavy: "2-(1,)". In PredecessorSwapAtRoot,
// 4 has two children, so 3, the largest key on its left, takes its place, and 2 is left holding
// only 1.
INSTANTIATE_TEST_SUITE_P(
    Engine, RemoveShapes,
    ::testing::Values(
        RemoveCase{"Leaf", {2, 1, 3}, 3, "2-(1,)"},
        RemoveCase{"OnlyRightChild", {2, 1, 3, 4}, 3, "2(1,4)"},
        RemoveCase{"OnlyLeftChild", {3, 2, 4, 1}, 2, "3(1,4)"},
        RemoveCase{"LastNode", {1}, 1, ""},
        // Two children: the predecessor's entry moves into the removed node.
        RemoveCase{"PredecessorSwapAtRoot", {4, 2, 6, 1, 3, 5, 7}, 4, "3(2-(1,),6(5,7))"},
        RemoveCase{"PredecessorDeepInLeftSubtree", {4, 2, 6, 1, 3, 5, 7}, 2, "4(1+(,3),6(5,7))"},
        // A sibling with balance 0 takes the single rotation and stops the shrinking.
        RemoveCase{"SiblingBalancedSingleRotation", {2, 1, 4, 3, 5}, 1, "4-(2+(,3),5)"},
        RemoveCase{"SiblingBalancedMirror", {4, 2, 5, 1, 3}, 5, "2+(1,4-(3,))"},
        RemoveCase{"SiblingHeavySingleRotation", {2, 1, 3, 4}, 1, "3(2,4)"},
        RemoveCase{"SiblingOppositeDoubleRotation", {2, 1, 4, 3}, 1, "3(2,4)"},
        RemoveCase{"SiblingOppositeDoubleMirror", {3, 1, 4, 2}, 4, "2(1,3)"},
        // Shrinking propagates: the predecessor's removal rebalances on the way up.
        RemoveCase{"ShrinkPropagatesToTheRoot", {5, 3, 8, 2, 4, 7, 10, 1, 6, 9, 11, 12}, 4,
                   "8(5(2(1,3),7-(6,)),10+(9,11+(,12)))"}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.label); });

// Comparing pointers shows that the root node itself stays linked. Only its key and value are
// replaced by the predecessor's, and the predecessor's node is the one removed.
TEST_F(AVLNodeTest, PredecessorSwapKeepsTheRemovedNodeAndFreesThePredecessor) {
  InsertAll({4, 2, 6, 1, 3, 5, 7});
  AVLNode* root = tree_.root;
  ASSERT_TRUE(Remove(4));
  EXPECT_EQ(tree_.root, root);
  EXPECT_EQ(root->key, K(3));
  EXPECT_EQ(root->value, V(3));
  EXPECT_THAT(InOrder(), ElementsAre(1, 2, 3, 5, 6, 7));
}

// GetValues needs a plain function pointer, so the lambda cannot capture anything and reaches the
// output vector through the static sink instead. A null root visits nothing.
TEST_F(AVLNodeTest, WalksVisitKeysAndValuesInBothDirections) {
  InsertAll({1, 2, 3, 4, 5, 6, 7});
  EXPECT_THAT(InOrder(), ElementsAre(1, 2, 3, 4, 5, 6, 7));
  gAdded.clear();
  GetKeysBackwards(tree_.root, Record, nullptr);
  EXPECT_THAT(gAdded, ElementsAre(7, 6, 5, 4, 3, 2, 1));
  std::vector<REALobject> values;
  static std::vector<REALobject>* sink;
  sink = &values;
  auto collect = [](REALobject, REALobject item) { sink->push_back(item); };
  GetValues(tree_.root, collect, nullptr);
  EXPECT_THAT(values, ElementsAre(V(1), V(2), V(3), V(4), V(5), V(6), V(7)));
  values.clear();
  GetValuesBackwards(tree_.root, collect, nullptr);
  EXPECT_THAT(values, ElementsAre(V(7), V(6), V(5), V(4), V(3), V(2), V(1)));
  gAdded.clear();
  GetKeys(nullptr, Record, nullptr);
  EXPECT_THAT(gAdded, IsEmpty());
}

// After the first insert every later key counts as a duplicate. K(42), never inserted, finds the
// root, and removing it empties the tree.
TEST_F(AVLNodeTest, CompareAnsweringFiveMakesEveryKeyCollide) {
  tree_.compareFn = AlwaysFive;
  EXPECT_TRUE(Insert(1));
  EXPECT_FALSE(Insert(2));
  EXPECT_FALSE(Insert(3));
  EXPECT_EQ(Shape(tree_.root), "1");
  EXPECT_EQ(GetNode(&tree_, tree_.root, K(42)), tree_.root);
  EXPECT_TRUE(Remove(42));
  EXPECT_EQ(tree_.root, nullptr);
}

// Setting the root to null afterwards keeps TearDown's own DeleteAll from walking freed nodes.
// DeleteAll on null must do nothing.
TEST_F(AVLNodeTest, DeleteAllReleasesEveryEntryOnce) {
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(Insert(k));
  DeleteAll(tree_.root);
  tree_.root = nullptr;
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(gRefs[K(k)], 0);
    EXPECT_EQ(gRefs[V(k)], 0);
  }
  DeleteAll(nullptr);
}

// A fixed seed makes any failure repeat. Keys 0 to 400 make duplicate inserts and hits on removal
// common. Actions 0–4 insert, 5–8 remove and 9 looks up, so about 50/40/10 percent. Invariants are
// checked after every step; the full in-order walk against the map runs every 100 steps.
TEST_F(AVLNodeTest, RandomInsertsAndRemovalsKeepTheInvariantsAgainstAMap) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> keyOf(0, 400);
  std::uniform_int_distribution<int> action(0, 9);
  std::map<int, bool> reference;
  for (int step = 0; step < 6000; ++step) {
    const int k = keyOf(random);
    const int what = action(random);
    if (what < 5) {
      // emplace(...).second is true only when the key was new, which is exactly when Insert must
      // link its node.
      EXPECT_EQ(Insert(k), reference.emplace(k, true).second) << "insert " << k << " at step " << step;
    } else if (what < 9) {
      EXPECT_EQ(Remove(k), reference.erase(k) == 1) << "remove " << k << " at step " << step;
    } else {
      EXPECT_EQ(GetNode(&tree_, tree_.root, K(k)) != nullptr, reference.count(k) == 1) << step;
    }
    const std::vector<std::string> faults = Faults();
    ASSERT_THAT(faults, IsEmpty()) << "after step " << step;
    if (step % 100 == 0) {
      std::vector<int> keys;
      for (const auto& entry : reference) keys.push_back(entry.first);
      ASSERT_THAT(InOrder(), ElementsAreArray(keys)) << "after step " << step;
    }
  }
  // Shifting right by 4 decodes both kinds of handle: K(3) = 56 and V(3) = 52 both give 3. Every
  // key still in the map keeps one reference for its key and one for its value; every removed key
  // is back at 0.
  for (const auto& [handle, refs] : gRefs) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(handle) >> 4);
    EXPECT_EQ(refs, reference.count(k) ? 1 : 0) << k;
  }
}

}  // namespace
