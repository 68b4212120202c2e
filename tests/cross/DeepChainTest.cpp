// Chains of containers, each holding the next, released by dropping the
// head. Every level's destructor releases the next level through the host,
// so without a bound on nesting the release would recurse once per level;
// each plug-in instead releases what a nested destructor lets go after that
// destructor has returned. The chains are long enough to overflow the stack
// of a recursive release, in the sanitizer build above all.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PluginTest.h"

namespace osktest {
namespace {

// Levels of every chain: far beyond what one stack frame per level allows.
constexpr int kChainLevels = 100000;

using ::testing::Each;

class DeepChainTest;

struct Holder {
  const char* name;
  bool needsQueueStack;
  // An empty container of the class, and how it takes one more object (one
  // reference) in whatever role the class keeps objects.
  std::function<ObjectRef(DeepChainTest&)> create;
  std::function<void(DeepChainTest&, REALobject container, REALobject held)> hold;
};

void PrintTo(const Holder& holder, std::ostream* os) { *os << holder.name; }

class DeepChainTest : public PluginTest, public ::testing::WithParamInterface<Holder> {
 protected:
  void SetUp() override {
    if (kHasQueueStack) {
      Start(kIteration, {"oskinterfaces", "oskavltree", "oskobjectset", "oskqueuestack", "osktokenizer"});
    } else {
      Start(kIteration, {"oskinterfaces", "oskavltree", "oskobjectset", "osktokenizer"});
    }
    DefineLink();
    // Keys that are all alike to the tree's own orders, told apart by handle.
    byHandle_ = oskhost::fixtures::VariantComparer(host(), [](REALobject a, REALobject b) -> RBInteger {
      const std::less<REALobject> before;
      return before(a, b) ? -1 : (before(b, a) ? 1 : 0);
    });
  }
  void TearDown() override {
    byHandle_.Reset();
    PluginTest::TearDown();
  }

 public:
  // Containers of the plug-in classes.
  ObjectRef New(const char* cls) { return host().New(cls); }
  void Push(REALobject container, REALobject held) { host().Call(container, "Push(item as Object)", held); }
  void PushVariant(REALobject container, REALobject held) {
    host().Call(container, "Push(item as Variant)", host().NewVariantObject(held));
  }
  void AddMember(REALobject set, REALobject held) { host().Call(set, "Add(item as Object)", held); }
  ObjectRef KeyTree() { return host().New("AVLTree", "Constructor(comparer as IVariantComparer)", byHandle_); }
  void AddValue(REALobject tree, REALobject held) {
    host().Call(tree, "Add(key as Variant,value as Object)", host().NewVariant(++keys_), held);
  }
  void AddKey(REALobject tree, REALobject held) {
    host().Call(tree, "Add(key as Variant,value as Object)", host().NewVariantObject(held), nullptr);
  }
  // A multi tokenizer whose delimiter iterator holds what it is given.
  ObjectRef Tokenizer() {
    ObjectRef link = host().NewHostObject("ChainLink");
    ObjectRef multi = host().New("StringMultiTokenizerList");
    host().Call(multi, "Constructor(str as String,delims as IStringIterator)", host().NewString("a b"), link);
    linkOf_[multi.get()] = link.get();
    return multi;
  }
  void HoldInLink(REALobject multi, REALobject held) { linked_[linkOf_[multi]].push_back(ObjectRef::Retain(held)); }
  // Counts the levels of a chain that takes turns between classes.
  std::size_t Turn() { return turn_++; }

 protected:
  // A new container of the parameter's class holding `held`.
  ObjectRef Make(REALobject held) {
    ObjectRef container = GetParam().create(*this);
    GetParam().hold(*this, container.get(), held);
    return container;
  }
  // A chain of `levels` containers; returns its head.
  ObjectRef Chain(int levels, REALobject innermost) {
    ObjectRef head = ObjectRef::Retain(innermost);
    for (int level = 0; level < levels; ++level) head = Make(head.get());
    return head;
  }

  // An object that reports its own death.
  ObjectRef Witness(std::function<void()> onDeath) {
    const std::string name = "Witness" + std::to_string(++witnesses_);
    host().DefineClass(name).OnDestroy([onDeath](REALobject) { onDeath(); });
    return host().NewHostObject(name);
  }

 private:
  // An IStringIterator without delimiters that holds objects until it dies.
  void DefineLink() {
    host()
        .DefineClass("ChainLink", "IStringIterator")
        .Method("MoveFirst()", [](oskhost::HostCall&) { return Value(); })
        .Method("HasNext() as Boolean", [](oskhost::HostCall&) { return Value::Boolean(false); })
        .Method("GetNext() as String", [](oskhost::HostCall&) { return Value::NilString(); })
        .Method("PeekNext() as String", [](oskhost::HostCall&) { return Value::NilString(); })
        .OnDestroy([this](REALobject self) {
          auto it = linked_.find(self);
          if (it == linked_.end()) return;
          // Taken out of the table before they are released: the release
          // may end other links, which change the table.
          std::vector<ObjectRef> held = std::move(it->second);
          linked_.erase(it);
        });
  }

  ObjectRef byHandle_;
  std::map<REALobject, std::vector<ObjectRef>> linked_;
  std::map<REALobject, REALobject> linkOf_;  // each tokenizer's link
  int witnesses_ = 0;
  int64_t keys_ = 0;
  std::size_t turn_ = 0;
};

// Dropping the head of a long chain releases every level and everything
// the innermost level holds, each once.
TEST_P(DeepChainTest, LongChainReleasesCompletely) {
  if (GetParam().needsQueueStack) OSK_SKIP_WITHOUT_QUEUESTACK();
  const std::size_t before = host().LiveCount();
  bool innermostDied = false;
  ObjectRef head = Chain(kChainLevels, Witness([&] { innermostDied = true; }));
  EXPECT_GT(host().LiveCount(), before);
  head.Reset();
  EXPECT_TRUE(innermostDied);
  EXPECT_EQ(host().LiveCount(), before);
}

// A container held by a container dies inside its holder's destructor, but
// what it holds itself dies after its own destructor has returned, while
// the outermost destructor still runs. Many branches under one container
// make the values waiting for release pile up and move along.
TEST_P(DeepChainTest, NestedContentsDieAfterTheirContainer) {
  if (GetParam().needsQueueStack) OSK_SKIP_WITHOUT_QUEUESTACK();
  constexpr int kBranches = 40;
  constexpr int kBranchLevels = 12;
  REALobject outer = nullptr;
  std::vector<bool> holderAlive;
  std::vector<bool> outerAlive;
  ObjectRef hub = GetParam().create(*this);
  for (int branch = 0; branch < kBranches; ++branch) {
    auto holder = std::make_shared<REALobject>(nullptr);
    ObjectRef witness = Witness([&, holder] {
      holderAlive.push_back(host().IsAlive(*holder));
      outerAlive.push_back(host().IsAlive(outer));
    });
    ObjectRef first = Make(witness.get());
    *holder = first.get();
    GetParam().hold(*this, hub.get(), Chain(kBranchLevels - 1, first.get()).get());
  }
  ObjectRef outerRef = Make(hub.get());
  outer = outerRef.get();
  hub.Reset();
  outerRef.Reset();
  EXPECT_EQ(holderAlive.size(), static_cast<std::size_t>(kBranches));
  EXPECT_THAT(holderAlive, Each(false));
  EXPECT_THAT(outerAlive, Each(true));
  EXPECT_FALSE(host().IsAlive(outer));
}

// Every way a class holds an object, and a chain through all of them.
std::vector<Holder> Holders() {
  std::vector<Holder> holders = {
      {"ObjectQueue", true, [](DeepChainTest& t) { return t.New("ObjectQueue"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.Push(c, held); }},
      {"ObjectStack", true, [](DeepChainTest& t) { return t.New("ObjectStack"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.Push(c, held); }},
      {"VariantQueue", true, [](DeepChainTest& t) { return t.New("VariantQueue"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.PushVariant(c, held); }},
      {"VariantStack", true, [](DeepChainTest& t) { return t.New("VariantStack"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.PushVariant(c, held); }},
      {"ObjectSet", false, [](DeepChainTest& t) { return t.New("ObjectSet"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.AddMember(c, held); }},
      {"AVLTreeValue", false, [](DeepChainTest& t) { return t.New("AVLTree"); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.AddValue(c, held); }},
      {"AVLTreeKey", false, [](DeepChainTest& t) { return t.KeyTree(); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.AddKey(c, held); }},
      {"StringMultiTokenizerList", false, [](DeepChainTest& t) { return t.Tokenizer(); },
       [](DeepChainTest& t, REALobject c, REALobject held) { t.HoldInLink(c, held); }},
  };
  // Each level of another class than the next, so that the plug-ins take
  // turns: each one's count of running destructors bounds the recursion.
  auto turns = std::make_shared<std::vector<Holder>>(holders);
  auto chosen = std::make_shared<std::map<REALobject, std::size_t>>();
  holders.push_back({"Mixed", true,
                     [turns, chosen](DeepChainTest& t) {
                       const std::size_t turn = t.Turn() % turns->size();
                       ObjectRef container = (*turns)[turn].create(t);
                       (*chosen)[container.get()] = turn;
                       return container;
                     },
                     [turns, chosen](DeepChainTest& t, REALobject c, REALobject held) {
                       (*turns)[chosen->at(c)].hold(t, c, held);
                     }});
  return holders;
}

INSTANTIATE_TEST_SUITE_P(Holders, DeepChainTest, ::testing::ValuesIn(Holders()),
                         [](const ::testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace osktest
