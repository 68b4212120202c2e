// The wrappers whose keys differ by pointer width, driven through a probe
// plug-in against two hosts: one that offers the typed 64-bit keys and one
// that offers only the keys of a 32-bit host ("REALGetPropValueInt",
// "REALSetPropValueInt", "RuntimeArrayDirectGet...Proc"). A 32-bit binding
// falls back to the 32-bit keys; a 64-bit binding never asks for them, so
// against the second host it gets the neutral results.
#include <limits>

#include "PluginTest.h"

namespace osktest {
namespace {

using oskhost::fixtures::ArrayValues;
using oskhost::fixtures::HostArray;
using oskhost::fixtures::PropertyHolder;
using oskhost::fixtures::SetStoredValue;
using oskhost::fixtures::StoredValue;
using ::testing::ElementsAre;

const char kProbe[] = OSK_TEST_PLUGIN_DIR "/widthprobe.so";
constexpr bool kThirtyTwoBit = sizeof(void*) == 4;
// Eight bytes of 0xAA, as the probe presets them around a one-byte result.
constexpr uint64_t kUntouched = 0xAAAAAAAAAAAAAAAAull;
const char* const kThirtyTwoBitKeys[] = {"REALGetPropValueInt", "REALSetPropValueInt", "RuntimeArrayDirectGetGetProc",
                                         "RuntimeArrayDirectGetSetProc", "RuntimeArrayDirectGetInsertProc"};

// The parameter: whether the host offers only the 32-bit keys.
class WidthBindingTest : public PluginTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HostProfile profile;
    profile.thirtyTwoBitKeys = GetParam();
    Host& h = Start(profile, {});
    ASSERT_TRUE(h.Load(kProbe));
    EXPECT_THAT(h.errors(), ::testing::IsEmpty());
    probe_ = h.New("WidthProbe");
  }
  void TearDown() override {
    probe_.Reset();
    if (!kThirtyTwoBit) {
      for (const char* key : kThirtyTwoBitKeys) EXPECT_EQ(host().ResolverAsks(key), 0u) << key;
    }
    PluginTest::TearDown();
  }
  // Whether the wrappers find their entries: a 64-bit host serves every
  // binding; a host with only the 32-bit keys serves a 32-bit binding only.
  static bool Served() { return !GetParam() || kThirtyTwoBit; }
  template <typename... A>
  int64_t Probe(const char* declaration, A&&... args) {
    return host().Call(probe_, declaration, std::forward<A>(args)...).AsInteger();
  }
  ObjectRef probe_;
};

TEST_P(WidthBindingTest, IntegerPropertiesByNameKeepTheWholeWord) {
  ObjectRef holder = PropertyHolder(host(), {{"Level", "Integer"}});
  SetStoredValue(host(), holder, "Level", 41);
  EXPECT_EQ(Probe("ReadLevel(o as Object) as Integer", holder.get()), Served() ? 41 : -999);
  // The extremes of the target's Integer go through whole.
  for (RBInteger value : {std::numeric_limits<RBInteger>::min(), std::numeric_limits<RBInteger>::max()}) {
    EXPECT_EQ(host().Call(probe_, "WriteLevel(o as Object,value as Integer) as Boolean", holder.get(), value).AsBool(),
              Served());
    EXPECT_EQ(StoredValue(host(), holder, "Level"), Served() ? value : 41);
    EXPECT_EQ(Probe("ReadLevel(o as Object) as Integer", holder.get()), Served() ? value : -999);
  }
  // A 32-bit binding asks for its 32-bit key only when the host lacks the first.
  if (kThirtyTwoBit) {
    EXPECT_EQ(host().ResolverAsks("REALGetPropValueInt"), GetParam() ? 1u : 0u);
    EXPECT_EQ(host().ResolverAsks("REALSetPropValueInt"), GetParam() ? 1u : 0u);
  }
}

// No host here has a Color key: a 32-bit binding reads and writes a Color
// through the Integer keys of a 32-bit host; otherwise nothing is found.
TEST_P(WidthBindingTest, ColorsGoThroughTheThirtyTwoBitIntegerKeys) {
  ObjectRef holder = PropertyHolder(host(), {{"Level", "Integer"}});
  SetStoredValue(host(), holder, "Level", 0x00AABBCC);
  const bool found = kThirtyTwoBit && GetParam();
  EXPECT_EQ(Probe("ReadTint(o as Object) as Int64", holder.get()), found ? 0x00AABBCC : -1);
  EXPECT_EQ(host().Call(probe_, "WriteTint(o as Object,value as Int64) as Boolean", holder.get(), int64_t{0x123456})
                .AsBool(),
            found);
  EXPECT_EQ(StoredValue(host(), holder, "Level"), found ? 0x123456 : 0x00AABBCC);
}

// The host writes one byte; the seven preset bytes beside it stay as they were.
TEST_P(WidthBindingTest, EightBitGettersWriteOneByte) {
  ObjectRef holder = PropertyHolder(host(), {{"Flag", "Boolean"}, {"Small", "Int8"}});
  SetStoredValue(host(), holder, "Flag", 1);
  SetStoredValue(host(), holder, "Small", -5);
  const int64_t flagByte = static_cast<int64_t>((kUntouched & ~uint64_t{0xFF}) | 1);
  EXPECT_EQ(Probe("ReadFlag(o as Object) as Int64", holder.get()), flagByte);
  if (kThirtyTwoBit) {
    EXPECT_EQ(Probe("ReadFlagByte(o as Object) as Int64", holder.get()), flagByte);
    EXPECT_EQ(Probe("ReadSmall(o as Object) as Int64", holder.get()),
              static_cast<int64_t>((kUntouched & ~uint64_t{0xFF}) | 0xFB));
    EXPECT_EQ(Probe("ReadSmallAsChar(o as Object) as Int64", holder.get()), -5);
  } else {
    // The 8-bit getters exist on 32-bit targets only.
    EXPECT_EQ(host().FindClass("WidthProbe")->FindMethod("ReadSmall(o as Object) as Int64"), nullptr);
  }
  // A property of another type is not read.
  EXPECT_EQ(Probe("ReadFlag(o as Object) as Int64", PropertyHolder(host(), {{"Flag", "Integer"}}).get()), -1);
}

TEST_P(WidthBindingTest, ArraysThroughTheTypedProcedures) {
  ObjectRef integers = HostArray(host(), "Integer", {10, 20, 30});
  EXPECT_EQ(Probe("ArrayGet(a as Object,index as Integer) as Integer", integers.get(), RBInteger{1}),
            Served() ? 20 : -999);
  const RBInteger widest = std::numeric_limits<RBInteger>::min();
  host().Call(probe_, "ArraySet(a as Object,index as Integer,value as Integer)", integers.get(), RBInteger{1}, widest);
  host().Call(probe_, "ArrayInsert(a as Object,index as Integer,value as Integer)", integers.get(), RBInteger{0},
              RBInteger{5});
  if (Served()) {
    EXPECT_THAT(ArrayValues(host(), integers), ElementsAre(5, 10, widest, 30));
  } else {
    EXPECT_THAT(ArrayValues(host(), integers), ElementsAre(10, 20, 30));
  }

  ObjectRef bytes = HostArray(host(), "Int8", {-3, 4});
  EXPECT_EQ(Probe("ArrayGetInt8(a as Object,index as Integer) as Int64", bytes.get(), RBInteger{0}),
            Served() ? -3 : 99);
  ObjectRef flags = HostArray(host(), "Boolean", {0, 1});
  EXPECT_EQ(Probe("ArrayGetBoolean(a as Object,index as Integer) as Int64", flags.get(), RBInteger{1}),
            Served() ? 1 : 7);
  EXPECT_EQ(Probe("ArrayGetBoolean(a as Object,index as Integer) as Int64", flags.get(), RBInteger{0}),
            Served() ? 0 : 7);
  ObjectRef words = HostArray(host(), "Int32", {-70000});
  EXPECT_EQ(Probe("ArrayGetInt32(a as Object,index as Integer) as Int64", words.get(), RBInteger{0}),
            Served() ? -70000 : -999);
  if (!GetParam()) {
    // A typed key hands out a procedure only for an array of its own type.
    EXPECT_EQ(Probe("ArrayGet(a as Object,index as Integer) as Integer", bytes.get(), RBInteger{0}), -999);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, WidthBindingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ThirtyTwoBitKeysOnly") : std::string("TypedKeys");
                         });

}  // namespace
}  // namespace osktest
