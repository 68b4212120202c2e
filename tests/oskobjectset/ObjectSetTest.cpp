// ObjectSet driven through the stand-in host as a host program would drive it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TableRows.h"

namespace osktest {
namespace {

namespace fixtures = oskhost::fixtures;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Each declaration string is the exact row text the host uses to find an ObjectSet method, so a
// call whose text differs from the registered row does not reach that method.
const char kAdd[] = "Add(item as Object)";
const char kExists[] = "Exists(item as Object) as Boolean";
const char kRemoveAt[] = "Remove(Index as Integer)";
const char kRemove[] = "Remove(item as Object)";
const char kSort[] = "Sort(ascending as Boolean,comparer as IComparer)";
const char kClear[] = "Clear()";
const char kCount[] = "Count() as Integer";
const char kGetAt[] = "GetAt(n as Integer) as Object";
const char kSubscript[] = "Operator_Subscript(index as Integer) as Object";
const char kHasNext[] = "HasNext() as Boolean";
const char kGetNext[] = "GetNext() as Object";
const char kMoveFirst[] = "MoveFirst()";
const char kAddItems[] = "AddItems(iter as IIterator)";
const char kPeekNext[] = "PeekNext() as Object";

// The full row list in registration order. The version test compares the registered rows, in
// order, with RowsFor of this list, so a new row has to go here in its registered position. The
// last three are the Iterator rows, which appear only where the Iterable interfaces are listed.
const std::vector<std::string> kRows = {
    kAdd,     kExists,  kRemoveAt, kRemove,    kSort,     kClear,    kCount,
    kGetAt,   kHasNext, kGetNext,  kMoveFirst, kAddItems, kPeekNext, kSubscript,
    "Iterator() as Iterator", "MoveNext() as Boolean", "Value() as Variant",
};

// Turns a difference into the -1, 0 or 1 that a comparer answers; for example Sign(3 - 5) is -1.
// The difference is taken in int64_t so that subtracting two int keys cannot overflow.
RBInteger Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

class ObjectSetTest : public PluginTest {
 protected:
  // oskinterfaces is loaded before oskobjectset, so the interfaces the set names are already known
  // when the set registers.
  void SetUp() override { Start(kIteration, {"oskinterfaces", "oskobjectset"}); }

  ObjectRef NewSet() { return host().New("ObjectSet"); }
  // Each object starts with the test's ObjectRef as its only reference, which is why later checks
  // expect a count of 1 once the set has let go.
  std::vector<ObjectRef> NewObjects(std::size_t n) {
    std::vector<ObjectRef> objects;
    for (std::size_t i = 0; i < n; ++i) objects.push_back(fixtures::PlainObject(host()));
    return objects;
  }
  void Add(REALobject set, REALobject item) { host().Call(set, kAdd, item); }
  void AddAll(REALobject set, const std::vector<ObjectRef>& items) {
    for (const ObjectRef& item : items) Add(set, item);
  }
  // Count and LastError are read through the host on every call, so each check sees the set's
  // state after the last step rather than a cached value.
  int64_t Count(REALobject set) { return host().Call(set, kCount).AsInteger(); }
  int64_t LastError(REALobject set) { return host().Get(set, "LastError").AsInteger(); }
  bool Exists(REALobject set, REALobject item) { return host().Call(set, kExists, item).AsBool(); }
  // The members in order, read through GetAt (borrowed: the set holds them).
  std::vector<REALobject> Members(REALobject set) {
    std::vector<REALobject> members;
    // Count is read once before the loop; a set that changed while being read would make this walk
    // stale.
    for (RBInteger i = 0, n = Count(set); i < n; ++i) members.push_back(host().Call(set, kGetAt, i).Object());
    return members;
  }
  static std::vector<REALobject> Handles(const std::vector<ObjectRef>& objects) {
    std::vector<REALobject> handles;
    for (const ObjectRef& object : objects) handles.push_back(object.get());
    return handles;
  }
  // A comparer over the given keys, answering `answer(sign of a - b)`.
  ObjectRef KeyComparer(std::shared_ptr<std::map<REALobject, int>> keys,
                        std::function<RBInteger(RBInteger)> answer = [](RBInteger sign) { return sign; }) {
    // The key map is shared by value in the capture, so it outlives this helper and may be filled
    // after the comparer is made. keys->at throws for an object without a key. With the default
    // answer, keys 5 and 3 give Sign(2) = 1.
    return fixtures::ObjectComparer(host(), [keys, answer](REALobject a, REALobject b) {
      return answer(Sign(int64_t{keys->at(a)} - keys->at(b)));
    });
  }
};

// ---------------------------------------------------------------------------
// LastError, membership and references

TEST_F(ObjectSetTest, LastErrorFollowsEachAddAndRemove) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(3);
  // Keys 0, 1 and 2 follow the order the objects are added, so the ascending sort in the step
  // table leaves the members where they are.
  ObjectRef comparer = KeyComparer(std::make_shared<std::map<REALobject, int>>(
      std::map<REALobject, int>{{o[0], 0}, {o[1], 1}, {o[2], 2}}));
  // A new set reports 0 before any call.
  EXPECT_EQ(LastError(set), 0);
  struct Step {
    const char* what;
    std::function<void()> run;
    int64_t lastError;
    int64_t count;
  };
  // Each step is followed by a check of LastError and Count. In this table 0 follows a successful
  // add or remove, -1 follows an add of an existing member, and -2 follows a remove that finds
  // nothing. Nil adds, sorts and Clear leave the last code in place.
  const std::vector<Step> steps = {
      {"add a", [&] { Add(set, o[0]); }, 0, 1},
      {"add a again", [&] { Add(set, o[0]); }, -1, 1},
      {"add nil keeps the code", [&] { Add(set, nullptr); }, -1, 1},
      {"add b", [&] { Add(set, o[1]); }, 0, 2},
      {"remove -1", [&] { host().Call(set, kRemoveAt, RBInteger{-1}); }, -2, 2},
      {"sort keeps the code", [&] { host().Call(set, kSort, true, comparer.get()); }, -2, 2},
      {"remove index Count", [&] { host().Call(set, kRemoveAt, RBInteger{2}); }, -2, 2},
      {"remove index 1", [&] { host().Call(set, kRemoveAt, RBInteger{1}); }, 0, 1},
      {"remove a non-member", [&] { host().Call(set, kRemove, o[2].get()); }, -2, 1},
      {"remove a", [&] { host().Call(set, kRemove, o[0].get()); }, 0, 0},
      {"remove nil", [&] { host().Call(set, kRemove, nullptr); }, -2, 0},
      {"remove from an empty set", [&] { host().Call(set, kRemoveAt, RBInteger{0}); }, -2, 0},
      {"add c", [&] { Add(set, o[2]); }, 0, 1},
      {"add c again", [&] { Add(set, o[2]); }, -1, 1},
      {"clear keeps the code", [&] { host().Call(set, kClear); }, -1, 0},
  };
  // The steps run in table order because each expected code and count depends on every step before
  // it. For example, "remove index Count" sees two members, so index 2 is outside them.
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(LastError(set), step.lastError) << step.what;
    EXPECT_EQ(Count(set), step.count) << step.what;
  }
}

// The second add of o[0] is a duplicate and takes no reference, so o[0] is held once by the test
// and once by the set.
TEST_F(ObjectSetTest, SetHoldsOneReferencePerMemberAndHandsOutFreshOnes) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(2);
  Add(set, o[0]);
  Add(set, o[0]);
  Add(set, o[1]);
  EXPECT_EQ(host().RefCount(o[0]), 2);
  {
    // GetAt hands out a new reference: the count reaches 3 while `got` lives and falls back to 2
    // when the block ends.
    Value got = host().Call(set, kGetAt, RBInteger{0});
    EXPECT_EQ(got.Object(), o[0].get());
    EXPECT_EQ(host().RefCount(o[0]), 3);
  }
  // Removing the member drops the set's single reference, leaving only the test's.
  host().Call(set, kRemove, o[0].get());
  EXPECT_EQ(host().RefCount(o[0]), 1);
  EXPECT_FALSE(Exists(set, o[0]));
  EXPECT_TRUE(Exists(set, o[1]));
  EXPECT_FALSE(Exists(set, nullptr));
  // Destroying the set releases the references of its remaining members.
  set.Reset();
  EXPECT_EQ(host().RefCount(o[1]), 1);
}

TEST_F(ObjectSetTest, IndexesOutsideTheMembersReadNilAndRemoveNothing) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(3);
  AddAll(set, o);
  // The indexes probe -1, exactly Count, one past Count and both extremes of RBInteger. Reads give
  // nil, each RemoveAt sets -2, and the members are left untouched.
  for (RBInteger index : {RBInteger{-1}, RBInteger{3}, RBInteger{4}, std::numeric_limits<RBInteger>::min(),
                          std::numeric_limits<RBInteger>::max()}) {
    EXPECT_EQ(host().Call(set, kGetAt, index).Object(), nullptr) << index;
    EXPECT_EQ(host().Call(set, kSubscript, index).Object(), nullptr) << index;
    host().Call(set, kRemoveAt, index);
    EXPECT_EQ(LastError(set), -2) << index;
  }
  EXPECT_THAT(Members(set), ElementsAreArray(Handles(o)));
  // The subscript operator reads the same slot as GetAt when the index is inside the members.
  EXPECT_EQ(host().Call(set, kSubscript, RBInteger{2}).Object(), o[2].get());
}

TEST_F(ObjectSetTest, RemovalClosesUpTheOrder) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(5);
  AddAll(set, o);
  // Removing the first member shifts every later member down one place, keeping their relative
  // order.
  host().Call(set, kRemoveAt, RBInteger{0});
  EXPECT_THAT(Members(set), ElementsAre(o[1].get(), o[2].get(), o[3].get(), o[4].get()));
  host().Call(set, kRemove, o[3].get());
  EXPECT_THAT(Members(set), ElementsAre(o[1].get(), o[2].get(), o[4].get()));
  host().Call(set, kRemoveAt, RBInteger{2});
  EXPECT_THAT(Members(set), ElementsAre(o[1].get(), o[2].get()));
  // A removed member can come back, at the end.
  Add(set, o[0]);
  EXPECT_THAT(Members(set), ElementsAre(o[1].get(), o[2].get(), o[0].get()));
}

TEST_F(ObjectSetTest, ClearReleasesEveryMemberAndTheSetStartsOver) {
  ObjectRef set = NewSet();
  // After one GetNext the cursor stands at 1, and re-adding o[0] sets LastError to -1 just before
  // the Clear.
  std::vector<ObjectRef> o = NewObjects(100);  // past two growth steps
  AddAll(set, o);
  EXPECT_THAT(Members(set), ElementsAreArray(Handles(o)));
  host().Call(set, kGetNext);
  Add(set, o[0]);
  // Clear releases every member and rewinds the cursor but keeps LastError: -1 survives here, and
  // only the next add resets it to 0.
  host().Call(set, kClear);
  EXPECT_EQ(Count(set), 0);
  EXPECT_EQ(LastError(set), -1);
  EXPECT_FALSE(host().Call(set, kHasNext).AsBool());
  for (const ObjectRef& object : o) EXPECT_EQ(host().RefCount(object), 1);
  Add(set, o[7]);
  EXPECT_EQ(LastError(set), 0);
  EXPECT_THAT(Members(set), ElementsAre(o[7].get()));
  // After the Clear, GetNext starts again from the first member.
  EXPECT_EQ(host().Call(set, kGetNext).Object(), o[7].get());
}

// ---------------------------------------------------------------------------
// Iteration

TEST_F(ObjectSetTest, IteratorWalkSharesOneCursor) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(3);
  // An empty set answers HasNext False and hands out nil from GetNext and PeekNext.
  EXPECT_FALSE(host().Call(set, kHasNext).AsBool());
  EXPECT_EQ(host().Call(set, kGetNext).Object(), nullptr);
  EXPECT_EQ(host().Call(set, kPeekNext).Object(), nullptr);
  AddAll(set, o);
  // PeekNext shows the member at the cursor without moving it, and GetNext shows the same member
  // and then moves on.
  EXPECT_EQ(host().Call(set, kPeekNext).Object(), o[0].get());
  EXPECT_EQ(host().Call(set, kGetNext).Object(), o[0].get());
  EXPECT_EQ(host().Call(set, kPeekNext).Object(), o[1].get());
  // Removing a member before the cursor shifts the walk by one.
  host().Call(set, kRemoveAt, RBInteger{0});
  EXPECT_EQ(host().Call(set, kGetNext).Object(), o[2].get());
  EXPECT_FALSE(host().Call(set, kHasNext).AsBool());
  EXPECT_EQ(host().Call(set, kGetNext).Object(), nullptr);
  // MoveFirst sets the cursor back to index 0, which now holds o[1].
  host().Call(set, kMoveFirst);
  EXPECT_EQ(host().Call(set, kGetNext).Object(), o[1].get());
}

TEST_F(ObjectSetTest, ForEachLoopVisitsTheMembersInOrder) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(45);
  AddAll(set, o);
  // The cursor stands at 1 before the loop starts.
  host().Call(set, kGetNext);  // a half-done walk is rewound by the loop
  {
    // Iterator() returns the set itself with an added reference, so the count is 2 while the Value
    // lives.
    Value iterator = host().Call(set, "Iterator() as Iterator");
    EXPECT_EQ(iterator.Object(), set.get());
    EXPECT_EQ(host().RefCount(set), 2);
  }
  std::vector<REALobject> seen;
  // The host's loop drives MoveNext and Value, and all 45 members are seen from the first even
  // though the cursor had been moved.
  for (const Value& value : host().ForEach(set)) seen.push_back(value.Object());
  EXPECT_THAT(seen, ElementsAreArray(Handles(o)));
  // When the loop ends the walk is exhausted: HasNext and MoveNext answer False and Value gives
  // nil.
  EXPECT_FALSE(host().Call(set, kHasNext).AsBool());
  EXPECT_FALSE(host().Call(set, "MoveNext() as Boolean").AsBool());
  EXPECT_EQ(host().Call(set, "Value() as Variant").Object(), nullptr);
  EXPECT_THAT(host().ForEach(NewSet()), IsEmpty());
}

TEST_F(ObjectSetTest, MoveNextDoesNotAdvanceValueDoes) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(2);
  AddAll(set, o);
  host().Call(set, "Iterator() as Iterator");
  // MoveNext only reports whether a member is left, so two calls in a row both answer True without
  // skipping one. Each Value hands out the member at the cursor and advances it.
  EXPECT_TRUE(host().Call(set, "MoveNext() as Boolean").AsBool());
  EXPECT_TRUE(host().Call(set, "MoveNext() as Boolean").AsBool());
  EXPECT_EQ(host().Call(set, "Value() as Variant").Object(), o[0].get());
  EXPECT_EQ(host().Call(set, "Value() as Variant").Object(), o[1].get());
  EXPECT_FALSE(host().Call(set, "MoveNext() as Boolean").AsBool());
}

// ---------------------------------------------------------------------------
// AddItems

TEST_F(ObjectSetTest, AddItemsTakesWhatIsLeftOfAHalfWalkedIterator) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(5);
  Add(set, o[3]);
  // Two GetNext calls consume o[0] and o[1]. AddItems then takes nil, which is skipped, then o[2]
  // and o[4], which are appended after o[3], and then o[3] again, which is a duplicate.
  ObjectRef iter = fixtures::ObjectIterator(host(), {o[0], o[1], nullptr, o[2], o[4], o[3]});
  host().Call(iter, kGetNext);
  host().Call(iter, kGetNext);
  host().Call(set, kAddItems, iter.get());
  EXPECT_THAT(Members(set), ElementsAre(o[3].get(), o[2].get(), o[4].get()));
  EXPECT_EQ(LastError(set), -1);  // the last item was already a member
  EXPECT_FALSE(host().Call(iter, kHasNext).AsBool());
  // Each reference that GetNext handed over was given back: the test, the
  // iterator and the set hold o[2]; the test and the iterator hold o[0].
  EXPECT_EQ(host().RefCount(o[2]), 3);
  EXPECT_EQ(host().RefCount(o[0]), 2);

  // A nil iterator adds nothing and leaves the count at 3.
  host().Call(set, kAddItems, nullptr);
  EXPECT_EQ(Count(set), 3);
}

TEST_F(ObjectSetTest, AddItemsFromTheSetItselfAddsNothing) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(3);
  AddAll(set, o);
  // GetNext followed by MoveFirst leaves the shared cursor at 0, so the set walks itself from the
  // start.
  host().Call(set, kGetNext);
  host().Call(set, kMoveFirst);
  // Every item the set hands itself is already a member, so each add fails with -1 and the walk
  // ends at the end of the set's own cursor.
  host().Call(set, kAddItems, set.get());
  EXPECT_THAT(Members(set), ElementsAreArray(Handles(o)));
  EXPECT_FALSE(host().Call(set, kHasNext).AsBool());
  EXPECT_EQ(LastError(set), -1);
  // A count of 2 (the test and the set) shows that each reference handed out during the self-walk
  // was given back.
  for (const ObjectRef& object : o) EXPECT_EQ(host().RefCount(object), 2);
}

// An iterator that lacks HasNext or GetNext adds nothing (and calls nothing).
TEST_F(ObjectSetTest, AddItemsFromAnIncompleteIteratorAddsNothing) {
  // Both method lookups are expected to fail here, one for each incomplete iterator class.
  ExpectMisses({"HasNext() as Boolean", "GetNext() as Object"});
  ObjectRef set = NewSet();
  ObjectRef item = fixtures::PlainObject(host());
  int calls = 0;
  host().DefineClass("OnlyHasNext").Method(kHasNext, [&](oskhost::HostCall&) {
    ++calls;
    return Value::Boolean(true);
  });
  host().DefineClass("OnlyGetNext").Method(kGetNext, [&](oskhost::HostCall&) {
    ++calls;
    return Value::RetainObject(item);
  });
  for (const char* cls : {"OnlyHasNext", "OnlyGetNext"}) {
    ObjectRef iter = host().NewHostObject(cls);
    host().Call(set, kAddItems, iter.get());
  }
  // A plain object has neither method; it too adds nothing, and no counted method is called.
  host().Call(set, kAddItems, fixtures::PlainObject(host()).get());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Count(set), 0);
  // The item's count stays at 1, so GetNext was never called and handed out no reference.
  EXPECT_EQ(host().RefCount(item), 1);
}

// ---------------------------------------------------------------------------
// Sort

struct SortCase {
  const char* label;
  std::function<RBInteger(RBInteger)> answer;  // from the sign of a - b
};

TEST_F(ObjectSetTest, SortOrdersByTheComparerBothWays) {
  // Keys with ties, in an order that is neither sorted nor reversed.
  const std::vector<int> keyList = {5, 3, 9, 1, 3, 7, 0, 9, 2, 8, 4, 6, 5, 1, 2, 0, 11, 10, 3, 6};
  const std::vector<SortCase> cases = {
      {"minus one, zero, one", [](RBInteger s) { return s; }},
      // Bits above the low 32 of a 64-bit answer are not looked at; a 32-bit
      // Integer has none, so there the answer is the plain sign.
      {"read as 32 bits", [](RBInteger s) { return static_cast<RBInteger>(static_cast<uint64_t>(s) + (uint64_t{1} << 32)); }},
  };
  for (const SortCase& c : cases) {
    for (bool ascending : {true, false}) {
      ObjectRef set = NewSet();
      std::vector<ObjectRef> o = NewObjects(keyList.size());
      auto keys = std::make_shared<std::map<REALobject, int>>();
      for (std::size_t i = 0; i < o.size(); ++i) (*keys)[o[i]] = keyList[i];
      AddAll(set, o);
      // The cursor stands at 1 before the sort, so the PeekNext check below shows that the sort
      // keeps the cursor index.
      host().Call(set, kGetNext);
      host().Call(set, kSort, ascending, KeyComparer(keys, c.answer).get());
      std::vector<int> sorted;
      for (REALobject member : Members(set)) sorted.push_back(keys->at(member));
      std::vector<int> expected = keyList;
      // Sorting through reverse iterators gives the descending order to compare against.
      if (ascending) std::sort(expected.begin(), expected.end());
      else std::sort(expected.rbegin(), expected.rend());
      EXPECT_EQ(sorted, expected) << c.label << (ascending ? " ascending" : " descending");
      // Only the order changed: not the cursor, not LastError.
      EXPECT_EQ(host().Call(set, kPeekNext).Object(), Members(set)[1]) << c.label;
      // LastError stays 0, from the last add, because none of the adds was a duplicate and the
      // sort leaves the code alone.
      EXPECT_EQ(LastError(set), 0);
      for (const ObjectRef& object : o) EXPECT_TRUE(Exists(set, object));
    }
  }
}

// Only exactly -1 (ascending) moves a scan on: -2 stops it like 0 does, so
// two members in order get swapped.
TEST_F(ObjectSetTest, SortTakesOnlyTheExactDirectionAsOrderingBefore) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(2);
  auto keys = std::make_shared<std::map<REALobject, int>>(std::map<REALobject, int>{{o[0], 1}, {o[1], 2}});
  AddAll(set, o);
  host().Call(set, kSort, true, KeyComparer(keys).get());
  EXPECT_THAT(Members(set), ElementsAre(o[0].get(), o[1].get()));
  // Doubling turns -1 into -2 for the pair (o[0], o[1]), so the ascending sort swaps them even
  // though they were already in order.
  host().Call(set, kSort, true, KeyComparer(keys, [](RBInteger s) { return 2 * s; }).get());
  EXPECT_THAT(Members(set), ElementsAre(o[1].get(), o[0].get()));
}

// Whatever the comparer answers, the sort ends, stays within the members
// and leaves the same members.
TEST_F(ObjectSetTest, SortEndsWithAnyAnswers) {
  // The fixed seed makes the random and huge answers repeat from run to run.
  std::mt19937 random(7);
  const std::vector<SortCase> cases = {
      {"always -1", [](RBInteger) { return -1; }},
      {"always 1", [](RBInteger) { return 1; }},
      {"always 0", [](RBInteger) { return 0; }},
      {"doubled", [](RBInteger s) { return 2 * s; }},
      {"reversed", [](RBInteger s) { return -s; }},
      {"random", [&random](RBInteger) { return static_cast<RBInteger>(random() % 5) - 2; }},
      {"huge", [&random](RBInteger) { return static_cast<RBInteger>(random()) << 17; }},
  };
  for (const SortCase& c : cases) {
    for (bool ascending : {true, false}) {
      ObjectRef set = NewSet();
      std::vector<ObjectRef> o = NewObjects(300);
      auto keys = std::make_shared<std::map<REALobject, int>>();
      for (std::size_t i = 0; i < o.size(); ++i) (*keys)[o[i]] = static_cast<int>(random() % 50);
      AddAll(set, o);
      host().Call(set, kSort, ascending, KeyComparer(keys, c.answer).get());
      std::vector<REALobject> members = Members(set);
      std::vector<REALobject> expected = Handles(o);
      // Sorting both handle lists compares them as collections. The check is only that the same
      // 300 members remain, not what order they are in.
      std::sort(members.begin(), members.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(members, expected) << c.label;
    }
  }
}

TEST_F(ObjectSetTest, SortWithoutAUsableComparerDoesNothing) {
  // The lookup of Compare on the plain object is expected to fail.
  ExpectMisses({"Compare(a as Object,b as Object) as Integer"});
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(3);
  Add(set, o[2]);
  Add(set, o[0]);
  Add(set, o[1]);
  // Neither a nil comparer nor an object without Compare changes the order 2, 0, 1.
  host().Call(set, kSort, true, nullptr);
  host().Call(set, kSort, true, fixtures::PlainObject(host()).get());
  EXPECT_THAT(Members(set), ElementsAre(o[2].get(), o[0].get(), o[1].get()));
}

TEST_F(ObjectSetTest, SortOfFewerThanTwoMembersLoadsTheComparerButNeverCallsIt) {
  int calls = 0;
  ObjectRef comparer = fixtures::ObjectComparer(host(), [&](REALobject, REALobject) {
    ++calls;
    return RBInteger{0};
  });
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(1);
  // The first pass sorts an empty set and the second a set with one member; both must look the
  // method up exactly once. The Add after the second pass is a duplicate and is not checked.
  for (int members = 0; members < 2; ++members) {
    host().ResetCounters();
    host().Call(set, kSort, true, comparer.get());
    EXPECT_EQ(host().Calls("REALLoadObjectMethod"), 1u);
    Add(set, o[0]);
  }
  EXPECT_EQ(calls, 0);
}

// A comparer that tries to change the set it is sorting is ignored: the
// sort works on an unchanged member array to the end.
TEST_F(ObjectSetTest, ChangesFromInsideTheComparerAreIgnored) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(30);
  ObjectRef extra = fixtures::PlainObject(host());
  ObjectRef source = fixtures::ObjectIterator(host(), {extra});
  auto keys = std::make_shared<std::map<REALobject, int>>();
  // Because 7 and 30 share no factor, (i * 7) % 30 gives each key 0 to 29 exactly once, so the
  // sorted keys must read 0, 1, ..., 29.
  for (std::size_t i = 0; i < o.size(); ++i) (*keys)[o[i]] = static_cast<int>((i * 7) % 30);
  int innerCalls = 0;
  ObjectRef inner = fixtures::ObjectComparer(host(), [&](REALobject, REALobject) {
    ++innerCalls;
    return RBInteger{1};
  });
  ObjectRef other = NewSet();
  for (int i = 0; i < 3; ++i) Add(other, o[i]);
  bool readsWork = true;
  REALobject self = set.get();
  // Every change the comparer tries on the set it is sorting must be dropped, including a nested
  // sort and an AddItems.
  ObjectRef comparer = fixtures::ObjectComparer(host(), [&](REALobject a, REALobject b) {
    Host& h = host();
    h.Call(self, kAdd, extra.get());
    h.Call(self, kRemoveAt, RBInteger{0});
    h.Call(self, kRemove, a);
    h.Call(self, kClear);
    h.Call(self, kSort, false, inner.get());
    h.Call(self, kAddItems, source.get());
    // Reading works, and so does sorting another set.
    readsWork = readsWork && h.Call(self, kCount).AsInteger() == 30 && h.Call(self, kExists, b).AsBool();
    h.Call(other, kSort, true, inner.get());
    return Sign(int64_t{keys->at(a)} - keys->at(b));
  });
  AddAll(set, o);
  // This duplicate add sets LastError to -1. The check below shows that none of the comparer's
  // attempted changes replaced it.
  Add(set, o[0]);
  host().Call(set, kSort, true, comparer.get());
  EXPECT_TRUE(readsWork);
  EXPECT_EQ(LastError(set), -1);
  EXPECT_FALSE(Exists(set, extra));
  // The iterator still has its item, so the AddItems made from inside the comparer took nothing
  // from it.
  EXPECT_TRUE(host().Call(source, kHasNext).AsBool());
  std::vector<int> sorted;
  for (REALobject member : Members(set)) sorted.push_back(keys->at(member));
  std::vector<int> expected(30);
  for (int i = 0; i < 30; ++i) expected[i] = i;
  EXPECT_EQ(sorted, expected);
  EXPECT_GT(innerCalls, 0);  // from the other set's sorts only
  // Afterwards the set takes changes again.
  Add(set, extra);
  EXPECT_EQ(Count(set), 31);
}

// A comparer or source whose own method drops the last other reference to
// it is held by the set until the sort or the walk is done.
TEST_F(ObjectSetTest, ComparerAndSourceLosingTheirLastHolderStayAliveUntilDone) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> o = NewObjects(5);
  AddAll(set, o);
  ObjectRef comparer;
  // On its first call the comparer drops the test's only reference to itself. Sorting still
  // finishes, so the set held the comparer until the sort ended and then released it.
  comparer = fixtures::ObjectComparer(host(), [&](REALobject a, REALobject b) {
    comparer.Reset();
    // Members are ordered by handle value, which is what is_sorted checks afterwards.
    return RBInteger{a < b ? -1 : (a > b ? 1 : 0)};
  });
  REALobject comparerHandle = comparer.get();
  host().Call(set, kSort, true, comparerHandle);
  EXPECT_FALSE(host().IsAlive(comparerHandle));
  std::vector<REALobject> sorted = Members(set);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));

  ObjectRef extra = fixtures::PlainObject(host());
  ObjectRef source = fixtures::ObjectIterator(host(), {extra.get()});
  ObjectRef dropping;
  host()
      .DefineClass("DroppingSource", "IIterator")
      .Method("HasNext() as Boolean",
              [&](oskhost::HostCall& c) {
                dropping.Reset();
                return c.host().Call(source.get(), kHasNext);
              })
      .Method("GetNext() as Object", [&](oskhost::HostCall& c) { return c.host().Call(source.get(), kGetNext); });
  dropping = host().NewHostObject("DroppingSource");
  REALobject droppingHandle = dropping.get();
  host().Call(set, kAddItems, droppingHandle);
  // Once the walk is done the source is gone, and the single item it forwarded is now a member.
  EXPECT_FALSE(host().IsAlive(droppingHandle));
  EXPECT_TRUE(Exists(set, extra));
}

// Releasing a member may run its destructor, which may call back into the set.
TEST_F(ObjectSetTest, MemberWhoseReleaseCallsBackIntoTheSet) {
  ObjectRef set = NewSet();
  std::vector<ObjectRef> later = NewObjects(3);
  REALobject self = set.get();
  std::size_t next = 0;
  // When a Noisy member is destroyed it adds the next object from `later` to the set, calling back
  // while the set is still releasing it.
  host().DefineClass("Noisy").OnDestroy([&](REALobject) {
    if (next < later.size()) host().Call(self, kAdd, later[next++].get());
  });
  auto addNoisy = [&] {
    // Once `noisy` leaves scope, the set holds the only reference, so the set's release destroys
    // it.
    ObjectRef noisy = host().NewHostObject("Noisy");
    Add(set, noisy);
  };
  addNoisy();
  // Removing the noisy member runs its destructor, and the add made there lands in the set after
  // the removal.
  host().Call(set, kRemoveAt, RBInteger{0});
  EXPECT_THAT(Members(set), ElementsAre(later[0].get()));
  addNoisy();
  // The add made by the destructor during Clear survives the Clear.
  host().Call(set, kClear);
  EXPECT_THAT(Members(set), ElementsAre(later[1].get()));
  addNoisy();
  // All three destructors ran. Each object in `later` is back to the test's single reference, so
  // the set also released what was added during its own teardown.
  set.Reset();  // the destructor releases what the noisy member added too
  EXPECT_EQ(next, 3u);
  for (const ObjectRef& object : later) EXPECT_EQ(host().RefCount(object), 1);
}

// ---------------------------------------------------------------------------
// A seeded run of operations against an ordered model.

TEST_F(ObjectSetTest, RandomOperationsAgreeWithAnOrderedModel) {
  // The fixed seed makes the 4000 steps repeat exactly, so a failing step number points to the
  // same operation each run.
  std::mt19937 random(4242);
  std::vector<ObjectRef> pool = NewObjects(80);
  auto keys = std::make_shared<std::map<REALobject, int>>();
  // Because 37 and 80 share no factor, the keys are a permutation of 0 to 79 with no ties, so the
  // model's std::sort gives the one order the set must match.
  for (std::size_t i = 0; i < pool.size(); ++i) (*keys)[pool[i]] = static_cast<int>((i * 37) % pool.size());
  ObjectRef comparer = KeyComparer(keys);
  ObjectRef set = NewSet();
  std::vector<REALobject> model;
  int64_t lastError = 0;
  // The model cursor is a plain index. Removals do not move it, matching the shared-cursor test,
  // where the members slide under the cursor.
  int64_t position = 0;
  auto find = [&](REALobject item) { return std::find(model.begin(), model.end(), item); };
  auto pick = [&]() -> REALobject { return pool[random() % pool.size()].get(); };
  auto removeAt = [&](int64_t index) {
    model.erase(model.begin() + index);
    lastError = 0;
  };
  // The model of Add: a duplicate sets -1 and changes nothing else, and a new item is appended and
  // sets 0.
  auto add = [&](REALobject item) {
    if (find(item) != model.end()) {
      lastError = -1;
    } else {
      model.push_back(item);
      lastError = 0;
    }
  };
  for (int step = 0; step < 4000; ++step) {
    // The ranges weight the operations: 40% adds, 2% nil adds, 13% removes by index, 10% removes
    // by item, 10% Exists, 5% GetAt, 7% GetNext, 3% MoveFirst, 4% AddItems, 3% Sort, 1% Clear and
    // 2% HasNext.
    const unsigned op = random() % 100;
    if (op < 40) {
      REALobject item = pick();
      Add(set, item);
      add(item);
    } else if (op < 42) {
      // A nil add leaves both the model and its last code unchanged.
      Add(set, nullptr);
    } else if (op < 55) {
      // The index falls in [-2, Count + 1]. With three members it ranges over -2 to 4, and -2, -1,
      // 3 and 4 must fail with -2.
      const int64_t index = static_cast<int64_t>(random() % (model.size() + 4)) - 2;
      host().Call(set, kRemoveAt, static_cast<RBInteger>(index));
      if (index >= 0 && index < static_cast<int64_t>(model.size())) removeAt(index);
      else lastError = -2;
    } else if (op < 65) {
      REALobject item = random() % 10 == 0 ? nullptr : pick();
      host().Call(set, kRemove, item);
      auto it = find(item);
      if (item != nullptr && it != model.end()) removeAt(it - model.begin());
      else lastError = -2;
    } else if (op < 75) {
      REALobject item = pick();
      EXPECT_EQ(Exists(set, item), find(item) != model.end());
    } else if (op < 80) {
      // The index falls in [-1, Count], so both edges outside the members are read as well.
      const int64_t index = static_cast<int64_t>(random() % (model.size() + 2)) - 1;
      const bool inside = index >= 0 && index < static_cast<int64_t>(model.size());
      EXPECT_EQ(host().Call(set, kGetAt, static_cast<RBInteger>(index)).Object(), inside ? model[index] : nullptr);
    } else if (op < 87) {
      REALobject got = host().Call(set, kGetNext).Object();
      const bool inside = position < static_cast<int64_t>(model.size());
      EXPECT_EQ(got, inside ? model[position] : nullptr);
      if (inside) ++position;
    } else if (op < 90) {
      host().Call(set, kMoveFirst);
      position = 0;
    } else if (op < 94) {
      std::vector<REALobject> items;
      // Up to five items, about one in five nil. The model skips nils, so LastError follows the
      // last non-nil item, and a batch with none keeps the previous code.
      for (unsigned n = random() % 6; n > 0; --n) items.push_back(random() % 5 == 0 ? nullptr : pick());
      host().Call(set, kAddItems, fixtures::ObjectIterator(host(), items).get());
      for (REALobject item : items) {
        if (item != nullptr) add(item);
      }
    } else if (op < 97) {
      const bool ascending = random() % 2 == 0;
      host().Call(set, kSort, ascending, comparer.get());
      std::sort(model.begin(), model.end(), [&](REALobject a, REALobject b) {
        return ascending ? keys->at(a) < keys->at(b) : keys->at(a) > keys->at(b);
      });
    } else if (op < 98) {
      host().Call(set, kClear);
      // Clear empties the model and rewinds the cursor but leaves lastError as it was.
      model.clear();
      position = 0;
    } else {
      EXPECT_EQ(host().Call(set, kHasNext).AsBool(), position < static_cast<int64_t>(model.size()));
    }
    // ASSERT stops at the first step that goes wrong, so later steps cannot bury the cause. The
    // full member order is compared every 50 steps.
    ASSERT_EQ(Count(set), static_cast<int64_t>(model.size())) << "step " << step;
    ASSERT_EQ(LastError(set), lastError) << "step " << step;
    if (step % 50 == 0) {
      ASSERT_EQ(Members(set), model) << "step " << step;
    }
  }
  EXPECT_EQ(Members(set), model);
  for (const ObjectRef& object : pool) {
    const bool member = find(object.get()) != model.end();
    // Every member is held by the pool and the set, and every other object only by the pool. This
    // shows that the temporary iterators and the removals leaked no reference.
    EXPECT_EQ(host().RefCount(object), member ? 2 : 1);
  }
}

// ---------------------------------------------------------------------------
// Registration by host version

struct VersionCase {
  const char* label;
  HostProfile profile;
  const char* interfaces;
};

// Lets gtest print a case by its label alone.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class ObjectSetByVersion : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

const char kShortList[] = "IArrayReader,IIterator,IObjectAddable";
const char kIterableList[] = "IArrayReader,IIterator,IObjectAddable,Iterable,Iterator";

TEST_P(ObjectSetByVersion, RegistersTheRowsThatTheVersionExposes) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskinterfaces", "oskobjectset"});
  const oskhost::ClassInfo* cls = h.FindClass("ObjectSet");
  ASSERT_NE(cls, nullptr);
  std::vector<std::string> rows;
  for (const oskhost::MethodInfo& method : cls->methods) {
    rows.push_back(method.decl.text);
    // Rows that IsHostIterationRow picks out must carry flags 132, and every other row 4.
    EXPECT_EQ(method.flags, IsHostIterationRow(method.decl.text) ? 132u : 4u) << method.decl.text;
  }
  EXPECT_THAT(rows, ElementsAreArray(RowsFor(kRows, c.profile)));
  EXPECT_EQ(cls->interfaceList, c.interfaces);
  // The instance data is expected to be eight pointers wide.
  EXPECT_EQ(cls->dataSize, 8 * sizeof(void*));
  EXPECT_EQ(cls->flags, 4u);
  EXPECT_NE(cls->constructor, nullptr);
  EXPECT_NE(cls->destructor, nullptr);
  // LastError is the only property; it is an Integer and has no setter, so callers can only read
  // it.
  ASSERT_EQ(cls->properties.size(), 1u);
  EXPECT_EQ(cls->properties[0].name, "LastError");
  EXPECT_EQ(cls->properties[0].type, "Integer");
  EXPECT_EQ(cls->properties[0].setter, nullptr);
  EXPECT_THAT(cls->constants, IsEmpty());

  // The class works on every version.
  ObjectRef set = h.New("ObjectSet");
  ObjectRef item = fixtures::PlainObject(h);
  h.Call(set, kAdd, item.get());
  EXPECT_EQ(h.Call(set, kGetAt, RBInteger{0}).Object(), item.get());
}

// Only 2019.02 and 100.0 expect the Iterable list. 2019.01, 99.0, no version entry, zero and NaN
// all expect the short list.
INSTANTIATE_TEST_SUITE_P(
    Versions, ObjectSetByVersion,
    ::testing::Values(VersionCase{"NoVersionEntry", HostProfile::NoVersion(), kShortList},
                      VersionCase{"Zero", HostProfile::Version(0.0), kShortList},
                      VersionCase{"Old", HostProfile::Version(2009.0), kShortList},
                      VersionCase{"BeforeFramework", HostProfile::Version(2010.03), kShortList},
                      VersionCase{"Framework", HostProfile::Version(2010.04), kShortList},
                      VersionCase{"Between", HostProfile::Version(2015.0), kShortList},
                      VersionCase{"BeforeIteration", HostProfile::Version(2019.01), kShortList},
                      VersionCase{"Iteration", HostProfile::Version(2019.02), kIterableList},
                      VersionCase{"Everything", HostProfile::Version(100.0), kIterableList},
                      VersionCase{"NearEverything", HostProfile::Version(99.0), kShortList},
                      VersionCase{"NotANumber", HostProfile::Version(std::nan("")), kShortList}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST_F(PluginTest, ObjectSetIsNotRegisteredWithoutRetainAndRelease) {
  // Missing either the lock or the unlock entry must keep ObjectSet out of the registered classes.
  for (const char* key : {"REALLockObject", "REALUnlockObject"}) {
    HostProfile profile;
    profile.missingKeys.insert(key);
    Host& h = Start(profile, {"oskinterfaces", "oskobjectset"}, false);
    EXPECT_EQ(h.FindClass("ObjectSet"), nullptr) << key;
  }
  HostProfile profile;
  // A missing string lock does not stop the class from registering.
  profile.missingKeys.insert("REALLockString");
  EXPECT_NE(Start(profile, {"oskinterfaces", "oskobjectset"}).FindClass("ObjectSet"), nullptr);
}

// Without REALLoadObjectMethod no caller method can be found: Sort and
// AddItems do nothing.
TEST_F(PluginTest, ObjectSetWithoutMethodLookupSortsAndAddsNothing) {
  HostProfile profile;
  profile.missingKeys.insert("REALLoadObjectMethod");
  Host& h = Start(profile, {"oskinterfaces", "oskobjectset"});
  ObjectRef set = h.New("ObjectSet");
  ObjectRef a = fixtures::PlainObject(h);
  ObjectRef b = fixtures::PlainObject(h);
  h.Call(set, kAdd, b.get());
  h.Call(set, kAdd, a.get());
  int calls = 0;
  ObjectRef comparer = fixtures::ObjectComparer(h, [&](REALobject, REALobject) {
    ++calls;
    return RBInteger{1};
  });
  // Without method lookup, the comparer is never called, the iterator adds nothing, and the set
  // keeps b first and its count at 2.
  h.Call(set, kSort, false, comparer.get());
  h.Call(set, kAddItems, fixtures::ObjectIterator(h, {fixtures::PlainObject(h).get()}).get());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(h.Call(set, kCount).AsInteger(), 2);
  EXPECT_EQ(h.Call(set, kGetAt, RBInteger{0}).Object(), b.get());
}

}  // namespace
}  // namespace osktest
