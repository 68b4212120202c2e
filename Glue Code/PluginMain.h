// Binding layer shared by every plug-in of the package: the registration
// records handed to the host, the host-call wrappers, the version questions
// and the raw entry-pointer types. Compiled into each plug-in with hidden
// visibility; only REALPluginMain and PluginEntry leave the library.
#ifndef OSK_PLUGIN_MAIN_H
#define OSK_PLUGIN_MAIN_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Host handles and scalar types

struct REALobjectStruct;
struct REALstringStruct;
struct REALclassRefStruct;
typedef REALobjectStruct* REALobject;
typedef REALstringStruct* REALstring;

// The host Integer is as wide as a pointer.
typedef intptr_t RBInteger;
typedef unsigned char RBBoolean;

// Generic code pointer stored in the records; every row casts its function
// to this type and the host calls it with the row's declared signature.
typedef void (*REALproc)(void);

// The host's resolver: key in, entry address (or null) out.
typedef void* (*REALResolver)(const char* key);

// ---------------------------------------------------------------------------
// Registration records. Every record is a run of pointer-sized slots; the
// flags word occupies the low 32 bits of its slot (targets are little endian).

typedef uintptr_t REALslot;

enum : uintptr_t {
  kPluginSdkVersion = 13,
  kRecordVersion = 13,
  kFlagConsoleSafe = 0x04,
  kFlagWebCapable = 0x08,
  kFlagWebOnly = 0x100,
  kRowFlagStandard = 4,
  kRowFlagHostIteration = 132,
};

struct REALmethodDefinition {
  REALproc function;        // slot 0
  REALproc setterFunction;  // slot 1: for a declaration that can be assigned
  const char* declaration;  // slot 2
  REALslot flags;           // slot 3
  REALslot unused4;
  REALslot unused5;
};

struct REALproperty {
  const char* group;        // slot 0
  const char* name;         // slot 1
  const char* type;         // slot 2
  REALslot flags;           // slot 3
  REALproc getter;          // slot 4: getter(instance, param)
  REALproc setter;          // slot 5
  REALslot param;           // slot 6: value handed to the getter
  REALslot unused7[5];
};

struct REALconstant {
  const char* declaration;  // slot 0: "Name = value"
  REALslot unused1[4];
};

struct REALinterfaceDefinition {
  REALslot version;                  // slot 0
  const char* name;                  // slot 1
  const REALmethodDefinition* methods;  // slot 2: never written through
  REALslot methodCount;              // slot 3
  REALslot unused4;
  REALslot unused5;
};

typedef void (*REALinstanceProc)(REALobject instance);

struct REALclassDefinition {
  REALslot version;                  // slot 0
  const char* name;                  // slot 1
  const char* superName;             // slot 2
  REALslot dataSize;                 // slot 3
  REALslot dataOffset;               // slot 4: written by the host at registration
  REALinstanceProc constructor;      // slot 5
  REALinstanceProc destructor;       // slot 6
  REALproperty* properties;          // slot 7
  REALslot propertyCount;            // slot 8
  REALmethodDefinition* methods;     // slot 9
  REALslot methodCount;              // slot 10
  REALslot unused11[4];              // slots 11-14
  const char* interfaces;            // slot 15
  REALslot unused16[2];              // slots 16-17
  REALconstant* constants;           // slot 18
  REALslot constantCount;            // slot 19
  REALslot flags;                    // slot 20
  REALslot unused21[8];              // slots 21-28
};

// Slot arithmetic holds on 32-bit and 64-bit targets alike.
#define OSK_SLOT(n) ((n) * sizeof(void*))
static_assert(sizeof(REALslot) == sizeof(void*), "slots are pointer-sized");
static_assert(sizeof(REALmethodDefinition) == OSK_SLOT(6), "method row is 6 slots");
static_assert(offsetof(REALmethodDefinition, declaration) == OSK_SLOT(2), "method declaration");
static_assert(offsetof(REALmethodDefinition, flags) == OSK_SLOT(3), "method flags");
static_assert(sizeof(REALproperty) == OSK_SLOT(12), "property row is 12 slots");
static_assert(offsetof(REALproperty, name) == OSK_SLOT(1), "property name");
static_assert(offsetof(REALproperty, type) == OSK_SLOT(2), "property type");
static_assert(offsetof(REALproperty, flags) == OSK_SLOT(3), "property flags");
static_assert(offsetof(REALproperty, getter) == OSK_SLOT(4), "property getter");
static_assert(offsetof(REALproperty, setter) == OSK_SLOT(5), "property setter");
static_assert(sizeof(REALconstant) == OSK_SLOT(5), "constant row is 5 slots");
static_assert(sizeof(REALinterfaceDefinition) == OSK_SLOT(6), "interface is 6 slots");
static_assert(offsetof(REALinterfaceDefinition, name) == OSK_SLOT(1), "interface name");
static_assert(offsetof(REALinterfaceDefinition, methods) == OSK_SLOT(2), "interface rows");
static_assert(offsetof(REALinterfaceDefinition, methodCount) == OSK_SLOT(3), "interface count");
static_assert(sizeof(REALclassDefinition) == OSK_SLOT(29), "class definition is 29 slots");
static_assert(offsetof(REALclassDefinition, name) == OSK_SLOT(1), "class name");
static_assert(offsetof(REALclassDefinition, superName) == OSK_SLOT(2), "superclass");
static_assert(offsetof(REALclassDefinition, dataSize) == OSK_SLOT(3), "data size");
static_assert(offsetof(REALclassDefinition, dataOffset) == OSK_SLOT(4), "data offset");
static_assert(offsetof(REALclassDefinition, constructor) == OSK_SLOT(5), "constructor");
static_assert(offsetof(REALclassDefinition, destructor) == OSK_SLOT(6), "destructor");
static_assert(offsetof(REALclassDefinition, properties) == OSK_SLOT(7), "properties");
static_assert(offsetof(REALclassDefinition, propertyCount) == OSK_SLOT(8), "property count");
static_assert(offsetof(REALclassDefinition, methods) == OSK_SLOT(9), "methods");
static_assert(offsetof(REALclassDefinition, methodCount) == OSK_SLOT(10), "method count");
static_assert(offsetof(REALclassDefinition, interfaces) == OSK_SLOT(15), "interface list");
static_assert(offsetof(REALclassDefinition, constants) == OSK_SLOT(18), "constants");
static_assert(offsetof(REALclassDefinition, constantCount) == OSK_SLOT(19), "constant count");
static_assert(offsetof(REALclassDefinition, flags) == OSK_SLOT(20), "class flags");

// Casts a registered function to the generic record type.
#define OSK_PROC(fn) reinterpret_cast<REALproc>(fn)

// Row builders for the static tables.
#define OSK_METHOD(fn, decl) {OSK_PROC(fn), nullptr, decl, kRowFlagStandard, 0, 0}
#define OSK_METHOD_SETTER(get, set, decl) {OSK_PROC(get), OSK_PROC(set), decl, kRowFlagStandard, 0, 0}
#define OSK_ITERATION_METHOD(fn, decl) {OSK_PROC(fn), nullptr, decl, kRowFlagHostIteration, 0, 0}
#define OSK_INTERFACE_METHOD(decl) {nullptr, nullptr, decl, kRowFlagStandard, 0, 0}
#define OSK_PROPERTY(name, type, getter) \
  {nullptr, name, type, kRowFlagStandard, OSK_PROC(getter), nullptr, 0, {0, 0, 0, 0, 0}}
#define OSK_CONSTANT(decl) {decl, {0, 0, 0, 0}}
#define OSK_COUNT(table) (sizeof(table) / sizeof((table)[0]))

// ---------------------------------------------------------------------------
// Entry points: the only exported symbols of a plug-in.

#define OSK_EXPORT extern "C" __attribute__((visibility("default")))

OSK_EXPORT void REALPluginMain(REALResolver resolver);
OSK_EXPORT void PluginEntry(void);

// ---------------------------------------------------------------------------
// Binding core

extern REALResolver gResolver;

// Asks the resolver directly, without a cache slot.
void* HCallResolver(const char* key);

double REALGetRBVersion();
void REALRegisterClass(REALclassDefinition* definition);
void REALRegisterInterface(REALinterfaceDefinition* definition);
void REALLockObject(REALobject object);
void REALUnlockObject(REALobject object);
void REALLockString(REALstring string);
void REALUnlockString(REALstring string);
void* REALLoadObjectMethod(REALobject object, const char* declaration);
void* REALLoadFrameworkMethod(const char* declaration);
void* REALLoadGlobalMethod(const char* module, const char* declaration);
REALobject REALNewVariantString(REALstring string);
bool REALGetPropValueInteger(REALobject object, const char* name, RBInteger* value);
RBInteger REALStringLength(REALstring string);
const void* REALGetStringContents(REALstring string, RBInteger* length);
REALstring REALBuildStringWithEncoding(const char* bytes, int length, unsigned int encoding);

// No host call: the instance handle plus the offset that the host stored in
// the definition at registration.
inline void* REALGetClassData(REALobject instance, REALclassDefinition* definition) {
  return reinterpret_cast<char*>(instance) + definition->dataOffset;
}

void SetClassConsoleSafe(REALclassDefinition* definition);
void SetClassWebOnly(REALclassDefinition* definition);

// ---------------------------------------------------------------------------
// Host version questions, decided once in PluginEntry.

namespace osk {

constexpr double kVersionInterfaces = 5.5;
constexpr double kVersionFramework = 2010.04;   // framework string functions, operator rows
constexpr double kVersionIteration = 2019.02;   // host iteration rows
constexpr double kVersionEverything = 100.0;    // counts as every threshold above

// True for v >= threshold, or for v exactly 100.0. NaN satisfies nothing.
constexpr bool HostVersionFrom(double version, double threshold) {
  return version >= threshold || version == kVersionEverything;
}
// True for v < threshold (NaN is not below anything).
constexpr bool HostVersionBelow(double version, double threshold) { return version < threshold; }

constexpr bool HasFrameworkFeatures(double version) { return HostVersionFrom(version, kVersionFramework); }
constexpr bool HasHostIteration(double version) { return HostVersionFrom(version, kVersionIteration); }

// A method table keeps its rows in three runs: rows for every host, then
// the "Operator_" rows (from 2010.04), then the three host iteration rows
// (flags 132, from 2019.02) and nothing after them. A host reads the
// leading run of rows its version knows, so no count is written down.
enum class RowRun { kEveryHost, kOperator, kHostIteration };

constexpr bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

constexpr bool SameText(const char* a, const char* b) { return StartsWith(a, b) && StartsWith(b, a); }

// Rows are REALmethodDefinition or RowShape: anything with a declaration and flags.
template <typename Row>
constexpr RowRun RunOf(const Row& row) {
  if (row.flags == kRowFlagHostIteration) return RowRun::kHostIteration;
  return StartsWith(row.declaration, "Operator_") ? RowRun::kOperator : RowRun::kEveryHost;
}

constexpr bool HostKnows(RowRun run, double version) {
  return run == RowRun::kEveryHost || (run == RowRun::kOperator && HasFrameworkFeatures(version)) ||
         (run == RowRun::kHostIteration && HasHostIteration(version));
}

// Rows of a table that a host of `version` reads: the leading run of rows it knows.
template <typename Row>
constexpr REALslot RowsForVersion(const Row* rows, std::size_t tableRows, double version) {
  std::size_t known = 0;
  while (known < tableRows && HostKnows(RunOf(rows[known]), version)) ++known;
  return known;
}
template <typename Row, std::size_t N>
constexpr REALslot RowsForVersion(const Row (&rows)[N], double version) {
  return RowsForVersion(rows, N, version);
}

// The declarations of the host iteration rows, in the order they close a table.
constexpr const char* kHostIterationDeclarations[] = {"Iterator() as Iterator", "MoveNext() as Boolean",
                                                      "Value() as Variant"};

// True when the rows keep the three runs in order, and the host iteration
// run, when there is one, is exactly the three iteration rows at the end.
template <typename Row, std::size_t N>
constexpr bool RowsInRuns(const Row (&rows)[N]) {
  std::size_t iterationRows = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0 && RunOf(rows[i]) < RunOf(rows[i - 1])) return false;
    if (RunOf(rows[i]) == RowRun::kHostIteration) {
      if (iterationRows >= 3 || !SameText(rows[i].declaration, kHostIterationDeclarations[iterationRows])) {
        return false;
      }
      ++iterationRows;
    }
  }
  return iterationRows == 0 || iterationRows == 3;
}

// What the checks above read of a class's row. A class's rows hold function
// addresses, which are not compile-time values, so a class writes its rows
// once as a list, ROWS(METHOD, SETTER, ITERATION), and expands it twice: into
// the table the host reads (OSK_METHOD_ROWS) and into shapes for the check
// beside it (OSK_CHECK_ROWS).
struct RowShape {
  const char* declaration;
  REALslot flags;
};

}  // namespace osk

#define OSK_SHAPE(fn, decl) osk::RowShape{decl, kRowFlagStandard},
#define OSK_SHAPE_SETTER(get, set, decl) osk::RowShape{decl, kRowFlagStandard},
#define OSK_SHAPE_ITERATION(fn, decl) osk::RowShape{decl, kRowFlagHostIteration},
#define OSK_ROW(fn, decl) OSK_METHOD(fn, decl),
#define OSK_ROW_SETTER(get, set, decl) OSK_METHOD_SETTER(get, set, decl),
#define OSK_ROW_ITERATION(fn, decl) OSK_ITERATION_METHOD(fn, decl),

// The host iteration rows that close the row list of every class taking part
// in the host's for-each loop; each such unit names its functions alike.
#define OSK_HOST_ITERATION_ROWS(ITERATION)                  \
  ITERATION(Iterable, osk::kHostIterationDeclarations[0])   \
  ITERATION(MoveNext, osk::kHostIterationDeclarations[1])   \
  ITERATION(GetValue, osk::kHostIterationDeclarations[2])

// The initialiser of a method table written as a row list.
#define OSK_METHOD_ROWS(ROWS) {ROWS(OSK_ROW, OSK_ROW_SETTER, OSK_ROW_ITERATION)}
// Stops the build when a row list leaves its runs or puts a row after the
// host iteration rows.
#define OSK_CHECK_ROWS(ROWS)                                                                          \
  static_assert(osk::RowsInRuns<osk::RowShape>({ROWS(OSK_SHAPE, OSK_SHAPE_SETTER, OSK_SHAPE_ITERATION)}), \
                #ROWS ": rows for every host first, then Operator_ rows, then the three host iteration rows last")

// ---------------------------------------------------------------------------
// Shapes of the host entries that plug-ins keep in their own Osk pointers.

typedef void (*OskObjectProc)(REALobject);
typedef void (*OskStringProc)(REALstring);
typedef RBInteger (*OskStringCompProc)(REALstring a, REALstring b, RBInteger mode);
typedef REALstring (*OskVariantToStringProc)(REALobject variant);
typedef RBInteger (*OskLenProc)(REALstring s);
typedef RBInteger (*OskInStrProc)(RBInteger start, REALstring source, REALstring find);
typedef REALstring (*OskMidProc)(REALstring source, RBInteger start, RBInteger length);
typedef REALstring (*OskMid2Proc)(REALstring source, RBInteger start);

namespace osk {

// Fills an Osk pointer from a resolver key; false when the host lacks it.
template <typename Fn>
bool BindEntry(Fn& pointer, const char* key) {
  pointer = reinterpret_cast<Fn>(HCallResolver(key));
  return pointer != nullptr;
}

// Fills an Osk pointer from a global method declaration; false when absent.
template <typename Fn>
bool BindFrameworkMethod(Fn& pointer, const char* declaration) {
  pointer = reinterpret_cast<Fn>(REALLoadFrameworkMethod(declaration));
  return pointer != nullptr;
}

}  // namespace osk

#endif  // OSK_PLUGIN_MAIN_H
