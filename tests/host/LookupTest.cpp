// Look-ups by declaration: the module argument of a global-method look-up
// must be null, and a look-up that finds nothing fails the test unless the
// test expects it.
#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char kMisuse[] = OSK_TEST_PLUGIN_DIR "/misuse.so";

class LookupTest : public PluginTest {
 protected:
  void SetUp() override {
    Start(kIteration, {"oskinterfaces"});
    ASSERT_TRUE(host().Load(kMisuse));
    ASSERT_THAT(host().errors(), IsEmpty());
    misuser_ = host().New("Misuser");
  }
  void TearDown() override {
    misuser_.Reset();
    PluginTest::TearDown();
  }
  // The ledger's complaints about look-ups (objects still alive mid-test aside).
  std::vector<std::string> LookupProblems() {
    std::vector<std::string> problems;
    for (const std::string& problem : host().LedgerProblems()) {
      if (problem.find("look-up") != std::string::npos) problems.push_back(problem);
    }
    return problems;
  }
  ObjectRef misuser_;
};

TEST_F(LookupTest, ModuleArgumentOfGlobalMethodLookupIsMisuse) {
  // The entry is still found, so the fault shows once and does not cascade.
  EXPECT_TRUE(host().Call(misuser_, "ForwardModule() as Boolean").AsBool());
  EXPECT_THAT(host().TakeMisuse(), ElementsAre(AllOf(HasSubstr("REALLoadGlobalMethod: module argument"),
                                                     HasSubstr("is not null for \"Len(str as String) as Integer\""))));
  EXPECT_TRUE(host().Call(misuser_, "LoadWithoutModule() as Boolean").AsBool());
  EXPECT_THAT(host().misuse(), IsEmpty());
}

TEST_F(LookupTest, MissedObjectMethodFailsTheTestUnlessExpected) {
  ObjectRef item = oskhost::fixtures::PlainObject(host());
  ObjectRef iterator = oskhost::fixtures::ObjectIterator(host(), {item.get(), item.get()});
  // The mend hides the fault from the result a careless test would accept.
  EXPECT_EQ(host().Call(misuser_, "CountMisspelled(iterator as IIterator) as Integer", iterator.get()).AsInteger(), 0);
  EXPECT_THAT(LookupProblems(), ElementsAre(HasSubstr("unexpected failed look-up: REALLoadObjectMethod found no "
                                                      "\"HasNext() as boolean\" on an object of class ObjectIterator")));
  ExpectMisses({"HasNext() as boolean"});
  EXPECT_THAT(LookupProblems(), IsEmpty());
}

TEST_F(LookupTest, MissedGlobalMethodFailsTheTestUnlessExpected) {
  EXPECT_FALSE(host().Call(misuser_, "LoadMisspelledGlobal() as Boolean").AsBool());
  EXPECT_FALSE(host().Call(misuser_, "LoadMisspelledGlobal() as Boolean").AsBool());
  // Reported once however often it happens.
  EXPECT_THAT(LookupProblems(), ElementsAre("unexpected failed look-up: REALLoadGlobalMethod found no global method "
                                            "\"Len(s as String) as Integer\""));
  EXPECT_EQ(host().misses().size(), 2u);
  ExpectMisses({"Len(s as String) as Integer"});
  EXPECT_THAT(LookupProblems(), IsEmpty());
}

TEST(ExpectedMisses, AnExpectedMissThatNeverHappensIsReported) {
  Host h(HostProfile::Version(kIteration));
  h.ExpectMiss("HasNext() as Boolean");
  EXPECT_THAT(h.LedgerProblems(),
              ElementsAre("expected failed look-up never happened: \"HasNext() as Boolean\""));
}

TEST(ExpectedMisses, LookupOnNilIsAMiss) {
  Host h(HostProfile::Version(kIteration));
  using LoadObject = void* (*)(REALobject, const char*);
  auto load = reinterpret_cast<LoadObject>(Host::Resolver()("REALLoadObjectMethod"));
  EXPECT_EQ(load(nullptr, "HasNext() as Boolean"), nullptr);
  EXPECT_THAT(h.LedgerProblems(),
              ElementsAre("unexpected failed look-up: REALLoadObjectMethod on nil for \"HasNext() as Boolean\""));
}

}  // namespace
}  // namespace osktest
