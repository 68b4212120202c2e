// The token boundary rules, held by all three tokenizers alike and through
// every road they offer: GetNext, NextToken, TokenAt and the for-each loop.
// Positions are characters, so multi-byte UTF-8 text must split the same.
#include <optional>
#include <random>

#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct SplitCase {
  const char* label;
  std::string source;
  std::string delim;
  std::vector<std::string> tokens;
  // The tokens on a host whose InStr ignores case, where they differ.
  std::optional<std::vector<std::string>> foldedTokens = std::nullopt;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class Boundaries : public PluginTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Boundaries, EveryTokenizerGivesTheSameTokensOnEveryRoad) {
  const SplitCase& c = GetParam();
  Host& h = Start(kIteration, {"oskinterfaces", "osktokenizer"});
  ASSERT_EQ(ReferenceSplit(c.source, {c.delim}), c.tokens) << "the reference splitter disagrees with the table";
  // Where a delimiter matches is the host's to decide.
  const std::vector<std::string>& expected = h.profile().foldCase && c.foldedTokens ? *c.foldedTokens : c.tokens;
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    ObjectRef tokenizer = NewTokenizer(h, kind, c.source, c.delim);
    EXPECT_THAT(Drain(h, tokenizer), ElementsAreArray(expected));
    EXPECT_EQ(h.Call(tokenizer, kGetNext).Text(), "");
    EXPECT_EQ(h.Call(tokenizer, kPeekNext).Text(), "");
    EXPECT_THAT(ForEachTexts(h, tokenizer), ElementsAreArray(expected));
    if (kind == Kind::Array) {
      EXPECT_EQ(h.Get(tokenizer, "TokenCount").AsInteger(), static_cast<int64_t>(expected.size()));
      for (std::size_t n = 1; n <= expected.size(); ++n) {
        EXPECT_EQ(h.Call(tokenizer, kTokenAt, static_cast<RBInteger>(n)).Text(), expected[n - 1]);
      }
    } else {
      h.Call(tokenizer, kMoveFirst);
      std::vector<std::string> tokens;
      while (h.Get(tokenizer, "HasMoreTokens").AsBool() && tokens.size() <= expected.size()) {
        tokens.push_back(h.Call(tokenizer, kNextToken).Text());
      }
      EXPECT_THAT(tokens, ElementsAreArray(expected));
      EXPECT_EQ(h.Call(tokenizer, kNextToken).Text(), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Boundaries,
    ::testing::Values(
        SplitCase{"Plain", "x,y,z", ",", {"x", "y", "z"}},
        SplitCase{"AdjacentDelimiters", "x,y,,z", ",", {"x", "y", "", "z"}},
        SplitCase{"LeadingAndTrailing", ",a,", ",", {"", "a", ""}},
        SplitCase{"DelimiterAlone", ",", ",", {"", ""}},
        SplitCase{"EmptySource", "", ",", {""}},
        SplitCase{"EmptyDelimiter", "xyz", "", {}},
        SplitCase{"EmptySourceAndDelimiter", "", "", {}},
        SplitCase{"WholeStringDelimiter", "x<>y<>z", "<>", {"x", "y", "z"}},
        SplitCase{"PartOfADelimiter", "x<>y<>z", "<", {"x", ">y", ">z"}},
        SplitCase{"NoOverlap", "aaa", "aa", {"", "a"}},
        SplitCase{"NoOverlapEven", "aaaa", "aa", {"", "", ""}},
        SplitCase{"DelimiterLongerThanSource", "xyz", "xyzw", {"xyz"}},
        SplitCase{"DelimiterIsTheSource", "xyz", "xyz", {"", ""}},
        SplitCase{"NoOccurrence", "abc", ";", {"abc"}},
        SplitCase{"CaseAsTheHostDecides", "aXbxc", "x", {"aXb", "c"}, {{"a", "b", "c"}}},
        // "\xC3\x89" is "E" with acute accent, "\xC3\xA9" its small letter.
        SplitCase{"UnicodeCaseAsTheHostDecides", "\xC3\x89t\xC3\xA9\xC3\x89", "\xC3\xA9",
                  {"\xC3\x89t", "\xC3\x89"}, {{"", "t", "", ""}}},
        // Capital sharp s and sharp s fold alike; neither matches "SS", which
        // is two characters.
        SplitCase{"SharpSAsTheHostDecides", "a\xE1\xBA\x9E" "bSSc\xC3\x9F" "d", "\xC3\x9F",
                  {"a\xE1\xBA\x9E" "bSSc", "d"}, {{"a", "bSSc", "d"}}},
        SplitCase{"MultiByteText", "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80x",
                  ",", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80x"}},
        SplitCase{"MultiByteDelimiter", "a\xE2\x82\xAC\xE2\x82\xAC" "b\xE2\x82\xAC", "\xE2\x82\xAC",
                  {"a", "", "b", ""}},
        SplitCase{"MultiByteDelimiterBetweenMultiByteText",
                  "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xC3\xBC\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xE4\xB8\xAD",
                  "\xF0\x9F\x98\x80", {"\xC3\xA9\xC3\xA9", "\xC3\xBC", "", "\xE4\xB8\xAD"}},
        SplitCase{"LongDelimiterInMultiByteText", "\xC3\xA9<=>\xC3\xA9<=>", "<=>", {"\xC3\xA9", "\xC3\xA9", ""}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

// Nil strings are empty strings: a nil source with a delimiter gives one
// empty token; a nil delimiter gives none.
TEST_F(PluginTest, NilStringsCountAsEmpty) {
  Host& h = Start(kIteration, {"oskinterfaces", "osktokenizer"});
  for (Kind kind : {Kind::List, Kind::Array}) {
    SCOPED_TRACE(KindName(kind));
    ObjectRef nilSource = h.New(KindName(kind), kPairConstructor, nullptr, h.NewString(","));
    EXPECT_THAT(Drain(h, nilSource), ElementsAreArray({""}));
    ObjectRef nilDelimiter = h.New(KindName(kind), kPairConstructor, h.NewString("a,b"), nullptr);
    EXPECT_THAT(Drain(h, nilDelimiter), IsEmpty());
    ObjectRef bothNil = h.New(KindName(kind), kPairConstructor, nullptr, nullptr);
    EXPECT_THAT(ForEachTexts(h, bothNil), IsEmpty());
  }
  ObjectRef delims = oskhost::fixtures::StringIterator(h, std::vector<std::string>{","});
  ObjectRef multi = h.New("StringMultiTokenizerList", kMultiConstructor, nullptr, delims);
  EXPECT_THAT(Drain(h, multi), ElementsAreArray({""}));
}

// Random texts over an alphabet with one- to four-byte characters, split by
// every tokenizer and by the reference splitter in the test.
TEST_F(PluginTest, RandomTextsSplitLikeTheReference) {
  Host& h = Start(kIteration, {"oskinterfaces", "osktokenizer"});
  const std::vector<std::string> alphabet = {"a", "b", ",", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::mt19937 random(20240611u);
  auto text = [&](std::size_t maxLength) {
    std::string t;
    const std::size_t length = random() % (maxLength + 1);
    for (std::size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 150; ++round) {
    const std::string source = text(24);
    const std::string delim = text(3);
    SCOPED_TRACE("source '" + source + "' delimiter '" + delim + "'");
    const std::vector<std::string> expected = ReferenceSplit(source, {delim});
    for (Kind kind : kAllKinds) {
      ObjectRef tokenizer = NewTokenizer(h, kind, source, delim);
      ASSERT_EQ(Drain(h, tokenizer), expected) << KindName(kind);
    }
    std::vector<std::string> delims;
    for (std::size_t n = 1 + random() % 3; n > 0; --n) delims.push_back(text(2));
    ObjectRef multi = NewMulti(h, source, delims);
    ASSERT_EQ(Drain(h, multi), ReferenceSplit(source, delims))
        << "delimiters: " << ::testing::PrintToString(delims);
  }
}

}  // namespace
}  // namespace osktest
