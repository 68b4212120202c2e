// ObjectStack through the stand-in host: order, references, the cursor rules
// of a last-in-first-out walk (which differ from the queue's), AddItems and
// the host's for-each loop.
#include "QueueStackTest.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises ObjectStack through the host, with three plain objects a, b and c created fresh for
// each test and the constants naming the row declarations the tests call. Walk order is newest
// first. A push moves the cursor only when the cursor stood on the top or the stack was empty, so
// several tests pin down what a walk in progress does and does not see. Further groups cover
// reference counts, AddItems from various sources and the host's for-each loop over the stack's
// own cursor.
const char kTop[] = "Top() as Object";
const char kPop[] = "Pop()";
const char kHasNext[] = "HasNext() as Boolean";
const char kGetNext[] = "GetNext() as Object";
const char kPeekNext[] = "PeekNext() as Object";
const char kMoveFirst[] = "MoveFirst()";

class ObjectStackTest : public QueueStackTest {
 protected:
  void SetUp() override {
    QueueStackTest::SetUp();
    s = host().New("ObjectStack");
    a = Obj();
    b = Obj();
    c = Obj();
  }
  // The test's references are dropped before the base TearDown runs.
  void TearDown() override {
    s.Reset();
    a.Reset();
    b.Reset();
    c.Reset();
    QueueStackTest::TearDown();
  }
  ObjectRef s, a, b, c;
};

TEST_F(ObjectStackTest, EmptyStackReadsNilAndIgnoresPop) {
  // Popping an empty stack is ignored, and every read yields nil rather than failing.
  Do(s, kPop);
  EXPECT_EQ(Size(s), 0);
  EXPECT_EQ(Handle(s, kTop), nullptr);
  EXPECT_FALSE(Bool(s, kHasNext));
  EXPECT_FALSE(Bool(s, "MoveNext() as Boolean"));
  EXPECT_EQ(Handle(s, kGetNext), nullptr);
  EXPECT_EQ(Handle(s, kPeekNext), nullptr);
  EXPECT_EQ(Handle(s, "Value() as Variant"), nullptr);
  Do(s, kMoveFirst);
  EXPECT_THAT(host().ForEach(s), IsEmpty());
}

TEST_F(ObjectStackTest, TopIsNewestPopTakesTheNewest) {
  Push(s, a);
  Push(s, b);
  host().Call(s, "Add(item as Object)", c);  // the IObjectAddable row pushes too
  EXPECT_EQ(Size(s), 3);
  EXPECT_EQ(Handle(s, kTop), c.get());
  Do(s, kPop);
  EXPECT_EQ(Size(s), 2);
  EXPECT_EQ(Handle(s, kTop), b.get());
  Do(s, kPop);
  // The third Pop finds the stack empty and is ignored.
  Do(s, kPop);
  Do(s, kPop);
  EXPECT_EQ(Size(s), 0);
  EXPECT_EQ(Handle(s, kTop), nullptr);
}

TEST_F(ObjectStackTest, HoldsOneReferencePerStoredValueAndHandsOutFreshOnes) {
  Push(s, a);
  Push(s, a);
  Push(s, nullptr);
  // Three: the test's own reference plus one per stored copy, while the nil entry holds none.
  EXPECT_EQ(host().RefCount(a), 3);
  Do(s, kPop);  // the nil entry
  {
    Value top = host().Call(s, kTop);
    Value peek = host().Call(s, kPeekNext);
    EXPECT_EQ(top.Object(), a.get());
    // Five: the test's, two stored copies, and one returned by each of Top and PeekNext while
    // those Values live.
    EXPECT_EQ(host().RefCount(a), 5);
  }
  Do(s, kPop);
  // Leaving the scope released both returned references and the Pop released a stored one, leaving
  // 1 + 1.
  EXPECT_EQ(host().RefCount(a), 2);
  Push(s, b);
  s.Reset();
  // Destroying the stack releases every value it still held.
  EXPECT_EQ(host().RefCount(a), 1);
  EXPECT_EQ(host().RefCount(b), 1);
}

TEST_F(ObjectStackTest, NilIsStoredAsAnEntry) {
  Push(s, a);
  Push(s, nullptr);
  EXPECT_EQ(Size(s), 2);
  // Top is nil although the stack is not empty, so Size or HasNext, not Top, tells an empty stack
  // apart.
  EXPECT_EQ(Handle(s, kTop), nullptr);
  EXPECT_TRUE(Bool(s, kHasNext));
  EXPECT_EQ(Handle(s, kGetNext), nullptr);
  EXPECT_EQ(Handle(s, kGetNext), a.get());
  EXPECT_FALSE(Bool(s, kHasNext));
}

// ---- Cursor rules

TEST_F(ObjectStackTest, NewStackWalksNewestFirst) {
  Push(s, a);
  Push(s, b);
  EXPECT_THAT(Walk(s), ElementsAre(b.get(), a.get()));
  // The walk left the cursor at the end without removing anything.
  EXPECT_EQ(Handle(s, kGetNext), nullptr);
  EXPECT_EQ(Size(s), 2);
}

TEST_F(ObjectStackTest, PushAfterAnEndedWalkIsNotSeenUntilRewound) {
  Push(s, a);
  EXPECT_EQ(Handle(s, kGetNext), a.get());
  Push(s, b);
  // The ended walk has no cursor, and the new top does not revive it.
  EXPECT_FALSE(Bool(s, kHasNext));
  EXPECT_EQ(Handle(s, kPeekNext), nullptr);
  Do(s, kMoveFirst);
  EXPECT_THAT(Walk(s), ElementsAre(b.get(), a.get()));
}

TEST_F(ObjectStackTest, CursorOnTheTopFollowsANewTop) {
  Push(s, a);
  Push(s, b);
  Do(s, kMoveFirst);
  // MoveFirst put the cursor on b, the top, so it moves up to c.
  Push(s, c);
  EXPECT_EQ(Handle(s, kGetNext), c.get());
  EXPECT_THAT(Walk(s), ElementsAre(b.get(), a.get()));
}

TEST_F(ObjectStackTest, PushBelowAWalkInProgressIsNotVisited) {
  Push(s, a);
  Push(s, b);
  EXPECT_EQ(Handle(s, kGetNext), b.get());  // cursor on a
  // c lands in front of the cursor's node, so the walk goes on to a and ends.
  Push(s, c);
  EXPECT_EQ(Handle(s, kGetNext), a.get());
  EXPECT_FALSE(Bool(s, kHasNext));
  EXPECT_EQ(Handle(s, kGetNext), nullptr);
  EXPECT_THAT(Contents(s), ElementsAre(c.get(), b.get(), a.get()));
}

TEST_F(ObjectStackTest, PopUnderTheCursorMovesItToTheNextOlderNode) {
  Push(s, a);
  Push(s, b);
  Do(s, kMoveFirst);
  // b goes from under the cursor, which then stands on a.
  Do(s, kPop);
  EXPECT_EQ(Handle(s, kPeekNext), a.get());
  Do(s, kPop);  // the bottom goes from under the cursor
  EXPECT_FALSE(Bool(s, kHasNext));
  Push(s, c);  // empty again: the cursor takes the new node
  EXPECT_THAT(Walk(s), ElementsAre(c.get()));
}

TEST_F(ObjectStackTest, PopAboveTheCursorLeavesItInPlace) {
  Push(s, a);
  Push(s, b);
  Push(s, c);
  EXPECT_EQ(Handle(s, kGetNext), c.get());  // cursor on b
  Do(s, kPop);                              // c goes
  EXPECT_EQ(Handle(s, kPeekNext), b.get());
}

// ---- AddItems

TEST_F(ObjectStackTest, AddItemsLeavesTheLastValueReadOnTop) {
  ObjectRef source = oskhost::fixtures::ObjectIterator(host(), {a.get(), nullptr, b.get()});
  AddItems(s, source);
  EXPECT_EQ(Size(s), 3);
  EXPECT_EQ(Handle(s, kTop), b.get());
  // Added into an empty stack, each push carried the untouched cursor along.
  EXPECT_THAT(Walk(s), ElementsAre(b.get(), nullptr, a.get()));
  EXPECT_FALSE(Bool(source, kHasNext));
  EXPECT_EQ(host().RefCount(a), 3);  // test, source, stack
}

TEST_F(ObjectStackTest, AddItemsStartsWhereAHalfWalkedSourceStands) {
  ObjectRef source = oskhost::fixtures::ObjectIterator(host(), {a.get(), b.get(), c.get()});
  // The source's cursor now stands on b, so AddItems reads b and then c.
  host().Call(source, kGetNext);
  AddItems(s, source);
  EXPECT_THAT(Contents(s), ElementsAre(c.get(), b.get()));
}

TEST_F(ObjectStackTest, AddItemsFromNilOrAnObjectWithoutTheRowsAddsNothing) {
  ExpectMisses({"HasNext() as Boolean", "GetNext() as Object"});
  // Neither nil nor a plain object has the walk rows, so both calls add nothing and a gains no
  // reference.
  AddItems(s, nullptr);
  AddItems(s, a);
  EXPECT_EQ(Size(s), 0);
  EXPECT_EQ(host().RefCount(a), 1);
}

TEST_F(ObjectStackTest, AddItemsFromItselfEnds) {
  Push(s, a);
  Push(s, b);
  AddItems(s, s);  // reads b, a; each push lands above the cursor
  EXPECT_EQ(Size(s), 4);
  EXPECT_FALSE(Bool(s, kHasNext));
  // b then a were read and pushed in that order, so top first the stack is a, b, b, a, and a's
  // count is the test's plus two copies.
  EXPECT_THAT(Contents(s), ElementsAre(a.get(), b.get(), b.get(), a.get()));
  EXPECT_EQ(host().RefCount(a), 3);
}

TEST_F(ObjectStackTest, AddItemsTakesFromAQueueOldestFirst) {
  ObjectRef queue = host().New("ObjectQueue");
  Push(queue, a);
  Push(queue, b);
  // The queue is read oldest first, so its newest value b ends on top.
  AddItems(s, queue);
  EXPECT_EQ(Handle(s, kTop), b.get());
  EXPECT_THAT(Contents(s), ElementsAre(b.get(), a.get()));
}

// ---- The host's for-each loop

TEST_F(ObjectStackTest, ForEachVisitsNewestFirstAndLeavesTheStackUnchanged) {
  Push(s, a);
  Push(s, nullptr);
  Push(s, b);
  EXPECT_THAT(ForEachHandles(s), ElementsAre(b.get(), nullptr, a.get()));
  EXPECT_EQ(Size(s), 3);
  EXPECT_EQ(Handle(s, kTop), b.get());
  // The loop keeps no reference to b beyond the stored one, and none to the stack.
  EXPECT_EQ(host().RefCount(b), 2);
  EXPECT_EQ(host().RefCount(s), 1);
  EXPECT_FALSE(Bool(s, kHasNext));  // the loop and the walk share one cursor
  // A second loop still visits every entry although the cursor stood at the end.
  EXPECT_THAT(ForEachHandles(s), ElementsAre(b.get(), nullptr, a.get()));
}

TEST_F(ObjectStackTest, IteratorIsTheStackItselfAndSharesItsCursor) {
  Push(s, a);
  Push(s, b);
  Value iterator = host().Call(s, "Iterator() as Iterator");
  // The iterator is the stack itself, holding one extra reference while iterator lives.
  EXPECT_EQ(iterator.Object(), s.get());
  EXPECT_EQ(host().RefCount(s), 2);
  // After one MoveNext, GetNext still returns the top b and Value then returns a; a second
  // MoveNext reports no more.
  EXPECT_TRUE(Bool(s, "MoveNext() as Boolean"));
  EXPECT_EQ(Handle(s, kGetNext), b.get());
  EXPECT_EQ(Handle(s, "Value() as Variant"), a.get());
  EXPECT_FALSE(Bool(s, "MoveNext() as Boolean"));
}

}  // namespace
}  // namespace osktest
