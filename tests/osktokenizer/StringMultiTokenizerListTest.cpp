// StringMultiTokenizerList: the choice among several delimiters, pruning of
// delimiters that no longer occur, rebuilding from the caller's iterator,
// and delimiter iterators that are nil, incomplete or other tokenizers.
#include <limits>
#include <memory>

#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MultiTest : public PluginTest {
 protected:
  void SetUp() override { Start(kIteration, {"oskinterfaces", "osktokenizer"}); }
  std::string Next(REALobject multi) { return host().Call(multi, kNextToken).Text(); }
  bool HasMore(REALobject multi) { return host().Get(multi, "HasMoreTokens").AsBool(); }
  std::vector<std::string> Read(REALobject multi, std::size_t limit = 1000) {
    std::vector<std::string> tokens;
    while (HasMore(multi) && tokens.size() < limit) tokens.push_back(Next(multi));
    return tokens;
  }
};

struct ChoiceCase {
  const char* label;
  std::string source;
  std::vector<std::string> delims;
  std::vector<std::string> tokens;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }

class DelimiterChoice : public MultiTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DelimiterChoice, EarliestOccurrenceWinsThenListOrder) {
  const ChoiceCase& c = GetParam();
  ASSERT_EQ(ReferenceSplit(c.source, c.delims), c.tokens) << "the reference splitter disagrees with the table";
  ObjectRef multi = NewMulti(host(), c.source, c.delims);
  EXPECT_EQ(HasMore(multi), !c.tokens.empty());
  EXPECT_THAT(Read(multi), ElementsAreArray(c.tokens));
  EXPECT_EQ(Next(multi), "");
  EXPECT_THAT(ForEachTexts(host(), multi), ElementsAreArray(c.tokens));
  host().Call(multi, kMoveFirst);
  EXPECT_THAT(Drain(host(), multi), ElementsAreArray(c.tokens));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelimiterChoice,
    ::testing::Values(
        ChoiceCase{"TwoDelimiters", "x,y;z", {",", ";"}, {"x", "y", "z"}},
        ChoiceCase{"TwoDelimitersOtherOrder", "x,y;z", {";", ","}, {"x", "y", "z"}},
        ChoiceCase{"ShortFirstWinsATie", "x,,y", {",", ",,"}, {"x", "", "y"}},
        ChoiceCase{"LongFirstWinsATie", "x,,y", {",,", ","}, {"x", "y"}},
        ChoiceCase{"EarliestWinsWhateverTheOrder", "x;y,z", {",", ";"}, {"x", "y", "z"}},
        ChoiceCase{"EmptyDelimiterIgnored", "x,y", {"", ","}, {"x", "y"}},
        ChoiceCase{"NoDelimiters", "x,y", {}, {}},
        ChoiceCase{"OnlyEmptyDelimiters", "x,y", {"", ""}, {}},
        ChoiceCase{"EmptySource", "", {","}, {""}},
        ChoiceCase{"NeverOccurring", "a,b,c", {"#", ",", "@@"}, {"a", "b", "c"}},
        ChoiceCase{"DelimitersAtBothEnds", ";a,b;", {",", ";"}, {"", "a", "b", ""}},
        ChoiceCase{"OverlappingDelimiters", "abcd", {"bc", "cd"}, {"a", "d"}},
        ChoiceCase{"MultiByte", "\xC3\xA9\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9", {"\xF0\x9F\x98\x80", "\xE2\x82\xAC"},
                   {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.label); });

// A delimiter that no longer occurs costs one search and is then dropped;
// the next rebuild brings it back and the same tokens come again. One that
// occurs is searched again only once the position has passed where it was
// last found.
TEST_F(MultiTest, PruningDropsDelimitersUntilTheNextRebuild) {
  ObjectRef multi = NewMulti(host(), "a,b;c,d,e", {"#", ";", ","});
  host().ResetCounters();
  EXPECT_EQ(Next(multi), "a");  // all three searched, '#' dropped
  EXPECT_EQ(host().Calls(kInStrDecl), 3u);
  EXPECT_EQ(Next(multi), "b");  // ',' again; ';' is still ahead at 4
  EXPECT_EQ(host().Calls(kInStrDecl), 4u);
  EXPECT_EQ(Next(multi), "c");  // ';' searched again and dropped
  EXPECT_EQ(host().Calls(kInStrDecl), 5u);
  EXPECT_THAT(Read(multi), ElementsAre("d", "e"));
  EXPECT_EQ(host().Calls(kInStrDecl), 7u);
  EXPECT_FALSE(HasMore(multi));

  host().Call(multi, kMoveFirst);
  host().ResetCounters();
  EXPECT_EQ(Next(multi), "a");
  EXPECT_EQ(host().Calls(kInStrDecl), 3u);
  EXPECT_THAT(Read(multi), ElementsAre("b", "c", "d", "e"));
}

TEST_F(MultiTest, PeekNextAgreesWithNextTokenAndPrunesNothing) {
  ObjectRef multi = NewMulti(host(), "a;b,c", {"#", ";", ","});
  // Only a token step drops the absent '#': each peek searches it again.
  host().ResetCounters();
  EXPECT_EQ(host().Call(multi, kPeekNext).Text(), "a");
  EXPECT_EQ(host().Calls(kInStrDecl), 3u);
  EXPECT_EQ(host().Call(multi, kPeekNext).Text(), "a");
  EXPECT_EQ(host().Calls(kInStrDecl), 4u);
  for (const char* token : {"a", "b", "c"}) {
    EXPECT_EQ(host().Call(multi, kPeekNext).Text(), token);
    EXPECT_EQ(Next(multi), token);
  }
  EXPECT_EQ(host().Call(multi, kPeekNext).Text(), "");
}

// A rare delimiter far ahead is searched once, not at every token.
TEST_F(MultiTest, RareDelimiterIsSearchedOncePerOccurrence) {
  std::string source;
  std::vector<std::string> expected;
  for (int k = 0; k < 300; ++k) {
    source += std::to_string(k) + (k == 150 || k == 298 ? ";" : ",");
    expected.push_back(std::to_string(k));
  }
  source += "end";
  expected.push_back("end");
  for (const std::vector<std::string>& delims : {std::vector<std::string>{";", ","}, {",", ";"}}) {
    ObjectRef multi = NewMulti(host(), source, delims);
    host().ResetCounters();
    EXPECT_THAT(Read(multi), ElementsAreArray(expected));
    // One search per ',' token, three for ';' (two hits, one miss), one last miss for ','.
    EXPECT_EQ(host().Calls(kInStrDecl), 298u + 3u + 1u);
  }
}

TEST_F(MultiTest, SkipTokensStopsAtTheEndAndIgnoresCountsBelowOne) {
  const std::pair<RBInteger, std::vector<std::string>> cases[] = {
      {0, {"a", "b", "c"}},        {-1, {"a", "b", "c"}}, {std::numeric_limits<RBInteger>::min(), {"a", "b", "c"}},
      {2, {"c"}},                  {3, {}},               {std::numeric_limits<RBInteger>::max(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ObjectRef multi = NewMulti(host(), "a b,c", {" ", ","});
    host().Call(multi, kSkipTokens, c.first);
    EXPECT_THAT(Read(multi), ElementsAreArray(c.second));
  }
}

// Changes to the caller's delimiters take effect at the next rebuild only.
TEST_F(MultiTest, DelimiterCollectionChangesTakeEffectAtTheNextRebuild) {
  auto delims = std::make_shared<std::vector<std::string>>(std::vector<std::string>{","});
  ObjectRef iterator = oskhost::fixtures::StringIterator(host(), delims);
  ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("a,b;c"), iterator);
  delims->push_back(";");
  EXPECT_EQ(Next(multi), "a");
  EXPECT_EQ(Next(multi), "b;c");
  host().Call(multi, kMoveFirst);
  EXPECT_THAT(Read(multi), ElementsAre("a", "b", "c"));

  delims->assign({";"});
  EXPECT_THAT(ForEachTexts(host(), multi), ElementsAre("a,b", "c"));

  // An empty collection leaves nothing to split, and nothing to release twice.
  delims->clear();
  host().Call(multi, kMoveFirst);
  EXPECT_FALSE(HasMore(multi));
  EXPECT_EQ(Next(multi), "");
  multi.Reset();
  EXPECT_EQ(host().RefCount(iterator.get()), 1);
}

// A rebuild rewinds the caller's iterator once, then reads it to its end:
// one HasNext and one GetNext per delimiter and a final HasNext.
TEST_F(MultiTest, RebuildReadsTheCallersIteratorOnceFromTheStart) {
  auto log = std::make_shared<std::vector<std::string>>();
  auto cursor = std::make_shared<std::size_t>(0);
  const std::vector<std::string> items = {"-", "", "+"};
  host()
      .DefineClass("LoggingDelims", "IStringIterator")
      .Method(kHasNext,
              [=](oskhost::HostCall&) {
                log->push_back("HasNext");
                return Value::Boolean(*cursor < items.size());
              })
      .Method(kGetNext,
              [=](oskhost::HostCall& c) {
                log->push_back("GetNext");
                return Value::Own(c.host().NewString(items[(*cursor)++]));
              })
      .Method(kMoveFirst,
              [=](oskhost::HostCall&) {
                log->push_back("MoveFirst");
                *cursor = 1;  // a rewind that lands on the second item shows MoveFirst ran first
                return Value();
              })
      .Method(kPeekNext, [](oskhost::HostCall&) { return Value::NilString(); });
  ObjectRef delims = host().NewHostObject("LoggingDelims");
  ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("a-b+c"), delims);
  EXPECT_THAT(*log, ElementsAre("MoveFirst", "HasNext", "GetNext", "HasNext", "GetNext", "HasNext"));
  EXPECT_THAT(Read(multi), ElementsAre("a-b", "c"));
  EXPECT_EQ(host().RefCount(delims.get()), 2);
  log->clear();
  ObjectRef loop = host().Call(multi, kIterator).TakeObject();
  EXPECT_EQ(loop.get(), multi.get());
  EXPECT_THAT(*log, ElementsAre("MoveFirst", "HasNext", "GetNext", "HasNext", "GetNext", "HasNext"));
  EXPECT_TRUE(host().Call(loop, kMoveNext).AsBool());
}

// A nil iterator, or one lacking a method the rebuild needs, is an empty
// delimiter set: no tokens, and nothing is called on it.
TEST_F(MultiTest, NilOrIncompleteDelimiterIteratorGivesNoTokens) {
  ExpectMisses({"HasNext() as Boolean", "GetNext() as String", "MoveFirst()"});
  host().ResetCounters();
  ObjectRef nilDelims = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("a,b"), nullptr);
  EXPECT_EQ(host().Calls("REALLoadObjectMethod"), 0u);
  EXPECT_FALSE(HasMore(nilDelims));
  EXPECT_EQ(Next(nilDelims), "");
  EXPECT_EQ(host().Call(nilDelims, kPeekNext).Text(), "");
  host().Call(nilDelims, kSkipTokens, RBInteger{3});
  host().Call(nilDelims, kMoveFirst);
  EXPECT_THAT(ForEachTexts(host(), nilDelims), IsEmpty());
  nilDelims.Reset();

  const char* rows[] = {kHasNext, kGetNext, kMoveFirst};
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(rows[missing]);
    auto calls = std::make_shared<int>(0);
    const std::string name = "Incomplete" + std::to_string(missing);
    oskhost::HostClass cls = host().DefineClass(name);
    for (int row = 0; row < 3; ++row) {
      if (row == missing) continue;
      cls.Method(rows[row], [calls, row](oskhost::HostCall& c) {
        ++*calls;
        if (row == 0) return Value::Boolean(true);
        if (row == 1) return Value::Own(c.host().NewString(","));
        return Value();
      });
    }
    ObjectRef delims = host().NewHostObject(name);
    ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("a,b"), delims);
    EXPECT_EQ(*calls, 0);
    EXPECT_FALSE(HasMore(multi));
    EXPECT_THAT(ForEachTexts(host(), multi), IsEmpty());
    EXPECT_EQ(*calls, 0);
  }
}

// The other tokenizers serve as delimiter iterators: the rebuild rewinds
// them and reads them to their end, every time.
TEST_F(MultiTest, OtherTokenizersServeAsDelimiterIterators) {
  for (Kind kind : {Kind::Array, Kind::List}) {
    SCOPED_TRACE(KindName(kind));
    ObjectRef delims = NewTokenizer(host(), kind, ";|,||", "|");  // ";", ",", "", ""
    EXPECT_EQ(host().Call(delims, kGetNext).Text(), ";");       // the rebuild rewinds it anyway
    ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("a;b,c"), delims);
    EXPECT_FALSE(host().Call(delims, kHasNext).AsBool());
    EXPECT_THAT(Read(multi), ElementsAre("a", "b", "c"));
    EXPECT_THAT(ForEachTexts(host(), multi), ElementsAre("a", "b", "c"));
    multi.Reset();
    EXPECT_EQ(host().RefCount(delims.get()), 1);
  }
  // A multi-delimiter list can feed another one.
  ObjectRef inner = NewMulti(host(), "#x@", {"x"});  // "#", "@"
  ObjectRef outer = host().New("StringMultiTokenizerList", kMultiConstructor, host().NewString("1#2@3"), inner);
  EXPECT_THAT(Read(outer), ElementsAre("1", "2", "3"));
}

// Each delimiter is held once while it is in the list; the source and the
// caller's iterator are held until the object dies.
TEST_F(MultiTest, HoldsSourceAndIteratorUntilDestroyed) {
  StringRef source = host().NewString("a,b");
  ObjectRef delims = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{",", "#"});
  ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, source, delims);
  EXPECT_EQ(host().RefCount(source.get()), 2);
  EXPECT_EQ(host().RefCount(delims.get()), 2);
  EXPECT_EQ(Next(multi), "a");
  multi.Reset();
  EXPECT_EQ(host().RefCount(source.get()), 1);
  EXPECT_EQ(host().RefCount(delims.get()), 1);
  // An instance no Constructor filled is destroyed cleanly.
  ObjectRef bare = host().New("StringMultiTokenizerList");
  EXPECT_FALSE(HasMore(bare));
  EXPECT_EQ(Next(bare), "");
}

// A second Constructor call takes the new source and iterator and gives
// back the first ones and their delimiters.
TEST_F(MultiTest, ConstructorCalledAgainReleasesTheFirstSourceAndIterator) {
  StringRef first = host().NewString("a,b");
  ObjectRef firstDelims = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{","});
  ObjectRef multi = host().New("StringMultiTokenizerList", kMultiConstructor, first, firstDelims);
  ObjectRef secondDelims = oskhost::fixtures::StringIterator(host(), std::vector<std::string>{";"});
  host().Call(multi, kMultiConstructor, host().NewString("c;d,e"), secondDelims);
  EXPECT_EQ(host().RefCount(first.get()), 1);
  EXPECT_EQ(host().RefCount(firstDelims.get()), 1);
  EXPECT_EQ(host().RefCount(secondDelims.get()), 2);
  EXPECT_THAT(Read(multi), ElementsAre("c", "d,e"));
  // Constructing again with the same iterator keeps exactly one hold on it.
  host().Call(multi, kMultiConstructor, host().NewString("f;g"), secondDelims);
  EXPECT_EQ(host().RefCount(secondDelims.get()), 2);
  EXPECT_THAT(Read(multi), ElementsAre("f", "g"));
}

}  // namespace
}  // namespace osktest
