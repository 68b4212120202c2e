// The interfaces plug-in under every host version that changes what it registers.
#include <cmath>
#include <utility>

#include "CallerMethods.h"
#include "PluginTest.h"
#include "TableRows.h"

namespace osktest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Names(h) must list exactly these eight, in this order.
const std::vector<std::string> kOrder = {"IStringIterator", "IIterator",        "IArray",          "IArrayReader",
                                         "IComparer",       "IVariantComparer", "IVariantAddable", "IObjectAddable"};

// The full list of IArray rows; RowsFor with a host profile gives the rows expected for that
// version.
const std::vector<std::string> kArrayRows = {
    "Append(item as Object)",
    "Insert(Where as Integer,item as Object)",
    "RemoveAt(Where as Integer)",
    "Resize(NewCount as Integer)",
    "Swap(ElementA as Integer,ElementB as Integer)",
    "GetAt(n as Integer) as Object",
    "SetAt(n as Integer,item as Object)",
    "Count() as Integer",
    "Operator_Subscript(index as Integer) as Object",
    "Operator_Subscript(index as Integer,assigns value as Object)",
    "Operator_Redim(newSize as Integer)",
};

// Declaration texts in the order the interface holds its methods, so order is checked as well as
// content.
std::vector<std::string> Rows(const oskhost::InterfaceInfo* interface) {
  std::vector<std::string> rows;
  for (const oskhost::MethodInfo& method : interface->methods) rows.push_back(method.decl.text);
  return rows;
}

// Interface names in the order the host lists them.
std::vector<std::string> Names(const Host& host) {
  std::vector<std::string> names;
  for (const oskhost::InterfaceInfo* interface : host.interfaces()) names.push_back(interface->name);
  return names;
}

// `registers` says whether the version should produce any interfaces at all; `label` names the
// test instance.
struct VersionCase {
  const char* label;
  HostProfile profile;
  bool registers;
};

// Lets gtest print a case by its label in failure messages instead of its raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class InterfacesByVersion : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(InterfacesByVersion, RegistersTheRowsThatTheVersionExposes) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskinterfaces"});
  // The announced version is checked before the early return, so it holds for versions that
  // register nothing as well.
  EXPECT_EQ(h.announcedVersions().at("oskinterfaces"), 13);
  if (!c.registers) {
    EXPECT_THAT(h.interfaces(), IsEmpty());
    return;
  }
  EXPECT_THAT(Names(h), ElementsAreArray(kOrder));
  EXPECT_THAT(Rows(h.FindInterface("IArray")), ElementsAreArray(RowsFor(kArrayRows, c.profile)));
  // A subset of the IArray rows, filtered by the same profile.
  const std::vector<std::string> reader = {"GetAt(n as Integer) as Object", "Count() as Integer",
                                           "Operator_Subscript(index as Integer) as Object"};
  EXPECT_THAT(Rows(h.FindInterface("IArrayReader")), ElementsAreArray(RowsFor(reader, c.profile)));
}

// The versions come in pairs either side of a change, such as 5.49 and 5.5 where the registers
// flag turns true, and 99 beside 100; the last argument names each instance by its label, so
// labels must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Versions, InterfacesByVersion,
    ::testing::Values(VersionCase{"NoVersionEntry", HostProfile::NoVersion(), false},
                      VersionCase{"Zero", HostProfile::Version(0.0), false},
                      VersionCase{"JustBelowInterfaces", HostProfile::Version(5.49), false},
                      VersionCase{"Interfaces", HostProfile::Version(5.5), true},
                      VersionCase{"BeforeFramework", HostProfile::Version(2010.03), true},
                      VersionCase{"Framework", HostProfile::Version(2010.04), true},
                      VersionCase{"Iteration", HostProfile::Version(2019.02), true},
                      VersionCase{"Everything", HostProfile::Version(100.0), true},
                      VersionCase{"Between", HostProfile::Version(99.0), true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST_F(PluginTest, SingleRowInterfacesCarryTheirExactDeclarations) {
  Host& h = Start(kIteration, {"oskinterfaces"});
  EXPECT_THAT(Rows(h.FindInterface("IIterator")),
              ElementsAre("HasNext() as Boolean", "GetNext() as Object", "MoveFirst()", "PeekNext() as Object"));
  EXPECT_THAT(Rows(h.FindInterface("IStringIterator")),
              ElementsAre("HasNext() as Boolean", "GetNext() as String", "MoveFirst()", "PeekNext() as String"));
  EXPECT_THAT(Rows(h.FindInterface("IComparer")), ElementsAre("Compare(a as Object,b as Object) as Integer"));
  EXPECT_THAT(Rows(h.FindInterface("IVariantComparer")),
              ElementsAre("Compare(a as Variant,b as Variant) as Integer"));
  EXPECT_THAT(Rows(h.FindInterface("IVariantAddable")), ElementsAre("Add(item as Variant)"));
  EXPECT_THAT(Rows(h.FindInterface("IObjectAddable")), ElementsAre("Add(item as Object)"));
  for (const oskhost::InterfaceInfo* interface : h.interfaces()) {
    // All methods of all eight interfaces carry flags 4.
    for (const oskhost::MethodInfo& method : interface->methods) EXPECT_EQ(method.flags, 4u) << method.decl.text;
  }
}

// What a container looks up on a caller's object, by the parameter type it
// declares, is a row of that interface to the letter.
TEST_F(PluginTest, CallerMethodsAreRowsOfTheInterfacesTheyStandFor) {
  // Each declaration string that a container looks up must match one row of its interface exactly;
  // Contains checks that one row without fixing the rest.
  Host& h = Start(kIteration, {"oskinterfaces"});
  const std::pair<const char*, const char*> lookups[] = {
      {"IIterator", osk::kHasNext.declaration},
      {"IIterator", osk::kGetNextObject.declaration},
      {"IIterator", osk::kMoveFirst.declaration},
      {"IStringIterator", osk::kHasNext.declaration},
      {"IStringIterator", osk::kGetNextString.declaration},
      {"IStringIterator", osk::kMoveFirst.declaration},
      {"IComparer", osk::kCompareObjects.declaration},
      {"IVariantComparer", osk::kCompareVariants.declaration},
      {"IVariantAddable", osk::kAddVariant.declaration},
      {"IObjectAddable", osk::kAddObject.declaration},
  };
  for (const auto& [interface, declaration] : lookups) {
    EXPECT_THAT(Rows(h.FindInterface(interface)), Contains(std::string(declaration))) << interface;
  }
}

// A version that is not a number is below nothing, so the interfaces
// register, with the short row counts of the oldest hosts.
TEST_F(PluginTest, VersionThatIsNotANumberGetsTheShortCounts) {
  Host& h = Start(std::nan(""), {"oskinterfaces"});
  // NaN fails every comparison, so all eight interfaces still register.
  ASSERT_EQ(h.interfaces().size(), 8u);
  EXPECT_THAT(Rows(h.FindInterface("IArray")), ElementsAreArray(RowsFor(kArrayRows, HostProfile::Version(0.0))));
  // Only two of the three reader rows remain under the oldest counts.
  EXPECT_EQ(Rows(h.FindInterface("IArrayReader")).size(), 2u);
}

}  // namespace
}  // namespace osktest
