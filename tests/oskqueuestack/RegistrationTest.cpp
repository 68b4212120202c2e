// What the queue and stack plug-in registers under each host version, and
// what it does when the host lacks the entries it needs.
#include <cmath>

#include "QueueStackTest.h"
#include "TableRows.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Checks what the queue and stack plug-in registers, loaded alongside the interfaces plug-in,
// under hosts of different version profiles. The two tables list every object-class row in
// registration order; Expected narrows a table with RowsFor to the rows a profile reads and
// attaches the flags each must carry, while Rows reads back what a registered class holds, so the
// two compare as Row lists. One parameterised fixture runs both the registration test and a
// behaviour test over eleven version cases. Two further tests cover an old host's notes and hosts
// that lack the reference-counting entries.
const std::vector<std::string> kObjectQueueRows = {
    "Push(item as Object)", "Front() as Object",      "Pop()",
    "Back() as Object",     "HasNext() as Boolean",   "GetNext() as Object",
    "MoveFirst()",          "AddItems(iter as IIterator)", "PeekNext() as Object",
    "Add(item as Object)",  "Iterator() as Iterator", "MoveNext() as Boolean",
    "Value() as Variant",
};
// The stack table is the queue table less Back, with Top in the place of Front.
const std::vector<std::string> kObjectStackRows = {
    "Push(item as Object)", "Top() as Object",        "Pop()",
    "HasNext() as Boolean", "GetNext() as Object",    "MoveFirst()",
    "AddItems(iter as IIterator)", "PeekNext() as Object", "Add(item as Object)",
    "Iterator() as Iterator", "MoveNext() as Boolean", "Value() as Variant",
};

struct Row {
  std::string decl;
  uint32_t flags;
  // Equality and PrintTo let the gMock container matchers compare Rows and print a mismatch as its
  // declaration with its flags.
  bool operator==(const Row& other) const { return decl == other.decl && flags == other.flags; }
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.decl << " [" << row.flags << "]"; }

std::vector<Row> Rows(const oskhost::ClassInfo* cls) {
  std::vector<Row> rows;
  for (const oskhost::MethodInfo& method : cls->methods) rows.push_back({method.decl.text, method.flags});
  return rows;
}

// The rows of a whole table that a host of `profile` reads, with their flags.
std::vector<Row> Expected(const std::vector<std::string>& table, const HostProfile& profile) {
  std::vector<Row> rows;
  // Host iteration rows are expected with flags 132, every other row with 4.
  for (const std::string& row : RowsFor(table, profile)) rows.push_back({row, IsHostIterationRow(row) ? 132u : 4u});
  return rows;
}

struct VersionCase {
  // label also names each generated test case.
  const char* label;
  HostProfile profile;
  bool iteration;    // the for-each rows and ",Iterable,Iterator"
  bool interfaces;   // the interfaces plug-in registers its names
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class QueueStackByVersion : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(QueueStackByVersion, RegistersTheRowsThatTheVersionExposes) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskinterfaces", "oskqueuestack"});
  std::vector<std::string> names;
  for (const oskhost::ClassInfo* cls : h.classes()) names.push_back(cls->name);
  // Registration order is stacks before queues, and the object class before the Variant class.
  EXPECT_THAT(names, ElementsAre("ObjectStack", "VariantStack", "ObjectQueue", "VariantQueue"));

  const oskhost::ClassInfo* objectStack = h.FindClass("ObjectStack");
  const oskhost::ClassInfo* objectQueue = h.FindClass("ObjectQueue");
  const oskhost::ClassInfo* variantStack = h.FindClass("VariantStack");
  const oskhost::ClassInfo* variantQueue = h.FindClass("VariantQueue");
  ASSERT_TRUE(objectStack && objectQueue && variantStack && variantQueue);

  // Only the object classes take the iteration interfaces; the Variant classes list
  // IVariantAddable alone whatever the version.
  const std::string objectList = c.iteration ? "IIterator,IObjectAddable,Iterable,Iterator" : "IIterator,IObjectAddable";
  EXPECT_EQ(objectStack->interfaceList, objectList);
  EXPECT_EQ(objectQueue->interfaceList, objectList);
  EXPECT_EQ(variantStack->interfaceList, "IVariantAddable");
  EXPECT_EQ(variantQueue->interfaceList, "IVariantAddable");

  EXPECT_THAT(Rows(objectStack), ElementsAreArray(Expected(kObjectStackRows, c.profile)));
  EXPECT_THAT(Rows(objectQueue), ElementsAreArray(Expected(kObjectQueueRows, c.profile)));
  // The Variant classes carry fixed rows regardless of profile, each with flags 4.
  EXPECT_THAT(Rows(variantStack), ElementsAre(Row{"Push(item as Variant)", 4}, Row{"Top() as Variant", 4},
                                              Row{"Pop()", 4}, Row{"Add(item as Variant)", 4}));
  EXPECT_THAT(Rows(variantQueue),
              ElementsAre(Row{"Push(item as Variant)", 4}, Row{"Front() as Variant", 4}, Row{"Pop()", 4},
                          Row{"Back() as Variant", 4}, Row{"Add(item as Variant)", 4}));

  for (const oskhost::ClassInfo* cls : {objectStack, variantStack, objectQueue, variantQueue}) {
    const bool stack = cls == objectStack || cls == variantStack;
    // Stacks declare 24 bytes of instance data and queues 32; every class has a single read-only
    // Integer Size property, with a null setter, and no constants or superclass.
    EXPECT_EQ(cls->dataSize, stack ? 24u : 32u) << cls->name;
    EXPECT_EQ(cls->flags, 4u) << cls->name;
    EXPECT_EQ(cls->superName, "") << cls->name;
    EXPECT_NE(cls->constructor, nullptr) << cls->name;
    EXPECT_NE(cls->destructor, nullptr) << cls->name;
    EXPECT_THAT(cls->constants, IsEmpty()) << cls->name;
    ASSERT_EQ(cls->properties.size(), 1u) << cls->name;
    EXPECT_EQ(cls->properties[0].name, "Size");
    EXPECT_EQ(cls->properties[0].type, "Integer");
    EXPECT_EQ(cls->properties[0].flags, 4u);
    EXPECT_EQ(cls->properties[0].setter, nullptr);
  }
  // The object and Variant class of each kind share their functions.
  EXPECT_EQ(objectStack->constructor, variantStack->constructor);
  EXPECT_EQ(objectStack->destructor, variantStack->destructor);
  EXPECT_EQ(objectQueue->constructor, variantQueue->constructor);
  EXPECT_EQ(objectQueue->properties[0].getter, variantQueue->properties[0].getter);
  // The queue's Push is one function for objects and Variants, and Add is that same function.
  EXPECT_EQ(objectQueue->FindMethod("Push(item as Object)")->function,
            variantQueue->FindMethod("Push(item as Variant)")->function);
  EXPECT_EQ(objectQueue->FindMethod("Push(item as Object)")->function,
            objectQueue->FindMethod("Add(item as Object)")->function);

  // Below 5.5 the interface names are unknown to the host, which only notes them.
  if (c.interfaces) {
    EXPECT_THAT(h.notes(), IsEmpty());
  } else {
    EXPECT_THAT(h.notes(), Not(IsEmpty()));
  }
}

TEST_P(QueueStackByVersion, ContainersWorkWhateverTheVersion) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskinterfaces", "oskqueuestack"});
  ObjectRef item = oskhost::fixtures::PlainObject(h);
  for (const char* name : {"ObjectQueue", "ObjectStack"}) {
    ObjectRef container = h.New(name);
    // One Push plus one value read through AddItems gives a Size of 2, so both entry paths work
    // under every profile.
    h.Call(container, "Push(item as Object)", item);
    ObjectRef source = oskhost::fixtures::ObjectIterator(h, {item.get()});
    h.Call(container, "AddItems(iter as IIterator)", source);
    EXPECT_EQ(h.Get(container, "Size").AsInteger(), 2) << name;
    // With iteration, the host's loop visits both entries.
    if (c.iteration) {
      EXPECT_EQ(h.ForEach(container).size(), 2u) << name;
    } else {
      EXPECT_THROW(h.ForEach(container), oskhost::HostError) << name;  // no Iterator() row
    }
  }
}

// Iteration rows are expected at 2019.02, 2024.0 and 100.0 but not at 99.0 or for NaN; interface
// names are expected to register from 5.5 up and for NaN, but not without a version entry, at 0 or
// at 5.49.
INSTANTIATE_TEST_SUITE_P(
    Versions, QueueStackByVersion,
    ::testing::Values(VersionCase{"NoVersionEntry", HostProfile::NoVersion(), false, false},
                      VersionCase{"Zero", HostProfile::Version(0.0), false, false},
                      VersionCase{"BelowInterfaces", HostProfile::Version(5.49), false, false},
                      VersionCase{"Interfaces", HostProfile::Version(5.5), false, true},
                      VersionCase{"Framework", HostProfile::Version(2010.04), false, true},
                      VersionCase{"JustBeforeIteration", HostProfile::Version(2019.01), false, true},
                      VersionCase{"Iteration", HostProfile::Version(2019.02), true, true},
                      VersionCase{"Later", HostProfile::Version(2024.0), true, true},
                      VersionCase{"Between", HostProfile::Version(99.0), false, true},
                      VersionCase{"Everything", HostProfile::Version(100.0), true, true},
                      VersionCase{"NotANumber", HostProfile::Version(std::nan("")), false, true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST_F(PluginTest, OldHostNotesTheUnknownInterfaceNames) {
  // Under kOldest no interface registers, yet the host's notes must still mention both IIterator
  // and IVariantAddable.
  Host& h = Start(kOldest, {"oskinterfaces", "oskqueuestack"});
  EXPECT_THAT(h.interfaces(), IsEmpty());
  EXPECT_THAT(h.notes(), Contains(HasSubstr("IIterator")));
  EXPECT_THAT(h.notes(), Contains(HasSubstr("IVariantAddable")));
}

// Without the host's reference counting no class could keep a value, so
// the plug-in registers none rather than call through a null pointer.
TEST_F(PluginTest, RegistersNothingWithoutTheReferenceCountingEntries) {
  for (const char* missing : {"REALLockObject", "REALUnlockObject"}) {
    // Every other entry, iteration included, is present; each pass removes just one of the two.
    HostProfile profile = HostProfile::Version(kIteration);
    profile.missingKeys.insert(missing);
    Host& h = Start(profile, {"oskinterfaces", "oskqueuestack"});
    EXPECT_EQ(h.FindClass("ObjectQueue"), nullptr) << missing;
    EXPECT_EQ(h.FindClass("ObjectStack"), nullptr) << missing;
    EXPECT_EQ(h.FindClass("VariantQueue"), nullptr) << missing;
    EXPECT_EQ(h.FindClass("VariantStack"), nullptr) << missing;
    // The plug-in must still announce version 13 with no class registered, and the ledger must be
    // clean afterwards.
    EXPECT_EQ(h.announcedVersions().at("oskqueuestack"), 13) << missing;
    ExpectCleanLedger();
  }
}

}  // namespace
}  // namespace osktest
