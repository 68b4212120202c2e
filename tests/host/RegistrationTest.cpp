// The stand-in host reads records slot by slot and reports every fault with
// the plug-in, the class and the row.
#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Path to the test plug-in whose records each carry one registration fault; the directory comes
// from the build.
const char kBadRecords[] = OSK_TEST_PLUGIN_DIR "/badrecords.so";

class RegistrationTest : public PluginTest {
 protected:
  // Starts a host of the given profile with oskinterfaces, loads badrecords into it, then runs
  // CheckReferences. Every test below reads the errors and notes this sequence leaves behind.
  Host& LoadBadRecords(const HostProfile& profile) {
    Host& h = Start(profile, {"oskinterfaces"});
    h.Load(kBadRecords);
    h.CheckReferences();
    return h;
  }
};

// Every message names the plug-in, then the class or interface, then the row and its kind when the
// fault sits in a row. Rows are counted from 1 within each kind.
TEST_F(RegistrationTest, EveryFaultIsReportedWithPluginClassAndRow) {
  Host& h = LoadBadRecords(HostProfile::Version(2019.02));
  const char* const expected[] = {
      "badrecords: class WrongVersion: record version 12, expected 13",
      "badrecords: class Malformed, method row 2: missing type name after 'as' in parameter 'item' in \"Add(item as )\"",
      "badrecords: class UnknownType, method row 1: unknown type \"Gizmo\" in \"Add(item as Gizmo)\"",
      "badrecords: class UnknownInterface: interface list names \"INothing\", which is not registered",
      "badrecords: class MissingRow: lists IObjectAddable but registers no \"Add(item as Object)\"",
      "badrecords: class Duplicate, method row 2: \"Push(b as integer)\" repeats the parameter list of an earlier row",
      "badrecords: class BlankInList: malformed interface list \"IObjectAddable, IIterator\"",
      "badrecords: class PlainIteration, method row 1: \"Iterator() as Iterator\" implements Iterable and needs flags 132",
      "badrecords: class NoFunction, method row 1: \"Clear()\" has no function",
      "badrecords: class BadProperty, property row 1: unknown type \"Whatever\"",
      "badrecords: interface IRunner, row 1: interface rows carry no functions",
      "badrecords: class SoundClass: the definition is registered twice",
  };
  // Collects the unconditional messages; the stray-slot messages and the width-dependent ones are
  // appended below.
  std::vector<std::string> all(std::begin(expected), std::end(expected));
  // Slots the host does not read must be zero; a flags slot holds 32 bits.
  const char* const stray[] = {
      "badrecords: class StrayClassSlots: slot 12 is not zero",
      "badrecords: class StrayClassSlots: slot 21 is not zero",
      "badrecords: class StrayRows, method row 1: slot 4 is not zero",
      "badrecords: class StrayRows, property row 1: slot 9 is not zero",
      "badrecords: class StrayRows, constant row 1: slot 2 is not zero",
      "badrecords: interface IStray: slot 5 is not zero",
      "badrecords: interface IStray, row 1: slot 5 is not zero",
  };
  all.insert(all.end(), std::begin(stray), std::end(stray));
  // Only a 64-bit slot has upper 32 bits that can be set, so these three messages exist only on
  // 64-bit targets.
  if (sizeof(void*) == 8) {
    all.push_back("badrecords: class WideClassFlags: flags slot 20 uses the upper 32 bits");
    all.push_back("badrecords: class StrayRows, method row 2: flags slot 3 uses the upper 32 bits");
    all.push_back("badrecords: class StrayRows, property row 1: flags slot 3 uses the upper 32 bits");
  }
  // Each expected message must be present, and the total must match. Since the messages are
  // distinct, any extra or doubled error fails the size check.
  for (const std::string& message : all) EXPECT_THAT(h.errors(), Contains(message));
  EXPECT_EQ(h.errors().size(), all.size());
  // A record with a stray slot is not registered.
  EXPECT_EQ(h.FindClass("StrayRows"), nullptr);
  EXPECT_EQ(h.FindInterface("IStray"), nullptr);
  // SoundClass's only fault is the class-level double registration; a "SoundClass," prefix would
  // mean some row of it was reported as well.
  for (const std::string& error : h.errors()) EXPECT_THAT(error, Not(HasSubstr("SoundClass,")));
}

// "RegisterPluginVersion" comes exactly once, before any registration.
TEST_F(RegistrationTest, StartUpOrderIsChecked) {
  // Pairs a plug-in with the exact, ordered list of errors its start-up must produce.
  struct Order {
    const char* plugin;
    std::vector<std::string> errors;
  };
  const Order orders[] = {
      {"order_sound", {}},
      {"order_announce_twice", {"order_announce_twice: \"RegisterPluginVersion\" is called more than once"}},
      {"order_register_first", {"order_register_first: class Ordered is registered before \"RegisterPluginVersion\""}},
      {"order_never_announce",
       {"order_never_announce: class Ordered is registered before \"RegisterPluginVersion\"",
        "order_never_announce: \"RegisterPluginVersion\" is never called"}},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.plugin);
    // Start is called once per plug-in. The exact comparison of errors relies on each host holding
    // only that one plug-in's errors.
    Host& h = Start(kIteration, {});
    // Load still succeeds for a plug-in with an order fault; the fault surfaces as an error, not
    // as a failed load.
    EXPECT_TRUE(h.Load(std::string(OSK_TEST_PLUGIN_DIR "/") + order.plugin + ".so"));
    EXPECT_EQ(h.errors(), order.errors);
  }
}

// SoundClass must survive the faulty classes loaded around it, with 3 methods, 16 bytes of data,
// one constant and one Integer property. WrongVersion's rejected record must leave no class
// behind.
TEST_F(RegistrationTest, SoundClassIsReadAndGetsItsDataOffset) {
  Host& h = LoadBadRecords(HostProfile::Version(2019.02));
  const oskhost::ClassInfo* sound = h.FindClass("SoundClass");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->methods.size(), 3u);
  EXPECT_EQ(sound->dataSize, 16u);
  EXPECT_EQ(sound->constants, std::vector<std::string>{"Answer = 42"});
  ASSERT_EQ(sound->properties.size(), 1u);
  EXPECT_EQ(sound->properties[0].kind, oskhost::TypeKind::Integer);
  EXPECT_EQ(h.FindClass("WrongVersion"), nullptr);
  // The instance data of a new object is zero-filled and found by REALGetClassData's offset.
  ObjectRef object = h.New("SoundClass", "Constructor()");
  // Find on a fresh object returning 0, and Size reading 0, show that the data at the class's
  // offset starts zeroed.
  EXPECT_EQ(h.Call(object, "Find(n as Integer) as Integer", RBInteger{3}).AsInteger(), 0);
  EXPECT_EQ(h.Get(object, "Size").AsInteger(), 0);
}

// The 5.0 profile turns unknown type and interface names into notes; no error may mention Gizmo.
TEST_F(RegistrationTest, OldHostsOnlyNoteNamesThatNobodyRegistered) {
  Host& h = LoadBadRecords(HostProfile::Version(5.0));
  EXPECT_THAT(h.notes(), Contains(HasSubstr("unknown type \"Gizmo\"")));
  EXPECT_THAT(h.notes(), Contains(HasSubstr("\"INothing\", which is not registered")));
  for (const std::string& error : h.errors()) EXPECT_THAT(error, Not(HasSubstr("Gizmo")));
}

// Each call either has an argument of the wrong type or count, a null object, or a declaration
// that matches none registered. Only the last call passes, because nil is accepted for an Object
// parameter.
TEST_F(RegistrationTest, CallsAreCheckedAgainstTheDeclaration) {
  Host& h = LoadBadRecords(HostProfile::Version(2019.02));
  ObjectRef object = h.New("SoundClass");
  // Integer is pointer-wide: a C++ integer of the other width does not match it.
  using OtherWidth = std::conditional_t<sizeof(RBInteger) == 8, int32_t, int64_t>;
  // On a 64-bit RBInteger this passes an int32_t, on a 32-bit one an int64_t; either way the width
  // differs and the call is refused.
  EXPECT_THROW(h.Call(object, "Find(n as Integer) as Integer", OtherWidth{3}), oskhost::HostError);
  EXPECT_THROW(h.Call(object, "Find(n as Integer) as Integer", true), oskhost::HostError);
  EXPECT_THROW(h.Call(object, "Find(n as Integer) as Integer"), oskhost::HostError);
  EXPECT_THROW(h.Call(object, "Add(item as Object)", h.NewString("x")), oskhost::HostError);
  // The declaration differs from the registered one only in the case of "integer", and it is still
  // refused, so the lookup compares the declaration text including case.
  EXPECT_THROW(h.Call(object, "Find(n as integer) as Integer", RBInteger{1}), oskhost::HostError);
  EXPECT_THROW(h.Call(nullptr, "Clear()"), oskhost::HostError);
  EXPECT_NO_THROW(h.Call(object, "Add(item as Object)", nullptr));
}

}  // namespace
}  // namespace osktest
