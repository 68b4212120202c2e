// ObjectQueue through the stand-in host: order, references, the cursor
// rules of a first-in-first-out walk, AddItems and the host's for-each loop.
#include "QueueStackTest.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kFront[] = "Front() as Object";
const char kBack[] = "Back() as Object";
const char kPop[] = "Pop()";
const char kHasNext[] = "HasNext() as Boolean";
const char kGetNext[] = "GetNext() as Object";
const char kPeekNext[] = "PeekNext() as Object";
const char kMoveFirst[] = "MoveFirst()";

class ObjectQueueTest : public QueueStackTest {
 protected:
  void SetUp() override {
    QueueStackTest::SetUp();
    q = host().New("ObjectQueue");
  }
  void TearDown() override {
    q.Reset();
    a.Reset();
    b.Reset();
    c.Reset();
    QueueStackTest::TearDown();
  }
  ObjectRef q, a, b, c;
  void MakeABC() {
    a = Obj();
    b = Obj();
    c = Obj();
  }
};

TEST_F(ObjectQueueTest, EmptyQueueReadsNilAndIgnoresPop) {
  Do(q, kPop);
  EXPECT_EQ(Size(q), 0);
  EXPECT_EQ(Handle(q, kFront), nullptr);
  EXPECT_EQ(Handle(q, kBack), nullptr);
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_FALSE(Bool(q, "MoveNext() as Boolean"));
  EXPECT_EQ(Handle(q, kGetNext), nullptr);
  EXPECT_EQ(Handle(q, kPeekNext), nullptr);
  EXPECT_EQ(Handle(q, "Value() as Variant"), nullptr);
  Do(q, kMoveFirst);
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_THAT(host().ForEach(q), IsEmpty());
}

TEST_F(ObjectQueueTest, FrontIsOldestBackIsNewestPopTakesTheOldest) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  host().Call(q, "Add(item as Object)", c);  // the IObjectAddable row queues too
  EXPECT_EQ(Size(q), 3);
  EXPECT_EQ(Handle(q, kFront), a.get());
  EXPECT_EQ(Handle(q, kBack), c.get());
  Do(q, kPop);
  EXPECT_EQ(Size(q), 2);
  EXPECT_EQ(Handle(q, kFront), b.get());
  EXPECT_EQ(Handle(q, kBack), c.get());
  Do(q, kPop);
  Do(q, kPop);
  EXPECT_EQ(Size(q), 0);
  EXPECT_EQ(Handle(q, kFront), nullptr);
  EXPECT_EQ(Handle(q, kBack), nullptr);
}

TEST_F(ObjectQueueTest, RefilledQueueHasOneNodeAtBothEnds) {
  MakeABC();
  Push(q, a);
  Do(q, kPop);
  Push(q, b);
  EXPECT_EQ(Handle(q, kFront), b.get());
  EXPECT_EQ(Handle(q, kBack), b.get());
  EXPECT_EQ(Size(q), 1);
  // The cursor was set again by the push into the emptied queue.
  EXPECT_THAT(Walk(q), ElementsAre(b.get()));
}

TEST_F(ObjectQueueTest, HoldsOneReferencePerStoredValueAndHandsOutFreshOnes) {
  MakeABC();
  Push(q, a);
  Push(q, a);
  EXPECT_EQ(host().RefCount(a), 3);
  {
    Value front = host().Call(q, kFront);
    Value peek = host().Call(q, kPeekNext);
    EXPECT_EQ(host().RefCount(a), 5);
  }
  EXPECT_EQ(host().RefCount(a), 3);
  Do(q, kPop);
  EXPECT_EQ(host().RefCount(a), 2);
  Push(q, b);
  q.Reset();  // the destructor releases what is left
  EXPECT_EQ(host().RefCount(a), 1);
  EXPECT_EQ(host().RefCount(b), 1);
}

TEST_F(ObjectQueueTest, NilIsQueuedAsAnEntry) {
  a = Obj();
  Push(q, nullptr);
  Push(q, a);
  EXPECT_EQ(Size(q), 2);
  EXPECT_EQ(Handle(q, kFront), nullptr);
  EXPECT_TRUE(Bool(q, kHasNext));
  EXPECT_EQ(Handle(q, kPeekNext), nullptr);
  EXPECT_EQ(Handle(q, kGetNext), nullptr);
  EXPECT_TRUE(Bool(q, kHasNext));
  EXPECT_EQ(Handle(q, kGetNext), a.get());
  EXPECT_FALSE(Bool(q, kHasNext));
  Do(q, kPop);
  EXPECT_EQ(Handle(q, kFront), a.get());
}

// ---- Cursor rules

TEST_F(ObjectQueueTest, NewQueueWalksOldestFirstWithoutMoveFirst) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  EXPECT_EQ(Handle(q, kPeekNext), a.get());
  EXPECT_EQ(Handle(q, kPeekNext), a.get());  // peeking does not advance
  EXPECT_THAT(Walk(q), ElementsAre(a.get(), b.get()));
  EXPECT_EQ(Handle(q, kGetNext), nullptr);
  EXPECT_EQ(Handle(q, kPeekNext), nullptr);
  EXPECT_THAT(Contents(q), ElementsAre(a.get(), b.get()));
  EXPECT_EQ(Size(q), 2);  // walking removes nothing
}

TEST_F(ObjectQueueTest, PopUnderTheCursorMovesItToTheNextNode) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  EXPECT_EQ(Handle(q, kGetNext), a.get());
  Do(q, kPop);  // a goes; the cursor is already on b
  EXPECT_EQ(Handle(q, kGetNext), b.get());
  EXPECT_FALSE(Bool(q, kHasNext));

  Do(q, kMoveFirst);  // cursor on b, the front
  Push(q, c);
  Do(q, kPop);  // b goes from under the cursor
  EXPECT_EQ(Handle(q, kPeekNext), c.get());
  Do(q, kPop);  // the last node goes from under the cursor
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_EQ(Handle(q, kPeekNext), nullptr);
}

TEST_F(ObjectQueueTest, MoveFirstThenPopLeavesTheCursorOnTheNewFront) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  Do(q, kMoveFirst);
  Do(q, kPop);
  EXPECT_EQ(Handle(q, kPeekNext), b.get());
}

TEST_F(ObjectQueueTest, PopBehindTheCursorLeavesItInPlace) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  Push(q, c);
  EXPECT_EQ(Handle(q, kGetNext), a.get());
  EXPECT_EQ(Handle(q, kGetNext), b.get());
  Do(q, kPop);
  EXPECT_EQ(Handle(q, kPeekNext), c.get());
}

TEST_F(ObjectQueueTest, PushDuringAWalkIsReachedInTurn) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  EXPECT_EQ(Handle(q, kGetNext), a.get());
  Push(q, c);
  EXPECT_THAT(Walk(q), ElementsAre(b.get(), c.get()));
}

TEST_F(ObjectQueueTest, EndedWalkStaysEndedUntilRewound) {
  MakeABC();
  Push(q, a);
  EXPECT_THAT(Walk(q), ElementsAre(a.get()));
  Push(q, c);
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_EQ(Handle(q, kGetNext), nullptr);
  Do(q, kMoveFirst);
  EXPECT_THAT(Walk(q), ElementsAre(a.get(), c.get()));
}

// ---- AddItems

TEST_F(ObjectQueueTest, AddItemsAppendsInTheOrderTheSourceGives) {
  MakeABC();
  Push(q, a);
  ObjectRef source = oskhost::fixtures::ObjectIterator(host(), {b.get(), nullptr, c.get()});
  AddItems(q, source);
  EXPECT_EQ(Size(q), 4);
  EXPECT_THAT(Contents(q), ElementsAre(a.get(), b.get(), nullptr, c.get()));
  EXPECT_FALSE(Bool(source, kHasNext));  // the source was walked to its end
  EXPECT_EQ(Handle(q, kFront), a.get());
  Do(q, kPop);
  EXPECT_EQ(Handle(q, kFront), b.get());  // b was added before c, so it leaves first
  // The queue holds one reference per value; the source still holds its own.
  EXPECT_EQ(host().RefCount(b), 3);
  EXPECT_EQ(host().RefCount(c), 3);
}

TEST_F(ObjectQueueTest, AddItemsStartsWhereAHalfWalkedSourceStands) {
  MakeABC();
  ObjectRef source = oskhost::fixtures::ObjectIterator(host(), {a.get(), b.get(), c.get()});
  host().Call(source, kGetNext);
  AddItems(q, source);
  // Added into an empty queue, the first value also carries the cursor.
  EXPECT_THAT(Walk(q), ElementsAre(b.get(), c.get()));
  AddItems(q, source);  // already at its end: nothing more
  EXPECT_EQ(Size(q), 2);
}

TEST_F(ObjectQueueTest, AddItemsFromNilOrAnObjectWithoutTheRowsAddsNothing) {
  ExpectMisses({"HasNext() as Boolean", "GetNext() as Object"});
  a = Obj();
  AddItems(q, nullptr);
  AddItems(q, a);  // no HasNext/GetNext rows
  oskhost::HostClass onlyHasNext = host().DefineClass("OnlyHasNext", "");
  int asked = 0;
  onlyHasNext.Method("HasNext() as Boolean", [&asked](oskhost::HostCall&) {
    ++asked;
    return Value::Boolean(true);
  });
  ObjectRef halfIterator = host().NewHostObject("OnlyHasNext");
  AddItems(q, halfIterator);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Size(q), 0);
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_EQ(host().RefCount(a), 1);
}

TEST_F(ObjectQueueTest, AddItemsFromItselfAppendsTheRestOnceAndEndsTheWalk) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  Push(q, c);
  EXPECT_EQ(Handle(q, kGetNext), a.get());
  AddItems(q, q);
  EXPECT_EQ(Size(q), 5);
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_THAT(Contents(q), ElementsAre(a.get(), b.get(), c.get(), b.get(), c.get()));
  EXPECT_EQ(host().RefCount(b), 3);

  // A rewound walk copies the whole queue; an ended one copies nothing.
  Do(q, kMoveFirst);
  AddItems(q, q);
  EXPECT_EQ(Size(q), 10);
  AddItems(q, q);
  EXPECT_EQ(Size(q), 10);
  EXPECT_THAT(Contents(q), ElementsAre(a.get(), b.get(), c.get(), b.get(), c.get(), a.get(), b.get(), c.get(),
                                       b.get(), c.get()));

  ObjectRef empty = host().New("ObjectQueue");
  AddItems(empty, empty);
  EXPECT_EQ(Size(empty), 0);
}

TEST_F(ObjectQueueTest, AddItemsTakesFromAStackNewestFirst) {
  MakeABC();
  ObjectRef stack = host().New("ObjectStack");
  Push(stack, a);
  Push(stack, b);
  AddItems(q, stack);
  EXPECT_THAT(Contents(q), ElementsAre(b.get(), a.get()));
  EXPECT_FALSE(Bool(stack, kHasNext));
}

// ---- The host's for-each loop

TEST_F(ObjectQueueTest, ForEachVisitsOldestFirstAndLeavesTheQueueUnchanged) {
  MakeABC();
  Push(q, a);
  Push(q, nullptr);
  Push(q, b);
  EXPECT_THAT(ForEachHandles(q), ElementsAre(a.get(), nullptr, b.get()));
  EXPECT_EQ(Size(q), 3);
  EXPECT_EQ(Handle(q, kFront), a.get());
  EXPECT_EQ(Handle(q, kBack), b.get());
  EXPECT_EQ(host().RefCount(a), 2);
  EXPECT_EQ(host().RefCount(q), 1);  // the loop gave back the queue it was handed
  // The loop shares the cursor: it stands at the end now, and the next loop rewinds it.
  EXPECT_FALSE(Bool(q, kHasNext));
  EXPECT_THAT(ForEachHandles(q), ElementsAre(a.get(), nullptr, b.get()));
}

TEST_F(ObjectQueueTest, IteratorIsTheQueueItselfAndSharesItsCursor) {
  MakeABC();
  Push(q, a);
  Push(q, b);
  Walk(q);
  Value iterator = host().Call(q, "Iterator() as Iterator");
  EXPECT_EQ(iterator.Object(), q.get());
  EXPECT_EQ(host().RefCount(q), 2);
  EXPECT_TRUE(Bool(q, "MoveNext() as Boolean"));
  EXPECT_TRUE(Bool(q, "MoveNext() as Boolean"));  // MoveNext does not advance
  EXPECT_EQ(Handle(q, kGetNext), a.get());        // explicit calls move the loop's cursor
  EXPECT_EQ(Handle(q, "Value() as Variant"), b.get());
  EXPECT_FALSE(Bool(q, "MoveNext() as Boolean"));
}

}  // namespace
}  // namespace osktest
