// ObjectSet under failing allocations. The class and the binding layer are
// linked into this test and registered with the stand-in host directly, so
// the test can make the Nth allocation of the set fail, for every N until a
// run goes through, and check that the index and the member array always
// agree and that no reference leaks.
#include <algorithm>
#include <vector>

#include "CSetBuckets.h"
#include "PluginTest.h"

extern REALclassDefinition ObjectSetClass;

namespace osktest {
namespace {

namespace fixtures = oskhost::fixtures;
using ::testing::IsEmpty;

const char kAdd[] = "Add(item as Object)";
const char kExists[] = "Exists(item as Object) as Boolean";
const char kCount[] = "Count() as Integer";
const char kGetAt[] = "GetAt(n as Integer) as Object";
const char kClear[] = "Clear()";
const char kAddItems[] = "AddItems(iter as IIterator)";
constexpr int64_t kOutOfMemory = -3;

// Bounds the runs in case allocations never stop failing.
constexpr long kMostRuns = 2000;

class SetAllocationFaultTest : public PluginTest {
 protected:
  void SetUp() override {
    Host& h = Start(kIteration, {"oskinterfaces"});
    // Each test registers the class anew, as a freshly loaded plug-in would.
    ObjectSetClass.dataOffset = 0;
    REALPluginMain(Host::Resolver());
    h.CheckReferences();
    ASSERT_NE(h.FindClass("ObjectSet"), nullptr);
    ASSERT_THAT(h.errors(), IsEmpty());
    for (int i = 0; i < 120; ++i) pool_.push_back(fixtures::PlainObject(h));
  }
  void TearDown() override {
    oskset::FailAllocationsAfter(-1);
    pool_.clear();
    PluginTest::TearDown();
  }

  std::vector<REALobject> Members(REALobject set) {
    std::vector<REALobject> members;
    for (RBInteger i = 0, n = host().Call(set, kCount).AsInteger(); i < n; ++i) {
      members.push_back(host().Call(set, kGetAt, i).Object());
    }
    return members;
  }
  int64_t LastError(REALobject set) { return host().Get(set, "LastError").AsInteger(); }

  // The member array and the index hold the same objects, each once, and
  // the set holds one reference to each member and none to anything else
  // (`iterated` are held once more by a source iterator).
  void ExpectConsistent(REALobject set, long run, const std::vector<REALobject>& iterated = {}) {
    const std::vector<REALobject> members = Members(set);
    for (const ObjectRef& object : pool_) {
      const auto count = std::count(members.begin(), members.end(), object.get());
      const auto held = 1 + std::count(iterated.begin(), iterated.end(), object.get());
      ASSERT_LE(count, 1) << "run " << run;
      EXPECT_EQ(host().Call(set, kExists, object.get()).AsBool(), count == 1) << "run " << run;
      EXPECT_EQ(host().RefCount(object), held + count) << "run " << run;
    }
  }

  std::vector<ObjectRef> pool_;
};

// One allocation fails in each run, at every position in turn.
TEST_F(SetAllocationFaultTest, AddsStayConsistentWhenAnyOneAllocationFails) {
  for (long run = 0;; ++run) {
    ASSERT_LT(run, kMostRuns);
    oskset::FailAllocationsAfter(run, 1);
    ObjectRef set = host().New("ObjectSet");
    std::vector<REALobject> added;
    for (const ObjectRef& object : pool_) {
      host().Call(set, kAdd, object.get());
      const int64_t outcome = LastError(set);
      if (outcome == 0) {
        added.push_back(object);
      } else {
        EXPECT_EQ(outcome, kOutOfMemory) << "run " << run;
      }
    }
    const long refused = oskset::AllocationFailures();
    oskset::FailAllocationsAfter(-1);
    EXPECT_EQ(Members(set), added) << "run " << run;
    ExpectConsistent(set, run);
    // Whatever was refused goes in now.
    for (const ObjectRef& object : pool_) host().Call(set, kAdd, object.get());
    EXPECT_EQ(host().Call(set, kCount).AsInteger(), static_cast<int64_t>(pool_.size()));
    set.Reset();
    for (const ObjectRef& object : pool_) ASSERT_EQ(host().RefCount(object), 1) << "run " << run;
    if (refused == 0) break;
  }
}

// From the Nth allocation on everything fails: Clear still releases every
// member, and AddItems stops at the first refusal with LastError -3.
TEST_F(SetAllocationFaultTest, ClearAndAddItemsWhenMemoryRunsOut) {
  std::vector<REALobject> first, second;
  for (std::size_t i = 0; i < pool_.size(); ++i) (i < 50 ? first : second).push_back(pool_[i]);
  for (long run = 0;; ++run) {
    ASSERT_LT(run, kMostRuns);
    ObjectRef set = host().New("ObjectSet");
    for (REALobject object : first) host().Call(set, kAdd, object);
    ObjectRef source = fixtures::ObjectIterator(host(), second);
    oskset::FailAllocationsAfter(run);
    host().Call(set, kClear);
    EXPECT_THAT(Members(set), IsEmpty());
    for (REALobject object : first) EXPECT_EQ(host().RefCount(object), 1);
    host().Call(set, kAddItems, source.get());
    const long refused = oskset::AllocationFailures();
    oskset::FailAllocationsAfter(-1);
    if (refused > 0) {
      EXPECT_EQ(LastError(set), kOutOfMemory) << "run " << run;
    }
    ExpectConsistent(set, run, second);
    const std::vector<REALobject> members = Members(set);
    EXPECT_TRUE(std::equal(members.begin(), members.end(), second.begin())) << "run " << run;
    // AddItems stopped right after the refused item; the rest is still to come.
    host().Call(set, kAddItems, source.get());
    host().Call(set, kAddItems, fixtures::ObjectIterator(host(), second).get());
    EXPECT_EQ(Members(set).size(), second.size()) << "run " << run;
    if (refused == 0) break;
  }
}

// A set whose constructor found no memory still works, and builds what it
// lacks once memory is back.
TEST_F(SetAllocationFaultTest, SetBuiltWithoutMemoryWorksLater) {
  oskset::FailAllocationsAfter(0);
  ObjectRef set = host().New("ObjectSet");
  REALobject item = pool_[0];
  host().Call(set, kAdd, item);
  EXPECT_EQ(LastError(set), kOutOfMemory);
  EXPECT_EQ(host().Call(set, kCount).AsInteger(), 0);
  EXPECT_FALSE(host().Call(set, kExists, item).AsBool());
  EXPECT_EQ(host().Call(set, "GetNext() as Object").Object(), nullptr);
  host().Call(set, "Remove(Index as Integer)", RBInteger{0});
  EXPECT_EQ(LastError(set), -2);
  host().Call(set, kClear);
  oskset::FailAllocationsAfter(-1);
  host().Call(set, kAdd, item);
  EXPECT_EQ(LastError(set), 0);
  EXPECT_EQ(Members(set), std::vector<REALobject>{item});
}

}  // namespace
}  // namespace osktest
