// The reference ledger catches leaks, double releases and stale handles,
// and tells which object or string was involved.
#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char kProbe[] = OSK_TEST_PLUGIN_DIR "/bindingprobe.so";

// Loads the binding probe and makes one instance; every test resets probe_ before it asks for
// problems, so that the probe's own reference is gone by then.
class LedgerTest : public ::testing::Test {
 protected:
  LedgerTest() : host_(HostProfile::Version(2019.02)) {
    host_.Load(kProbe);
    probe_ = host_.New("BindingProbe");
  }
  Host host_;
  ObjectRef probe_;
};

TEST_F(LedgerTest, CleanWhenEverythingIsReleased) {
  {
    // All three references end at the closing brace; holder wraps variant, so variant is still
    // alive until holder goes.
    StringRef text = host_.NewString("kept briefly");
    ObjectRef variant = host_.NewVariantString("inside a Variant");
    ObjectRef holder = host_.NewVariantObject(variant.get());
  }
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), IsEmpty());
  EXPECT_EQ(host_.LiveCount(), 0u);
}

// Two leaks: the string detached without release, and the extra Lock taken through the probe on
// plain, which outlives plain's own release.
TEST_F(LedgerTest, DeliberateLeakIsReportedWithItsText) {
  host_.NewString("forgotten").Detach();
  ObjectRef plain = oskhost::fixtures::PlainObject(host_);
  host_.Call(probe_, "Lock(o as Object)", plain.get());  // one reference too many
  probe_.Reset();
  plain.Reset();
  const std::vector<std::string> problems = host_.LedgerProblems();
  EXPECT_THAT(problems, Contains(HasSubstr("leak: string \"forgotten\" still has 1 reference(s)")));
  EXPECT_THAT(problems, Contains(HasSubstr("leak: object of class PlainObject")));
  EXPECT_EQ(problems.size(), 2u);
}

TEST_F(LedgerTest, DeliberateDoubleReleaseIsReported) {
  StringRef text = host_.NewString("twice");
  host_.Call(probe_, "UnlockString(s as String)", text.get());  // takes the test's reference
  text.Reset();                                                    // and now the test releases it again
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), ElementsAre(HasSubstr("release of string: dead string \"twice\"")));
}

// Problems come back in the order they happened: the lock of a handle already dead, then a release
// through the address of a stack int.
TEST_F(LedgerTest, StaleAndForeignHandlesAreMisuseNotCrashes) {
  ObjectRef plain = oskhost::fixtures::PlainObject(host_);
  REALobject stale = plain.get();
  plain.Reset();
  host_.Call(probe_, "Lock(o as Object)", stale);
  int notAnObject = 0;
  host_.Call(probe_, "Unlock(o as Object)", reinterpret_cast<REALobject>(&notAnObject));
  probe_.Reset();
  const std::vector<std::string> problems = host_.LedgerProblems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_THAT(problems[0], HasSubstr("lock of object: dead object of class PlainObject"));
  EXPECT_THAT(problems[1], HasSubstr("release of object: not an object handle"));
}

TEST_F(LedgerTest, KeptHandlesAreNotLeaks) {
  ObjectRef plain = oskhost::fixtures::PlainObject(host_);
  // Handing the reference to Keep makes the host own it, so it is not counted as a leak.
  host_.Keep(plain.Detach());
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), IsEmpty());
}

TEST_F(LedgerTest, DestructorRunsOnTheLastRelease) {
  int destroyed = 0;
  host_.DefineClass("Counted").OnDestroy([&](REALobject) { ++destroyed; });
  ObjectRef object = host_.NewHostObject("Counted");
  // Retain adds a second reference, so the first Reset leaves one and the destructor must not have
  // run yet.
  ObjectRef second = ObjectRef::Retain(object.get());
  EXPECT_EQ(host_.RefCount(object.get()), 2);
  object.Reset();
  EXPECT_EQ(destroyed, 0);
  second.Reset();
  EXPECT_EQ(destroyed, 1);
  probe_.Reset();
  EXPECT_THAT(host_.LedgerProblems(), IsEmpty());
}

// Under the hold-receiver profile the host takes a reference to the receiver
// for the length of each call; by default it takes none.
TEST(HostProfileTest, HoldsTheReceiverOfACallOnlyWhenTheProfileSaysSo) {
  // Inside the call the count is 2 only when the receiver is held; after the call it is back to
  // the caller's one reference in both cases.
  for (const bool hold : {false, true}) {
    HostProfile profile = HostProfile::Version(2019.02);
    profile.holdReceiver = hold;
    Host host(profile);
    host.DefineClass("Counted").Method("References() as Integer", [&](oskhost::HostCall& call) {
      return Value::Integer(host.RefCount(call.Self()));
    });
    ObjectRef object = host.NewHostObject("Counted");
    EXPECT_EQ(host.Call(object, "References() as Integer").AsInteger(), hold ? 2 : 1) << "hold " << hold;
    EXPECT_EQ(host.RefCount(object), 1);
    object.Reset();
    EXPECT_THAT(host.LedgerProblems(), IsEmpty());
  }
}

// A method entry from REALLoadObjectMethod, called on a dead object or with a
// nil instance, would run on freed memory in a real host: the stand-in host
// reports it and gives a zero result instead, for plug-in and host-side
// classes alike.
TEST_F(LedgerTest, LoadedMethodCalledOnADeadOrNilInstanceIsMisuse) {
  using LoadProc = void* (*)(REALobject, const char*);
  auto load = reinterpret_cast<LoadProc>(Host::Resolver()("REALLoadObjectMethod"));
  host_.DefineClass("Answering").Method("Answer() as Integer", [](oskhost::HostCall&) {
    return Value::Integer(42);
  });
  ObjectRef answering = host_.NewHostObject("Answering");
  ObjectRef secondProbe = host_.New("BindingProbe");
  // The loaded entries are plain function pointers that remain callable after their objects die,
  // which the calls below rely on.
  auto version = reinterpret_cast<double (*)(REALobject)>(load(secondProbe.get(), "RBVersion() as Double"));
  auto answer = reinterpret_cast<RBInteger (*)(REALobject)>(load(answering.get(), "Answer() as Integer"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(version(secondProbe.get()), 2019.02);
  EXPECT_EQ(answer(answering.get()), 42);

  REALobject deadProbe = secondProbe.get();
  REALobject deadAnswering = answering.get();
  secondProbe.Reset();
  answering.Reset();
  EXPECT_EQ(version(deadProbe), 0.0);
  EXPECT_EQ(answer(deadAnswering), 0);
  EXPECT_EQ(version(nullptr), 0.0);
  EXPECT_EQ(answer(nullptr), 0);
  probe_.Reset();
  const std::vector<std::string> problems = host_.LedgerProblems();
  // One problem for each bad call, in call order: two dead receivers, then two nil ones.
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_THAT(problems[0], HasSubstr("call of \"RBVersion() as Double\" on: dead object of class BindingProbe"));
  EXPECT_THAT(problems[1], HasSubstr("call of \"Answer() as Integer\" on: dead object of class Answering"));
  EXPECT_THAT(problems[2], HasSubstr("call of \"RBVersion() as Double\" with a nil instance"));
  EXPECT_THAT(problems[3], HasSubstr("call of \"Answer() as Integer\" with a nil instance"));
}

}  // namespace
}  // namespace osktest
