// StringMultiTokenizerList with delimiter iterators that call back into the
// tokenizer reading them: while its delimiters are read, the tokenizer has
// no token, ignores rebuilds and Constructor calls, holds the iterator, and
// ends with every delimiter the iterator gave. Two lists reading each other
// stop instead of recursing.
#include <functional>
#include <memory>

#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An IStringIterator over fixed texts that runs a hook from each method.
struct HookedDelims {
  std::vector<std::string> items;
  std::size_t cursor = 0;
  std::function<void()> onMoveFirst, onHasNext, onGetNext, onDestroy;
};

ObjectRef NewHookedDelims(Host& h, const std::shared_ptr<HookedDelims>& state) {
  static int serial = 0;
  const std::string name = "HookedDelims" + std::to_string(++serial);
  auto run = [](const std::function<void()>& hook) {
    if (hook) hook();
  };
  h.DefineClass(name, "IStringIterator")
      .Method(kMoveFirst,
              [state, run](oskhost::HostCall&) {
                state->cursor = 0;
                run(state->onMoveFirst);
                return Value();
              })
      .Method(kHasNext,
              [state, run](oskhost::HostCall&) {
                run(state->onHasNext);
                return Value::Boolean(state->cursor < state->items.size());
              })
      .Method(kGetNext,
              [state, run](oskhost::HostCall& c) {
                run(state->onGetNext);
                if (state->cursor >= state->items.size()) return Value::NilString();
                return Value::Own(c.host().NewString(state->items[state->cursor++]));
              })
      .Method(kPeekNext, [](oskhost::HostCall&) { return Value::NilString(); })
      .OnDestroy([state, run](REALobject) { run(state->onDestroy); });
  return h.NewHostObject(name);
}

class MultiCallbackTest : public PluginTest {
 protected:
  void SetUp() override { Start(kIteration, {"oskinterfaces", "osktokenizer"}); }
  std::vector<std::string> Read(REALobject multi) { return Drain(host(), multi, 100); }
};

enum class Hook { MoveFirst, HasNext, GetNext };
enum class Nested { NextToken, SkipTokens, PeekNext, MoveFirst, Iterator, Constructor };

const char* HookName(Hook hook) {
  switch (hook) {
    case Hook::MoveFirst: return "MoveFirst";
    case Hook::HasNext: return "HasNext";
    case Hook::GetNext: return "GetNext";
  }
  return "";
}

const char* NestedName(Nested nested) {
  switch (nested) {
    case Nested::NextToken: return "NextToken";
    case Nested::SkipTokens: return "SkipTokens";
    case Nested::PeekNext: return "PeekNext";
    case Nested::MoveFirst: return "MoveFirst";
    case Nested::Iterator: return "Iterator";
    case Nested::Constructor: return "Constructor";
  }
  return "";
}

// Every method of the delimiter iterator calls every changing method of the
// tokenizer reading it, on every call, during construction and each later
// rebuild. The tokenizer is the only holder of the iterator, so releasing
// it in the middle would destroy it. The tokens stay "a", "b", "c".
TEST_F(MultiCallbackTest, IteratorCallingBackIntoTheListReadingIt) {
  for (Hook hook : {Hook::MoveFirst, Hook::HasNext, Hook::GetNext}) {
    for (Nested nested : {Nested::NextToken, Nested::SkipTokens, Nested::PeekNext, Nested::MoveFirst,
                          Nested::Iterator, Nested::Constructor}) {
      SCOPED_TRACE(std::string(HookName(hook)) + " calls " + NestedName(nested));
      ObjectRef multi = host().New("StringMultiTokenizerList");
      auto state = std::make_shared<HookedDelims>();
      state->items = {";", ",", "|"};
      ObjectRef other = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{"b"});
      StringRef otherSource = host().NewString("xbx");
      auto results = std::make_shared<std::vector<std::string>>();
      std::function<void()> call = [&host = host(), raw = multi.get(), nested, results, other = other.get(),
                                    otherSource = otherSource.get()] {
        switch (nested) {
          case Nested::NextToken: results->push_back(host.Call(raw, kNextToken).Text()); break;
          case Nested::SkipTokens: host.Call(raw, kSkipTokens, RBInteger{2}); break;
          case Nested::PeekNext: results->push_back(host.Call(raw, kPeekNext).Text()); break;
          case Nested::MoveFirst: host.Call(raw, kMoveFirst); break;
          case Nested::Iterator: {
            ObjectRef loop = host.Call(raw, kIterator).TakeObject();
            EXPECT_EQ(loop.get(), raw);
            EXPECT_FALSE(host.Call(raw, kMoveNext).AsBool());
            break;
          }
          case Nested::Constructor: host.Call(raw, kMultiConstructor, otherSource, other); break;
        }
        EXPECT_FALSE(host.Get(raw, "HasMoreTokens").AsBool()) << "a token while the delimiters are read";
      };
      (hook == Hook::MoveFirst ? state->onMoveFirst : hook == Hook::HasNext ? state->onHasNext : state->onGetNext) =
          call;
      ObjectRef delims = NewHookedDelims(host(), state);
      REALobject delimsHandle = delims.get();
      host().Call(multi, kMultiConstructor, host().NewString("a,b,c"), delims);
      delims.Reset();
      EXPECT_EQ(host().RefCount(delimsHandle), 1) << "the list is the iterator's only holder";

      EXPECT_THAT(Read(multi), ElementsAre("a", "b", "c"));
      host().Call(multi, kMoveFirst);
      EXPECT_THAT(Read(multi), ElementsAre("a", "b", "c"));
      EXPECT_THAT(ForEachTexts(host(), multi, 100), ElementsAre("a", "b", "c"));
      EXPECT_THAT(*results, Each(std::string())) << "nothing is cut while the delimiters are read";
      EXPECT_FALSE(results->empty() && (nested == Nested::NextToken || nested == Nested::PeekNext));

      EXPECT_EQ(host().RefCount(other.get()), 1) << "an ignored Constructor keeps nothing";
      EXPECT_EQ(host().RefCount(otherSource.get()), 1);
      state->onMoveFirst = state->onHasNext = state->onGetNext = nullptr;
      multi.Reset();
      EXPECT_FALSE(host().IsAlive(delimsHandle));
    }
  }
}

// Two lists that read their delimiters from each other, or a list that
// reads its own, stop at the list already being rebuilt: it has no token
// meanwhile, so the inner list gets no delimiter, and neither does the
// outer one. No stack overflow, nothing held twice.
TEST_F(MultiCallbackTest, ListsReadingEachOtherStopInsteadOfRecursing) {
  ObjectRef a = NewMulti(host(), "1;2", {";"});
  ObjectRef b = NewMulti(host(), "x,y", {","});
  host().Call(a, kMultiConstructor, host().NewString("p,q"), b);  // b yields "x", "y" as delimiters
  EXPECT_THAT(Read(a), ElementsAre("p,q"));
  host().Call(b, kMultiConstructor, host().NewString("x,y"), a);  // b reads a, which reads b
  EXPECT_FALSE(host().Get(a, "HasMoreTokens").AsBool());
  EXPECT_FALSE(host().Get(b, "HasMoreTokens").AsBool());
  host().Call(a, kMoveFirst);
  ObjectRef loop = host().Call(b, kIterator).TakeObject();
  EXPECT_THAT(Read(a), IsEmpty());
  EXPECT_THAT(ForEachTexts(host(), b), IsEmpty());
  loop.Reset();
  EXPECT_EQ(host().RefCount(a.get()), 2);
  EXPECT_EQ(host().RefCount(b.get()), 2);

  host().Call(a, kMultiConstructor, host().NewString("s,t"), a);  // its own delimiters
  EXPECT_THAT(Read(a), IsEmpty());
  EXPECT_EQ(host().RefCount(a.get()), 3);  // the test, b and a itself
  EXPECT_EQ(host().RefCount(b.get()), 1);

  // Breaking the cycles lets both die.
  ObjectRef plain = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{","});
  host().Call(a, kMultiConstructor, host().NewString("s,t"), plain);
  host().Call(b, kMultiConstructor, host().NewString("x,y"), plain);
  EXPECT_THAT(Read(a), ElementsAre("s", "t"));
  EXPECT_THAT(Read(b), ElementsAre("x", "y"));
}

// Releasing the previous iterator (second Constructor) or the held one
// (destructor) runs its destructor, which calls back: the list it finds
// has no token and ignores rebuilds and Constructor calls, so nothing
// leaks and the new delimiters are read in full.
TEST_F(MultiCallbackTest, IteratorDestructorCallingBackIntoTheList) {
  StringRef stray = host().NewString("stray;source");
  ObjectRef strayDelims = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{";"});
  ObjectRef multi = host().New("StringMultiTokenizerList");
  auto seen = std::make_shared<std::vector<std::string>>();
  auto state = std::make_shared<HookedDelims>();
  state->items = {","};
  state->onDestroy = [&host = host(), raw = multi.get(), seen, stray = stray.get(), strayDelims = strayDelims.get()] {
    seen->push_back(host.Call(raw, kNextToken).Text());
    host.Call(raw, kMoveFirst);
    host.Call(raw, kMultiConstructor, stray, strayDelims);
    seen->push_back(host.Get(raw, "HasMoreTokens").AsBool() ? "token" : "none");
  };
  {
    ObjectRef first = NewHookedDelims(host(), state);
    host().Call(multi, kMultiConstructor, host().NewString("a,b"), first);
  }
  ObjectRef second = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{"|"});
  host().Call(multi, kMultiConstructor, host().NewString("c|d,e"), second);
  EXPECT_THAT(*seen, ElementsAre("", "none"));
  EXPECT_THAT(Read(multi), ElementsAre("c", "d,e"));

  seen->clear();
  {
    ObjectRef last = NewHookedDelims(host(), state);
    host().Call(multi, kMultiConstructor, host().NewString("f,g"), last);
  }
  EXPECT_EQ(host().Call(multi, kNextToken).Text(), "f");
  multi.Reset();
  EXPECT_THAT(*seen, ElementsAre("", "none"));
  EXPECT_EQ(host().RefCount(stray.get()), 1);
  EXPECT_EQ(host().RefCount(strayDelims.get()), 1);
  EXPECT_EQ(host().RefCount(second.get()), 1);
}

}  // namespace
}  // namespace osktest
