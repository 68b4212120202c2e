// Catalogue wrappers that take more than one step: a new instance of a
// registered class (three steps, each with its fall-back) and the two-stage
// typed array accessors (an access procedure per array, or none).
#include <functional>

#include "CatalogueSupport.h"

namespace osktest {
namespace catalogue {
namespace {

// ---------------------------------------------------------------------------
// REALnewInstanceOfClass, with the wrappers whose slots its later steps use.

REALobject NewInstanceOfClassFake(REALclassDefinition* definition) {
  // Stands in for the host's own PluginNewInstanceOfClass: it logs itself and its argument like a
  // Probe fake, but answers 0xD0D00 rather than the pointer Marker, so the result shows that this
  // entry, not the two-step path, made the instance.
  gLog.entry = reinterpret_cast<const void*>(&NewInstanceOfClassFake);
  gLog.args = {Bits(definition)};
  ++gLog.calls;
  return reinterpret_cast<REALobject>(static_cast<uintptr_t>(0xD0D00));
}

TEST(CatalogueSteps, NewInstanceOfClassFallsBackStepByStep) {
  typedef Probe<&REALGetClassRef> ClassRef;
  typedef Probe<&REALnewInstanceWithClass> WithClass;
  // The two steps' wrappers plus the REALnewInstance overload that shares CreateInstance's slot.
  const std::vector<Row> rows = {
      ROW(REALGetClassRef, "pluginObjectType", 0),
      ROW(REALnewInstanceWithClass, "CreateInstance", 0),
      OVERLOAD(REALobject (*)(REALclassRef), REALnewInstance, "CreateInstance", 0),
  };
  // This check must come before any host offers these keys, because slots once filled stay filled
  // for the whole process.
  ExpectAbsent(rows);

  static const char kClassName[] = "Widget";
  REALclassDefinition definition{};
  definition.name = kClassName;
  // The class reference that ClassRef::Fake answers, which the second step must pass on.
  const REALclassRef classRef = Marker<REALclassRef>();
  {
    // Nothing at all: no instance; the class is looked up, not created.
    HostProfile profile;
    // All three keys are withheld: the host's entry and the class lookup are asked once each,
    // CreateInstance is never asked because there is no class reference to create from, and no
    // fake runs.
    profile.missingKeys = {"PluginNewInstanceOfClass", "pluginObjectType", "CreateInstance"};
    auto host = StartHost(profile);
    const int calls = gLog.calls;
    EXPECT_EQ(REALnewInstanceOfClass(&definition), nullptr);
    EXPECT_EQ(host->ResolverAsks("PluginNewInstanceOfClass"), 1u);
    EXPECT_EQ(host->ResolverAsks("pluginObjectType"), 1u);
    EXPECT_EQ(host->ResolverAsks("CreateInstance"), 0u);
    EXPECT_EQ(gLog.calls, calls);
  }
  auto host = StartHost();
  // A fresh host offers only the class lookup; PluginNewInstanceOfClass stays unanswered until it
  // is offered, so every call below asks for it again.
  host->OfferEntry("pluginObjectType", reinterpret_cast<void*>(&ClassRef::Fake));
  {
    // The class lookup finds nothing: no instance, nothing created.
    gAnswerZero = true;
    EXPECT_EQ(REALnewInstanceOfClass(&definition), nullptr);
    gAnswerZero = false;
    EXPECT_EQ(gLog.entry, reinterpret_cast<const void*>(&ClassRef::Fake));
    EXPECT_EQ(gLog.args, std::vector<uint64_t>{Bits(definition.name)});
    EXPECT_EQ(host->ResolverAsks("CreateInstance"), 0u);
  }
  // A class but no way to create it: no instance.
  EXPECT_EQ(REALnewInstanceOfClass(&definition), nullptr);
  // The class lookup's slot is now filled; CreateInstance is missing, is asked for once, and the
  // result is null.
  EXPECT_EQ(host->ResolverAsks("CreateInstance"), 1u);
  // Both steps present: the instance made from the class reference.
  host->OfferEntry("CreateInstance", reinterpret_cast<void*>(&WithClass::Fake));
  EXPECT_EQ(REALnewInstanceOfClass(&definition), Marker<REALobject>());
  EXPECT_EQ(gLog.entry, reinterpret_cast<const void*>(&WithClass::Fake));
  EXPECT_EQ(gLog.args, std::vector<uint64_t>{Bits(classRef)});
  // The lookup was asked only once in this host; CreateInstance was asked twice, once while
  // missing and once when found.
  EXPECT_EQ(host->ResolverAsks("pluginObjectType"), 1u);
  EXPECT_EQ(host->ResolverAsks("CreateInstance"), 2u);
  // The host's own entry, once found, is the only step.
  host->OfferEntry("PluginNewInstanceOfClass", reinterpret_cast<void*>(&NewInstanceOfClassFake));
  // The first call finds and caches the host's entry; both attempts then run only that entry, with
  // the definition pointer as argument, so the question count rises by exactly one.
  const uint64_t askedBefore = host->ResolverAsks("PluginNewInstanceOfClass");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int calls = gLog.calls;
    EXPECT_EQ(REALnewInstanceOfClass(&definition), reinterpret_cast<REALobject>(static_cast<uintptr_t>(0xD0D00)));
    EXPECT_EQ(gLog.calls, calls + 1);
    EXPECT_EQ(gLog.entry, reinterpret_cast<const void*>(&NewInstanceOfClassFake));
    EXPECT_EQ(gLog.args, std::vector<uint64_t>{Bits(&definition)});
  }
  EXPECT_EQ(host->ResolverAsks("PluginNewInstanceOfClass") - askedBefore, 1u);
  // The host is gone but the slots remain; the bound names mark the two rows whose slots the steps
  // filled, so no question is expected for those rows.
  host.reset();

  // The steps' own wrappers forward through the slots the steps filled.
  ExpectForwarded(rows, {"REALGetClassRef", "REALnewInstanceWithClass"});
}

// ---------------------------------------------------------------------------
// Typed array accessors

REALarray const kArray = Pattern<REALarray>(0);
// Every accessor call uses kArray and index 7; the fakes check that both arrive unchanged.
constexpr RBInteger kIndex = 7;

// Turns a function pointer into the untyped address that gLog.entry records, so the two can be
// compared.
template <typename F>
const void* Address(F function) {
  return reinterpret_cast<const void*>(function);
}

// What the fake first stages saw: how many times any stage ran, and the array it was last given.
struct StageLog {
  int calls = 0;
  REALarray array = nullptr;
};
StageLog gStage;
bool gNoProcedure = false;  // the stage answers no access procedure

// Fake first stage and access procedure for one typed getter, setter or inserter.
template <auto Fn>
struct ArrayGetProbe;
template <auto Fn>
struct ArraySetProbe;

// Getter form for element type T: Stage is what the key's entry is offered as, taking the array
// and returning Access (or null under gNoProcedure); Access is the procedure the wrapper then
// calls with the array and index, and the wrapper writes its answer through the out pointer.
template <typename T, void (*Fn)(REALarray, RBInteger, T*)>
struct ArrayGetProbe<Fn> {
  static void* Stage(REALarray array) {
    ++gStage.calls;
    gStage.array = array;
    return gNoProcedure ? nullptr : reinterpret_cast<void*>(&Access);
  }
  static T Access(REALarray array, RBInteger index) {
    gLog.entry = reinterpret_cast<const void*>(&Access);
    gLog.args = {Bits(array), Bits(index)};
    ++gLog.calls;
    return Marker<T>();
  }
  // The element read, or the bits of T() when nothing was written.
  static uint64_t Run() {
    // Starts at T(), so a wrapper that writes nothing gives bits 0 for every element type.
    T out = T();
    Fn(kArray, kIndex, &out);
    return Bits(out);
  }
  // Passes a null out pointer; the test then checks that no access procedure ran.
  static void RunNullOut() { Fn(kArray, kIndex, nullptr); }
  static std::vector<uint64_t> ExpectedArgs() { return {Bits(kArray), Bits(kIndex)}; }
  static uint64_t ResultBits() { return Bits(Marker<T>()); }
};

// Setter and inserter form: Access also takes the value and answers nothing, so Run always reports
// 0; the value passed is Pattern<T>(2), the pattern for the wrapper's third position.
template <typename T, void (*Fn)(REALarray, RBInteger, T)>
struct ArraySetProbe<Fn> {
  static void* Stage(REALarray array) {
    ++gStage.calls;
    gStage.array = array;
    return gNoProcedure ? nullptr : reinterpret_cast<void*>(&Access);
  }
  static void Access(REALarray array, RBInteger index, T value) {
    gLog.entry = reinterpret_cast<const void*>(&Access);
    gLog.args = {Bits(array), Bits(index), Bits(value)};
    ++gLog.calls;
  }
  static uint64_t Run() {
    Fn(kArray, kIndex, Pattern<T>(2));
    return 0;
  }
  // Setters take no out pointer, so there is nothing to run.
  static void RunNullOut() {}
  static std::vector<uint64_t> ExpectedArgs() { return {Bits(kArray), Bits(kIndex), Bits(Pattern<T>(2))}; }
  static uint64_t ResultBits() { return 0; }
};

// One accessor: its key and second key, whether it is a getter, and the probe functions the test
// drives; stage is what the host is offered, and access is what gLog.entry must show after a run.
struct ArrayRow {
  const char* name;
  const char* key;
  const char* secondKey;  // asked for on 32-bit targets when `key` is absent
  bool getter;
  uint64_t (*run)();
  void (*runNullOut)();
  void* stage;
  const void* access;
  std::vector<uint64_t> (*expectedArgs)();
  uint64_t (*resultBits)();
};

#define ARRAY_ROW(Probe, fn, key, second)                                                                   \
  ArrayRow {                                                                                                \
    #fn, key, second, std::is_same_v<Probe<&fn>, ArrayGetProbe<&fn>>, &Probe<&fn>::Run, &Probe<&fn>::RunNullOut, \
        reinterpret_cast<void*>(&Probe<&fn>::Stage), reinterpret_cast<const void*>(&Probe<&fn>::Access),      \
        &Probe<&fn>::ExpectedArgs, &Probe<&fn>::ResultBits                                                   \
  }
// The three accessors of one element type, with their keys and second keys.
#define ARRAY_TYPE(Type)                                                                                        \
  ARRAY_ROW(ArrayGetProbe, REALGetArrayValue##Type, "Plugin" #Type "ArrayGetProc", "RuntimeArrayDirectGetGetProc"), \
      ARRAY_ROW(ArraySetProbe, REALSetArrayValue##Type, "Plugin" #Type "ArraySetProc", "RuntimeArrayDirectGetSetProc"), \
      ARRAY_ROW(ArraySetProbe, REALInsertArrayValue##Type, "Plugin" #Type "ArrayInsertProc",                     \
                "RuntimeArrayDirectGetInsertProc")

TEST(CatalogueSteps, TypedArrayAccessorsGoThroughTheArraysAccessProcedure) {
  const std::vector<ArrayRow> rows = {
      ARRAY_TYPE(Color),  ARRAY_TYPE(Integer), ARRAY_TYPE(Boolean), ARRAY_TYPE(Currency), ARRAY_TYPE(Int64),
      ARRAY_TYPE(Int32),  ARRAY_TYPE(Int16),   ARRAY_TYPE(Int8),    ARRAY_TYPE(UInt64),   ARRAY_TYPE(UInt32),
      ARRAY_TYPE(UInt16), ARRAY_TYPE(UInt8),   ARRAY_TYPE(Single),  ARRAY_TYPE(Double),   ARRAY_TYPE(String),
      ARRAY_TYPE(Text),   ARRAY_TYPE(Object),
  };
  // 17 element types, each with a getter, a setter and an inserter: 17 × 3 = 51 rows.
  ASSERT_EQ(rows.size(), 51u);

  {
    // No entries: nothing read or written, the keys asked for on every call.
    HostProfile profile;
    // Both keys of every row are withheld.
    for (const ArrayRow& row : rows) profile.missingKeys.insert({row.key, row.secondKey});
    auto host = StartHost(profile);
    for (const ArrayRow& row : rows) {
      SCOPED_TRACE(row.name);
      const uint64_t asked = host->ResolverAsks(row.key);
      const int calls = gLog.calls, stages = gStage.calls;
      // Each run reads or writes nothing and returns 0; neither a stage nor an access procedure
      // runs, and the key is asked for on both calls.
      EXPECT_EQ(row.run(), 0u);
      EXPECT_EQ(row.run(), 0u);
      EXPECT_EQ(gLog.calls, calls);
      EXPECT_EQ(gStage.calls, stages);
      EXPECT_EQ(host->ResolverAsks(row.key) - asked, 2u);
    }
    for (const char* second : {"RuntimeArrayDirectGetGetProc", "RuntimeArrayDirectGetSetProc",
                               "RuntimeArrayDirectGetInsertProc"}) {
      // Each second key is shared by all 17 types; on 32-bit targets each of those 17 rows asks
      // for it twice, 2 × 17 = 34, while 64-bit targets ask 0 times.
      EXPECT_EQ(host->ResolverAsks(second), kThirtyTwoBit ? 2u * 17u : 0u) << second;
    }
  }

  // Names of rows whose slot a second key filled; those rows later expect no question for their
  // first key.
  std::set<std::string> bound;
  {
    // Only the second keys: used on 32-bit targets, never asked for on 64-bit ones.
    HostProfile profile;
    for (const ArrayRow& row : rows) profile.missingKeys.insert(row.key);
    auto host = StartHost(profile);
    for (const ArrayRow& row : rows) {
      SCOPED_TRACE(row.name);
      // Each row's second key is offered with that row's own stage just before the row runs, so
      // the slot each wrapper fills holds the matching stage even though the key name is shared.
      host->OfferEntry(row.secondKey, row.stage);
      const int stages = gStage.calls;
      const uint64_t result = row.run();
      // On 32-bit targets the stage runs once and its access procedure gives the marker; on 64-bit
      // targets the second key is never tried, nothing runs and the result stays 0.
      if (kThirtyTwoBit) {
        EXPECT_EQ(gStage.calls, stages + 1);
        EXPECT_EQ(gLog.entry, row.access);
        EXPECT_EQ(result, row.resultBits());
        bound.insert(row.name);
      } else {
        EXPECT_EQ(gStage.calls, stages);
        EXPECT_EQ(result, 0u);
      }
    }
    if (!kThirtyTwoBit) {
      EXPECT_EQ(host->ResolverAsks("RuntimeArrayDirectGetGetProc"), 0u);
    }
  }

  auto host = StartHost();
  for (const ArrayRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's key is offered with its stage; rows already bound keep the slot filled in the
    // block above.
    host->OfferEntry(row.key, row.stage);
    // The stage has no procedure for this array: nothing read or written.
    gNoProcedure = true;
    int calls = gLog.calls, stages = gStage.calls;
    // With gNoProcedure set, the stage runs once and sees kArray, but its null answer means no
    // access call and nothing written.
    EXPECT_EQ(row.run(), 0u);
    EXPECT_EQ(gStage.calls, stages + 1);
    EXPECT_EQ(gStage.array, kArray);
    EXPECT_EQ(gLog.calls, calls);
    gNoProcedure = false;
    // With a procedure: the element read, set or inserted at the index.
    for (int attempt = 0; attempt < 2; ++attempt) {
      calls = gLog.calls;
      // Each attempt runs the access procedure once with the array, the index and, for setters,
      // the value; for getters the result is the marker that was written.
      EXPECT_EQ(row.run(), row.resultBits());
      EXPECT_EQ(gLog.calls, calls + 1);
      EXPECT_EQ(gLog.entry, row.access);
      EXPECT_EQ(gLog.args, row.expectedArgs());
    }
    // A getter without a place to write to reads nothing.
    if (row.getter) {
      calls = gLog.calls;
      row.runNullOut();
      EXPECT_EQ(gLog.calls, calls);
    }
    // Across all these runs the key is asked for once per row, and not at all for a row bound by
    // its second key.
    EXPECT_EQ(host->ResolverAsks(row.key), bound.count(row.name) ? 0u : 1u);
  }

  // The overloads by element type reach the typed accessors' slots.
  struct Overload {
    // One call of an overload chosen by element type, the access procedure it must reach, and the
    // arguments it must pass.
    const char* name;
    std::function<void()> call;
    const void* access;
    std::vector<uint64_t> args;
  };
  // Out variables for the getter overloads; each must end up holding its type's marker.
  short shortValue = 0;
  unsigned short ushortValue = 0;
  double doubleValue = 0;
  float floatValue = 0;
  REALstring stringValue = nullptr;
  REALobject objectValue = nullptr;
  RuntimeText textValue = nullptr;
  const REALstring aString = Pattern<REALstring>(3);
  const REALobject anObject = Pattern<REALobject>(4);
  const RuntimeText aText = Pattern<RuntimeText>(5);
  const std::vector<uint64_t> read = {Bits(kArray), Bits(kIndex)};
  // Builds a setter's expected arguments for any value type.
  auto written = [](auto value) { return std::vector<uint64_t>{Bits(kArray), Bits(kIndex), Bits(value)}; };
  // short, unsigned short, double, float, string, object and text reach the Int16, UInt16, Double,
  // Single, String, Object and Text accessors in turn.
  const Overload overloads[] = {
      {"get short", [&] { REALGetArrayValue(kArray, kIndex, &shortValue); }, Address(&ArrayGetProbe<&REALGetArrayValueInt16>::Access), read},
      {"set short", [&] { REALSetArrayValue(kArray, kIndex, short(-3)); }, Address(&ArraySetProbe<&REALSetArrayValueInt16>::Access), written(short(-3))},
      {"insert short", [&] { REALInsertArrayValue(kArray, kIndex, short(4)); }, Address(&ArraySetProbe<&REALInsertArrayValueInt16>::Access), written(short(4))},
      {"get unsigned short", [&] { REALGetArrayValue(kArray, kIndex, &ushortValue); }, Address(&ArrayGetProbe<&REALGetArrayValueUInt16>::Access), read},
      {"set unsigned short", [&] { REALSetArrayValue(kArray, kIndex, (unsigned short)5); }, Address(&ArraySetProbe<&REALSetArrayValueUInt16>::Access), written((unsigned short)5)},
      {"insert unsigned short", [&] { REALInsertArrayValue(kArray, kIndex, (unsigned short)6); }, Address(&ArraySetProbe<&REALInsertArrayValueUInt16>::Access), written((unsigned short)6)},
      {"get double", [&] { REALGetArrayValue(kArray, kIndex, &doubleValue); }, Address(&ArrayGetProbe<&REALGetArrayValueDouble>::Access), read},
      {"set double", [&] { REALSetArrayValue(kArray, kIndex, 2.5); }, Address(&ArraySetProbe<&REALSetArrayValueDouble>::Access), written(2.5)},
      {"insert double", [&] { REALInsertArrayValue(kArray, kIndex, 3.5); }, Address(&ArraySetProbe<&REALInsertArrayValueDouble>::Access), written(3.5)},
      {"get float", [&] { REALGetArrayValue(kArray, kIndex, &floatValue); }, Address(&ArrayGetProbe<&REALGetArrayValueSingle>::Access), read},
      {"set float", [&] { REALSetArrayValue(kArray, kIndex, 4.5f); }, Address(&ArraySetProbe<&REALSetArrayValueSingle>::Access), written(4.5f)},
      {"insert float", [&] { REALInsertArrayValue(kArray, kIndex, 5.5f); }, Address(&ArraySetProbe<&REALInsertArrayValueSingle>::Access), written(5.5f)},
      {"get string", [&] { REALGetArrayValue(kArray, kIndex, &stringValue); }, Address(&ArrayGetProbe<&REALGetArrayValueString>::Access), read},
      {"set string", [&] { REALSetArrayValue(kArray, kIndex, aString); }, Address(&ArraySetProbe<&REALSetArrayValueString>::Access), written(aString)},
      {"insert string", [&] { REALInsertArrayValue(kArray, kIndex, aString); }, Address(&ArraySetProbe<&REALInsertArrayValueString>::Access), written(aString)},
      {"get object", [&] { REALGetArrayValue(kArray, kIndex, &objectValue); }, Address(&ArrayGetProbe<&REALGetArrayValueObject>::Access), read},
      {"set object", [&] { REALSetArrayValue(kArray, kIndex, anObject); }, Address(&ArraySetProbe<&REALSetArrayValueObject>::Access), written(anObject)},
      {"insert object", [&] { REALInsertArrayValue(kArray, kIndex, anObject); }, Address(&ArraySetProbe<&REALInsertArrayValueObject>::Access), written(anObject)},
      {"get text", [&] { REALGetArrayValue(kArray, kIndex, &textValue); }, Address(&ArrayGetProbe<&REALGetArrayValueText>::Access), read},
      {"set text", [&] { REALSetArrayValue(kArray, kIndex, aText); }, Address(&ArraySetProbe<&REALSetArrayValueText>::Access), written(aText)},
      {"insert text", [&] { REALInsertArrayValue(kArray, kIndex, aText); }, Address(&ArraySetProbe<&REALInsertArrayValueText>::Access), written(aText)},
  };
  // Counters are zeroed so the final question count shows that the overloads reused the slots
  // filled above.
  host->ResetCounters();
  for (const Overload& overload : overloads) {
    SCOPED_TRACE(overload.name);
    overload.call();
    EXPECT_EQ(gLog.entry, overload.access);
    EXPECT_EQ(gLog.args, overload.args);
  }
  EXPECT_EQ(shortValue, Marker<short>());
  EXPECT_EQ(ushortValue, Marker<unsigned short>());
  EXPECT_EQ(doubleValue, Marker<double>());
  EXPECT_EQ(floatValue, Marker<float>());
  EXPECT_EQ(stringValue, Marker<REALstring>());
  EXPECT_EQ(objectValue, Marker<REALobject>());
  EXPECT_EQ(textValue, Marker<RuntimeText>());
  // No question at all: the Int16 getter's slot was already filled.
  EXPECT_EQ(host->ResolverAsks("PluginInt16ArrayGetProc"), 0u);
  EXPECT_THAT(host->LedgerProblems(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace catalogue
}  // namespace osktest
