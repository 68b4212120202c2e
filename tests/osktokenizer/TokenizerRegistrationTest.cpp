// What the tokenizer plug-in registers under each host version, which host
// string functions it binds, and what it leaves out when the host lacks one.
#include <cmath>

#include "TableRows.h"
#include "TokenizerSupport.h"

namespace osktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Collects the names of the classes a plug-in registered, in the host's registration order, so the
// ElementsAre checks below also fix the order in which the three classes are registered.
std::vector<std::string> ClassNames(const Host& h, const std::string& plugin) {
  std::vector<std::string> names;
  for (const oskhost::ClassInfo* cls : h.classes()) {
    if (cls->plugin == plugin) names.push_back(cls->name);
  }
  return names;
}

// Gives each method row's declaration text in table order, so a comparison with an expected table
// fails on a missing row, an extra row or a reordered row.
std::vector<std::string> Rows(const oskhost::ClassInfo* cls) {
  std::vector<std::string> rows;
  for (const oskhost::MethodInfo& method : cls->methods) rows.push_back(method.decl.text);
  return rows;
}

// The whole method tables, in row order.
const std::vector<std::string> kListRows = {kPairConstructor, kNextToken, kSkipTokens, kHasNext, kGetNext,
                                            kMoveFirst,       kPeekNext,  kIterator,   kMoveNext, kValue};
// Matches kListRows except for the constructor row, which takes an IStringIterator of delimiters
// instead of one delimiter string.
const std::vector<std::string> kMultiRows = {kMultiConstructor, kNextToken, kSkipTokens, kHasNext, kGetNext,
                                             kMoveFirst,        kPeekNext,  kIterator,   kMoveNext, kValue};
// Has TokenAt and the subscript row where the list tables have NextToken and SkipTokens. RowsFor
// trims each table to the rows expected for a given profile.
const std::vector<std::string> kArrayRows = {kPairConstructor, kTokenAt,   kHasNext,  kGetNext,  kMoveFirst,
                                             kPeekNext,        kSubscript, kIterator, kMoveNext, kValue};

// Describes one host version and what it should yield: which string functions get bound, the
// interface list every class declares, and whether the interface names are registered.
struct VersionCase {
  const char* label;
  HostProfile profile;
  bool framework;           // framework string functions rather than the older entries
  const char* interfaces;
  bool interfacesRegistered;  // oskinterfaces registers (5.5 and later)
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class TokenizerByVersion : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(TokenizerByVersion, RegistersRowsAndBindsStringFunctionsByVersion) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskinterfaces", "osktokenizer"});
  // The plug-in announces the same version number, 13, whatever the host version is.
  EXPECT_EQ(h.announcedVersions().at("osktokenizer"), 13);
  ASSERT_THAT(ClassNames(h, "osktokenizer"),
              ElementsAre("StringTokenizerList", "StringTokenizerArray", "StringMultiTokenizerList"));
  const std::vector<std::string>* tables[] = {&kListRows, &kArrayRows, &kMultiRows};
  // Gives the instance data size of each class in pointer-sized words: 4 for the list, 8 for the
  // array, 5 for the multi list. These are compared as `dataWords[i] * sizeof(void*)`.
  const std::size_t dataWords[] = {4, 8, 5};
  for (int i = 0; i < 3; ++i) {
    // Takes the last three registered classes in order. This works because the ASSERT above has
    // already shown that osktokenizer's three classes exist in that order, and the tokenizer
    // plug-in is started after oskinterfaces.
    const oskhost::ClassInfo* cls = h.classes()[h.classes().size() - 3 + static_cast<std::size_t>(i)];
    SCOPED_TRACE(cls->name);
    EXPECT_EQ(Rows(cls), RowsFor(*tables[i], c.profile));
    EXPECT_EQ(cls->interfaceList, c.interfaces);
    EXPECT_EQ(cls->flags, 4u);
    EXPECT_EQ(cls->dataSize, dataWords[i] * sizeof(void*));
    EXPECT_EQ(cls->constructor, nullptr);
    EXPECT_NE(cls->destructor, nullptr);
    EXPECT_EQ(cls->superName, "");
  }
  // Interface names nobody registered are only noted on hosts below 5.5.
  if (c.interfacesRegistered) {
    EXPECT_THAT(h.notes(), IsEmpty());
  } else {
    EXPECT_THAT(h.notes(), Not(IsEmpty()));
  }

  // Every class cuts its tokens with the string functions of its version.
  h.ResetCounters();
  // The objects are made after ResetCounters, so the string-function counts cover only
  // construction and draining.
  ObjectRef list = NewTokenizer(h, Kind::List, "a,b", ",");
  ObjectRef array = NewTokenizer(h, Kind::Array, "a,b", ",");
  ObjectRef multi = NewTokenizer(h, Kind::Multi, "a,b", ",");
  for (REALobject tokenizer : {list.get(), array.get(), multi.get()}) {
    EXPECT_THAT(Drain(h, tokenizer), ElementsAre("a", "b"));
  }
  const char* used[] = {kLenDecl, kInStrDecl, kMidDecl, kMid2Decl};
  const char* unused[] = {"StringDBCSLen", "StringDBCSInStr", "StringDBCSMid3", "StringDBCSMid2"};
  // On hosts without the framework functions the two lists trade places. For example, with version
  // 2010.03 StringDBCSLen must be called and "Len(str as String) as Integer" must not be.
  if (!c.framework) std::swap(used, unused);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(h.Calls(used[i]), 0u) << used[i];
    EXPECT_EQ(h.Calls(unused[i]), 0u) << unused[i];
  }
}

// In the cases below, only 2019.02, 2024.1 and 100.0 expect the Iterable list. The cases 99.0 and
// NaN expect the older string entries and the plain list, yet they still count as registering the
// interfaces.
const char kPlain[] = "IStringIterator";
const char kIterable[] = "IStringIterator,Iterable,Iterator";

INSTANTIATE_TEST_SUITE_P(
    Versions, TokenizerByVersion,
    ::testing::Values(VersionCase{"NoVersionEntry", HostProfile::NoVersion(), false, kPlain, false},
                      VersionCase{"Zero", HostProfile::Version(0.0), false, kPlain, false},
                      VersionCase{"BelowInterfaces", HostProfile::Version(5.0), false, kPlain, false},
                      VersionCase{"BeforeFramework", HostProfile::Version(2010.03), false, kPlain, true},
                      VersionCase{"Framework", HostProfile::Version(2010.04), true, kPlain, true},
                      VersionCase{"BeforeIteration", HostProfile::Version(2019.01), true, kPlain, true},
                      VersionCase{"Iteration", HostProfile::Version(2019.02), true, kIterable, true},
                      VersionCase{"Later", HostProfile::Version(2024.1), true, kIterable, true},
                      VersionCase{"Everything", HostProfile::Version(100.0), true, kIterable, true},
                      VersionCase{"Between", HostProfile::Version(99.0), false, kPlain, true},
                      VersionCase{"NotANumber", HostProfile::Version(std::nan("")), false, kPlain, true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

// Every row has flags 4, except the host iteration rows, which have 132. No row has a setter. Each
// class has exactly one read-only property with flags 4.
TEST_F(PluginTest, RowsCarryTheirDeclarationsFunctionsAndFlags) {
  Host& h = Start(kEverything, {"oskinterfaces", "osktokenizer"});
  const std::vector<std::string>& listRows = kListRows;
  const std::vector<std::string>& multiRows = kMultiRows;
  const std::vector<std::string>& arrayRows = kArrayRows;
  const oskhost::ClassInfo* list = h.FindClass("StringTokenizerList");
  const oskhost::ClassInfo* array = h.FindClass("StringTokenizerArray");
  const oskhost::ClassInfo* multi = h.FindClass("StringMultiTokenizerList");
  EXPECT_EQ(Rows(list), listRows);
  EXPECT_EQ(Rows(array), arrayRows);
  EXPECT_EQ(Rows(multi), multiRows);
  for (const oskhost::ClassInfo* cls : {list, array, multi}) {
    for (const oskhost::MethodInfo& method : cls->methods) {
      EXPECT_EQ(method.flags, IsHostIterationRow(method.decl.text) ? 132u : 4u) << cls->name << " " << method.decl.text;
      EXPECT_EQ(method.setter, nullptr);
    }
    ASSERT_EQ(cls->properties.size(), 1u);
    EXPECT_EQ(cls->properties[0].flags, 4u);
    EXPECT_EQ(cls->properties[0].setter, nullptr);
  }
  EXPECT_EQ(list->properties[0].name, "HasMoreTokens");
  EXPECT_EQ(list->properties[0].type, "Boolean");
  EXPECT_EQ(multi->properties[0].name, "HasMoreTokens");
  EXPECT_EQ(array->properties[0].name, "TokenCount");
  EXPECT_EQ(array->properties[0].type, "Integer");
  // NextToken and GetNext are one function, as are TokenAt and the subscript.
  EXPECT_EQ(list->methods[1].function, list->methods[4].function);
  EXPECT_EQ(multi->methods[1].function, multi->methods[4].function);
  // In kArrayRows, index 1 is TokenAt and index 6 is Operator_Subscript.
  EXPECT_EQ(array->methods[1].function, array->methods[6].function);
  // Each unit has functions of its own, even where the names are shared.
  EXPECT_NE(list->methods[1].function, multi->methods[1].function);
  EXPECT_NE(list->destructor, multi->destructor);
}

// The plug-in binds its entries in a fixed order: the three reference
// entries by key, then the four string functions of the version.
TEST_F(PluginTest, OlderHostsAreAskedForTheOlderStringEntries) {
  // Each of the seven keys is asked for exactly once. The string functions come from resolver keys
  // here, so no global method is loaded.
  Host& h = Start(kBeforeFramework, {"oskinterfaces", "osktokenizer"});
  for (const char* key : {"REALLockString", "REALUnlockObject", "REALLockObject", "StringDBCSLen", "StringDBCSInStr",
                          "StringDBCSMid3", "StringDBCSMid2"}) {
    EXPECT_EQ(h.ResolverAsks(key), 1u) << key;
  }
  EXPECT_EQ(h.Calls("REALLoadGlobalMethod"), 0u);
}

TEST_F(PluginTest, NewerHostsGiveTheFrameworkStringFunctions) {
  Host& h = Start(kFramework, {"oskinterfaces", "osktokenizer"});
  // There is one load by declaration for each of the four string functions, and the older DBCS
  // keys are never asked for.
  EXPECT_EQ(h.Calls("REALLoadGlobalMethod"), 4u);
  for (const char* key : {"StringDBCSLen", "StringDBCSInStr", "StringDBCSMid3", "StringDBCSMid2"}) {
    EXPECT_EQ(h.ResolverAsks(key), 0u) << key;
  }
}

// Describes one withheld host entry, given either as a resolver key or as a global method
// declaration, together with the classes expected to register anyway, in registration order.
struct MissingCase {
  const char* label;
  double version;
  const char* missing;
  std::vector<std::string> registered;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.label; }

class TokenizerWithoutEntry : public PluginTest, public ::testing::WithParamInterface<MissingCase> {};

// A class whose host entries are missing is not registered, so nothing can
// call through a null entry; the others work as usual.
TEST_P(TokenizerWithoutEntry, LeavesOutTheClassesThatNeedIt) {
  const MissingCase& c = GetParam();
  HostProfile profile = HostProfile::Version(c.version);
  // Only this one entry is made unavailable; every other entry stays as the version normally
  // supplies it.
  profile.missingKeys.insert(c.missing);
  // A global method that the host lacks is a failed look-up on the hosts
  // whose plug-ins load it by declaration.
  if (std::string(c.missing).find('(') != std::string::npos && c.version >= kFramework) ExpectMisses({c.missing});
  Host& h = Start(profile, {"oskinterfaces", "osktokenizer"});
  EXPECT_EQ(ClassNames(h, "osktokenizer"), c.registered);
  for (const std::string& name : c.registered) {
    SCOPED_TRACE(name);
    // Maps each registered class name back to its Kind, so the same "x;y" split can be checked on
    // whichever classes survived.
    const Kind kind = name == "StringTokenizerList" ? Kind::List : name == "StringTokenizerArray" ? Kind::Array
                                                                                                    : Kind::Multi;
    ObjectRef tokenizer = NewTokenizer(h, kind, "x;y", ";");
    EXPECT_THAT(Drain(h, tokenizer), ElementsAre("x", "y"));
  }
}

// These are the possible registration outcomes, listed in the order the classes register.
const std::vector<std::string> kArrayOnly = {"StringTokenizerArray"};
const std::vector<std::string> kListAndArray = {"StringTokenizerList", "StringTokenizerArray"};
const std::vector<std::string> kNone = {};

// Withholding REALLockObject or REALUnlockObject drops only the multi list. Withholding the
// two-argument Mid, whether the framework or the DBCS form, leaves only the array. Withholding
// REALLockString or any other string function leaves no class at all.
INSTANTIATE_TEST_SUITE_P(
    Entries, TokenizerWithoutEntry,
    ::testing::Values(MissingCase{"LockString", kIteration, "REALLockString", kNone},
                      MissingCase{"LockObject", kIteration, "REALLockObject", kListAndArray},
                      MissingCase{"UnlockObject", kIteration, "REALUnlockObject", kListAndArray},
                      MissingCase{"Len", kIteration, kLenDecl, kNone},
                      MissingCase{"InStr", kIteration, kInStrDecl, kNone},
                      MissingCase{"Mid", kIteration, kMidDecl, kNone},
                      MissingCase{"MidToEnd", kIteration, kMid2Decl, kArrayOnly},
                      MissingCase{"OldLen", kBeforeFramework, "StringDBCSLen", kNone},
                      MissingCase{"OldInStr", kBeforeFramework, "StringDBCSInStr", kNone},
                      MissingCase{"OldMid", kBeforeFramework, "StringDBCSMid3", kNone},
                      MissingCase{"OldMidToEnd", kBeforeFramework, "StringDBCSMid2", kArrayOnly},
                      // The older entries do not matter to a newer host.
                      MissingCase{"OldEntryOnNewHost", kIteration, "StringDBCSMid2",
                                  {"StringTokenizerList", "StringTokenizerArray", "StringMultiTokenizerList"}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace osktest
