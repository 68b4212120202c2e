// The binding layer as the host sees it: lazy resolution through cache
// slots, neutral results for missing entries, second keys, shared slots and
// the string helpers, observed through a probe plug-in loaded into the
// stand-in host; and the version questions and class flag helpers.
#include <cmath>

#include "PluginMain.h"
#include "PluginTest.h"

// The binding layer is linked into this test for its pure helpers; it needs
// a registration of its own.
void PluginEntry(void) {}

namespace osktest {
namespace {

// The probe plug-in is loaded from the test plug-in directory; every host test here reaches it
// through StartProbe.
const char kProbe[] = OSK_TEST_PLUGIN_DIR "/bindingprobe.so";
// The key under which the host offers LenB; the same text counts its calls and, given to Missing,
// withholds the entry.
const char kLenB[] = "LenB( s as string ) as integer";

class BindingTest : public PluginTest {
 protected:
  Host& StartProbe(const HostProfile& profile) {
    Host& h = Start(profile, {});
    EXPECT_TRUE(h.Load(kProbe));
    EXPECT_THAT(h.errors(), ::testing::IsEmpty());
    probe_ = h.New("BindingProbe");
    return h;
  }
  Host& StartProbe() { return StartProbe(HostProfile()); }
  // Builds a default profile whose missingKeys hold each given key, so the host's resolver answers
  // nothing for them.
  static HostProfile Missing(std::initializer_list<const char*> keys) {
    HostProfile profile;
    for (const char* key : keys) profile.missingKeys.insert(key);
    return profile;
  }
  void TearDown() override {
    // The probe's reference is dropped before PluginTest::TearDown runs, so the object is not
    // still held by the fixture while the base teardown does its work.
    probe_.Reset();
    PluginTest::TearDown();
  }
  ObjectRef probe_;
};

TEST_F(BindingTest, FoundEntryIsResolvedOnceAndForwardsItsArgument) {
  Host& h = StartProbe();
  ObjectRef object = oskhost::fixtures::PlainObject(h);
  for (int i = 0; i < 3; ++i) h.Call(probe_, "Lock(o as Object)", object.get());
  // The found entry is resolved on the first Lock and reused from its slot, so there is one
  // question but three calls; each call adds a reference, 1 + 3 = 4.
  EXPECT_EQ(h.ResolverAsks("REALLockObject"), 1u);
  EXPECT_EQ(h.Calls("REALLockObject"), 3u);
  EXPECT_EQ(h.RefCount(object.get()), 4);
  for (int i = 0; i < 3; ++i) h.Call(probe_, "Unlock(o as Object)", object.get());
  // Three Unlocks take the count back to the single reference the fixture object started with.
  EXPECT_EQ(h.RefCount(object.get()), 1);
}

TEST_F(BindingTest, MissingEntryIsAskedForAgainAndGivesItsNeutralResult) {
  // All three entries are withheld; a missing entry is not cached, so each call asks for it again.
  Host& h = StartProbe(Missing({"REALLockObject", "StringToVariant", "REALBuildStringWithEncoding"}));
  ObjectRef object = oskhost::fixtures::PlainObject(h);
  h.Call(probe_, "Lock(o as Object)", object.get());
  h.Call(probe_, "Lock(o as Object)", object.get());
  EXPECT_EQ(h.ResolverAsks("REALLockObject"), 2u);
  EXPECT_EQ(h.Calls("REALLockObject"), 0u);
  // Lock did nothing: two questions, no call, and the count is still 1.
  EXPECT_EQ(h.RefCount(object.get()), 1);
  StringRef text = h.NewString("x");
  // With those entries withheld, Variant answers a nil object and Build a nil string.
  EXPECT_EQ(h.Call(probe_, "Variant(s as String) as Variant", text.get()).Object(), nullptr);
  EXPECT_EQ(h.Call(probe_, "Build() as String").String(), nullptr);
}

TEST_F(BindingTest, HostVersionComesFromItsEntryOrIsZero) {
  {
    // The version entry answers 2015.5 and the probe hands it back unchanged; the probe is
    // released before a second host is started below.
    Host& h = StartProbe(HostProfile::Version(2015.5));
    EXPECT_EQ(h.Call(probe_, "RBVersion() as Double").AsDouble(), 2015.5);
    probe_.Reset();
  }
  Host& h = StartProbe(HostProfile::NoVersion());
  EXPECT_EQ(h.Call(probe_, "RBVersion() as Double").AsDouble(), 0.0);
  EXPECT_EQ(h.Call(probe_, "RBVersion() as Double").AsDouble(), 0.0);
  // A missing entry is asked for on every call (the probe reads no version at start-up).
  EXPECT_EQ(h.ResolverAsks("REALGetRBVersion"), 2u);
}

TEST_F(BindingTest, IntegerPropertyUsesThePointerWidthKey) {
  {
    Host& h = StartProbe();
    ObjectRef number = h.NewVariant(42);
    EXPECT_EQ(h.Call(probe_, "IntegerValue(o as Object) as Integer", number.get()).AsInteger(), 42);
    // With default keys the integer is read through the pointer-width key, so the 32-bit
    // REALGetPropValueInt is never asked for.
    EXPECT_EQ(h.ResolverAsks("REALGetPropValueInt"), 0u);
    ObjectRef plain = oskhost::fixtures::PlainObject(h);
    // A plain object has no integer value, so the found flag comes back false.
    EXPECT_FALSE(h.Call(probe_, "IntegerValueFound(o as Object) as Boolean", plain.get()).AsBool());
    probe_.Reset();
  }
  HostProfile old;
  old.thirtyTwoBitKeys = true;
  Host& h = StartProbe(old);
  ObjectRef number = h.NewVariant(42);
  // With thirtyTwoBitKeys the read succeeds only where the wrapper falls back to
  // REALGetPropValueInt, which 32-bit targets do, asking once.
  const int64_t read = h.Call(probe_, "IntegerValue(o as Object) as Integer", number.get()).AsInteger();
  if (sizeof(void*) == 8) {
    // 64-bit targets never ask for the 32-bit key: failure, nothing written.
    EXPECT_EQ(read, -999);
    EXPECT_EQ(h.ResolverAsks("REALGetPropValueInt"), 0u);
  } else {
    EXPECT_EQ(read, 42);
    EXPECT_EQ(h.ResolverAsks("REALGetPropValueInt"), 1u);
  }
}

TEST_F(BindingTest, GlobalMethodsShareOneSlotAndIgnoreTheModule) {
  Host& h = StartProbe();
  // Both the framework lookup and the global lookup must succeed and must give the same method.
  EXPECT_TRUE(h.Call(probe_, "FrameworkLen() as Boolean").AsBool());
  EXPECT_TRUE(h.Call(probe_, "GlobalSameAsFramework() as Boolean").AsBool());
  StringRef text = h.NewString("h\xC3\xA9llo");
  // The text has six bytes, and both the length and the contents' length come out as those six
  // bytes.
  EXPECT_EQ(h.Call(probe_, "StringLength(s as String) as Integer", text.get()).AsInteger(), 6);
  EXPECT_EQ(h.Call(probe_, "ContentsLength(s as String) as Integer", text.get()).AsInteger(), 6);
  // Framework methods, LenB for the length and LenB for the contents: one resolver question.
  EXPECT_EQ(h.ResolverAsks("REALLoadGlobalMethod"), 1u);
  // The length's LenB and the contents' LenB are kept in slots of their own.
  EXPECT_EQ(h.Calls(kLenB), 2u);
}

TEST_F(BindingTest, WithoutTheGlobalMethodEntryLengthsAreZero) {
  Host& h = StartProbe(Missing({"REALLoadGlobalMethod"}));
  StringRef text = h.NewString("abc");
  EXPECT_FALSE(h.Call(probe_, "FrameworkLen() as Boolean").AsBool());
  EXPECT_EQ(h.Call(probe_, "StringLength(s as String) as Integer", text.get()).AsInteger(), 0);
  EXPECT_EQ(h.Call(probe_, "StringLength(s as String) as Integer", text.get()).AsInteger(), 0);
  // Without REALLoadGlobalMethod nothing is found or cached: FrameworkLen and the two StringLength
  // calls ask once each, three in all.
  EXPECT_EQ(h.ResolverAsks("REALLoadGlobalMethod"), 3u);
  // The bytes come without a length; the length pointer is left alone.
  EXPECT_TRUE(h.Call(probe_, "ContentsWithoutLength(s as String) as Boolean", text.get()).AsBool());
  // -1 is the probe's answer when no length was written.
  EXPECT_EQ(h.Call(probe_, "ContentsLength(s as String) as Integer", text.get()).AsInteger(), -1);
}

TEST_F(BindingTest, StringContentsFollowTheirSteps) {
  Host& h = StartProbe();
  StringRef text = h.NewString("h\xC3\xA9llo");
  // Copy hands back the same bytes it was given.
  EXPECT_EQ(h.Call(probe_, "Copy(s as String) as String", text.get()).Text(), "h\xC3\xA9llo");
  EXPECT_TRUE(h.Call(probe_, "ContentsWithoutLength(s as String) as Boolean", text.get()).AsBool());
  // A nil string answers at once: nothing resolved, no length written.
  h.ResetCounters();
  EXPECT_EQ(h.Call(probe_, "ContentsLength(s as String) as Integer", nullptr).AsInteger(), -1);
  EXPECT_EQ(h.Call(probe_, "Copy(s as String) as String", nullptr).String(), nullptr);
  // Since ResetCounters, neither the bytes entry nor LenB has run for the nil string.
  EXPECT_EQ(h.Calls("StringGetCString"), 0u);
  EXPECT_EQ(h.Calls(kLenB), 0u);
}

TEST_F(BindingTest, StringContentsWithoutTheBytesEntry) {
  Host& h = StartProbe(Missing({"StringGetCString"}));
  StringRef text = h.NewString("abcd");
  EXPECT_EQ(h.Call(probe_, "Copy(s as String) as String", text.get()).String(), nullptr);
  // With the bytes entry missing, Copy answers nil, yet ContentsLength still gets 4 because the
  // length comes from LenB; each of the two calls asked for the key.
  EXPECT_EQ(h.Call(probe_, "ContentsLength(s as String) as Integer", text.get()).AsInteger(), 4);
  EXPECT_EQ(h.ResolverAsks("StringGetCString"), 2u);
}

TEST_F(BindingTest, WithoutLenBTheLengthIsZero) {
  Host& h = StartProbe(Missing({kLenB}));
  ExpectMisses({kLenB});
  StringRef text = h.NewString("abcd");
  // With LenB withheld, StringLength falls to 0 and ContentsLength writes no length, so it reports
  // -1.
  EXPECT_EQ(h.Call(probe_, "StringLength(s as String) as Integer", text.get()).AsInteger(), 0);
  EXPECT_EQ(h.Call(probe_, "ContentsLength(s as String) as Integer", text.get()).AsInteger(), -1);
}

TEST_F(BindingTest, VariantsAndStringsComeBackWithOneReference) {
  Host& h = StartProbe();
  StringRef text = h.NewString("seven");
  Value variant = h.Call(probe_, "Variant(s as String) as Variant", text.get());
  EXPECT_EQ(h.VariantText(variant.Object()), "seven");
  // The variant and the built string each come back with a reference count of 1.
  EXPECT_EQ(h.RefCount(variant.Object()), 1);
  Value built = h.Call(probe_, "Build() as String");
  EXPECT_EQ(built.Text(), "abc");
  EXPECT_EQ(h.RefCount(built.String()), 1);
}

TEST_F(BindingTest, HostWithoutVersionAnnouncementGetsNothingRegistered) {
  // With RegisterPluginVersion withheld the probe still loads, but it registers no class,
  // announces no version and never calls PluginRegisterClass.
  Host& h = Start(Missing({"RegisterPluginVersion"}), {});
  EXPECT_TRUE(h.Load(kProbe));
  EXPECT_EQ(h.FindClass("BindingProbe"), nullptr);
  EXPECT_THAT(h.announcedVersions(), ::testing::IsEmpty());
  EXPECT_EQ(h.Calls("PluginRegisterClass"), 0u);
}

// ---------------------------------------------------------------------------
// Version questions and flag helpers (no host involved)

struct VersionQuestion {
  // Expected answers for one version: framework features from 2010.04, host iteration from
  // 2019.02, and "below kVersionInterfaces" true for 0.0 and 5.4 but false from 5.5.
  double version;
  bool from2010_04;
  bool from2019_02;
  bool below5_5;
};

TEST(VersionQuestions, AnswerEveryThreshold) {
  const double nan = std::nan("");
  // Each threshold is paired with its neighbour; 100.0 passes both feature questions while 99.99
  // and 100.01 fail them, and NaN answers false to every question, "below" included.
  const VersionQuestion cases[] = {
      {0.0, false, false, true},        {5.4, false, false, true},       {5.5, false, false, false},
      {2010.03, false, false, false},   {2010.04, true, false, false},   {2015.0, true, false, false},
      {2019.01, true, false, false},    {2019.02, true, true, false},    {2024.0, true, true, false},
      {100.0, true, true, false},       {99.99, false, false, false},    {100.01, false, false, false},
      {nan, false, false, false},
  };
  for (const VersionQuestion& c : cases) {
    EXPECT_EQ(osk::HasFrameworkFeatures(c.version), c.from2010_04) << c.version;
    EXPECT_EQ(osk::HasHostIteration(c.version), c.from2019_02) << c.version;
    EXPECT_EQ(osk::HostVersionBelow(c.version, osk::kVersionInterfaces), c.below5_5) << c.version;
  }
}

TEST(ClassFlags, ConsoleSafeSetsOnlyItsBitAndWebOnlySwapsTheWebBits) {
  REALclassDefinition definition{};
  // Starting from 0x09, console-safe adds only 0x04 (0x0D); web-only then clears 0x08 and sets
  // 0x100, giving 0x105 with the other bits kept.
  definition.flags = 0x08 | 0x01;
  SetClassConsoleSafe(&definition);
  EXPECT_EQ(definition.flags, 0x0Du);
  SetClassWebOnly(&definition);
  EXPECT_EQ(definition.flags, 0x105u);
}

}  // namespace
}  // namespace osktest
