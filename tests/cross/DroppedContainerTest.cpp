// Host code that a container's operation runs (a comparer, an iterator, a
// sink, the destructor of a value the container lets go) drops the
// program's last reference to that very container. The container must stay
// alive until the operation returns, die then, once, and never read its
// freed instance data (the sanitizer build stops any such read).
#include <functional>
#include <string>

#include "PluginTest.h"

namespace osktest {
namespace {

using oskhost::HostCall;

// Declared ahead because the std::function members of DropCase take the fixture by reference.
class DroppedContainerTest;

// One operation to try. `name` names the test instance and is what PrintTo prints. `className` is
// checked against what `make` built and decides whether the queue-and-stack skip applies.
struct DropCase {
  const char* name;
  const char* className;
  // Makes the container and fills it; the hostile objects come from the fixture.
  std::function<ObjectRef(DroppedContainerTest&)> make;
  // The operation whose host code drops the container.
  std::function<void(DroppedContainerTest&, REALobject)> operate;
};

void PrintTo(const DropCase& dropCase, std::ostream* os) { *os << dropCase.name; }

// The fields and droppers are public so that the free helpers and the kCases lambdas below, which
// get the fixture as T&, can reach them and host().
class DroppedContainerTest : public PluginTest, public ::testing::WithParamInterface<DropCase> {
 public:
  using PluginTest::host;

  void SetUp() override {
    if (kHasQueueStack) {
      Start(kIteration, {"oskinterfaces", "oskavltree", "oskobjectset", "oskqueuestack", "osktokenizer"});
    } else {
      Start(kIteration, {"oskinterfaces", "oskavltree", "oskobjectset", "osktokenizer"});
    }
    // The droppers' host classes are defined before any case's `make` creates instances of them.
    DefineDroppers();
  }

  // Drops the test's reference to the container, the last one, the first
  // time host code run by the operation asks, and notes whether the
  // container survived it.
  void Drop() {
    // Nothing drops before the test arms it. So host code that runs while `make` fills the
    // container leaves it alone; for example, the dropping comparer already runs during Tree's
    // three Adds. dropped_ limits the drop to the first call.
    if (!armed_ || dropped_) return;
    dropped_ = true;
    // The test checked RefCount 1 before arming, so this releases the last reference the program
    // holds. From here on, only what the container's operation keeps for itself can hold it alive.
    container_.Reset();
    // Read right after the release, while the operation that ran this host code is still under
    // way.
    aliveAfterDrop_ = host().IsAlive(raw_);
  }

  // Host-side objects whose code drops the container.
  ObjectRef DroppingValue() { return host().NewHostObject("DroppingValue"); }
  ObjectRef DroppingVariant() {
    // The VariantQueue and VariantStack Pop cases count on the DroppingValue dying only when the
    // container releases its Variant, not when `value` goes at return; armed_ is still false at
    // that point in any case.
    ObjectRef value = DroppingValue();
    return host().NewVariantObject(value);
  }
  ObjectRef DroppingComparer(bool variants) {
    // Variant comparers serve the trees, and object comparers serve ObjectSet's Sort.
    return host().NewHostObject(variants ? "DroppingVariantComparer" : "DroppingObjectComparer");
  }
  ObjectRef DyingComparer() { return host().NewHostObject("DyingComparer"); }
  ObjectRef DroppingIterator() { return host().NewHostObject("DroppingIterator"); }
  ObjectRef DroppingStringIterator() { return host().NewHostObject("DroppingStringIterator"); }
  ObjectRef DyingStringIterator() { return host().NewHostObject("DyingStringIterator"); }
  ObjectRef DroppingSink(bool variants) {
    return host().NewHostObject(variants ? "DroppingVariantSink" : "DroppingObjectSink");
  }
  ObjectRef Key(int64_t key) { return host().NewVariant(key); }

  ObjectRef container_;
  REALobject raw_ = nullptr;
  bool armed_ = false;
  bool dropped_ = false;
  bool aliveAfterDrop_ = false;

 private:
  int64_t KeyOf(REALobject variant) {
    const auto content = host().ReadVariant(variant);
    // A Variant with no readable content counts as key 0.
    return content ? content->integer : 0;
  }
  static int64_t Order(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

  void DefineDroppers() {
    host().DefineClass("DroppingValue").OnDestroy([this](REALobject) { Drop(); });
    host().DefineClass("DroppingVariantComparer", "IVariantComparer")
        .Method("Compare(a as Variant,b as Variant) as Integer", [this](HostCall& call) {
          Drop();
          return Value::Integer(Order(KeyOf(call.Object(0)), KeyOf(call.Object(1))));
        });
    host().DefineClass("DroppingObjectComparer", "IComparer")
        .Method("Compare(a as Object,b as Object) as Integer", [this](HostCall& call) {
          Drop();
          // Plain objects carry no key, so the object comparer orders them by handle address.
          return Value::Integer(Order(reinterpret_cast<intptr_t>(call.Object(0)),
                                      reinterpret_cast<intptr_t>(call.Object(1))));
        });
    // Compares without dropping and drops only from its destructor.
    // TreeConstructorReleasesComparer brings that about by running Constructor again with an
    // integer comparer, after Tree's own reference to the comparer has gone.
    host().DefineClass("DyingComparer", "IVariantComparer")
        .Method("Compare(a as Variant,b as Variant) as Integer",
                [this](HostCall& call) { return Value::Integer(Order(KeyOf(call.Object(0)), KeyOf(call.Object(1)))); })
        .OnDestroy([this](REALobject) { Drop(); });
    // Two items each; GetNext drops.
    host().DefineClass("DroppingIterator", "IIterator")
        .Method("HasNext() as Boolean", [this](HostCall&) { return Value::Boolean(given_ < 2); })
        .Method("GetNext() as Object", [this](HostCall&) {
          // given_ is one fixture field shared by every iterator class. HasNext is true while it
          // is below 2, so each iterator gives two items, and MoveFirst sets it back to 0.
          ++given_;
          Drop();
          // Each call yields a fresh plain object, passed on through Value::Own.
          return Value::Own(oskhost::fixtures::PlainObject(host()));
        })
        .Method("MoveFirst()", [this](HostCall&) { given_ = 0; return Value(); })
        .Method("PeekNext() as Object", [](HostCall&) { return Value::NilObject(); });
    // The delimiters "," and ";", from the start at every MoveFirst.
    auto stringIterator = [this](const std::string& name, bool drops) {
      // Returns the class builder, so the caller can chain OnDestroy onto the dying variant.
      return host()
          .DefineClass(name, "IStringIterator")
          .Method("HasNext() as Boolean", [this](HostCall&) { return Value::Boolean(given_ < 2); })
          .Method("GetNext() as String", [this, drops](HostCall&) {
            if (drops) Drop();
            // The first call gives "," and every later one ";", the two delimiters of the source
            // "a,b;c" that MultiList tokenizes.
            return Value::Own(host().NewString(given_++ == 0 ? "," : ";"));
          })
          .Method("MoveFirst()", [this](HostCall&) { given_ = 0; return Value(); })
          .Method("PeekNext() as String", [](HostCall&) { return Value::NilString(); });
    };
    stringIterator("DroppingStringIterator", true);
    // This one never drops from GetNext. Only its destructor drops, when the list lets it go.
    stringIterator("DyingStringIterator", false).OnDestroy([this](REALobject) { Drop(); });
    // The sinks drop on their first Add, that is, on the first key or value a tree exports.
    host().DefineClass("DroppingVariantSink", "IVariantAddable").Method("Add(item as Variant)", [this](HostCall&) {
      Drop();
      return Value();
    });
    host().DefineClass("DroppingObjectSink", "IObjectAddable").Method("Add(item as Object)", [this](HostCall&) {
      Drop();
      return Value();
    });
  }

  int given_ = 0;
};

TEST_P(DroppedContainerTest, LivesUntilTheOperationReturnsThenDiesOnce) {
  const DropCase& dropCase = GetParam();
  // Queue and stack classes are recognised by their name alone.
  if (std::string(dropCase.className).find("Queue") != std::string::npos ||
      std::string(dropCase.className).find("Stack") != std::string::npos) {
    OSK_SKIP_WITHOUT_QUEUESTACK();
  }
  container_ = dropCase.make(*this);
  raw_ = container_.get();
  ASSERT_EQ(host().ClassNameOf(raw_), dropCase.className);
  // Only when the test's reference is the sole one can Drop's release be the last.
  ASSERT_EQ(host().RefCount(raw_), 1);
  // Armed only after `make`, so the drop can come only from the operation's own host code.
  armed_ = true;
  dropCase.operate(*this, raw_);
  // Three outcomes are checked: the operation ran dropping code, the container outlived that drop,
  // and it was gone once the operation returned.
  EXPECT_TRUE(dropped_) << "the operation ran no host code";
  EXPECT_TRUE(aliveAfterDrop_) << "the container died under its own operation";
  EXPECT_FALSE(host().IsAlive(raw_)) << "the container outlived its last reference";
}

using T = DroppedContainerTest;

// A tree in the order of `comparer` (integer order when nil) holding keys
// 1..3, the value of key 2 being `value2` (a plain object when nil).
ObjectRef Tree(T& t, ObjectRef comparer, ObjectRef value2 = ObjectRef()) {
  // A nil comparer picks the Integer constructor, with 0 as in the other tests.
  ObjectRef tree = comparer ? t.host().New("AVLTree", "Constructor(comparer as IVariantComparer)", comparer.get())
                            : t.host().New("AVLTree", "Constructor(comparer as Integer)", RBInteger{0});
  for (int64_t key = 1; key <= 3; ++key) {
    ObjectRef plain = oskhost::fixtures::PlainObject(t.host());
    ObjectRef variant = t.Key(key);
    // A plain object is made for every key, even when value2 takes its place. For key 2 the unused
    // plain object is released again at the end of the iteration.
    const ObjectRef& value = key == 2 && value2 ? value2 : plain;
    t.host().Call(tree, "Add(key as Variant,value as Object)", variant.get(), value.get());
  }
  return tree;
}

// Fills a container through its "Add" row with `first` (when given), a
// plain object (in a Variant for the Variant classes) and `last` (when given).
ObjectRef Filled(T& t, const char* className, ObjectRef first = ObjectRef(), ObjectRef last = ObjectRef()) {
  ObjectRef container = t.host().New(className);
  // rfind from position 0 matches only a leading "Variant", so only VariantQueue and VariantStack
  // are handed Variants.
  const bool variants = std::string(className).rfind("Variant", 0) == 0;
  const char* add = variants ? "Add(item as Variant)" : "Add(item as Object)";
  if (first) t.host().Call(container, add, first.get());
  ObjectRef plain = oskhost::fixtures::PlainObject(t.host());
  ObjectRef second = variants ? t.host().NewVariantObject(plain) : std::move(plain);
  t.host().Call(container, add, second.get());
  // Queues pop from the front and stacks from the top. So the Pop cases give the DroppingValue as
  // `first` to queues and as `last` to stacks, and Remove at index 0 of an ObjectSet likewise
  // reaches the one given as `first`.
  if (last) t.host().Call(container, add, last.get());
  return container;
}

ObjectRef MultiList(T& t, ObjectRef delimiters) {
  // With "," and ";" as delimiters this source yields the tokens a, b and c.
  StringRef source = t.host().NewString("a,b;c");
  return t.host().New("StringMultiTokenizerList", "Constructor(str as String,delims as IStringIterator)",
                      source.get(), delimiters.get());
}

void Call(T& t, REALobject self, const char* declaration) { t.host().Call(self, declaration); }
// Pop releases the value that the case placed at the front or on top.
void Pop(T& t, REALobject container) { Call(t, container, "Pop()"); }

void AddItemsFromADroppingIterator(T& t, REALobject container) {
  ObjectRef source = t.DroppingIterator();
  // The iterator's GetNext drops on the first of its two items, while AddItems is still reading.
  t.host().Call(container, "AddItems(iter as IIterator)", source.get());
}

const DropCase kCases[] = {
    // AVLTree: compares, releases of keys, values and comparers, exports.
    {"TreeAddCompares", "AVLTree", [](T& t) { return Tree(t, t.DroppingComparer(true)); },
     [](T& t, REALobject tree) {
       // Key 4 is new, so Add has to compare it with keys 1 to 3, which are already in the tree.
       ObjectRef key = t.Key(4), value = oskhost::fixtures::PlainObject(t.host());
       t.host().Call(tree, "Add(key as Variant,value as Object)", key.get(), value.get());
     }},
    {"TreeExistsCompares", "AVLTree", [](T& t) { return Tree(t, t.DroppingComparer(true)); },
     [](T& t, REALobject tree) {
       ObjectRef key = t.Key(3);
       EXPECT_TRUE(t.host().Call(tree, "Exists(key as Variant) as Boolean", key.get()).AsBool());
     }},
    {"TreeItemCompares", "AVLTree", [](T& t) { return Tree(t, t.DroppingComparer(true)); },
     [](T& t, REALobject tree) {
       ObjectRef key = t.Key(2);
       // Item compares its way down to key 2, whose value is a plain object.
       EXPECT_TRUE(t.host().Call(tree, "Item(key as Variant) as Object", key.get()).Object() != nullptr);
     }},
    {"TreeRemoveReleases", "AVLTree", [](T& t) { return Tree(t, ObjectRef(), t.DroppingValue()); },
     [](T& t, REALobject tree) {
       ObjectRef key = t.Key(2);
       // Removing key 2 releases its value, the DroppingValue.
       t.host().Call(tree, "Remove(key as Variant)", key.get());
     }},
    {"TreeItemSetterReleases", "AVLTree", [](T& t) { return Tree(t, ObjectRef(), t.DroppingValue()); },
     [](T& t, REALobject tree) {
       ObjectRef key = t.Key(2), value = oskhost::fixtures::PlainObject(t.host());
       // The setter puts a new value under key 2, so the DroppingValue it held is released.
       t.host().CallSetter(tree, "Item(key as Variant) as Object", key.get(), value.get());
     }},
    {"TreeClearReleases", "AVLTree", [](T& t) { return Tree(t, ObjectRef(), t.DroppingValue()); },
     [](T& t, REALobject tree) { Call(t, tree, "Clear()"); }},
    {"TreeConstructorReleasesComparer", "AVLTree", [](T& t) { return Tree(t, t.DyingComparer()); },
     [](T& t, REALobject tree) { t.host().Call(tree, "Constructor(comparer as Integer)", RBInteger{0}); }},
    {"TreeGetKeysAdds", "AVLTree", [](T& t) { return Tree(t, ObjectRef()); },
     [](T& t, REALobject tree) {
       ObjectRef sink = t.DroppingSink(true);
       // Each of keys 1 to 3 goes to the sink's Add, and the first one drops.
       t.host().Call(tree, "GetKeys(container as IVariantAddable,backwards as Boolean)", sink.get(), false);
     }},
    {"TreeGetValuesAdds", "AVLTree", [](T& t) { return Tree(t, ObjectRef()); },
     [](T& t, REALobject tree) {
       ObjectRef sink = t.DroppingSink(false);
       t.host().Call(tree, "GetValues(container as IObjectAddable,backwards as Boolean)", sink.get(), true);
     }},
    // ObjectSet: sorts, releases of members, AddItems.
    {"SetSortCompares", "ObjectSet", [](T& t) { return Filled(t, "ObjectSet", oskhost::fixtures::PlainObject(t.host())); },
     [](T& t, REALobject set) {
       ObjectRef comparer = t.DroppingComparer(false);
       // The set holds two plain objects, which gives Sort something to compare.
       t.host().Call(set, "Sort(ascending as Boolean,comparer as IComparer)", true, comparer.get());
     }},
    {"SetRemoveReleases", "ObjectSet", [](T& t) { return Filled(t, "ObjectSet", t.DroppingValue()); },
     [](T& t, REALobject set) { t.host().Call(set, "Remove(Index as Integer)", RBInteger{0}); }},
    {"SetClearReleases", "ObjectSet", [](T& t) { return Filled(t, "ObjectSet", t.DroppingValue()); },
     [](T& t, REALobject set) { Call(t, set, "Clear()"); }},
    {"SetAddItemsReads", "ObjectSet", [](T& t) { return Filled(t, "ObjectSet"); },
     AddItemsFromADroppingIterator},
    // Queues and stacks: releases of values, AddItems.
    {"ObjectQueuePopReleases", "ObjectQueue", [](T& t) { return Filled(t, "ObjectQueue", t.DroppingValue()); },
     Pop},
    {"ObjectQueueAddItemsReads", "ObjectQueue", [](T& t) { return Filled(t, "ObjectQueue"); },
     AddItemsFromADroppingIterator},
    {"VariantQueuePopReleases", "VariantQueue", [](T& t) { return Filled(t, "VariantQueue", t.DroppingVariant()); },
     Pop},
    {"ObjectStackPopReleases", "ObjectStack", [](T& t) { return Filled(t, "ObjectStack", {}, t.DroppingValue()); },
     Pop},
    {"ObjectStackAddItemsReads", "ObjectStack", [](T& t) { return Filled(t, "ObjectStack"); },
     AddItemsFromADroppingIterator},
    {"VariantStackPopReleases", "VariantStack", [](T& t) { return Filled(t, "VariantStack", {}, t.DroppingVariant()); },
     Pop},
    // StringMultiTokenizerList: the delimiters read by Constructor and the
    // rebuilds, the release of the iterator a Constructor replaces.
    {"MultiListConstructorReads", "StringMultiTokenizerList",
     [](T& t) { return t.host().New("StringMultiTokenizerList"); },
     [](T& t, REALobject list) {
       StringRef source = t.host().NewString("a,b;c");
       ObjectRef delimiters = t.DroppingStringIterator();
       // Constructor reads the delimiters while it runs, so the drop happens inside it.
       t.host().Call(list, "Constructor(str as String,delims as IStringIterator)", source.get(), delimiters.get());
     }},
    {"MultiListMoveFirstReads", "StringMultiTokenizerList", [](T& t) { return MultiList(t, t.DroppingStringIterator()); },
     [](T& t, REALobject list) { Call(t, list, "MoveFirst()"); }},
    {"MultiListIteratorReads", "StringMultiTokenizerList", [](T& t) { return MultiList(t, t.DroppingStringIterator()); },
     [](T& t, REALobject list) {
       // Iterator returns the list itself, as checked below. The returned reference stays in
       // `iterator` until this lambda ends.
       ObjectRef iterator = t.host().Call(list, "Iterator() as Iterator").TakeObject();
       EXPECT_EQ(iterator.get(), list);
       // The first token of "a,b;c" is "a", cut at the "," delimiter.
       EXPECT_EQ(t.host().Call(list, "NextToken() as String").Text(), "a");
     }},
    {"MultiListConstructorReleasesIterator", "StringMultiTokenizerList",
     [](T& t) { return MultiList(t, t.DyingStringIterator()); },
     [](T& t, REALobject list) {
       StringRef source = t.host().NewString("x");
       // A nil delimiter iterator takes the place of the DyingStringIterator, and the release of
       // that iterator drops the list.
       t.host().Call(list, "Constructor(str as String,delims as IStringIterator)", source.get(), nullptr);
     }},
};

// Each test instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Operations, DroppedContainerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace osktest
