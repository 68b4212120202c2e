// Containers of different plug-ins handed to each other through the host:
// the tree exports into queues, stacks and sets, and the object containers
// fill each other through IIterator. All of them share one host and one ledger.
// The queues and stacks exist on 64-bit targets only; every road without
// them runs on 32-bit targets too.
#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each test runs once for every value in the instantiation below; that value goes to Start as its
// first argument, so the same roads are tried under each of the four settings that VersionName
// names.
class CrossPluginTest : public PluginTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    // oskqueuestack is loaded only where kHasQueueStack holds. The tests that need its classes
    // call OSK_SKIP_WITHOUT_QUEUESTACK first, so the shorter list serves all the others.
    if (kHasQueueStack) {
      Start(GetParam(), {"oskinterfaces", "oskavltree", "oskobjectset", "oskqueuestack"});
    } else {
      Start(GetParam(), {"oskinterfaces", "oskavltree", "oskobjectset"});
    }
  }

  // A tree in integer order holding keys 1..n with one plain object each.
  ObjectRef TreeOf(int n, std::vector<ObjectRef>& values) {
    ObjectRef tree = host().New("AVLTree", "Constructor(comparer as Integer)", RBInteger{0});
    // Keys go in from n down to 1 and each value is inserted at the front, so values[k - 1] is the
    // value of key k. For n = 3 the vector grows as [v3], then [v2, v3], then [v1, v2, v3].
    for (int key = n; key >= 1; --key) {
      ObjectRef value = oskhost::fixtures::PlainObject(host());
      ObjectRef variant = host().NewVariant(key);
      // The RefCount checks in the tests below count on the tree keeping its own reference to each
      // value, beside the one in `values`; the key's Variant goes at the end of each iteration.
      host().Call(tree, "Add(key as Variant,value as Object)", variant.get(), value.get());
      values.insert(values.begin(), std::move(value));
    }
    return tree;
  }

  std::vector<int64_t> DrainQueue(REALobject queue) {
    std::vector<int64_t> keys;
    // Loops until Size is 0, so the queue is empty afterwards. Each Front is a Variant whose text
    // std::stoll parses, and stoll throws on text that is not a whole number. Pop then removes
    // that front, so the keys come out in the order they leave the queue.
    while (host().Get(queue, "Size").AsInteger() > 0) {
      Value front = host().Call(queue, "Front() as Variant");
      keys.push_back(std::stoll(host().VariantText(front.Object())));
      host().Call(queue, "Pop()");
    }
    return keys;
  }
};

TEST_P(CrossPluginTest, TreeKeysGoIntoVariantQueuesAndStacksInOrder) {
  OSK_SKIP_WITHOUT_QUEUESTACK();
  std::vector<ObjectRef> values;
  ObjectRef tree = TreeOf(5, values);
  ObjectRef queue = host().New("VariantQueue");
  // With backwards false the keys are handed over in ascending order, so the queue gives them back
  // as 1 to 5.
  host().Call(tree, "GetKeys(container as IVariantAddable,backwards as Boolean)", queue.get(), false);
  EXPECT_THAT(DrainQueue(queue), ElementsAre(1, 2, 3, 4, 5));

  ObjectRef stack = host().New("VariantStack");
  host().Call(tree, "GetKeys(container as IVariantAddable,backwards as Boolean)", stack.get(), true);
  EXPECT_EQ(host().Get(stack, "Size").AsInteger(), 5);
  // Pushed 5, 4, ..., 1: the smallest key ends on top.
  EXPECT_EQ(host().VariantText(host().Call(stack, "Top() as Variant").Object()), "1");
}

TEST_P(CrossPluginTest, TreeValuesGoIntoAnObjectSet) {
  std::vector<ObjectRef> values;
  ObjectRef tree = TreeOf(4, values);
  ObjectRef set = host().New("ObjectSet");
  // With backwards true the values are handed over from key 4 down to key 1, so set position i
  // holds the value of key 4 - i. GetAt(0) is values[3] and GetAt(3) is values[0].
  host().Call(tree, "GetValues(container as IObjectAddable,backwards as Boolean)", set.get(), true);
  ASSERT_EQ(host().Call(set, "Count() as Integer").AsInteger(), 4);
  for (RBInteger i = 0; i < 4; ++i) {
    EXPECT_EQ(host().Call(set, "GetAt(n as Integer) as Object", i).Object(), values[3 - i].get()) << i;
  }
  // Each value: the test's reference, the tree's and the set's.
  for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value.get()), 3);
}

TEST_P(CrossPluginTest, TreeValuesGoIntoAnObjectStack) {
  OSK_SKIP_WITHOUT_QUEUESTACK();
  std::vector<ObjectRef> values;
  ObjectRef tree = TreeOf(4, values);
  ObjectRef stack = host().New("ObjectStack");
  // With backwards false the values of keys 1 to 4 are pushed in that order, so values[3], the
  // last one pushed, is on top.
  host().Call(tree, "GetValues(container as IObjectAddable,backwards as Boolean)", stack.get(), false);
  EXPECT_EQ(host().Call(stack, "Top() as Object").Object(), values[3].get());
  EXPECT_EQ(host().Get(stack, "Size").AsInteger(), 4);
  for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value.get()), 3);
}

// A set filled from the tree hands its members on to a second set through IIterator.
TEST_P(CrossPluginTest, ObjectSetsFillEachOtherThroughIIterator) {
  std::vector<ObjectRef> values;
  ObjectRef tree = TreeOf(3, values);
  ObjectRef first = host().New("ObjectSet");
  host().Call(tree, "GetValues(container as IObjectAddable,backwards as Boolean)", first.get(), false);
  ObjectRef second = host().New("ObjectSet");
  // AddItems reads `first` through its IIterator methods. That leaves `first` at its end (HasNext
  // is false, as checked below) and keeps the order, so position i is values[i].
  host().Call(second, "AddItems(iter as IIterator)", first.get());
  ASSERT_EQ(host().Call(second, "Count() as Integer").AsInteger(), 3);
  for (RBInteger i = 0; i < 3; ++i) {
    EXPECT_EQ(host().Call(second, "GetAt(n as Integer) as Object", i).Object(), values[i].get()) << i;
  }
  EXPECT_FALSE(host().Call(first, "HasNext() as Boolean").AsBool());
  // Four references each: the test's, the tree's and one for each set.
  for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value.get()), 4);
}

TEST_P(CrossPluginTest, ObjectContainersFillEachOtherThroughIIterator) {
  OSK_SKIP_WITHOUT_QUEUESTACK();
  std::vector<ObjectRef> items;
  ObjectRef queue = host().New("ObjectQueue");
  for (int i = 0; i < 3; ++i) {
    items.push_back(oskhost::fixtures::PlainObject(host()));
    host().Call(queue, "Push(item as Object)", items.back().get());
  }
  ObjectRef set = host().New("ObjectSet");
  host().Call(set, "AddItems(iter as IIterator)", queue.get());
  ASSERT_EQ(host().Call(set, "Count() as Integer").AsInteger(), 3);
  EXPECT_FALSE(host().Call(queue, "HasNext() as Boolean").AsBool());

  ObjectRef stack = host().New("ObjectStack");
  host().Call(stack, "AddItems(iter as IIterator)", set.get());
  // The set's members, oldest first, pushed in turn: the newest is on top.
  EXPECT_EQ(host().Call(stack, "Top() as Object").Object(), items[2].get());
  EXPECT_EQ(host().Get(stack, "Size").AsInteger(), 3);

  ObjectRef again = host().New("ObjectQueue");
  // The stack hands its items over from the top, items[2] first. So the new queue's front is
  // items[2] and its back is items[0].
  host().Call(again, "AddItems(iter as IIterator)", stack.get());
  EXPECT_EQ(host().Call(again, "Front() as Object").Object(), items[2].get());
  EXPECT_EQ(host().Call(again, "Back() as Object").Object(), items[0].get());
}

// info.index is the position in the Values list of the instantiation below, so these names must
// stay as many as those values and in the same order.
std::string VersionName(const ::testing::TestParamInfo<double>& info) {
  static const char* const kNames[] = {"Oldest", "BeforeFramework", "Framework", "Iteration"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Versions, CrossPluginTest,
                         ::testing::Values(kOldest, kBeforeFramework, kFramework, kIteration), VersionName);

// The host's for-each loop over containers of two plug-ins at once.
TEST_F(PluginTest, ForEachOverASetFilledFromATree) {
  // A plain PluginTest starts its own host, here only at kIteration, the one setting the for-each
  // loop is tried under.
  Start(kIteration, {"oskinterfaces", "oskavltree", "oskobjectset"});
  ObjectRef tree = host().New("AVLTree", "Constructor(comparer as Integer)", RBInteger{0});
  std::vector<ObjectRef> values;
  for (int key = 1; key <= 4; ++key) {
    values.push_back(oskhost::fixtures::PlainObject(host()));
    host().Call(tree, "Add(key as Variant,value as Object)", host().NewVariant(key).get(), values.back().get());
  }
  ObjectRef set = host().New("ObjectSet");
  // Backwards, so the set holds the values of keys 4 down to 1 and ForEach yields them in that
  // order.
  host().Call(tree, "GetValues(container as IObjectAddable,backwards as Boolean)", set.get(), true);
  std::vector<REALobject> seen;
  for (const Value& value : host().ForEach(set)) seen.push_back(value.Object());
  EXPECT_THAT(seen, ElementsAre(values[3].get(), values[2].get(), values[1].get(), values[0].get()));
}

TEST_F(PluginTest, ForEachOverASetFilledFromAQueue) {
  OSK_SKIP_WITHOUT_QUEUESTACK();
  Start(kIteration, {"oskinterfaces", "oskobjectset", "oskqueuestack"});
  std::vector<ObjectRef> items;
  ObjectRef queue = host().New("ObjectQueue");
  for (int i = 0; i < 4; ++i) {
    items.push_back(oskhost::fixtures::PlainObject(host()));
    host().Call(queue, "Push(item as Object)", items.back().get());
  }
  ObjectRef set = host().New("ObjectSet");
  // The queue hands its items over front first, so the set and its for-each loop keep the order in
  // which they were pushed.
  host().Call(set, "AddItems(iter as IIterator)", queue.get());
  std::vector<REALobject> seen;
  for (const Value& value : host().ForEach(set)) seen.push_back(value.Object());
  std::vector<REALobject> expected;
  for (const ObjectRef& item : items) expected.push_back(item.get());
  EXPECT_THAT(seen, ElementsAreArray(expected));
}

}  // namespace
}  // namespace osktest
