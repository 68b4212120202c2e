// The set's bucket index on its own. Handles are made-up addresses (never
// dereferenced) chosen to collide, and retain/release go to counting stubs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>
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

// References the index holds on a handle right now.
int Held(REALobject object) { return gLocks[object] - gUnlocks[object]; }

class BucketIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLocks.clear();
    gUnlocks.clear();
    oskset::FailAllocationsAfter(-1);
  }
  void TearDown() override { oskset::FailAllocationsAfter(-1); }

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

TEST_F(BucketIndexTest, CollisionDescendsIntoATableOf149Slots) {
  CBuckets root(CBuckets::kRootSlots);
  CPart* first = root.AddValue(H(150));
  CPart* second = root.AddValue(H(300));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(root.slots[0], first);
  ASSERT_NE(first->child, nullptr);
  EXPECT_EQ(first->child->slotCount, 149);
  EXPECT_EQ(first->child->slots[300 % 149], second);
  EXPECT_EQ(second->child, nullptr);
  EXPECT_TRUE(root.Exists(H(150)));
  EXPECT_TRUE(root.Exists(H(300)));
  EXPECT_FALSE(root.Exists(H(450)));
  EXPECT_EQ(root.FindItem(H(300)), second);

  // A second add of a member is refused and takes no reference.
  EXPECT_EQ(root.AddValue(H(300)), nullptr);
  EXPECT_EQ(gLocks[H(300)], 1);
}

TEST_F(BucketIndexTest, ChainBelowEightSlotsContinuesWithFifteen) {
  // Multiples of 840 collide in tables of 8, 7, 15 and 14 slots alike.
  CBuckets root(8);
  std::vector<CPart*> parts;
  for (uintptr_t k = 1; k <= 4; ++k) parts.push_back(root.AddValue(H(840 * k)));
  std::vector<RBInteger> sizes;
  for (const CBuckets* table = &root; table != nullptr; table = table->slots[0]->child) {
    ASSERT_NE(table->slots[0], nullptr);
    sizes.push_back(table->slotCount);
  }
  EXPECT_THAT(sizes, ::testing::ElementsAre(8, 7, 15, 14));
  for (uintptr_t k = 1; k <= 4; ++k) EXPECT_EQ(root.FindItem(H(840 * k)), parts[k - 1]);
}

TEST_F(BucketIndexTest, EmptiedPartStaysAndIsNeverRefilled) {
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(H(150));
  root.AddValue(H(300));
  CPart* head = root.slots[0];
  root.RemoveItem(H(150));

  ASSERT_EQ(root.slots[0], head);
  EXPECT_EQ(head->data, nullptr);
  EXPECT_EQ(Held(H(150)), 0);
  EXPECT_FALSE(root.Exists(H(150)));
  EXPECT_TRUE(root.Exists(H(300)));

  // Neither the old member nor a newcomer takes the emptied part: both go below it.
  CPart* again = root.AddValue(H(150));
  CPart* newcomer = root.AddValue(H(450));
  EXPECT_EQ(head->data, nullptr);
  EXPECT_EQ(head->child->slots[150 % 149], again);
  EXPECT_EQ(head->child->slots[450 % 149], newcomer);
  EXPECT_TRUE(root.Exists(H(150)));

  // A nested table that runs empty stays in place too.
  root.RemoveItem(H(150));
  root.RemoveItem(H(300));
  root.RemoveItem(H(450));
  EXPECT_EQ(root.slots[0], head);
  ASSERT_NE(head->child, nullptr);
  for (RBInteger k = 0; k < head->child->slotCount; ++k) EXPECT_EQ(head->child->slots[k], nullptr);
}

TEST_F(BucketIndexTest, RemovedChildlessPartFreesItsSlotForTheNextObject) {
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(H(150));
  root.RemoveItem(H(150));
  EXPECT_EQ(root.slots[0], nullptr);
  EXPECT_EQ(Held(H(150)), 0);
  CPart* next = root.AddValue(H(300));
  EXPECT_EQ(root.slots[0], next);
  EXPECT_EQ(next->data, H(300));
}

TEST_F(BucketIndexTest, NilAndNonMembersChangeNothing) {
  CBuckets root(CBuckets::kRootSlots);
  root.AddValue(H(150));
  root.AddValue(H(300));
  root.RemoveItem(H(150));  // leaves an emptied part, whose data is null
  EXPECT_FALSE(root.Exists(nullptr));
  EXPECT_EQ(root.FindItem(nullptr), nullptr);
  EXPECT_EQ(root.AddValue(nullptr), nullptr);
  root.RemoveItem(nullptr);
  root.RemoveItem(H(600));
  root.RemoveItem(H(7));
  EXPECT_EQ(gLocks.count(nullptr), 0u);
  EXPECT_EQ(gUnlocks.count(nullptr), 0u);
  EXPECT_TRUE(root.Exists(H(300)));
  EXPECT_EQ(Held(H(300)), 1);
}

TEST_F(BucketIndexTest, DestructionReleasesEveryMemberOnceAtEveryDepth) {
  {
    CBuckets root(CBuckets::kRootSlots);
    for (uintptr_t k = 1; k <= 40; ++k) root.AddValue(H(150 * k));     // one deep chain
    for (uintptr_t k = 1; k <= 40; ++k) root.AddValue(H(150 * k + 7)); // another
    for (uintptr_t k = 1; k <= 40; k += 3) root.RemoveItem(H(150 * k)); // emptied parts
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
  // Multiples of 150 * 149 collide twice before they spread; the others once.
  for (uintptr_t k = 1; k <= 60; ++k) {
    pool.push_back(H(150 * 149 * k));
    pool.push_back(H(150 * k + 3));
  }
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

// Fails the Nth allocation for every N until a run goes through: each
// refused add leaves the index as it was and takes no reference.
TEST_F(BucketIndexTest, FailedAllocationLeavesTheIndexAsItWas) {
  std::vector<REALobject> objects;
  for (uintptr_t k = 1; k <= 30; ++k) objects.push_back(H(150 * 149 * 148 * (k % 3 + 1) + 150 * k));
  for (long allowed = 0;; ++allowed) {
    gLocks.clear();
    gUnlocks.clear();
    std::set<REALobject> members;
    {
      CBuckets* root = nullptr;
      oskset::FailAllocationsAfter(allowed);
      try {
        root = oskset::Create<CBuckets>(CBuckets::kRootSlots);
      } catch (const std::bad_alloc&) {
      }
      if (root) {
        for (REALobject object : objects) {
          try {
            if (root->AddValue(object) != nullptr) members.insert(object);
          } catch (const std::bad_alloc&) {
            EXPECT_EQ(Held(object), 0);
          }
        }
      }
      const long refused = oskset::AllocationFailures();
      oskset::FailAllocationsAfter(-1);
      if (root) {
        for (REALobject object : objects) EXPECT_EQ(root->Exists(object), members.count(object) == 1) << allowed;
        // With memory back, everything refused goes in.
        for (REALobject object : objects) {
          if (!members.count(object)) {
            EXPECT_NE(root->AddValue(object), nullptr) << allowed;
          }
        }
        for (REALobject object : objects) EXPECT_EQ(Held(object), 1) << allowed;
      }
      oskset::Destroy(root);
      ExpectAllReleasedOnce();
      if (refused == 0) {
        EXPECT_EQ(members.size(), objects.size());
        break;
      }
    }
    ASSERT_LT(allowed, 1000) << "allocations never stopped failing";
  }
}

}  // namespace
