// Released strings and dead objects: in the sanitizer build a plug-in that
// reads their memory after the last release is stopped; in every build a
// stale handle is still recognised as dead, and the memory the host holds
// stays bounded by what is alive plus a bounded quarantine.
#include "PluginTest.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSK_TEST_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSK_TEST_POISONED 1
#endif
#endif

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char kProbe[] = OSK_TEST_PLUGIN_DIR "/deadmemoryprobe.so";
const char kReadString[] = "ReadStringAfterRelease(s as String) as Integer";
const char kReadData[] = "ReadDataAfterRelease(o as Object) as Integer";

class DeadMemoryTest : public ::testing::Test {
 protected:
  DeadMemoryTest() : host_(HostProfile::Version(2019.02)) {
    EXPECT_TRUE(host_.Load(kProbe));
    EXPECT_THAT(host_.errors(), IsEmpty());
    probe_ = host_.New("DeadMemoryProbe");
  }
  Host host_;
  ObjectRef probe_;
};

#ifdef OSK_TEST_POISONED

using DeadMemoryDeathTest = DeadMemoryTest;

TEST_F(DeadMemoryDeathTest, ReadingAReleasedStringIsStopped) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(host_.Call(probe_, kReadString, host_.NewString("gone").Detach()), "use-after-poison");
  probe_.Reset();
}

TEST_F(DeadMemoryDeathTest, ReadingADeadInstanceIsStopped) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(host_.Call(probe_, kReadData, host_.New("DeadMemoryProbe").Detach()), "use-after-poison");
  probe_.Reset();
}

#else

TEST_F(DeadMemoryTest, ADeadInstanceIsSpoiled) {
  ObjectRef victim = host_.New("DeadMemoryProbe");
  host_.Call(victim, "Mark(value as Integer)", RBInteger{7});
  EXPECT_EQ(host_.Call(probe_, kReadData, victim.Detach()).AsInteger(), 0xDB);
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), IsEmpty());
}

#endif

TEST_F(DeadMemoryTest, StaleHandlesAreRecognisedAfterManyMoreReleases) {
  ObjectRef object = oskhost::fixtures::PlainObject(host_);
  StringRef string = host_.NewString("stale");
  const REALobject staleObject = object.get();
  const REALstring staleString = string.get();
  object.Reset();
  string.Reset();
  for (int i = 0; i < 1000; ++i) host_.NewVariantString("later " + std::to_string(i));
  EXPECT_EQ(host_.RefCount(staleObject), 0);
  EXPECT_EQ(host_.RefCount(staleString), 0);
  host_.Call(probe_, "Mark(value as Integer)", RBInteger{1});
  ObjectRef::Retain(staleObject).Detach();
  StringRef::Retain(staleString).Detach();
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), ElementsAre(HasSubstr("lock of object: dead object of class PlainObject"),
                                                  HasSubstr("lock of string: dead string \"stale\"")));
}

TEST_F(DeadMemoryTest, HeldMemoryIsBoundedByWhatIsAlive) {
  std::vector<ObjectRef> alive;
  for (int i = 0; i < 100; ++i) alive.push_back(host_.NewVariant(i));
  const std::size_t start = host_.HeldCount();
  for (int i = 0; i < 50000; ++i) host_.NewVariantString("made " + std::to_string(i));
  const std::size_t afterMany = host_.HeldCount();
  for (int i = 0; i < 50000; ++i) host_.NewVariantString("made " + std::to_string(i));
  // Both rounds leave the same: the alive handles and a full quarantine.
  EXPECT_EQ(host_.HeldCount(), afterMany);
  EXPECT_LT(afterMany, start + 20000u);
  alive.clear();
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), IsEmpty());
}

}  // namespace
}  // namespace osktest
