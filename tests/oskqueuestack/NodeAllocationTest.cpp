// Node allocation failures. The plug-in units are compiled into this test
// and registered with the stand-in host directly; the test is linked so that
// the direct malloc calls of its own objects (the plug-in's nodes among
// them) go through the wrapper below, which can refuse them on demand.
#include <cstddef>

#include "PluginTest.h"
#include "QueueStack.h"

namespace {
// Allocations still allowed; negative means no limit.
int gAllocationsLeft = -1;
}  // namespace

extern "C" void* __real_malloc(std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return __real_malloc(size);
}

namespace osktest {
namespace {

using ::testing::ElementsAre;

class NodeAllocationTest : public PluginTest {
 protected:
  void SetUp() override {
    Start(kIteration, {"oskinterfaces"});
    // The records live in this process for good; each host registers them afresh.
    for (REALclassDefinition* definition : {&ObjectStackClass, &VariantStackClass, &ObjectQueueClass,
                                            &VariantQueueClass}) {
      definition->dataOffset = 0;
    }
    REALPluginMain(Host::Resolver());
    ASSERT_NE(host().FindClass("ObjectQueue"), nullptr);
    a = oskhost::fixtures::PlainObject(host());
    b = oskhost::fixtures::PlainObject(host());
    c = oskhost::fixtures::PlainObject(host());
  }
  void TearDown() override {
    gAllocationsLeft = -1;
    a.Reset();
    b.Reset();
    c.Reset();
    PluginTest::TearDown();
  }

  int64_t Size(REALobject self) { return host().Get(self, "Size").AsInteger(); }
  std::vector<REALobject> Contents(REALobject self) {
    host().Call(self, "MoveFirst()");
    std::vector<REALobject> seen;
    while (host().Call(self, "HasNext() as Boolean").AsBool()) {
      seen.push_back(host().Call(self, "GetNext() as Object").Object());
    }
    return seen;
  }

  ObjectRef a, b, c;
};

TEST_F(NodeAllocationTest, FailedPushLeavesEveryContainerUnchangedAndKeepsNoReference) {
  for (const char* name : {"ObjectQueue", "ObjectStack"}) {
    ObjectRef container = host().New(name);
    host().Call(container, "Push(item as Object)", a);
    gAllocationsLeft = 0;
    host().Call(container, "Push(item as Object)", b);
    host().Call(container, "Add(item as Object)", b);
    gAllocationsLeft = -1;
    EXPECT_EQ(Size(container), 1) << name;
    EXPECT_EQ(host().RefCount(b), 1) << name;
    EXPECT_THAT(Contents(container), ElementsAre(a.get())) << name;
  }
  for (const char* name : {"VariantQueue", "VariantStack"}) {
    ObjectRef container = host().New(name);
    ObjectRef variant = host().NewVariant(7);
    gAllocationsLeft = 0;
    host().Call(container, "Push(item as Variant)", variant);
    gAllocationsLeft = -1;
    EXPECT_EQ(Size(container), 0) << name;
    EXPECT_EQ(host().RefCount(variant), 1) << name;
  }
}

// A node is allocated before each value is taken, so the source keeps the
// value that could not be added.
TEST_F(NodeAllocationTest, AddItemsStopsWithoutConsumingTheValueItCannotStore) {
  for (const char* name : {"ObjectQueue", "ObjectStack"}) {
    ObjectRef container = host().New(name);
    ObjectRef source = oskhost::fixtures::ObjectIterator(host(), {a.get(), b.get(), c.get()});
    gAllocationsLeft = 1;
    host().Call(container, "AddItems(iter as IIterator)", source);
    gAllocationsLeft = -1;
    EXPECT_EQ(Size(container), 1) << name;
    EXPECT_EQ(host().Call(source, "PeekNext() as Object").Object(), b.get()) << name;
    EXPECT_EQ(host().RefCount(b), 2) << name;  // the test and the source
    host().Call(container, "AddItems(iter as IIterator)", source);
    EXPECT_EQ(Size(container), 3) << name;
  }
}

TEST_F(NodeAllocationTest, QueueCopyingItselfStopsWithTheCursorOnTheFirstValueNotCopied) {
  ObjectRef queue = host().New("ObjectQueue");
  for (REALobject item : {a.get(), b.get(), c.get()}) host().Call(queue, "Push(item as Object)", item);
  gAllocationsLeft = 1;
  host().Call(queue, "AddItems(iter as IIterator)", queue);
  gAllocationsLeft = -1;
  EXPECT_EQ(Size(queue), 4);
  EXPECT_EQ(host().Call(queue, "PeekNext() as Object").Object(), b.get());
  // Again: from b to the back as it now stands, the copy of a included.
  host().Call(queue, "AddItems(iter as IIterator)", queue);
  EXPECT_THAT(Contents(queue), ElementsAre(a.get(), b.get(), c.get(), a.get(), b.get(), c.get(), a.get()));
}

}  // namespace
}  // namespace osktest
