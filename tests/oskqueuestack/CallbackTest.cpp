// Queues and stacks whose sources and stored values call back into the
// very container at work: AddItems through a forwarding iterator ends,
// nested changes leave the container consistent, a source that loses its
// last other holder mid-walk stays alive, and a destructor releases what
// its values' destructors store in it.
#include <functional>
#include <memory>

#include "QueueStackTest.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Shape {
  const char* name;
  bool queue;
};

// The test names that ctest shows carry the printed parameter; without this
// they would carry its bytes, a pointer among them, and change every run.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class ContainerCallbackTest : public QueueStackTest, public ::testing::WithParamInterface<Shape> {
 protected:
  ObjectRef NewContainer() { return host().New(GetParam().queue ? "ObjectQueue" : "ObjectStack"); }

  // An IIterator whose HasNext and GetNext run the given callables.
  ObjectRef Source(std::function<bool()> hasNext, std::function<ObjectRef()> getNext) {
    const std::string name = "Source" + std::to_string(++serial_);
    host()
        .DefineClass(name, "IIterator")
        .Method("HasNext() as Boolean", [hasNext](oskhost::HostCall&) { return Value::Boolean(hasNext()); })
        .Method("GetNext() as Object", [getNext](oskhost::HostCall&) { return Value::Own(getNext()); });
    return host().NewHostObject(name);
  }

  // The stored values, front to back or top to bottom.
  std::vector<REALobject> Stored(REALobject container) {
    std::vector<REALobject> seen = Contents(container);
    EXPECT_EQ(static_cast<int64_t>(seen.size()), Size(container));
    return seen;
  }

 private:
  int serial_ = 0;
};

// A source that forwards to the container it fills sees the values that
// stood from the cursor on when AddItems began, each once, and then ends.
TEST_P(ContainerCallbackTest, AddItemsFromAForwarderToItselfEnds) {
  ObjectRef container = NewContainer();
  std::vector<ObjectRef> values;
  for (int i = 0; i < 3; ++i) {
    values.push_back(Obj());
    Push(container, values.back());
  }
  Do(container, "MoveFirst()");
  const std::vector<REALobject> before = Stored(container);
  Do(container, "MoveFirst()");
  REALobject raw = container.get();
  ObjectRef forwarder = Source([&] { return Bool(raw, "HasNext() as Boolean"); },
                               [&] { return host().Call(raw, "GetNext() as Object").TakeObject(); });
  AddItems(container, forwarder);
  std::vector<REALobject> expected;
  if (GetParam().queue) {
    expected = before;
    expected.insert(expected.end(), before.begin(), before.end());
  } else {
    expected.assign(before.rbegin(), before.rend());
    expected.insert(expected.end(), before.begin(), before.end());
  }
  EXPECT_THAT(Stored(container), ElementsAreArray(expected));
  for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value), 3);
}

// A source whose GetNext pushes and pops the container being filled: every
// change lands, Size always matches the stored values, and each value is
// held once per entry.
TEST_P(ContainerCallbackTest, SourceChangingTheContainerKeepsItConsistent) {
  ObjectRef container = NewContainer();
  ObjectRef old = Obj();
  ObjectRef pushed = Obj();
  ObjectRef given = Obj();
  Push(container, old);
  int left = 3;
  std::vector<int64_t> sizes;
  ObjectRef source = Source([&] { return left > 0; },
                            [&] {
                              --left;
                              Do(container, "Pop()");
                              Push(container, pushed);
                              sizes.push_back(Size(container));
                              return ObjectRef::Retain(given.get());
                            });
  AddItems(container, source);
  const std::vector<REALobject> stored = Stored(container);
  EXPECT_EQ(stored.size(), 4u);
  std::size_t givenCount = 0;
  for (REALobject item : stored) givenCount += item == given.get();
  // The queue links what it took when the source is done; the stack pushes
  // each value at once, so the next GetNext pops it again.
  EXPECT_EQ(givenCount, GetParam().queue ? 3u : 1u);
  EXPECT_EQ(host().RefCount(given), static_cast<int64_t>(1 + givenCount));
  EXPECT_EQ(host().RefCount(old), 1);
  EXPECT_EQ(host().RefCount(pushed), static_cast<int64_t>(1 + stored.size() - givenCount));
  EXPECT_EQ(sizes.size(), 3u);
}

// The source is stored only in the container; its first HasNext pops it
// out, dropping its last other reference. AddItems holds the source while
// it reads it, so GetNext and the final HasNext still reach a live object.
TEST_P(ContainerCallbackTest, SourceLosingItsLastHolderMidWalkStaysAlive) {
  ObjectRef container = NewContainer();
  ObjectRef item = Obj();
  int calls = 0;
  bool popped = false;
  REALobject raw = container.get();
  ObjectRef source = Source(
      [&] {
        ++calls;
        if (!popped) {
          popped = true;
          Do(raw, "Pop()");
        }
        return calls == 1;
      },
      [&] { return ObjectRef::Retain(item.get()); });
  Push(container, source);
  REALobject sourceHandle = source.get();
  source.Reset();
  AddItems(container, sourceHandle);
  EXPECT_FALSE(host().IsAlive(sourceHandle));
  EXPECT_EQ(calls, 2);
  EXPECT_THAT(Stored(container), ElementsAre(item.get()));
}

// Destroying the container releases its values; a value whose destructor
// pushes onto the dying container gets that push released too.
TEST_P(ContainerCallbackTest, DestructorReleasesWhatValuesStoreWhileDying) {
  ObjectRef container = NewContainer();
  ObjectRef late = Obj();
  REALobject raw = container.get();
  int dying = 0;
  host().DefineClass("Clingy").OnDestroy([&](REALobject) {
    ++dying;
    Push(raw, late);
  });
  for (int i = 0; i < 2; ++i) Push(container, host().NewHostObject("Clingy"));
  container.Reset();
  EXPECT_EQ(dying, 2);
  EXPECT_EQ(host().RefCount(late), 1);
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerCallbackTest,
                         ::testing::Values(Shape{"ObjectQueue", true}, Shape{"ObjectStack", false}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace osktest
