// StringTokenizerArray: tokens by index and subscript, the cursor that
// IStringIterator and the for-each loop share, and the cost of the split.
#include <limits>

#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ArrayTest : public PluginTest {
 protected:
  void SetUp() override { Start(kIteration, {"oskinterfaces", "osktokenizer"}); }
  ObjectRef Array(const std::string& source, const std::string& delim) {
    return NewTokenizer(host(), Kind::Array, source, delim);
  }
  std::string At(REALobject array, RBInteger n) { return host().Call(array, kTokenAt, n).Text(); }
  std::string Next(REALobject array) { return host().Call(array, kGetNext).Text(); }
};

TEST_F(ArrayTest, TokenAtOutOfRangeIsEmptyAndTheSubscriptIsTokenAt) {
  ObjectRef array = Array("x,y,,z", ",");
  EXPECT_EQ(host().Get(array, "TokenCount").AsInteger(), 4);
  const RBInteger outside[] = {0, -1, 5, 6, std::numeric_limits<RBInteger>::min(),
                               std::numeric_limits<RBInteger>::max()};
  for (RBInteger n : outside) {
    Value token = host().Call(array, kTokenAt, n);
    EXPECT_EQ(token.String(), nullptr) << n;
    EXPECT_EQ(host().Call(array, kSubscript, n).String(), nullptr) << n;
  }
  const char* expected[] = {"x", "y", "", "z"};
  for (RBInteger n = 1; n <= 4; ++n) {
    EXPECT_EQ(At(array, n), expected[n - 1]);
    EXPECT_EQ(host().Call(array, kSubscript, n).Text(), expected[n - 1]);
  }
  // Each call cuts a new string.
  Value first = host().Call(array, kTokenAt, RBInteger{1});
  Value again = host().Call(array, kTokenAt, RBInteger{1});
  EXPECT_NE(first.String(), again.String());
  // Index access does not move the cursor.
  EXPECT_EQ(Next(array), "x");
}

TEST_F(ArrayTest, EmptyDelimiterGivesNoTokensOnAnyRoad) {
  ObjectRef array = Array("xyz", "");
  EXPECT_EQ(host().Get(array, "TokenCount").AsInteger(), 0);
  EXPECT_FALSE(host().Call(array, kHasNext).AsBool());
  EXPECT_EQ(At(array, 1), "");
  EXPECT_EQ(Next(array), "");
  EXPECT_EQ(host().Call(array, kPeekNext).Text(), "");
}

TEST_F(ArrayTest, CursorServesPeekGetNextAndMoveFirst) {
  ObjectRef array = Array("a b c", " ");
  EXPECT_EQ(host().Call(array, kPeekNext).Text(), "a");
  EXPECT_EQ(Next(array), "a");
  EXPECT_EQ(host().Call(array, kPeekNext).Text(), "b");
  EXPECT_EQ(Next(array), "b");
  EXPECT_EQ(Next(array), "c");
  EXPECT_FALSE(host().Call(array, kHasNext).AsBool());
  EXPECT_EQ(Next(array), "");
  EXPECT_EQ(host().Call(array, kPeekNext).Text(), "");
  host().Call(array, kMoveFirst);
  EXPECT_THAT(Drain(host(), array), ElementsAre("a", "b", "c"));
}

TEST_F(ArrayTest, ForEachSharesTheCursorWithGetNext) {
  ObjectRef array = Array("a b c d", " ");
  EXPECT_EQ(Next(array), "a");
  EXPECT_EQ(Next(array), "b");
  // The loop starts again from the first token and stops after two.
  EXPECT_THAT(ForEachTexts(host(), array, 2), ElementsAre("a", "b"));
  EXPECT_EQ(Next(array), "c");

  ObjectRef iterator = host().Call(array, kIterator).TakeObject();
  EXPECT_EQ(iterator.get(), array.get());
  EXPECT_EQ(host().RefCount(array.get()), 2);
  EXPECT_TRUE(host().Call(iterator, kMoveNext).AsBool());
  EXPECT_TRUE(host().Call(iterator, kMoveNext).AsBool());
  EXPECT_EQ(host().VariantText(host().Call(iterator, kValue).Object()), "a");
  EXPECT_EQ(host().VariantText(host().Call(iterator, kValue).Object()), "b");
  // A nested loop over the same object runs the shared cursor to the end.
  EXPECT_THAT(ForEachTexts(host(), array), ElementsAre("a", "b", "c", "d"));
  EXPECT_FALSE(host().Call(iterator, kMoveNext).AsBool());
  EXPECT_EQ(host().VariantText(host().Call(iterator, kValue).Object()), "");
}

// 41 tokens take the table past its first 40 spans.
TEST_F(ArrayTest, ManyTokensAcrossSeveralTableGrowths) {
  for (int tokens : {39, 40, 41, 80, 81, 200}) {
    SCOPED_TRACE(tokens);
    std::vector<std::string> expected;
    std::string source;
    for (int i = 0; i < tokens; ++i) {
      expected.push_back(std::to_string(i) + (i % 3 == 0 ? "\xC3\xA9" : ""));
      source += (i ? "::" : "") + expected.back();
    }
    ObjectRef array = Array(source, "::");
    ASSERT_EQ(host().Get(array, "TokenCount").AsInteger(), tokens);
    EXPECT_EQ(At(array, tokens), expected.back());
    EXPECT_EQ(At(array, 41), tokens >= 41 ? expected[40] : "");
    EXPECT_THAT(Drain(host(), array), ElementsAreArray(expected));
  }
}

// The split costs one InStr per token, one Len for the delimiter and one
// for the last token; no token string is cut until it is asked for.
TEST_F(ArrayTest, ConstructionCutsNoTokens) {
  StringRef source = host().NewString("a,b,c,d");
  StringRef delim = host().NewString(",");
  host().ResetCounters();
  ObjectRef array = host().New("StringTokenizerArray", kPairConstructor, source, delim);
  EXPECT_EQ(host().Calls(kInStrDecl), 4u);
  EXPECT_EQ(host().Calls(kLenDecl), 2u);
  EXPECT_EQ(host().Calls(kMidDecl), 0u);
  EXPECT_EQ(host().Calls(kMid2Decl), 0u);
  EXPECT_EQ(host().RefCount(source.get()), 2);
  EXPECT_EQ(host().RefCount(delim.get()), 2);
  EXPECT_EQ(At(array, 3), "c");
  EXPECT_EQ(host().Calls(kMidDecl), 1u);
  array.Reset();
  EXPECT_EQ(host().RefCount(source.get()), 1);
  EXPECT_EQ(host().RefCount(delim.get()), 1);
}

// A second Constructor call splits the new string and gives back the first
// strings and table.
TEST_F(ArrayTest, ConstructorCalledAgainStartsOver) {
  StringRef first = host().NewString("a,b,c");
  ObjectRef array = host().New("StringTokenizerArray", kPairConstructor, first, host().NewString(","));
  EXPECT_EQ(Next(array), "a");
  host().Call(array, kPairConstructor, host().NewString("x;y"), host().NewString(";"));
  EXPECT_EQ(host().RefCount(first.get()), 1);
  EXPECT_EQ(host().Get(array, "TokenCount").AsInteger(), 2);
  EXPECT_THAT(Drain(host(), array), ElementsAre("x", "y"));
  // An instance no Constructor filled answers with nothing and dies cleanly.
  ObjectRef bare = host().New("StringTokenizerArray");
  EXPECT_EQ(host().Get(bare, "TokenCount").AsInteger(), 0);
  EXPECT_EQ(At(bare, 1), "");
  EXPECT_EQ(Next(bare), "");
}

// Before 2010.04 the subscript row is not there; from 2010.04 it is.
TEST_F(PluginTest, SubscriptRowFollowsTheVersion) {
  {
    Host& h = Start(kBeforeFramework, {"oskinterfaces", "osktokenizer"});
    ObjectRef array = NewTokenizer(h, Kind::Array, "p-q", "-");
    EXPECT_THROW(h.Call(array, kSubscript, RBInteger{1}), oskhost::HostError);
    EXPECT_EQ(h.Call(array, kTokenAt, RBInteger{2}).Text(), "q");
  }
  ExpectCleanLedger();
  Host& h = Start(kFramework, {"oskinterfaces", "osktokenizer"});
  ObjectRef array = NewTokenizer(h, Kind::Array, "p-q", "-");
  EXPECT_EQ(h.Call(array, kSubscript, RBInteger{2}).Text(), "q");
  EXPECT_THROW(h.Call(array, kIterator), oskhost::HostError);
}

}  // namespace
}  // namespace osktest
