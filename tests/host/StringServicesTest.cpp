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
    return reinterpret_cast<Fn>(Host::Resolver()(key));
  }
  std::string Take(REALstring s) { return StringRef::Adopt(s).Text(); }
};

TEST_F(StringServicesTest, LenInStrAndMidCountCharacters) {
  auto len = Global<LenFn>("Len(str as String) as Integer");
  auto inStr = Global<InStrFn>("InStr(start as Integer,source as String,find as String) as Integer");
  auto mid = Global<MidFn>("Mid(source as String,start as Integer,length as Integer) as String");
  auto mid2 = Global<Mid2Fn>("Mid(source as String,start as Integer) as String");
  StringRef text = host().NewString("\xC3\xA9t\xC3\xA9,\xE2\x82\xAC,z");  // "été,€,z"
  StringRef comma = host().NewString(",");
  StringRef empty = host().NewString("");
  EXPECT_EQ(len(text), 7);
  EXPECT_EQ(len(nullptr), 0);
  EXPECT_EQ(inStr(1, text, comma), 4);
  EXPECT_EQ(inStr(5, text, comma), 6);
  EXPECT_EQ(inStr(7, text, comma), 0);
  EXPECT_EQ(inStr(9, text, comma), 0);
  EXPECT_EQ(inStr(3, text, empty), 3);
  EXPECT_EQ(Take(mid(text, 1, 3)), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Take(mid(text, 5, 1)), "\xE2\x82\xAC");
  EXPECT_EQ(Take(mid(text, 7, 10)), "z");
  EXPECT_EQ(Take(mid(text, 2, 0)), "");
  EXPECT_EQ(Take(mid2(text, 6)), ",z");
  EXPECT_EQ(Take(mid2(text, 20)), "");
  EXPECT_EQ(Take(mid2(nullptr, 1)), "");
}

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
