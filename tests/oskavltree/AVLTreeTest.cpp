// AVLTree through the stand-in host, under every host version that changes
// how the plug-in binds its string comparison.
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "AVLNode.h"
#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using oskhost::HostCall;
using oskhost::fixtures::Recorded;

// Tests the AVLTree plug-in class through a simulated host. Each test makes trees with the host's
// New, drives them with the method signature strings below, and reads back counts, exported keys,
// reference counts and host call counters. The main fixture runs every test under five host
// versions, which decide whether string order calls the framework StrComp or the older
// StringStrCompare. A second fixture starts hosts with one entry point withheld to check
// registration. Later tests hand the tree callbacks (comparers, containers, destructors) that
// reenter the same tree, and a final random run checks the internal nodes against std::map after
// every step.
const char* const kConstructor = "Constructor()";
const char* const kConstructorInteger = "Constructor(comparer as Integer)";
const char* const kConstructorComparer = "Constructor(comparer as IVariantComparer)";
const char* const kAdd = "Add(key as Variant,value as Object)";
const char* const kRemove = "Remove(key as Variant)";
const char* const kClear = "Clear()";
const char* const kExists = "Exists(key as Variant) as Boolean";
const char* const kItem = "Item(key as Variant) as Object";
const char* const kGetKeys = "GetKeys(container as IVariantAddable,backwards as Boolean)";
const char* const kGetValues = "GetValues(container as IObjectAddable,backwards as Boolean)";
// Not a row of the class: the host's global string compare, named here so its calls can be counted
// and withheld.
const char* const kStrComp = "StrComp(a as String,b as String,compareMode as Integer) as Integer";

// Rows in the exact order the class registers its methods; ElementsAreArray compares order as well
// as content. Count is a property and is checked separately.
const std::vector<std::string> kRows = {
    kConstructor, kConstructorInteger, kConstructorComparer, kAdd, kRemove, kClear, kExists, kItem, kGetKeys,
    kGetValues,
};

class AVLTreeTest : public PluginTest, public ::testing::WithParamInterface<double> {
 protected:
  // Every test in this fixture starts a host of the parameter's version with both plug-ins loaded.
  void SetUp() override { Start(GetParam(), {"oskinterfaces", "oskavltree"}); }

  // True where the plug-in binds the framework StrComp rather than StringStrCompare; the
  // string-order tests use it to predict which entry gets called.
  bool Framework() const { return GetParam() >= kFramework || GetParam() == kEverything; }

  // Integer argument 0 selects integer order and 1 selects string order, matching the
  // IntegerCompareProc and StringCompareProc constants the class registers.
  ObjectRef IntegerTree() { return host().New("AVLTree", kConstructorInteger, RBInteger{0}); }
  ObjectRef StringTree() { return host().New("AVLTree", kConstructorInteger, RBInteger{1}); }

  // Entry helpers with Variant keys made on the spot.
  void Add(REALobject tree, int64_t key, REALobject value) { host().Call(tree, kAdd, host().NewVariant(key), value); }
  void AddText(REALobject tree, const char* key, REALobject value) {
    host().Call(tree, kAdd, host().NewVariantString(key), value);
  }
  void Remove(REALobject tree, int64_t key) { host().Call(tree, kRemove, host().NewVariant(key)); }
  bool Exists(REALobject tree, int64_t key) { return host().Call(tree, kExists, host().NewVariant(key)).AsBool(); }
  Value Item(REALobject tree, int64_t key) { return host().Call(tree, kItem, host().NewVariant(key)); }
  void SetItem(REALobject tree, int64_t key, REALobject value) {
    host().CallSetter(tree, kItem, host().NewVariant(key), value);
  }
  int64_t Count(REALobject tree) { return host().Get(tree, "Count").AsInteger(); }

  // The keys GetKeys hands over, as text.
  std::vector<std::string> Keys(REALobject tree, bool backwards = false) {
    // GetKeys fills a host sink object, and the shared record collects each item it is handed, in
    // call order.
    auto record = std::make_shared<Recorded>();
    ObjectRef sink = oskhost::fixtures::VariantSink(host(), record);
    host().Call(tree, kGetKeys, sink, backwards);
    std::vector<std::string> texts;
    // Keys are Variants; turning them into host text lets the tests compare them as plain strings.
    for (REALobject key : record->items) texts.push_back(host().VariantText(key));
    return texts;
  }
  // The values GetValues hands over.
  std::vector<REALobject> Values(REALobject tree, bool backwards = false) {
    auto record = std::make_shared<Recorded>();
    ObjectRef sink = oskhost::fixtures::ObjectSink(host(), record);
    host().Call(tree, kGetValues, sink, backwards);
    return record->items;
  }
  std::vector<ObjectRef> Objects(std::size_t n) {
    std::vector<ObjectRef> objects;
    for (std::size_t i = 0; i < n; ++i) objects.push_back(oskhost::fixtures::PlainObject(host()));
    return objects;
  }
  // Casts the instance data to the plug-in's AVLTree record, so tests can reach root, count and
  // comparer directly.
  AVLTree* Record(REALobject tree) { return static_cast<AVLTree*>(host().InstanceData(tree)); }
};

// Gives each instantiation a readable suffix. Any version not matched above is named Everything.
std::string VersionName(const ::testing::TestParamInfo<double>& info) {
  if (info.param == kOldest) return "Oldest";
  if (info.param == kBeforeFramework) return "BeforeFramework";
  if (info.param == kFramework) return "Framework";
  if (info.param == kIteration) return "Iteration";
  return "Everything";
}

INSTANTIATE_TEST_SUITE_P(Versions, AVLTreeTest,
                         ::testing::Values(kOldest, kBeforeFramework, kFramework, kIteration, kEverything),
                         VersionName);

// ---------------------------------------------------------------------------
// Registration

TEST_P(AVLTreeTest, RegistersTheClassRecord) {
  // The class must be registered by name; the remaining checks read its record field by field.
  const oskhost::ClassInfo* cls = host().FindClass("AVLTree");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->dataSize, 5 * sizeof(void*));
  EXPECT_NE(cls->constructor, nullptr);
  EXPECT_NE(cls->destructor, nullptr);
  EXPECT_EQ(cls->flags, 4u);
  EXPECT_EQ(cls->interfaceList, "");
  EXPECT_EQ(cls->superName, "");
  std::vector<std::string> rows;
  for (const oskhost::MethodInfo& method : cls->methods) {
    rows.push_back(method.decl.text);
    EXPECT_EQ(method.flags, 4u) << method.decl.text;
    // Only the Item row carries a setter, which backs the Item(key) = value assignment form.
    EXPECT_EQ(method.setter != nullptr, method.decl.text == kItem) << method.decl.text;
  }
  EXPECT_THAT(rows, ElementsAreArray(kRows));
  ASSERT_EQ(cls->properties.size(), 1u);
  EXPECT_EQ(cls->properties[0].name, "Count");
  EXPECT_EQ(cls->properties[0].type, "Integer");
  EXPECT_EQ(cls->properties[0].flags, 4u);
  EXPECT_EQ(cls->properties[0].setter, nullptr);
  // Constants are compared as their declared text, value included.
  EXPECT_THAT(cls->constants, ElementsAre("IntegerCompareProc = 0", "StringCompareProc = 1"));
}

TEST_P(AVLTreeTest, StringOrderCallsTheStrCompOfItsHostVersion) {
  // Counters are reset after construction, so only the two Adds below are counted.
  ObjectRef tree = StringTree();
  host().ResetCounters();
  AddText(tree, "b", nullptr);
  AddText(tree, "a", nullptr);
  // Exactly one of the two compare entries is used, and which one depends on the host version.
  EXPECT_EQ(host().Calls(kStrComp) > 0, Framework());
  EXPECT_EQ(host().Calls("StringStrCompare") > 0, !Framework());
  // The first Add into an empty tree meets no node. Both conversions come from the second Add's
  // single compare: its own key plus the one node key "b".
  EXPECT_EQ(host().Calls("variantToString"), 2u);
  EXPECT_EQ(host().Calls("REALUnlockString"), 2u);
}

// A string-order search converts its key once and each node key it meets
// once: conversions (and releases of the converted strings) are the
// compares plus one, for every operation that searches.
TEST_P(AVLTreeTest, StringOrderConvertsTheSearchedKeyOncePerOperation) {
  ObjectRef tree = StringTree();
  std::vector<ObjectRef> values = Objects(2);
  // 7919 shares no factor with 1000, so k*7919 % 1000 gives 200 distinct keys for k in 0..199. For
  // example, k = 100 gives 791900 % 1000 = 900.
  for (int k = 0; k < 200; ++k) AddText(tree, std::to_string(k * 7919 % 1000).c_str(), values[0]);
  // Variants are made once outside the loop, so each operation's counters cover only the tree's
  // own conversions.
  ObjectRef present = host().NewVariantString("900");  // key 100
  ObjectRef absent = host().NewVariantString("zz");
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"Exists", [&] { EXPECT_TRUE(host().Call(tree, kExists, present).AsBool()); }},
      {"Exists absent", [&] { EXPECT_FALSE(host().Call(tree, kExists, absent).AsBool()); }},
      {"Item", [&] { EXPECT_EQ(host().Call(tree, kItem, present).Object(), values[0].get()); }},
      {"Item setter", [&] { host().CallSetter(tree, kItem, present, values[1]); }},
      {"Add present", [&] { host().Call(tree, kAdd, present, values[0]); }},
      {"Add absent", [&] { host().Call(tree, kAdd, absent, values[0]); }},
      {"Remove", [&] { host().Call(tree, kRemove, absent); }},
      {"Remove absent", [&] { host().Call(tree, kRemove, absent); }},
  };
  for (const auto& [label, operation] : operations) {
    host().ResetCounters();
    operation();
    // Compares are summed across both entries, because the host version decides which one runs.
    const uint64_t compares = host().Calls(kStrComp) + host().Calls("StringStrCompare");
    EXPECT_GE(compares, 1u) << label;
    EXPECT_EQ(host().Calls("variantToString"), compares + 1) << label;
    EXPECT_EQ(host().Calls("REALUnlockString"), compares + 1) << label;
  }
  // Keys are unchanged after all the operations, while the Item setter has replaced the value of
  // key "900".
  EXPECT_EQ(Count(tree), 200);
  EXPECT_EQ(host().Call(tree, kItem, present).Object(), values[1].get());
}

// One withheld host entry, the host version it is withheld from, and whether AVLTree should still
// register without it.
struct MissingCase {
  const char* label;
  double version;
  const char* missing;
  bool registers;
};

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.label; }

// No SetUp here: each test builds its own host profile before starting.
class AVLTreeMissingEntry : public PluginTest, public ::testing::WithParamInterface<MissingCase> {};

// A host without an entry the tree calls directly gets no class at all.
TEST_P(AVLTreeMissingEntry, RegistersOnlyWhenEveryDirectEntryIsBound) {
  HostProfile profile = HostProfile::Version(GetParam().version);
  // The named entry is left out of the host's table for this run.
  profile.missingKeys.insert(GetParam().missing);
  // Newer hosts' plug-ins look the global method up, and miss it.
  if (std::string(GetParam().missing) == kStrComp && GetParam().version >= kFramework) ExpectMisses({kStrComp});
  Host& h = Start(profile, {"oskinterfaces", "oskavltree"}, false);
  // Registration is all or nothing: the class either exists or FindClass returns null.
  EXPECT_EQ(h.FindClass("AVLTree") != nullptr, GetParam().registers);
}

// Each host version needs only its own compare entry. A framework host still registers without
// StringStrCompare, and an older host registers without StrComp, but neither registers without the
// entry it actually binds.
INSTANTIATE_TEST_SUITE_P(
    Entries, AVLTreeMissingEntry,
    ::testing::Values(MissingCase{"VariantToString", kIteration, "variantToString", false},
                      MissingCase{"LockObject", kIteration, "REALLockObject", false},
                      MissingCase{"UnlockObject", kOldest, "REALUnlockObject", false},
                      MissingCase{"FrameworkStrComp", kFramework, kStrComp, false},
                      MissingCase{"OldStrCompOnNewHost", kFramework, "StringStrCompare", true},
                      MissingCase{"OldStrComp", kBeforeFramework, "StringStrCompare", false},
                      MissingCase{"FrameworkStrCompOnOldHost", kBeforeFramework, kStrComp, true}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Construction and order

TEST_P(AVLTreeTest, NewTreeIsEmpty) {
  ObjectRef tree = host().New("AVLTree", kConstructor);
  EXPECT_EQ(Count(tree), 0);
  EXPECT_FALSE(Exists(tree, 1));
  EXPECT_EQ(Item(tree, 1).Object(), nullptr);
  EXPECT_THAT(Keys(tree), IsEmpty());
  Remove(tree, 1);
  host().Call(tree, kClear);
  EXPECT_EQ(Count(tree), 0);
}

TEST_P(AVLTreeTest, ConstructorsChooseTheOrder) {
  struct OrderCase {
    const char* label;
    std::function<ObjectRef()> make;
    std::vector<std::string> keys;
  };
  // Reports 1 when a < b and -1 when a > b, so a tree using it keeps numeric keys in descending
  // order.
  ObjectRef reverse = oskhost::fixtures::VariantComparer(host(), [this](REALobject a, REALobject b) -> RBInteger {
    const long x = std::atol(host().VariantText(a).c_str());
    const long y = std::atol(host().VariantText(b).c_str());
    return x < y ? 1 : (x > y ? -1 : 0);
  });
  // Integer order sorts 9, 10, 100 numerically. Every order other than integer 0 or a usable
  // comparer falls back to text order, where "10" < "100" < "9".
  const std::vector<OrderCase> cases = {
      {"integer", [&] { return IntegerTree(); }, {"9", "10", "100"}},
      {"string", [&] { return StringTree(); }, {"10", "100", "9"}},
      {"any other integer", [&] { return host().New("AVLTree", kConstructorInteger, RBInteger{7}); },
       {"10", "100", "9"}},
      {"no argument", [&] { return host().New("AVLTree", kConstructor); }, {"10", "100", "9"}},
      {"nil comparer", [&] { return host().New("AVLTree", kConstructorComparer, nullptr); }, {"10", "100", "9"}},
      {"caller's comparer", [&] { return host().New("AVLTree", kConstructorComparer, reverse); },
       {"100", "10", "9"}},
      // Sound where nothing chose an order: a tree without a Constructor call.
      {"no constructor", [&] { return host().New("AVLTree"); }, {"10", "100", "9"}},
  };
  ObjectRef value = oskhost::fixtures::PlainObject(host());
  for (const OrderCase& c : cases) {
    ObjectRef tree = c.make();
    // Keys are added out of order, so the export shows the tree's order rather than the insertion
    // order.
    for (int64_t key : {10, 9, 100}) Add(tree, key, value);
    EXPECT_THAT(Keys(tree), ElementsAreArray(c.keys)) << c.label;
    EXPECT_EQ(Count(tree), 3) << c.label;
    EXPECT_TRUE(Exists(tree, 100)) << c.label;
    EXPECT_FALSE(Exists(tree, 11)) << c.label;
  }
}

TEST_P(AVLTreeTest, StringOrderIgnoresAsciiCase) {
  ObjectRef tree = StringTree();
  ObjectRef first = oskhost::fixtures::PlainObject(host());
  ObjectRef second = oskhost::fixtures::PlainObject(host());
  AddText(tree, "Apple", first);
  // "APPLE" matches the stored "Apple" ignoring case, so the Add is refused and the first key text
  // and value stay.
  AddText(tree, "APPLE", second);
  AddText(tree, "banana", second);
  EXPECT_EQ(Count(tree), 2);
  EXPECT_THAT(Keys(tree), ElementsAre("Apple", "banana"));
  // A lookup that differs only in ASCII case finds the entry stored under "Apple".
  EXPECT_EQ(host().Call(tree, kItem, host().NewVariantString("apple")).Object(), first.get());
}

// Which keys are the same is the host's StrComp to decide: "\xC3\x89" (E
// with acute accent) and "\xC3\xA9" (its small letter) are one key only on a
// host that folds all of Unicode.
TEST_P(AVLTreeTest, StringOrderFoldsCaseAsTheHostDecides) {
  ObjectRef tree = StringTree();
  ObjectRef first = oskhost::fixtures::PlainObject(host());
  ObjectRef second = oskhost::fixtures::PlainObject(host());
  AddText(tree, "\xC3\x89" "cole", first);
  AddText(tree, "\xC3\xA9" "COLE", second);
  // The host profile, not the plug-in, decides whether non-ASCII letters fold.
  const bool folds = host().profile().foldCase;
  EXPECT_EQ(Count(tree), folds ? 1 : 2);
  // When folding applies, the second Add was refused, so the lookup finds the first value.
  // Otherwise it finds the exact match, which is the second.
  EXPECT_EQ(host().Call(tree, kItem, host().NewVariantString("\xC3\xA9" "cole")).Object(),
            folds ? first.get() : second.get());
}

TEST_P(AVLTreeTest, ComparerIsHeldForTheTreesLifeAndSurvivesClear) {
  ObjectRef comparer = oskhost::fixtures::VariantComparer(host(), [this](REALobject a, REALobject b) -> RBInteger {
    const long x = std::atol(host().VariantText(a).c_str());
    const long y = std::atol(host().VariantText(b).c_str());
    return x < y ? -1 : (x > y ? 1 : 0);
  });
  {
    ObjectRef tree = host().New("AVLTree", kConstructorComparer, comparer);
    // Two references: the test's own, plus the one the tree takes for as long as the comparer is
    // in use.
    EXPECT_EQ(host().RefCount(comparer), 2);
    Add(tree, 2, nullptr);
    Add(tree, 1, nullptr);
    // Clear drops the entries but keeps the comparer. The keys added afterwards still sort
    // numerically, 4 before 30 before 200, not by their text.
    host().Call(tree, kClear);
    EXPECT_EQ(Count(tree), 0);
    for (int64_t key : {30, 4, 200}) Add(tree, key, nullptr);
    EXPECT_THAT(Keys(tree), ElementsAre("4", "30", "200"));
    EXPECT_EQ(host().RefCount(comparer), 2);
  }
  // Destroying the tree at the end of the scope releases its hold on the comparer.
  EXPECT_EQ(host().RefCount(comparer), 1);
}

// Calling a Constructor again replaces the comparer without leaking the old one.
TEST_P(AVLTreeTest, RepeatedConstructorLetsTheEarlierComparerGo) {
  ObjectRef first = oskhost::fixtures::VariantComparer(host(), [](REALobject, REALobject) { return RBInteger{0}; });
  ObjectRef second = oskhost::fixtures::VariantComparer(host(), [](REALobject, REALobject) { return RBInteger{0}; });
  ObjectRef tree = host().New("AVLTree", kConstructorComparer, first);
  // Passing the comparer already held does not add a second reference.
  host().Call(tree, kConstructorComparer, first);
  EXPECT_EQ(host().RefCount(first), 2);
  host().Call(tree, kConstructorComparer, second);
  EXPECT_EQ(host().RefCount(first), 1);
  EXPECT_EQ(host().RefCount(second), 2);
  // Switching to integer order releases the comparer.
  host().Call(tree, kConstructorInteger, RBInteger{0});
  EXPECT_EQ(host().RefCount(second), 1);
}

// A comparer object without "Compare(a as Variant,b as Variant) as Integer"
// counts as nil: string order, and the tree does not keep it.
TEST_P(AVLTreeTest, ComparerWithoutCompareFallsBackToStringOrder) {
  // Declares that the host's lookup of Compare on this object is expected to fail, so the miss is
  // not reported as an error.
  ExpectMisses({"Compare(a as Variant,b as Variant) as Integer"});
  ObjectRef plain = oskhost::fixtures::PlainObject(host());
  ObjectRef tree = host().New("AVLTree", kConstructorComparer, plain);
  // The tree never holds the plain object, and text order follows: "10", "100", "9".
  EXPECT_EQ(host().RefCount(plain), 1);
  for (int64_t key : {10, 9, 100}) Add(tree, key, nullptr);
  EXPECT_THAT(Keys(tree), ElementsAre("10", "100", "9"));
}

TEST_P(AVLTreeTest, ComparerResultsOtherThanOneAndMinusOneMeanEqual) {
  struct AnswerCase {
    RBInteger greater;
    std::vector<std::string> keys;
  };
  // A word whose low 32 bits are 1: on 64-bit targets it is not 1, since
  // the tree tests the whole word; a 32-bit Integer has no higher bits.
  const RBInteger lowBitsOne = static_cast<RBInteger>((uint64_t{1} << 32) + 1);
  const std::vector<std::string> lowBitsOneKeys =
      sizeof(RBInteger) == 8 ? std::vector<std::string>{"3", "5"} : std::vector<std::string>{"3", "5", "7", "9"};
  // Each comparer answers -1 for "less" and `greater` for "greater".
  for (const AnswerCase& c : {AnswerCase{0, {"5"}}, AnswerCase{2, {"3", "5"}}, AnswerCase{5, {"3", "5"}},
                              AnswerCase{1, {"3", "5", "7", "9"}}, AnswerCase{lowBitsOne, lowBitsOneKeys}}) {
    ObjectRef comparer =
        oskhost::fixtures::VariantComparer(host(), [this, c](REALobject a, REALobject b) -> RBInteger {
          const long x = std::atol(host().VariantText(a).c_str());
          const long y = std::atol(host().VariantText(b).c_str());
          if (c.greater == 0) return 0;
          return x < y ? -1 : (x > y ? c.greater : 0);
        });
    ObjectRef tree = host().New("AVLTree", kConstructorComparer, comparer);
    ObjectRef value = oskhost::fixtures::PlainObject(host());
    // Only keys that the comparer can tell apart with -1 survive.
    for (int64_t key : {5, 7, 9, 3}) Add(tree, key, value);
    EXPECT_THAT(Keys(tree), ElementsAreArray(c.keys)) << "greater answered as " << c.greater;
    EXPECT_EQ(Count(tree), static_cast<int64_t>(c.keys.size()));
    // Each kept entry holds one reference to the shared value. Each refused Add gives its
    // reference back.
    EXPECT_EQ(host().RefCount(value), 1 + static_cast<int64_t>(c.keys.size()));
  }
}

// A key whose "IntegerValue" cannot be read counts as 0 in integer order.
TEST_P(AVLTreeTest, UnreadableIntegerValueCountsAsZero) {
  ObjectRef tree = IntegerTree();
  ObjectRef plain = oskhost::fixtures::PlainObject(host());
  // A Variant that wraps a plain object with no IntegerValue to read.
  ObjectRef objectKey = host().NewVariantObject(plain);
  ObjectRef first = oskhost::fixtures::PlainObject(host());
  ObjectRef second = oskhost::fixtures::PlainObject(host());
  Add(tree, -1, second);
  host().Call(tree, kAdd, objectKey, first);
  // Key 0 collides with the object key, which counts as 0, so this Add is refused. Count stays 3:
  // -1, the object key and 1.
  Add(tree, 0, second);
  Add(tree, 1, second);
  EXPECT_EQ(Count(tree), 3);
  EXPECT_EQ(Item(tree, 0).Object(), first.get());
  // The test's reference plus the node's, which keeps the Variant it was given.
  EXPECT_EQ(host().RefCount(objectKey), 2);
}

TEST_P(AVLTreeTest, IntegerOrderComparesSignedValuesOfAnyVariant) {
  ObjectRef tree = IntegerTree();
  // Integer order reads each Variant as a host Integer. The expectations below show "12abc" equal
  // to 12 and 3.9 sorting before 12.
  host().Call(tree, kAdd, host().NewVariantString("12abc"), nullptr);
  host().Call(tree, kAdd, host().NewVariantDouble(3.9), nullptr);
  host().Call(tree, kAdd, host().NewVariantBool(true), nullptr);
  Add(tree, -5, nullptr);
  // A key above 2^31 is read as a host Integer: whole on 64-bit targets, by
  // its low 32 bits (7) on 32-bit ones, where it sorts between 3 and 12.
  const int64_t big = (int64_t{1} << 40) + 7;
  ObjectRef value = oskhost::fixtures::PlainObject(host());
  Add(tree, big, value);
  // Refused as a duplicate of "12abc", so the export shows no separate "12".
  Add(tree, 12, nullptr);  // equal to "12abc"
  if (sizeof(RBInteger) == 8) {
    EXPECT_THAT(Keys(tree), ElementsAre("-5", "True", "3.9", "12abc", "1099511627783"));
  } else {
    EXPECT_THAT(Keys(tree), ElementsAre("-5", "True", "3.9", "1099511627783", "12abc"));
  }
  // So a lookup by 7 finds that key on 32-bit targets only.
  EXPECT_EQ(Item(tree, 7).Object(), sizeof(RBInteger) == 8 ? nullptr : value.get());
  // Both targets find big itself, since a lookup reads its key the same way the stored key was
  // read.
  EXPECT_EQ(Item(tree, big).Object(), value.get());
}

// ---------------------------------------------------------------------------
// Entries and references

TEST_P(AVLTreeTest, DuplicateAddKeepsTheFirstEntryAndLetsTheSecondGo) {
  ObjectRef tree = IntegerTree();
  ObjectRef first = oskhost::fixtures::PlainObject(host());
  ObjectRef second = oskhost::fixtures::PlainObject(host());
  ObjectRef key = host().NewVariant(4);
  ObjectRef sameKey = host().NewVariant(4);
  host().Call(tree, kAdd, key, first);
  // The second Add of an equal key is refused. The tree keeps the first key object and the first
  // value, and the refused pair is left with only the test's references.
  host().Call(tree, kAdd, sameKey, second);
  EXPECT_EQ(Count(tree), 1);
  EXPECT_EQ(Item(tree, 4).Object(), first.get());
  EXPECT_EQ(host().RefCount(first), 2);
  EXPECT_EQ(host().RefCount(second), 1);
  EXPECT_EQ(host().RefCount(key), 2);
  EXPECT_EQ(host().RefCount(sameKey), 1);
  // The refused node takes the value, then the key, and gives them back in
  // that order; the tree holds itself while its compares run.
  ObjectRef third = oskhost::fixtures::PlainObject(host());
  host().ResetCounters();
  host().Call(tree, kAdd, sameKey, third);
  // Three holds, each undone once: the value, the key, and the tree itself.
  EXPECT_EQ(host().Calls("REALLockObject"), 3u);
  EXPECT_EQ(host().Calls("REALUnlockObject"), 3u);
}

TEST_P(AVLTreeTest, ItemGetterHandsOutANewReference) {
  ObjectRef tree = IntegerTree();
  ObjectRef value = oskhost::fixtures::PlainObject(host());
  Add(tree, 1, value);
  Add(tree, 2, nullptr);
  {
    Value got = Item(tree, 1);
    EXPECT_EQ(got.Object(), value.get());
    // Three references: the test's, the tree's, and the one just handed out in got.
    EXPECT_EQ(host().RefCount(value), 3);
  }
  // When got goes out of scope its reference is released, and the tree's stays.
  EXPECT_EQ(host().RefCount(value), 2);
  EXPECT_EQ(Item(tree, 2).Object(), nullptr);
  EXPECT_TRUE(Exists(tree, 2));
  // Both a nil value and an absent key read as nil; Exists is what tells them apart.
  EXPECT_EQ(Item(tree, 3).Object(), nullptr);
}

TEST_P(AVLTreeTest, ItemSetterReplacesOrAdds) {
  ObjectRef tree = IntegerTree();
  ObjectRef old = oskhost::fixtures::PlainObject(host());
  ObjectRef fresh = oskhost::fixtures::PlainObject(host());
  ObjectRef key = host().NewVariant(5);
  host().Call(tree, kAdd, key, old);
  ObjectRef otherKey = host().NewVariant(5);
  // An existing key keeps its node and its original key object. The setter only swaps the value
  // and releases the old one.
  host().CallSetter(tree, kItem, otherKey, fresh);
  EXPECT_EQ(Count(tree), 1);
  EXPECT_EQ(host().RefCount(old), 1);
  EXPECT_EQ(host().RefCount(fresh), 2);
  EXPECT_EQ(host().RefCount(key), 2) << "the node keeps its own key object";
  EXPECT_EQ(host().RefCount(otherKey), 1);
  EXPECT_EQ(Item(tree, 5).Object(), fresh.get());
  // The same object again, and nil.
  SetItem(tree, 5, fresh);
  // Setting the value already stored leaves its count unchanged: no extra hold and no release.
  EXPECT_EQ(host().RefCount(fresh), 2);
  // Nil is stored as the value, and the key stays present.
  SetItem(tree, 5, nullptr);
  EXPECT_EQ(host().RefCount(fresh), 1);
  EXPECT_TRUE(Exists(tree, 5));
  // An absent key adds the entry.
  SetItem(tree, 6, old);
  EXPECT_EQ(Count(tree), 2);
  EXPECT_EQ(Item(tree, 6).Object(), old.get());
}

// The only reference to a value may be the tree's; assigning it again must not free it.
TEST_P(AVLTreeTest, ItemSetterWithTheStoredValueKeepsItAlive) {
  ObjectRef tree = IntegerTree();
  REALobject value;
  {
    ObjectRef made = oskhost::fixtures::PlainObject(host());
    value = made.get();
    Add(tree, 1, made);
  }
  // The tree now holds the only reference.
  EXPECT_EQ(host().RefCount(value), 1);
  SetItem(tree, 1, value);
  EXPECT_TRUE(host().IsAlive(value));
  EXPECT_EQ(host().RefCount(value), 1);
}

TEST_P(AVLTreeTest, RemoveReleasesTheEntryOnce) {
  ObjectRef tree = IntegerTree();
  std::vector<ObjectRef> values = Objects(5);
  std::vector<ObjectRef> keys;
  for (int64_t i = 0; i < 5; ++i) {
    keys.push_back(host().NewVariant(i));
    host().Call(tree, kAdd, keys.back(), values[static_cast<std::size_t>(i)]);
  }
  // Removing an absent key changes nothing.
  Remove(tree, 7);
  EXPECT_EQ(Count(tree), 5);
  for (int64_t removed : {3, 1, 0}) {  // two children, then leaves and single children
    Remove(tree, removed);
    // Each removed entry gives back exactly one reference to its key and one to its value,
    // whatever the node's shape.
    EXPECT_EQ(host().RefCount(keys[static_cast<std::size_t>(removed)]), 1);
    EXPECT_EQ(host().RefCount(values[static_cast<std::size_t>(removed)]), 1);
  }
  EXPECT_EQ(Count(tree), 2);
  EXPECT_THAT(Keys(tree), ElementsAre("2", "4"));
  // The remaining entries still hold one reference each.
  EXPECT_EQ(host().RefCount(values[2]), 2);
  EXPECT_EQ(host().RefCount(values[4]), 2);
}

TEST_P(AVLTreeTest, ClearAndDestructionReleaseEveryEntryOnce) {
  std::vector<ObjectRef> values = Objects(20);
  {
    ObjectRef tree = IntegerTree();
    for (int64_t i = 0; i < 20; ++i) Add(tree, i, values[static_cast<std::size_t>(i)]);
    host().Call(tree, kClear);
    EXPECT_EQ(Count(tree), 0);
    // Clear releases every value exactly once, leaving only the test's references.
    for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value), 1);
    // Refilling after Clear with keys 0, 3, ..., 57 checks that the cleared tree can be used
    // again.
    for (int64_t i = 0; i < 20; ++i) Add(tree, i * 3, values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Count(tree), 20);
  }
  // Destroying the refilled tree releases each of the 20 values once more, and only once.
  for (const ObjectRef& value : values) EXPECT_EQ(host().RefCount(value), 1);
}

// ---------------------------------------------------------------------------
// Export into containers

TEST_P(AVLTreeTest, GetKeysAndGetValuesWalkBothDirections) {
  ObjectRef tree = IntegerTree();
  std::vector<ObjectRef> values = Objects(5);
  // Key k carries values[k-1]; key 6 below carries nil, which shows up as nullptr at that key's
  // place in the export.
  for (int64_t key : {3, 1, 5, 2, 4}) Add(tree, key, values[static_cast<std::size_t>(key - 1)]);
  Add(tree, 6, nullptr);
  EXPECT_THAT(Keys(tree, false), ElementsAre("1", "2", "3", "4", "5", "6"));
  EXPECT_THAT(Keys(tree, true), ElementsAre("6", "5", "4", "3", "2", "1"));
  EXPECT_THAT(Values(tree, false), ElementsAre(values[0].get(), values[1].get(), values[2].get(), values[3].get(),
                                               values[4].get(), nullptr));
  EXPECT_THAT(Values(tree, true), ElementsAre(nullptr, values[4].get(), values[3].get(), values[2].get(),
                                              values[1].get(), values[0].get()));
}

TEST_P(AVLTreeTest, ExportKeepsTheContainerLockedAndPassesKeysAsStored) {
  ObjectRef tree = IntegerTree();
  ObjectRef key = host().NewVariant(8);
  host().Call(tree, kAdd, key, nullptr);
  std::vector<int64_t> containerRefs;
  std::vector<REALobject> items;
  // The sink records the container's reference count and the exact object handed in at each Add.
  host().DefineClass("WatchingSink", "IVariantAddable").Method("Add(item as Variant)", [&](HostCall& c) {
    containerRefs.push_back(c.host().RefCount(c.Self()));
    items.push_back(c.Object(0));
    return Value();
  });
  ObjectRef sink = host().NewHostObject("WatchingSink");
  host().Call(tree, kGetKeys, sink, false);
  // Two references during the call: the test's, plus the one the tree holds while exporting.
  EXPECT_THAT(containerRefs, ElementsAre(2));
  // The sink receives the key object that is stored, not a copy.
  EXPECT_THAT(items, ElementsAre(key.get()));
  EXPECT_EQ(host().RefCount(sink), 1);
  EXPECT_EQ(host().RefCount(key), 2);
}

// A nil container, or one without the needed "Add", gets nothing.
TEST_P(AVLTreeTest, ExportWithoutAUsableContainerDoesNothing) {
  // Declares the expected failed lookups of Add(item as Variant) on the plain object and on the
  // object-only sink.
  ExpectMisses({"Add(item as Variant)"});
  ObjectRef tree = IntegerTree();
  Add(tree, 1, nullptr);
  ObjectRef plain = oskhost::fixtures::PlainObject(host());
  auto record = std::make_shared<Recorded>();
  ObjectRef objectSink = oskhost::fixtures::ObjectSink(host(), record);
  host().ResetCounters();
  host().Call(tree, kGetKeys, nullptr, false);
  host().Call(tree, kGetValues, nullptr, true);
  host().Call(tree, kGetKeys, plain, false);
  host().Call(tree, kGetKeys, objectSink, false);  // has "Add(item as Object)" only
  EXPECT_THAT(record->items, IsEmpty());
  // An unusable container is rejected before anything is locked, so no REALLockObject runs at all.
  EXPECT_EQ(host().Calls("REALLockObject"), 0u);
  EXPECT_EQ(host().RefCount(plain), 1);
}

// ---------------------------------------------------------------------------
// Code called back by the tree changing the same tree

// Every change that host code called from inside an operation asks of the same
// tree is ignored; reads answer as usual.
class Reentry {
 public:
  // Calls every tree row from inside a callback and records what the reads return. Each test
  // checks afterwards that the changes left no trace.
  Reentry(Host& host, REALobject tree) : host_(host), tree_(tree) {}

  void TryEverything() {
    // The calls below can run the same callback again, such as a comparer or a destructor, so
    // busy_ keeps the attempt from nesting.
    if (busy_) return;
    busy_ = true;
    host_.Call(tree_, kAdd, host_.NewVariant(1000), nullptr);
    host_.Call(tree_, kRemove, host_.NewVariant(1));
    host_.Call(tree_, kRemove, host_.NewVariant(2));
    host_.CallSetter(tree_, kItem, host_.NewVariant(3), nullptr);
    host_.CallSetter(tree_, kItem, host_.NewVariant(1001), nullptr);
    host_.Call(tree_, kConstructorInteger, RBInteger{1});
    host_.Call(tree_, kClear);
    // Key 2 is never removed by these tests, so a true here means the attempted Remove of 2 above
    // was ignored.
    existsSeen.push_back(host_.Call(tree_, kExists, host_.NewVariant(2)).AsBool());
    // A value that is being destroyed is no longer reachable.
    for (int64_t key = 1; key <= readUpTo; ++key) {
      Value value = host_.Call(tree_, kItem, host_.NewVariant(key));
      // Records any key whose value is the object now being destroyed; the tests expect none.
      if (value.Object() != nullptr && value.Object() == dying) dyingValuesSeen.push_back(key);
    }
    countSeen.push_back(host_.Get(tree_, "Count").AsInteger());
    busy_ = false;
  }

  // How many keys, from 1 up, the Item loop reads. 0 skips the loop.
  int64_t readUpTo = 0;
  std::vector<bool> existsSeen;
  std::vector<int64_t> countSeen;
  std::vector<int64_t> dyingValuesSeen;
  REALobject dying = nullptr;  // set by a destructor that calls in

 private:
  Host& host_;
  REALobject tree_;
  bool busy_ = false;
};

TEST_P(AVLTreeTest, ComparerThatChangesTheTreeIsIgnored) {
  bool armed = false;
  std::unique_ptr<Reentry> reentry;
  // The comparer calls back into the tree only after setup, once armed is set.
  ObjectRef comparer = oskhost::fixtures::VariantComparer(host(), [&](REALobject a, REALobject b) -> RBInteger {
    if (armed) reentry->TryEverything();
    const long x = std::atol(host().VariantText(a).c_str());
    const long y = std::atol(host().VariantText(b).c_str());
    return x < y ? -1 : (x > y ? 1 : 0);
  });
  ObjectRef tree = host().New("AVLTree", kConstructorComparer, comparer);
  reentry = std::make_unique<Reentry>(host(), tree);
  std::vector<ObjectRef> values = Objects(6);
  // Keys 1..5 carry values[1..5], and values[0] is kept for the later Add and SetItem.
  for (int64_t key = 1; key <= 5; ++key) Add(tree, key, values[static_cast<std::size_t>(key)]);
  armed = true;
  Add(tree, 6, values[0]);
  Remove(tree, 4);
  SetItem(tree, 3, values[0]);
  EXPECT_TRUE(Exists(tree, 2));
  EXPECT_EQ(Item(tree, 5).Object(), values[5].get());
  armed = false;
  // Only the outer operations took effect: 6 was added, 4 removed and 3 replaced. Every change the
  // comparer attempted, including removing 1 and 2 and clearing, was ignored.
  EXPECT_THAT(Keys(tree), ElementsAre("1", "2", "3", "5", "6"));
  EXPECT_EQ(Item(tree, 3).Object(), values[0].get());
  EXPECT_FALSE(reentry->existsSeen.empty());
  for (bool seen : reentry->existsSeen) EXPECT_TRUE(seen);
  for (int64_t count : reentry->countSeen) EXPECT_GE(count, 5);
  // values[4] went with key 4, and values[3] was replaced at key 3, so both are back to the test's
  // reference only.
  EXPECT_EQ(host().RefCount(values[4]), 1);
  EXPECT_EQ(host().RefCount(values[3]), 1);
  // values[0] is held by keys 6 and 3, plus the test's reference.
  EXPECT_EQ(host().RefCount(values[0]), 3);
  EXPECT_EQ(host().RefCount(values[5]), 2);
}

TEST_P(AVLTreeTest, ContainerThatChangesTheTreeIsIgnored) {
  ObjectRef tree = IntegerTree();
  Reentry reentry(host(), tree);
  for (int64_t key = 1; key <= 6; ++key) Add(tree, key, nullptr);
  std::vector<std::string> seen;
  host().DefineClass("MeddlingSink", "IVariantAddable").Method("Add(item as Variant)", [&](HostCall& c) {
    seen.push_back(c.host().VariantText(c.Object(0)));
    reentry.TryEverything();
    return Value();
  });
  ObjectRef sink = host().NewHostObject("MeddlingSink");
  host().Call(tree, kGetKeys, sink, true);
  // Backwards export hands the keys to the sink from largest to smallest.
  EXPECT_THAT(seen, ElementsAre("6", "5", "4", "3", "2", "1"));
  EXPECT_EQ(Count(tree), 6);
  // Each of the six Add callbacks sees all six entries, so the export was not cut short or
  // changed.
  EXPECT_THAT(reentry.countSeen, ElementsAre(6, 6, 6, 6, 6, 6));
  EXPECT_THAT(reentry.existsSeen, ::testing::Each(true));
}

// Releasing a removed or cleared value can run its destructor, which may
// touch the tree: reads see a consistent tree and changes are ignored.
TEST_P(AVLTreeTest, ValueDestructorThatTouchesTheTreeIsSafe) {
  ObjectRef tree = IntegerTree();
  Reentry reentry(host(), tree);
  reentry.readUpTo = 12;
  host().DefineClass("TouchyValue").OnDestroy([&](REALobject self) {
    // Skips values destroyed after the tree itself is gone, when there is nothing left to read.
    if (!host().IsAlive(tree.get())) return;
    reentry.dying = self;
    reentry.TryEverything();
    reentry.dying = nullptr;
  });
  for (int64_t key = 1; key <= 12; ++key) {
    ObjectRef value = host().NewHostObject("TouchyValue");
    // The loop's ObjectRef goes out of scope each round, so the tree holds each value's only
    // reference. Any release by the tree then runs the destructor.
    Add(tree, key, value);
  }
  Remove(tree, 8);   // two children: the predecessor node goes
  Remove(tree, 12);  // a leaf
  EXPECT_EQ(Count(tree), 10);
  EXPECT_THAT(Keys(tree), ElementsAre("1", "2", "3", "4", "5", "6", "7", "9", "10", "11"));
  {
    ObjectRef replacement = host().NewHostObject("TouchyValue");
    // The replacement is left with only the tree's reference when this scope ends.
    SetItem(tree, 5, replacement);  // the old value of 5 goes
  }
  host().Call(tree, kClear);
  EXPECT_EQ(Count(tree), 0);
  // A removed entry is counted out before its value dies.
  EXPECT_THAT(reentry.countSeen, ElementsAre(11, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // No destructor can reach its own value through Item.
  EXPECT_THAT(reentry.dyingValuesSeen, IsEmpty());
}

// The destructor frees the entries, then the comparer; code their
// destructors run finds an empty tree and cannot store anything in it.
TEST_P(AVLTreeTest, DestructorIgnoresChangesFromTheDestructorsItRuns) {
  ObjectRef tree = IntegerTree();
  ObjectRef late = oskhost::fixtures::PlainObject(host());
  // A raw handle stays usable in the destructor callbacks after the ObjectRef is reset.
  REALobject handle = tree.get();
  std::vector<int64_t> countSeen;
  std::vector<bool> existsSeen;
  host().DefineClass("TouchyValue").OnDestroy([&](REALobject) {
    SetItem(handle, 2, late);
    Add(handle, 1000, late);
    countSeen.push_back(Count(handle));
    existsSeen.push_back(Exists(handle, 1));
  });
  for (int64_t key = 1; key <= 3; ++key) Add(tree, key, host().NewHostObject("TouchyValue"));
  // Drops the only reference, so the tree's destructor runs, and it releases the three TouchyValue
  // entries.
  tree.Reset();
  EXPECT_FALSE(host().IsAlive(handle));
  EXPECT_THAT(countSeen, ElementsAre(0, 0, 0));
  EXPECT_THAT(existsSeen, ElementsAre(false, false, false));
  // Neither the setter nor Add from inside the destructors kept late.
  EXPECT_EQ(host().RefCount(late), 1);
}

// Each "Constructor" row puts the new order in place before it lets the old
// comparer go. The old comparer's destructor then finds the tree busy with
// the new order: its changes are ignored (a comparer it stores is not kept),
// reads answer in the new order, and no Compare runs without its comparer.
TEST_P(AVLTreeTest, OldComparerDestructorSeesTheNewOrderAndChangesNothing) {
  const char* const rows[] = {kConstructor, kConstructorInteger, kConstructorComparer};
  for (std::size_t index = 0; index < 3; ++index) {
    const char* const row = rows[index];
    SCOPED_TRACE(row);
    std::vector<std::string> faults;
    auto compare = [&faults](HostCall& c) {
      // A Compare that reaches a null Self would mean a comparer was used after it was released.
      if (c.Self() == nullptr) faults.push_back("Compare without its comparer");
      const long x = std::atol(c.host().VariantText(c.Object(0)).c_str());
      const long y = std::atol(c.host().VariantText(c.Object(1)).c_str());
      return Value::Integer(x < y ? -1 : (x > y ? 1 : 0));
    };
    // Each iteration defines its classes under names of its own.
    const std::string dyingName = std::string("DyingComparer") + std::to_string(index);
    const std::string nextName = std::string("NextComparer") + std::to_string(index);
    ObjectRef tree = host().New("AVLTree");
    Reentry reentry(host(), tree);
    reentry.readUpTo = 3;
    ObjectRef stray = oskhost::fixtures::VariantComparer(host(), [](REALobject, REALobject) { return RBInteger{0}; });
    host()
        .DefineClass(dyingName, "IVariantComparer")
        .Method("Compare(a as Variant,b as Variant) as Integer", compare)
        .OnDestroy([&](REALobject) {
          reentry.TryEverything();
          // Tries to install a further comparer while the tree is still busy. The refcount check
          // on stray below expects it to be dropped.
          host().Call(tree, kConstructorComparer, stray);
        });
    host().DefineClass(nextName, "IVariantComparer").Method("Compare(a as Variant,b as Variant) as Integer", compare);
    {
      ObjectRef dying = host().NewHostObject(dyingName);
      // Once this scope ends, the tree holds the only reference to dying. Replacing the comparer
      // below is then what runs its destructor, inside the Constructor call.
      host().Call(tree, kConstructorComparer, dying);
    }
    for (int64_t key : {3, 1, 2}) Add(tree, key, nullptr);
    ObjectRef next = host().NewHostObject(nextName);
    // row comes from rows, which holds these very pointers, so comparing the pointers picks the
    // row.
    if (row == kConstructorComparer) {
      host().Call(tree, row, next);
    } else if (row == kConstructorInteger) {
      host().Call(tree, row, RBInteger{0});
    } else {
      host().Call(tree, row);
    }
    EXPECT_THAT(faults, IsEmpty());
    // TryEverything ran exactly once, from the single destructor, and saw all three entries.
    EXPECT_THAT(reentry.countSeen, ElementsAre(3));
    EXPECT_THAT(reentry.existsSeen, ElementsAre(true));
    EXPECT_EQ(Count(tree), 3);
    EXPECT_THAT(Keys(tree), ElementsAre("1", "2", "3"));
    EXPECT_EQ(host().RefCount(stray), 1);
    EXPECT_EQ(host().RefCount(next), row == kConstructorComparer ? 2 : 1);
    // Only the comparer row leaves a comparer in the record. The other two rows leave it nil.
    EXPECT_EQ(Record(tree)->comparer, row == kConstructorComparer ? next.get() : nullptr);
  }
}

// ---------------------------------------------------------------------------
// A long random run against std::map

int CheckNode(const AVLNode* node, Host& host, const int64_t* low, const int64_t* high,
              std::vector<std::string>& faults) {
  // Recursively returns the subtree height, with 0 for an empty subtree. low and high are the
  // exclusive key bounds set by the ancestors, and null means unbounded. Each node's balance must
  // equal its right height minus its left height and lie in -1..1; any breach is added to faults
  // as text.
  if (node == nullptr) return 0;
  const int64_t key = std::atoll(host.VariantText(node->key).c_str());
  if ((low && key <= *low) || (high && key >= *high)) faults.push_back("order broken at " + std::to_string(key));
  // The node's key is the upper bound for its left subtree and, on the next line, the lower bound
  // for its right.
  const int left = CheckNode(node->left, host, low, &key, faults);
  const int right = CheckNode(node->right, host, &key, high, faults);
  if (node->balance != right - left || node->balance < -1 || node->balance > 1) {
    faults.push_back("balance of " + std::to_string(key) + " is " + std::to_string(node->balance));
  }
  return 1 + std::max(left, right);
}

TEST_P(AVLTreeTest, RandomOperationsMatchAMapAndKeepTheTreeBalanced) {
  ObjectRef tree = IntegerTree();
  std::vector<ObjectRef> pool = Objects(16);
  std::map<int64_t, REALobject> reference;
  // A fixed seed makes every run take the same 3000 steps, so a failing step number can be
  // reproduced.
  std::mt19937 random(7717);
  // Keys from 301 values, so Adds, Removes and lookups often meet existing entries.
  std::uniform_int_distribution<int64_t> keyOf(-150, 150);
  std::uniform_int_distribution<std::size_t> valueOf(0, pool.size() - 1);
  std::uniform_int_distribution<int> action(0, 9);
  for (int step = 0; step < 3000; ++step) {
    const int64_t key = keyOf(random);
    REALobject value = pool[valueOf(random)].get();
    switch (action(random)) {
      case 0: case 1: case 2:
        Add(tree, key, value);
        // emplace keeps an existing entry, matching how Add refuses a duplicate key.
        reference.emplace(key, value);
        break;
      case 3: case 4: case 5:
        Remove(tree, key);
        reference.erase(key);
        break;
      case 6:
        SetItem(tree, key, value);
        // operator[] overwrites or inserts, matching the Item setter.
        reference[key] = value;
        break;
      case 7: {
        auto it = reference.find(key);
        ASSERT_EQ(Item(tree, key).Object(), it == reference.end() ? nullptr : it->second) << step;
        break;
      }
      case 8:
        ASSERT_EQ(Exists(tree, key), reference.count(key) == 1) << step;
        break;
      default:
        // Action 9 clears only on steps 9, 509, 1009 and so on; otherwise it does nothing.
        if (step % 500 == 9) {
          host().Call(tree, kClear);
          reference.clear();
        }
    }
    AVLTree* record = Record(tree);
    std::vector<std::string> faults;
    // Order, balance factors and count are checked after every step, not just at the end.
    CheckNode(record->root, host(), nullptr, nullptr, faults);
    ASSERT_THAT(faults, IsEmpty()) << "after step " << step;
    ASSERT_EQ(record->count, static_cast<RBInteger>(reference.size())) << "after step " << step;
  }
  std::vector<std::string> expected;
  for (const auto& entry : reference) expected.push_back(std::to_string(entry.first));
  EXPECT_THAT(Keys(tree), ElementsAreArray(expected));
  std::map<REALobject, int64_t> uses;
  for (const auto& entry : reference) ++uses[entry.second];
  // Each pool object is held once by the test plus once for each entry that stores it.
  for (const ObjectRef& value : pool) EXPECT_EQ(host().RefCount(value), 1 + uses[value.get()]);
}

}  // namespace
}  // namespace osktest
