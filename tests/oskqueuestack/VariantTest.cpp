// VariantQueue and VariantStack hold Variants of every kind, nil included,
// through the same functions as the object classes.
#include "QueueStackTest.h"

namespace osktest {
namespace {

// Fills VariantQueue and VariantStack with ten Variants made by the host: integers, strings, a
// double, both booleans, an object, a nil object and a plain nil entry. SetUp records each
// Variant's text once, so ExpectValue can check both that a container hands back the very Variant
// stored and that its value is unchanged. The tests then check order at each end, the ignored Pop
// on an empty container, and the one reference each container holds per stored Variant.
class VariantContainerTest : public QueueStackTest {
 protected:
  void SetUp() override {
    QueueStackTest::SetUp();
    plain = Obj();
    Host& h = host();
    values.push_back(h.NewVariant(42));
    values.push_back(h.NewVariant(-7));
    values.push_back(h.NewVariantString("h\xC3\xA9llo"));
    values.push_back(h.NewVariantString(""));
    values.push_back(h.NewVariantDouble(2.5));
    values.push_back(h.NewVariantBool(true));
    values.push_back(h.NewVariantBool(false));
    values.push_back(h.NewVariantObject(plain));
    values.push_back(h.NewVariantObject(nullptr));
    values.push_back(ObjectRef());  // nil
    // The nil entry has no Variant to render, and ExpectValue never reads its text.
    for (const ObjectRef& value : values) texts.push_back(value ? h.VariantText(value) : "");
  }

  // Checks that `shown` is the stored Variant `i` itself, with its value.
  void ExpectValue(REALobject shown, std::size_t i) {
    EXPECT_EQ(shown, values[i].get()) << "value " << i;
    if (shown != nullptr) {
      EXPECT_EQ(host().VariantText(shown), texts[i]) << "value " << i;
    }
  }

  void TearDown() override {
    values.clear();
    plain.Reset();
    QueueStackTest::TearDown();
  }

  ObjectRef plain;
  std::vector<ObjectRef> values;
  std::vector<std::string> texts;
};

TEST_F(VariantContainerTest, QueueGivesEveryKindBackOldestFirst) {
  ObjectRef q = host().New("VariantQueue");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Odd indices go through Add and even ones through Push, so both rows are covered in one
    // sequence.
    host().Call(q, i % 2 ? "Add(item as Variant)" : "Push(item as Variant)", values[i]);
  }
  EXPECT_EQ(Size(q), static_cast<int64_t>(values.size()));
  ExpectValue(Handle(q, "Back() as Variant"), values.size() - 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ExpectValue(Handle(q, "Front() as Variant"), i);
    Do(q, "Pop()");
  }
  EXPECT_EQ(Size(q), 0);
  EXPECT_EQ(Handle(q, "Front() as Variant"), nullptr);
  EXPECT_EQ(Handle(q, "Back() as Variant"), nullptr);
  // Pop on an empty queue is ignored.
  Do(q, "Pop()");
  EXPECT_EQ(Size(q), 0);
}

TEST_F(VariantContainerTest, StackGivesEveryKindBackNewestFirst) {
  ObjectRef s = host().New("VariantStack");
  for (std::size_t i = 0; i < values.size(); ++i) {
    host().Call(s, i % 2 ? "Add(item as Variant)" : "Push(item as Variant)", values[i]);
  }
  EXPECT_EQ(Size(s), static_cast<int64_t>(values.size()));
  // Counts i down from size-1 to 0, and the unsigned test stops after 0 without wrapping round.
  for (std::size_t i = values.size(); i-- > 0;) {
    ExpectValue(Handle(s, "Top() as Variant"), i);
    Do(s, "Pop()");
  }
  EXPECT_EQ(Size(s), 0);
  EXPECT_EQ(Handle(s, "Top() as Variant"), nullptr);
  Do(s, "Pop()");
  EXPECT_EQ(Size(s), 0);
}

TEST_F(VariantContainerTest, EachStoredVariantIsRetainedOnceAndReleasedByTheDestructor) {
  ObjectRef q = host().New("VariantQueue");
  ObjectRef s = host().New("VariantStack");
  for (const ObjectRef& value : values) {
    host().Call(q, "Push(item as Variant)", value);
    host().Call(s, "Push(item as Variant)", value);
  }
  for (const ObjectRef& value : values) {
    if (value) {
      // The test's reference plus one each for the queue and the stack; the nil entry is skipped.
      EXPECT_EQ(host().RefCount(value), 3);
    }
  }
  q.Reset();
  s.Reset();
  for (const ObjectRef& value : values) {
    if (value) {
      EXPECT_EQ(host().RefCount(value), 1);
    }
  }
}

}  // namespace
}  // namespace osktest
