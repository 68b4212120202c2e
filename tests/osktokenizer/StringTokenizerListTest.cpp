// StringTokenizerList: the lazy reader, its skipping and peeking, and the
// one position that NextToken, IStringIterator and the for-each loop share.
#include <limits>

#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ListTest : public PluginTest {
 protected:
  void SetUp() override { Start(kIteration, {"oskinterfaces", "osktokenizer"}); }
  ObjectRef List(const std::string& source, const std::string& delim) {
    return NewTokenizer(host(), Kind::List, source, delim);
  }
  bool HasMore(REALobject list) { return host().Get(list, "HasMoreTokens").AsBool(); }
  std::string Next(REALobject list) { return host().Call(list, kNextToken).Text(); }
};

TEST_F(ListTest, HasMoreTokensTurnsFalseOnlyAfterTheLastToken) {
  ObjectRef list = List("x,y", ",");
  EXPECT_TRUE(HasMore(list));
  EXPECT_EQ(Next(list), "x");
  EXPECT_TRUE(HasMore(list));
  EXPECT_EQ(Next(list), "y");
  EXPECT_FALSE(HasMore(list));
  EXPECT_EQ(Next(list), "");
  EXPECT_FALSE(HasMore(list));

  // A trailing delimiter leaves one more, empty, token.
  ObjectRef trailing = List("x,", ",");
  EXPECT_EQ(Next(trailing), "x");
  EXPECT_TRUE(HasMore(trailing));
  EXPECT_EQ(Next(trailing), "");
  EXPECT_FALSE(HasMore(trailing));

  ObjectRef empty = List("abc", "");
  EXPECT_FALSE(HasMore(empty));
  EXPECT_FALSE(host().Call(empty, kHasNext).AsBool());
  EXPECT_EQ(Next(empty), "");
  host().Call(empty, kMoveFirst);
  EXPECT_FALSE(HasMore(empty));
}

struct SkipCase {
  RBInteger count;
  std::vector<std::string> rest;
};

TEST_F(ListTest, SkipTokensSkipsUpToTheEndAndIgnoresCountsBelowOne) {
  const SkipCase cases[] = {
      {0, {"a", "b", "c", "d"}},
      {-3, {"a", "b", "c", "d"}},
      {std::numeric_limits<RBInteger>::min(), {"a", "b", "c", "d"}},
      {1, {"b", "c", "d"}},
      {3, {"d"}},
      {4, {}},
      {5, {}},
      {std::numeric_limits<RBInteger>::max(), {}},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.count);
    ObjectRef list = List("a;b;c;d", ";");
    host().Call(list, kSkipTokens, c.count);
    EXPECT_EQ(HasMore(list), !c.rest.empty());
    EXPECT_THAT(Drain(host(), list), ElementsAreArray(c.rest));
  }
  // Skipping from the middle, and on an exhausted list.
  ObjectRef list = List("a;b;c", ";");
  EXPECT_EQ(Next(list), "a");
  host().Call(list, kSkipTokens, RBInteger{1});
  EXPECT_EQ(Next(list), "c");
  host().ResetCounters();
  host().Call(list, kSkipTokens, RBInteger{2});
  EXPECT_EQ(host().Calls(kInStrDecl), 0u);
}

TEST_F(ListTest, SkipTokensCutsAndReleasesEachSkippedToken) {
  ObjectRef list = List("a;b;c", ";");
  host().ResetCounters();
  host().Call(list, kSkipTokens, RBInteger{2});
  EXPECT_EQ(host().Calls(kInStrDecl), 2u);
  EXPECT_EQ(host().Calls(kMidDecl), 2u);
  EXPECT_EQ(host().Calls("REALUnlockString"), 2u);
  EXPECT_EQ(Next(list), "c");
}

TEST_F(ListTest, PeekNextAgreesWithTheNextTokenAndMovesNothing) {
  ObjectRef list = List("one two  three", " ");
  const std::vector<std::string> expected = {"one", "two", "", "three"};
  for (const std::string& token : expected) {
    EXPECT_EQ(host().Call(list, kPeekNext).Text(), token);
    EXPECT_EQ(host().Call(list, kPeekNext).Text(), token);
    EXPECT_TRUE(HasMore(list));
    EXPECT_EQ(Next(list), token);
  }
  EXPECT_FALSE(HasMore(list));
  EXPECT_EQ(host().Call(list, kPeekNext).Text(), "");
}

TEST_F(ListTest, MoveFirstAndANewLoopStartAgainFromTheFirstToken) {
  ObjectRef list = List("a|b|c", "|");
  EXPECT_THAT(Drain(host(), list), ElementsAre("a", "b", "c"));
  host().Call(list, kMoveFirst);
  EXPECT_THAT(Drain(host(), list), ElementsAre("a", "b", "c"));
  EXPECT_THAT(ForEachTexts(host(), list), ElementsAre("a", "b", "c"));
  EXPECT_THAT(ForEachTexts(host(), list), ElementsAre("a", "b", "c"));
}

// The loop and the explicit calls move one position: a loop stopped after
// one element leaves NextToken at the second, and a nested loop over the
// same object exhausts the outer one.
TEST_F(ListTest, ForEachSharesThePositionWithNextToken) {
  ObjectRef list = List("a|b|c", "|");
  EXPECT_EQ(Next(list), "a");
  EXPECT_THAT(ForEachTexts(host(), list, 1), ElementsAre("a"));
  EXPECT_EQ(Next(list), "b");

  ObjectRef iterator = host().Call(list, kIterator).TakeObject();
  EXPECT_EQ(iterator.get(), list.get());
  EXPECT_EQ(host().RefCount(list.get()), 2);
  // MoveNext twice skips nothing; Value twice gives two successive tokens.
  EXPECT_TRUE(host().Call(iterator, kMoveNext).AsBool());
  EXPECT_TRUE(host().Call(iterator, kMoveNext).AsBool());
  EXPECT_EQ(host().VariantText(host().Call(iterator, kValue).Object()), "a");
  EXPECT_THAT(ForEachTexts(host(), list), ElementsAre("a", "b", "c"));
  EXPECT_FALSE(host().Call(iterator, kMoveNext).AsBool());
  // Past the end Value gives a Variant of the empty string.
  Value last = host().Call(iterator, kValue);
  ASSERT_NE(last.Object(), nullptr);
  EXPECT_EQ(host().VariantText(last.Object()), "");
}

// A second Constructor call replaces the strings and gives back the first ones.
TEST_F(ListTest, ConstructorCalledAgainReleasesTheFirstStrings) {
  StringRef first = host().NewString("a,b");
  StringRef comma = host().NewString(",");
  ObjectRef list = host().New("StringTokenizerList", kPairConstructor, first, comma);
  EXPECT_EQ(host().RefCount(first.get()), 2);
  host().Call(list, kPairConstructor, host().NewString("c;d"), host().NewString(";"));
  EXPECT_EQ(host().RefCount(first.get()), 1);
  EXPECT_EQ(host().RefCount(comma.get()), 1);
  EXPECT_THAT(Drain(host(), list), ElementsAre("c", "d"));
  // The same strings again keep their references.
  StringRef same = host().NewString("e");
  host().Call(list, kPairConstructor, same, same);
  EXPECT_EQ(host().RefCount(same.get()), 3);
}

// The list keeps one reference to each string and no memory per token.
TEST_F(ListTest, HoldsBothStringsUntilItIsDestroyed) {
  StringRef source = host().NewString("a,b");
  StringRef delim = host().NewString(",");
  ObjectRef list = host().New("StringTokenizerList", kPairConstructor, source, delim);
  EXPECT_EQ(host().RefCount(source.get()), 2);
  EXPECT_EQ(host().RefCount(delim.get()), 2);
  list.Reset();
  EXPECT_EQ(host().RefCount(source.get()), 1);
  EXPECT_EQ(host().RefCount(delim.get()), 1);
  // An instance no Constructor filled is destroyed cleanly.
  ObjectRef bare = host().New("StringTokenizerList");
  EXPECT_FALSE(HasMore(bare));
  EXPECT_EQ(Next(bare), "");
}

}  // namespace
}  // namespace osktest
