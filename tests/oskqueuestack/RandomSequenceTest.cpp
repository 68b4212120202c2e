// Seeded random sequences of every operation against a std::deque model
// that tracks the cursor too, for the queue and for the stack.
#include <algorithm>
#include <deque>
#include <optional>
#include <random>

#include "QueueStackTest.h"

namespace osktest {
namespace {

// Drives an ObjectQueue or ObjectStack through thousands of seeded random calls and replays each
// call on Model, a std::deque of pool indices kept in walk order with the cursor as an index into
// it. Values are named by their position in a pool of six objects, and IndexOf and HandleOf
// translate between host handles and those indices. After every step the container's Size and
// HasNext must match the model, and every kLedgerCheckEvery steps each pool object's reference
// count must equal one plus its stored copies. kNil, the nil item, is -1 so it never collides with
// a pool index.
constexpr int kNil = -1;
constexpr int kPoolSize = 6;
constexpr int kSteps = 3000;
constexpr int kLedgerCheckEvery = 100;

// Values in walk order (queue: oldest first; stack: newest first) and the
// cursor as an index into them.
struct Model {
  bool stack = false;
  std::deque<int> values;
  std::optional<std::size_t> cursor;

  void Push(int value) {
    if (!stack) {
      values.push_back(value);
      if (values.size() == 1) cursor = 0;  // an empty queue's first node carries the cursor
      return;
    }
    // A stack cursor follows a new top when it stood on the old top, or when the stack was empty
    // and so had no cursor; e.g. values {5,3} with cursor 0 and Push(2) give {2,5,3} with cursor
    // 0, now on 2.
    const bool follows = values.empty() ? !cursor : cursor == std::size_t{0};
    values.push_front(value);
    if (follows) {
      cursor = 0;
    } else if (cursor) {
      // Otherwise the index shifts by one so it keeps naming the same value under the new front.
      ++*cursor;
    }
  }
  void Pop() {
    if (values.empty()) return;
    // Both kinds pop the front of walk order, which is the queue's oldest value and the stack's
    // newest.
    values.pop_front();
    // A cursor past the front shifts down to stay on its value, and one at 0 is left in place so
    // it lands on the popped value's successor; a cursor that runs off the end, as when the last
    // value goes, is then dropped.
    if (cursor && *cursor > 0) --*cursor;
    if (cursor && *cursor >= values.size()) cursor.reset();
  }
  // The value at the cursor, which then advances; nullopt at the end.
  std::optional<int> Next() {
    if (!cursor) return std::nullopt;
    const int value = values[*cursor];
    if (++*cursor >= values.size()) cursor.reset();
    return value;
  }
  void MoveFirst() {
    cursor.reset();
    if (!values.empty()) cursor = 0;
  }
  void AddFromItself() {
    // Stack: the walk reads from the cursor onward and each push lands in front of it, shifting
    // the index, so only values present when the call began are read, newest first.
    if (stack) {
      while (std::optional<int> value = Next()) Push(*value);
      return;
    }
    if (!cursor) return;
    // Copied first because push_back invalidates every deque iterator; the queue appends the
    // values from the cursor to the end as they stood, and its cursor then ends at the end.
    const std::vector<int> rest(values.begin() + static_cast<long>(*cursor), values.end());
    for (int value : rest) Push(value);
    cursor.reset();
  }
};

class RandomSequence : public QueueStackTest, public ::testing::WithParamInterface<std::tuple<bool, unsigned>> {
 protected:
  // Returns -2 for a handle outside the pool so that the comparison with any expected value fails
  // too.
  int IndexOf(REALobject handle) {
    if (handle == nullptr) return kNil;
    for (int i = 0; i < kPoolSize; ++i) {
      if (pool[static_cast<std::size_t>(i)].get() == handle) return i;
    }
    ADD_FAILURE() << "a handle that the test never stored";
    return -2;
  }
  REALobject HandleOf(int index) { return index == kNil ? nullptr : pool[static_cast<std::size_t>(index)].get(); }

  // One reference is the pool's own ObjectRef, and each stored copy in the container accounts for
  // one more.
  void ExpectReferences(const Model& model, int step) {
    for (int i = 0; i < kPoolSize; ++i) {
      const auto stored = std::count(model.values.begin(), model.values.end(), i);
      ASSERT_EQ(host().RefCount(pool[static_cast<std::size_t>(i)]), 1 + stored) << "step " << step << ", item " << i;
    }
  }

  // The pool's references are dropped before the base TearDown runs.
  void TearDown() override {
    pool.clear();
    QueueStackTest::TearDown();
  }

  std::vector<ObjectRef> pool;
};

TEST_P(RandomSequence, MatchesTheModel) {
  const bool stack = std::get<0>(GetParam());
  std::mt19937 random(std::get<1>(GetParam()));
  for (int i = 0; i < kPoolSize; ++i) pool.push_back(Obj());
  ObjectRef container = host().New(stack ? "ObjectStack" : "ObjectQueue");
  const std::string peekEnd = stack ? "Top() as Object" : "Front() as Object";
  Model model;
  model.stack = stack;
  // pick(n) is uniform on 0..n-1; value() maps pick(7) onto -1..5, so about one item in seven is
  // nil.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto value = [&]() { return pick(kPoolSize + 1) - 1; };  // nil now and then

  for (int step = 0; step < kSteps; ++step) {
    // Twelve outcomes: 0-2 push (2 through Add), 3-4 pop, then GetNext, PeekNext, MoveFirst,
    // AddItems from a fixture, AddItems from itself and a for-each loop, with 11 falling to
    // default, which checks the ends.
    const int op = pick(12);
    switch (op) {
      case 0:
      case 1:
      case 2: {
        const int v = value();
        host().Call(container, op == 2 ? "Add(item as Object)" : "Push(item as Object)", HandleOf(v));
        model.Push(v);
        break;
      }
      case 3:
      case 4:
        Do(container, "Pop()");
        model.Pop();
        break;
      case 5: {
        std::optional<int> expected = model.Next();
        ASSERT_EQ(IndexOf(Handle(container, "GetNext() as Object")), expected.value_or(kNil)) << "step " << step;
        break;
      }
      case 6: {
        // PeekNext reads the cursor's value without moving the model's cursor.
        const int expected = model.cursor ? model.values[*model.cursor] : kNil;
        ASSERT_EQ(IndexOf(Handle(container, "PeekNext() as Object")), expected) << "step " << step;
        break;
      }
      case 7:
        Do(container, "MoveFirst()");
        model.MoveFirst();
        break;
      case 8: {
        // A source of up to four values, sometimes half walked.
        std::vector<int> items(static_cast<std::size_t>(pick(5)));
        for (int& item : items) item = value();
        std::vector<REALobject> handles;
        for (int item : items) handles.push_back(HandleOf(item));
        ObjectRef source = oskhost::fixtures::ObjectIterator(host(), handles);
        // skip runs from 0 to the item count, so the source may be exhausted before AddItems reads
        // it; the model then gets only the items after the skipped ones.
        const std::size_t skip = items.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(items.size()) + 1));
        for (std::size_t i = 0; i < skip; ++i) host().Call(source, "GetNext() as Object");
        AddItems(container, source);
        for (std::size_t i = skip; i < items.size(); ++i) model.Push(items[i]);
        break;
      }
      case 9:
        AddItems(container, container);
        model.AddFromItself();
        break;
      case 10: {
        std::vector<int> seen;
        for (REALobject handle : ForEachHandles(container)) seen.push_back(IndexOf(handle));
        ASSERT_EQ(seen, std::vector<int>(model.values.begin(), model.values.end())) << "step " << step;
        model.cursor.reset();  // the loop leaves the shared cursor at the end
        break;
      }
      default: {
        // The front of walk order is the stack's Top and the queue's Front; only the queue has a
        // Back.
        const int expected = model.values.empty() ? kNil : model.values.front();
        ASSERT_EQ(IndexOf(Handle(container, peekEnd)), expected) << "step " << step;
        if (!stack) {
          const int back = model.values.empty() ? kNil : model.values.back();
          ASSERT_EQ(IndexOf(Handle(container, "Back() as Object")), back) << "step " << step;
        }
        break;
      }
    }
    ASSERT_EQ(Size(container), static_cast<int64_t>(model.values.size())) << "step " << step;
    ASSERT_EQ(Bool(container, "HasNext() as Boolean"), model.cursor.has_value()) << "step " << step;
    // Step 0 is checked as well, then every hundredth step.
    if (step % kLedgerCheckEvery == 0) ExpectReferences(model, step);
    // Keep the container from growing without bound through self-copies.
    while (model.values.size() > 64) {
      Do(container, "Pop()");
      model.Pop();
    }
  }
  ExpectReferences(model, kSteps);
  container.Reset();
  // With the container gone, every pool object must be back to the pool's single reference.
  ExpectReferences(Model{}, kSteps);
}

// Two kinds times three seeds give six cases, named like QueueSeed1 or StackSeed987654321.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1u, 20261212u, 987654321u)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, unsigned>>& info) {
                           return std::string(std::get<0>(info.param) ? "Stack" : "Queue") + "Seed" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace osktest
