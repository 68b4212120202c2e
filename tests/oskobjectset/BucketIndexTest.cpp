// The set's bucket index on its own. Handles are made-up aligned addresses
// (never dereferenced) picked to collide, and retain/release go to counting stubs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "CSetBuckets.h"
#include "CSetPart.h"

namespace {

std::map<REALobject, int> gLocks;
std::map<REALobject, int> gUnlocks;

void CountLock(REALobject object) { ++gLocks[object]; }
void CountUnlock(REALobject object) { ++gUnlocks[object]; }

}  // namespace

OskObjectProc OskLockObject = &CountLock;
OskObjectProc OskUnlockObject = &CountUnlock;

namespace {

REALobject H(uintptr_t address) { return reinterpret_cast<REALobject>(address); }

// The slots `object` takes in tables of `sizes`, from the root down.
std::vector<RBInteger> Path(REALobject object, const std::vector<RBInteger>& sizes) {
  SlotWalk walk(object);
  std::vector<RBInteger> slots;
  for (RBInteger size : sizes) slots.push_back(walk.Next(size));
  return slots;
}

// `count` 16-byte aligned handles from `start` up that take the same slots in
// tables of `sizes` (the root and the tables nested below it) and distinct
// slots in the table nested below the last of them.
std::vector<REALobject> Colliding(std::size_t count, const std::vector<RBInteger>& sizes, uintptr_t start = 0x100000) {
  std::unordered_map<uint64_t, std::pair<std::vector<REALobject>, std::set<RBInteger>>> groups;
  for (uintptr_t address = start;; address += 16) {
    SlotWalk walk(H(address));
    uint64_t shared = 0;
    for (RBInteger size : sizes) shared = shared * 1000 + static_cast<uint64_t>(walk.Next(size));
    const RBInteger below = walk.Next(CBuckets::NestedSlots(sizes.back()));
    auto& [members, taken] = groups[shared];
    if (!taken.insert(below).second) continue;
    members.push_back(H(address));
    if (members.size() == count) return members;
  }
}

// References the index holds on a handle right now.
int Held(REALobject object) { return gLocks[object] - gUnlocks[object]; }

class BucketIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLocks.clear();
    gUnlocks.clear();
  }

  // Every handle ever retained was released exactly once.
  static void ExpectAllReleasedOnce() {
    for (const auto& [object, locks] : gLocks) {
      EXPECT_EQ(locks, 1) << object;
      EXPECT_EQ(gUnlocks[object], 1) << object;
    }
    for (const auto& [object, unlocks] : gUnlocks) EXPECT_EQ(gLocks[object], unlocks) << object;
  }
};

TEST_F(BucketIndexTest, NestedTableSizesShrinkByOneFromEightTo999AndRestartAtFifteen) {
  const std::vector<std::pair<RBInteger, RBInteger>> cases = {
      {150, 149}, {149, 148}, {999, 998}, {1000, 15}, {9, 8}, {8, 7}, {7, 15}, {15, 14}, {1, 15}};
  for (const auto& [parent, nested] : cases) EXPECT_EQ(CBuckets::NestedSlots(parent), nested) << parent;
}

TEST_F(BucketIndexTest, AlignedHandlesAtAnyRegularStrideSpreadOverTheSlots) {
  // Hosts hand out 16-byte aligned handles; taken modulo 150, such addresses
  // could use 75 root slots at most. A run of 600 allocations at any of
  // these strides uses all 150.
  for (uintptr_t stride : {16u, 32u, 48u, 64u, 80u, 96u, 112u, 128u, 256u}) {
    std::set<RBInteger> used;
    for (uintptr_t k = 0; k < 600; ++k) used.insert(Path(H(0x7a100000u + stride * k), {150})[0]);
    EXPECT_EQ(used.size(), 150u) << stride;
  }
  // Every slot is below the table's size, also for sizes far beyond the rule's.
  for (RBInteger size : {1, 7, 15, 150, 999, 1 << 20}) {
    for (uintptr_t address : {uintptr_t{0}, uintptr_t{16}, ~uintptr_t{0}, ~uintptr_t{15}}) {
      const RBInteger slot = Path(H(address), {size})[0];
      EXPECT_GE(slot, 0);
      EXPECT_LT(slot, size);
    }
  }
}

TEST_F(BucketIndexTest, CollisionDescendsIntoATableOf149Slots) {
  const std::vector<REALobject> h = Colliding(3, {150});
  CBuckets root(CBuckets::kRootSlots);
  CPart* first = root.AddValue(h[0]);
  CPart* second = root.AddValue(h[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(root.slots[Path(h[0], {150})[0]], first);
  ASSERT_NE(first->child, nullptr);
  EXPECT_EQ(first->child->slotCount, 149);
  EXPECT_EQ(first->child->slots[Path(h[1], {150, 149})[1]], second);
  EXPECT_EQ(second->child, nullptr);
  EXPECT_TRUE(root.Exists(h[0]));
  EXPECT_TRUE(root.Exists(h[1]));
  EXPECT_FALSE(root.Exists(h[2]));
  EXPECT_EQ(root.FindItem(h[1]), second);

  // A second add of a member is refused and takes no reference.
  EXPECT_EQ(root.AddValue(h[1]), nullptr);
  EXPECT_EQ(gLocks[h[1]], 1);
}

TEST_F(BucketIndexTest, ChainBelowEightSlotsContinuesWithFifteen) {
  // Four handles that collide in tables of 8, 7 and 15 slots.
  const std::vector<REALobject> h = Colliding(4, {8, 7, 15});
  CBuckets root(8);
  std::vector<CPart*> parts;
  for (REALobject object : h) parts.push_back(root.AddValue(object));
  // The last one went down through every table.
  const std::vector<RBInteger> path = Path(h.back(), {8, 7, 15, 14});
  std::vector<RBInteger> sizes;
  const CBuckets* table = &root;
  for (RBInteger slot : path) {
    ASSERT_NE(table, nullptr);
    sizes.push_back(table->slotCount);
    ASSERT_NE(table->slots[slot], nullptr);
    table = table->slots[slot]->child;
  }
  EXPECT_EQ(table, nullptr);
  EXPECT_THAT(sizes, ::testing::ElementsAre(8, 7, 15, 14));
  for (std::size_t k = 0; k < h.size(); ++k) EXPECT_EQ(root.FindItem(h[k]), parts[k]);
}

TEST_F(BucketIndexTest, EmptiedPartStaysAndIsNeverRefilled) {
  const std::vector<REALobject> h = Colliding(3, {150});
  const RBInteger at = Path(h[0], {150})[0];
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(h[0]);
  root.AddValue(h[1]);
  CPart* head = root.slots[at];
  root.RemoveItem(h[0]);

  ASSERT_EQ(root.slots[at], head);
  EXPECT_EQ(head->data, nullptr);
  EXPECT_EQ(Held(h[0]), 0);
  EXPECT_FALSE(root.Exists(h[0]));
  EXPECT_TRUE(root.Exists(h[1]));

  // Neither the old member nor a newcomer takes the emptied part: both go below it.
  CPart* again = root.AddValue(h[0]);
  CPart* newcomer = root.AddValue(h[2]);
  EXPECT_EQ(head->data, nullptr);
  EXPECT_EQ(head->child->slots[Path(h[0], {150, 149})[1]], again);
  EXPECT_EQ(head->child->slots[Path(h[2], {150, 149})[1]], newcomer);
  EXPECT_TRUE(root.Exists(h[0]));

  // A nested table that runs empty stays in place too.
  for (REALobject object : h) root.RemoveItem(object);
  EXPECT_EQ(root.slots[at], head);
  ASSERT_NE(head->child, nullptr);
  for (RBInteger k = 0; k < head->child->slotCount; ++k) EXPECT_EQ(head->child->slots[k], nullptr);
}

TEST_F(BucketIndexTest, RemovedChildlessPartFreesItsSlotForTheNextObject) {
  const std::vector<REALobject> h = Colliding(2, {150});
  const RBInteger at = Path(h[0], {150})[0];
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(h[0]);
  root.RemoveItem(h[0]);
  EXPECT_EQ(root.slots[at], nullptr);
  EXPECT_EQ(Held(h[0]), 0);
  CPart* next = root.AddValue(h[1]);
  EXPECT_EQ(root.slots[at], next);
  EXPECT_EQ(next->data, h[1]);
}

TEST_F(BucketIndexTest, NilAndNonMembersChangeNothing) {
  const std::vector<REALobject> h = Colliding(3, {150});
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(h[0]);
  root.AddValue(h[1]);
  root.RemoveItem(h[0]);  // leaves an emptied part, whose data is null
  EXPECT_FALSE(root.Exists(nullptr));
  EXPECT_EQ(root.FindItem(nullptr), nullptr);
  EXPECT_EQ(root.AddValue(nullptr), nullptr);
  root.RemoveItem(nullptr);
  root.RemoveItem(h[2]);
  root.RemoveItem(H(7));
  EXPECT_EQ(gLocks.count(nullptr), 0u);
  EXPECT_EQ(gUnlocks.count(nullptr), 0u);
  EXPECT_TRUE(root.Exists(h[1]));
  EXPECT_EQ(Held(h[1]), 1);
}

TEST_F(BucketIndexTest, DestructionReleasesEveryMemberOnceAtEveryDepth) {
  {
    const std::vector<REALobject> once = Colliding(40, {150});
    const std::vector<REALobject> twice = Colliding(20, {150, 149}, 0x900000);
    CBuckets root(CBuckets::kRootSlots);
    for (REALobject object : once) root.AddValue(object);
    for (REALobject object : twice) root.AddValue(object);
    for (std::size_t k = 0; k < once.size(); k += 3) root.RemoveItem(once[k]);  // emptied parts
    for (std::size_t k = 0; k < twice.size(); k += 3) root.RemoveItem(twice[k]);
  }
  ExpectAllReleasedOnce();
}

TEST_F(BucketIndexTest, TablesThatCannotBeBuiltFailAsAllocations) {
  EXPECT_THROW(CBuckets(0), std::bad_alloc);
  EXPECT_THROW(CBuckets(-1), std::bad_alloc);
  EXPECT_THROW(CBuckets(std::numeric_limits<RBInteger>::max()), std::bad_alloc);
}

// A seeded run of adds and removes over colliding handles, against a model.
TEST_F(BucketIndexTest, RandomAddsAndRemovesAgreeWithAModel) {
  std::mt19937 random(20240611);
  std::vector<REALobject> pool;
  // Half of them collide twice before they spread; the others once.
  for (REALobject object : Colliding(30, {150, 149})) pool.push_back(object);
  for (REALobject object : Colliding(60, {150}, 0x900000)) pool.push_back(object);
  {
    CBuckets root(CBuckets::kRootSlots);
    std::set<REALobject> model;
    for (int step = 0; step < 4000; ++step) {
      REALobject object = pool[random() % pool.size()];
      if (random() % 3 != 0) {
        CPart* part = root.AddValue(object);
        EXPECT_EQ(part != nullptr, model.insert(object).second);
      } else {
        root.RemoveItem(object);
        model.erase(object);
      }
      EXPECT_EQ(Held(object), model.count(object) ? 1 : 0);
    }
    for (REALobject object : pool) {
      EXPECT_EQ(root.Exists(object), model.count(object) == 1);
      if (model.count(object)) {
        EXPECT_EQ(root.FindItem(object)->data, object);
      }
    }
  }
  for (REALobject object : pool) EXPECT_EQ(Held(object), 0) << object;
}

}  // namespace
