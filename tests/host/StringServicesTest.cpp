// The host's string and Variant services count characters, not bytes, and
// give every string they return one reference for the caller.
#include "PluginTest.h"

namespace osktest {
namespace {

using LoadGlobal = void* (*)(const char*, const char*);
using LenFn = RBInteger (*)(REALstring);
using InStrFn = RBInteger (*)(RBInteger, REALstring, REALstring);
using MidFn = REALstring (*)(REALstring, RBInteger, RBInteger);
using Mid2Fn = REALstring (*)(REALstring, RBInteger);
using StrCompFn = RBInteger (*)(REALstring, REALstring, RBInteger);
using GetIntFn = bool (*)(REALobject, const char*, RBInteger*);
using ToStringFn = REALstring (*)(REALobject);

// Each test starts a host with the kIteration profile before it runs. Services are fetched as raw
// function pointers and called directly.
class StringServicesTest : public PluginTest {
 protected:
  void SetUp() override { Start(kIteration, {}); }
  template <typename Fn>
  Fn Global(const char* declaration) {
    auto load = reinterpret_cast<LoadGlobal>(Host::Resolver()("REALLoadGlobalMethod"));
    return reinterpret_cast<Fn>(load(nullptr, declaration));
  }
  template <typename Fn>
  Fn Entry(const char* key) {
    // Looks up a host entry point by its key and casts it unchecked to Fn.
    return reinterpret_cast<Fn>(Host::Resolver()(key));
  }
  // Adopt takes over the one reference each returned string carries for the caller, so the string
  // is released when the temporary StringRef goes.
  std::string Take(REALstring s) { return StringRef::Adopt(s).Text(); }
};

TEST_F(StringServicesTest, LenInStrAndMidCountCharacters) {
  auto len = Global<LenFn>("Len(str as String) as Integer");
  auto inStr = Global<InStrFn>("InStr(start as Integer,source as String,find as String) as Integer");
  auto mid = Global<MidFn>("Mid(source as String,start as Integer,length as Integer) as String");
  auto mid2 = Global<Mid2Fn>("Mid(source as String,start as Integer) as String");
  // Seven characters in eleven bytes: é and é take 2 bytes each and € takes 3. In character
  // positions, counted from 1, the commas sit at 4 and 6.
  StringRef text = host().NewString("\xC3\xA9t\xC3\xA9,\xE2\x82\xAC,z");  // "été,€,z"
  StringRef comma = host().NewString(",");
  StringRef empty = host().NewString("");
  EXPECT_EQ(len(text), 7);
  EXPECT_EQ(len(nullptr), 0);
  // InStr counts from 1 and returns a character position. Starting at 5 skips the first comma, so
  // the answer is 6. From 7 only "z" remains, so the result is 0, and a start past the end (9)
  // also gives 0. An empty find returns the start itself, here 3.
  EXPECT_EQ(inStr(1, text, comma), 4);
  EXPECT_EQ(inStr(5, text, comma), 6);
  EXPECT_EQ(inStr(7, text, comma), 0);
  EXPECT_EQ(inStr(9, text, comma), 0);
  EXPECT_EQ(inStr(3, text, empty), 3);
  // Mid counts characters, so 3 characters yield the 5 bytes of "été". A length running past the
  // end is cut at the end, a length of 0 is empty, and the two-argument form takes everything from
  // the start on.
  EXPECT_EQ(Take(mid(text, 1, 3)), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Take(mid(text, 5, 1)), "\xE2\x82\xAC");
  EXPECT_EQ(Take(mid(text, 7, 10)), "z");
  EXPECT_EQ(Take(mid(text, 2, 0)), "");
  EXPECT_EQ(Take(mid2(text, 6)), ",z");
  EXPECT_EQ(Take(mid2(text, 20)), "");
  EXPECT_EQ(Take(mid2(nullptr, 1)), "");
}

// Mode 0 compares bytes, so "A" (0x41) sorts before "a" (0x61) and gives -1. Mode 1 ignores case,
// so the same pair gives 0. A proper prefix sorts first, and a null second string sorts below
// "apples". The call counts show StrComp answered all four calls itself and never used the
// StringStrCompare entry.
TEST_F(StringServicesTest, StrCompModes) {
  auto strComp = Global<StrCompFn>("StrComp(a as String,b as String,compareMode as Integer) as Integer");
  ASSERT_NE(strComp, nullptr);
  StringRef upper = host().NewString("Apple");
  StringRef lower = host().NewString("apple");
  StringRef longer = host().NewString("apples");
  EXPECT_EQ(strComp(upper, lower, 0), -1);
  EXPECT_EQ(strComp(upper, lower, 1), 0);
  EXPECT_EQ(strComp(lower, longer, 1), -1);
  EXPECT_EQ(strComp(longer, nullptr, 1), 1);
  EXPECT_EQ(host().Calls("StrComp(a as String,b as String,compareMode as Integer) as Integer"), 4u);
  EXPECT_EQ(host().Calls("StringStrCompare"), 0u);
}

// A case-folding host: InStr matches character by character, each pair equal
// once case-folded; StrComp mode 1 orders the case-folded texts. Without the
// profile InStr compares bytes and StrComp folds ASCII letters only.
TEST_F(StringServicesTest, CaseFoldingProfileIgnoresCaseInInStrAndStrComp) {
  // One InStr case, with its expected result on a plain host and on a case-folding host.
  struct FindCase {
    const char* source;
    RBInteger start;
    const char* find;
    RBInteger plain;
    RBInteger folded;
  };
  // "aXbxc" searched for "x" from 1 finds the byte match at 4 on a plain host, but on a folding
  // host "X" at 2 already matches. Searched for "X" from 3, the plain host has no further "X" and
  // returns 0, while the folding host finds "x" at 4. An empty find returns the start on both
  // hosts.
  const FindCase finds[] = {
      {"aXbxc", 1, "x", 4, 2},
      {"aXbxc", 3, "X", 0, 4},
      {"\xC3\x89t\xC3\xA9", 1, "\xC3\xA9", 3, 1},           // E with acute accent, capital and small
      {"\xCE\xA3\xCE\xA3", 2, "\xCF\x82", 0, 2},           // final sigma folds like capital sigma
      {"a\xE1\xBA\x9E" "b", 1, "\xC3\x9F", 0, 2},           // capital sharp s folds like sharp s
      {"aSSb", 1, "\xC3\x9F", 0, 0},                         // but two letters never match one
      {"x\xFFX\xFF", 2, "\xFFx", 0, 2},                      // bytes that are not text match themselves
      {"abc", 2, "", 2, 2},
  };
  // One StrComp mode-1 case, with the expected sign on a plain host and on a case-folding host.
  struct CompareCase {
    const char* a;
    const char* b;
    RBInteger plain;
    RBInteger folded;
  };
  // "STRASSE" against "straße": a plain host folds ASCII only, so "s" (0x73) meets the first byte
  // 0xC3 of ß and gives -1. A folding host treats the two as equal. "b" against "A" gives 1 on
  // both hosts, because ASCII folding is common to both.
  const CompareCase compares[] = {
      {"Apple", "apple", 0, 0},
      {"\xC3\x89" "cole", "\xC3\xA9" "COLE", -1, 0},
      {"STRASSE", "stra\xC3\x9F" "e", -1, 0},
      {"b", "A", 1, 1},
      {"ab", "A", 1, 1},
  };
  // A fresh host is started for each profile, and the services are looked up again from that host.
  for (bool fold : {false, true}) {
    HostProfile profile = HostProfile::Version(kIteration);
    profile.foldCase = fold;
    Start(profile, {});
    SCOPED_TRACE(fold ? "case-folding host" : "plain host");
    auto inStr = Global<InStrFn>("InStr(start as Integer,source as String,find as String) as Integer");
    auto strComp = Global<StrCompFn>("StrComp(a as String,b as String,compareMode as Integer) as Integer");
    for (const FindCase& c : finds) {
      StringRef source = host().NewString(c.source);
      StringRef find = host().NewString(c.find);
      EXPECT_EQ(inStr(c.start, source, find), fold ? c.folded : c.plain) << c.source << " / " << c.find;
    }
    for (const CompareCase& c : compares) {
      StringRef a = host().NewString(c.a);
      StringRef b = host().NewString(c.b);
      EXPECT_EQ(strComp(a, b, 1), fold ? c.folded : c.plain) << c.a << " / " << c.b;
      // Swapping the arguments must negate the result, which checks that the comparison is
      // antisymmetric in every case.
      EXPECT_EQ(strComp(b, a, 1), -(fold ? c.folded : c.plain)) << c.b << " / " << c.a;
      // Mode 0 compares bytes on every host.
      EXPECT_EQ(strComp(a, b, 0), std::string(c.a) < std::string(c.b) ? -1 : (std::string(c.a) == c.b ? 0 : 1));
    }
  }
}

TEST_F(StringServicesTest, VariantsConvertAndReadAsIntegers) {
  auto getInt = Entry<GetIntFn>("REALGetPropValueInteger");
  auto toString = Entry<ToStringFn>("variantToString");
  ObjectRef number = host().NewVariant(-12);
  ObjectRef text = host().NewVariantString("34abc");
  ObjectRef real = host().NewVariantDouble(2.75);
  ObjectRef flag = host().NewVariantBool(true);
  ObjectRef plain = oskhost::fixtures::PlainObject(host());
  RBInteger value = 0;
  EXPECT_TRUE(getInt(number, "IntegerValue", &value));
  EXPECT_EQ(value, -12);
  EXPECT_TRUE(getInt(text, "IntegerValue", &value));
  EXPECT_EQ(value, 34);
  EXPECT_TRUE(getInt(real, "IntegerValue", &value));
  EXPECT_EQ(value, 2);
  value = 77;
  EXPECT_FALSE(getInt(plain, "IntegerValue", &value));
  EXPECT_EQ(value, 77);
  EXPECT_EQ(Take(toString(number)), "-12");
  EXPECT_EQ(Take(toString(text)), "34abc");
  EXPECT_EQ(Take(toString(real)), "2.75");
  EXPECT_EQ(Take(toString(flag)), "True");
  EXPECT_EQ(toString(nullptr), nullptr);
}

}  // namespace
}  // namespace osktest
