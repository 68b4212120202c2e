// The stand-in host: loads plug-in libraries, answers their resolver, reads
// their registration records, creates instances, calls registered functions
// by declaration and keeps a ledger of every object and string reference.
//
// One Host is active at a time (the resolver is a plain C function). Tests
// create one per test; every reference a call hands back comes wrapped in an
// ObjectRef/StringRef/Value that releases it, so a clean ledger at the end of
// a test means the plug-ins released exactly what they took.
#ifndef OSKHOST_HOST_H
#define OSKHOST_HOST_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "oskhost/Declaration.h"
#include "oskhost/Records.h"

namespace oskhost {

class Host;
struct CallPlan;  // what a call of one row needs, prepared on its first call

// Misuse of the host by a test (unknown declaration, wrong argument types,
// a call on a dead object). Never thrown across a plug-in.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What kind of host the plug-ins see.
struct HostProfile {
  // The value "REALGetRBVersion" answers; nullopt: the host has no such entry.
  std::optional<double> version = 2019.02;
  // The version as the user wrote it, for reports ("" : print the number).
  std::string versionText;
  // Resolver keys and global method declarations that this host lacks.
  std::set<std::string> missingKeys;
  // Offer the keys of a 32-bit host in place of their 64-bit counterparts:
  // "REALGetPropValueInt" and "REALSetPropValueInt" for the Integer property
  // keys, "RuntimeArrayDirectGet{Get,Set,Insert}Proc" for the typed array keys.
  bool thirtyTwoBitKeys = false;
  // The host's text rules. Off: InStr matches bytes exactly and StrComp mode 1
  // folds ASCII letters only. On: both ignore case by Unicode case folding.
  // The default is on when the environment sets OSK_HOST_FOLD_CASE (not "0").
  bool foldCase = FoldCaseByDefault();
  static bool FoldCaseByDefault();
  // Whether the host holds a reference to the receiver of every method call
  // (and property read) while the call runs, as some hosts do. Off: the
  // receiver is only as alive as the program's references keep it. The
  // default is on when the environment sets OSK_HOST_HOLD_RECEIVER (not "0").
  bool holdReceiver = HoldReceiverByDefault();
  static bool HoldReceiverByDefault();

  // The version for reports: as the user wrote it, else the shortest text
  // that reads back as the same number ("" when the host has no version).
  std::string VersionLabel() const;

  static HostProfile Version(double v) {
    HostProfile profile;
    profile.version = v;
    return profile;
  }
  static HostProfile NoVersion() {
    HostProfile profile;
    profile.version = std::nullopt;
    return profile;
  }
};

// What a Variant holds, for callers that convert it by kind.
struct VariantContent {
  enum class Kind { Integer, Double, Boolean, String, Object } kind = Kind::Integer;
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  std::string text;             // String
  REALobject object = nullptr;  // Object, borrowed
};

// An owned reference to a host object; released when it goes out of scope.
class ObjectRef {
 public:
  ObjectRef() = default;
  // Adopts one reference that the caller already owns.
  static ObjectRef Adopt(REALobject handle) { return ObjectRef(handle); }
  // Takes a new reference of its own.
  static ObjectRef Retain(REALobject handle);
  ObjectRef(ObjectRef&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept;
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() { Reset(); }

  REALobject get() const { return handle_; }
  operator REALobject() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Gives up ownership without releasing.
  REALobject Detach() { return std::exchange(handle_, nullptr); }
  void Reset() {
    if (handle_ != nullptr) Release();
  }

 private:
  explicit ObjectRef(REALobject handle) : handle_(handle) {}
  void Release();
  REALobject handle_ = nullptr;
};

// An owned reference to a host string; nil is the empty string.
class StringRef {
 public:
  StringRef() = default;
  static StringRef Adopt(REALstring handle) { return StringRef(handle); }
  static StringRef Retain(REALstring handle);
  StringRef(StringRef&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  StringRef& operator=(StringRef&& other) noexcept;
  StringRef(const StringRef&) = delete;
  StringRef& operator=(const StringRef&) = delete;
  ~StringRef() { Reset(); }

  REALstring get() const { return handle_; }
  operator REALstring() const { return handle_; }
  REALstring Detach() { return std::exchange(handle_, nullptr); }
  void Reset() {
    if (handle_ != nullptr) Release();
  }
  // The string's bytes ("" for nil).
  std::string Text() const;

 private:
  explicit StringRef(REALstring handle) : handle_(handle) {}
  void Release();
  REALstring handle_ = nullptr;
};

// A result of a call, or the result that a host-side method hands back.
// Object and string results own their reference.
class Value {
 public:
  Value() = default;
  static Value Integer(int64_t v, TypeKind kind = TypeKind::Integer);
  static Value Unsigned(uint64_t v, TypeKind kind = TypeKind::UInt64);
  static Value Boolean(bool v);
  static Value Real(double v, TypeKind kind = TypeKind::Double);
  static Value Own(ObjectRef object);
  static Value Own(StringRef string);
  // A new reference to an object or string that the caller keeps too.
  static Value RetainObject(REALobject object);
  static Value RetainString(REALstring string);
  static Value NilObject() { return Own(ObjectRef()); }
  static Value NilString() { return Own(StringRef()); }

  TypeKind kind() const { return kind_; }
  bool IsVoid() const { return kind_ == TypeKind::Void; }
  int64_t AsInteger() const;
  uint64_t AsUInt64() const;
  bool AsBool() const;
  double AsDouble() const;
  REALobject Object() const;   // borrowed
  REALstring String() const;   // borrowed
  std::string Text() const;    // bytes of a string result
  ObjectRef TakeObject();
  StringRef TakeString();

 private:
  TypeKind kind_ = TypeKind::Void;
  int64_t integer_ = 0;
  double real_ = 0;
  ObjectRef object_;
  StringRef string_;
};

// One argument of a call, converted from a C++ value; the host checks it
// against the declared parameter type before calling.
struct Arg {
  enum class Category { Integral, Boolean, Floating, String, Object, Nil };
  Category category = Category::Nil;
  std::size_t width = 0;
  bool isSigned = false;
  int64_t integer = 0;
  double real = 0;
  void* handle = nullptr;

  Arg(std::nullptr_t) {}
  Arg(bool v) : category(Category::Boolean), width(1), integer(v) {}
  Arg(REALobject v) : category(Category::Object), width(sizeof(void*)), handle(v) {}
  Arg(const ObjectRef& v) : Arg(v.get()) {}
  Arg(REALstring v) : category(Category::String), width(sizeof(void*)), handle(v) {}
  Arg(const StringRef& v) : Arg(v.get()) {}
  Arg(double v) : category(Category::Floating), width(8), real(v) {}
  Arg(float v) : category(Category::Floating), width(4), real(v) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
  Arg(T v) : category(Category::Integral), width(sizeof(T)), isSigned(std::is_signed_v<T>),
             integer(static_cast<int64_t>(v)) {}
};

// Arguments of a call that arrives at a host-side method.
class HostCall {
 public:
  HostCall(Host& host, REALobject self, const Declaration& decl, void** args);
  Host& host() const { return host_; }
  REALobject Self() const { return self_; }
  const Declaration& declaration() const { return decl_; }
  std::size_t ArgCount() const { return decl_.params.size(); }
  int64_t Integer(std::size_t i) const;
  bool Bool(std::size_t i) const;
  double Real(std::size_t i) const;
  REALobject Object(std::size_t i) const;   // borrowed
  REALstring String(std::size_t i) const;   // borrowed
  std::string Text(std::size_t i) const;    // bytes of a string argument

 private:
  Host& host_;
  REALobject self_;
  const Declaration& decl_;
  void** args_;
};

using HostMethod = std::function<Value(HostCall&)>;

// A row of a registered class or interface, as the host read it.
struct MethodInfo {
  Declaration decl;
  REALproc function = nullptr;
  REALproc setter = nullptr;
  uint32_t flags = 0;
  int row = 0;          // 1-based row of the table
  HostMethod hostMethod;  // host-side classes only
  void* closure = nullptr;  // callable entry of a host-side method, or the checked entry of a plug-in method
  mutable std::shared_ptr<const CallPlan> plan;        // of the function
  mutable std::shared_ptr<const CallPlan> setterPlan;  // of the setter
};

struct PropertyInfo {
  std::string name;
  std::string type;
  TypeKind kind = TypeKind::Void;
  uint32_t flags = 0;
  REALproc getter = nullptr;
  REALproc setter = nullptr;
  uintptr_t param = 0;
  mutable std::shared_ptr<const CallPlan> plan;  // of the getter
};

struct ClassInfo {
  std::string plugin;
  std::string name;
  std::string superName;
  std::size_t dataSize = 0;
  REALinstanceProc constructor = nullptr;
  REALinstanceProc destructor = nullptr;
  std::vector<MethodInfo> methods;       // the registered rows only
  std::size_t tableRows = 0;             // rows the table holds, as far as known
  std::vector<PropertyInfo> properties;
  std::vector<std::string> constants;    // declarations as written
  std::string interfaceList;             // as written
  std::vector<std::string> interfaces;   // split at commas
  uint32_t flags = 0;
  bool hostSide = false;
  bool isVariant = false;
  std::function<void(REALobject)> onDestroy;  // host-side classes

  // The first row with exactly this declaration, or null.
  const MethodInfo* FindMethod(std::string_view declaration) const;
  const PropertyInfo* FindProperty(const std::string& name) const;

 private:
  // Rows found lately, by the address and length of the text asked with
  // (a literal at a call site keeps its address); checked by content.
  struct FoundRow {
    const char* text = nullptr;
    std::size_t size = 0;
    std::size_t row = 0;
  };
  mutable std::array<FoundRow, 16> found_;
};

struct InterfaceInfo {
  std::string plugin;
  std::string name;
  std::vector<MethodInfo> methods;  // the registered rows only
};

// A class whose methods are C++ callables, for comparers, iterators and sinks.
class HostClass {
 public:
  HostClass(Host& host, ClassInfo& info) : host_(host), info_(info) {}
  // Adds a method; its declaration must parse, and its types must be known.
  HostClass& Method(const std::string& declaration, HostMethod method);
  // Runs when an instance dies.
  HostClass& OnDestroy(std::function<void(REALobject)> callback);
  const ClassInfo& info() const { return info_; }

 private:
  Host& host_;
  ClassInfo& info_;
};

class Host {
 public:
  explicit Host(HostProfile profile = HostProfile());
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* Current();
  static Host& Require();
  // A host is active from its construction until it is destroyed or
  // suspended; a suspended host keeps its plug-ins and objects and can be
  // resumed while no other host is active (a fuzz run keeps one host per
  // host version this way, since its instrumented plug-ins must stay loaded).
  void Suspend();
  void Resume();
  const HostProfile& profile() const { return profile_; }

  // ---- Plug-ins
  // Loads a fresh private copy of the library and runs REALPluginMain. False
  // (with an error recorded) when it cannot be loaded.
  bool Load(const std::string& path);
  // Loads every "*.so" of a folder, oskinterfaces first; an empty folder is an error.
  bool LoadFolder(const std::string& folder);
  // The "*.so" files of a folder in the order LoadFolder loads them. False,
  // with the system's reason, when the folder cannot be read.
  static bool PluginsIn(const std::string& folder, std::vector<std::string>& paths, std::string& why);
  // Folder of the built plug-ins (the OSK_PLUGIN_DIR the build compiled in,
  // or the environment variable of the same name).
  static std::string PluginFolder();
  // Loads plug-ins of the package by deliverable name ("oskavltree").
  bool LoadPlugins(std::initializer_list<const char*> deliverables);
  // Checks interface names in declarations and lists against what is registered.
  void CheckReferences();
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& notes() const { return notes_; }
  std::vector<std::string> loadedPlugins() const;
  // Versions announced through "RegisterPluginVersion", by plug-in.
  const std::map<std::string, int64_t>& announcedVersions() const { return announced_; }

  // ---- Registry
  const ClassInfo* FindClass(const std::string& name) const;
  const InterfaceInfo* FindInterface(const std::string& name) const;
  std::vector<const ClassInfo*> classes() const;
  std::vector<const InterfaceInfo*> interfaces() const;
  // Prints what was registered, as oskhost shows it, with the notes but
  // without the errors (oskhost prints those on standard error).
  std::string Describe() const;

  // ---- Objects, strings and Variants
  // A new instance: zero-filled data, then the class constructor entry.
  ObjectRef New(const std::string& className);
  // The same, followed by the chosen "Constructor..." row.
  template <typename... A>
  ObjectRef New(const std::string& className, const std::string& constructor, A&&... args) {
    ObjectRef object = New(className);
    CallWith(object.get(), constructor, {Arg(std::forward<A>(args))...});
    return object;
  }
  StringRef NewString(std::string_view bytes, uint32_t encoding = kEncodingUTF8);
  ObjectRef NewVariant(int64_t value);
  ObjectRef NewVariantDouble(double value);
  ObjectRef NewVariantBool(bool value);
  ObjectRef NewVariantString(std::string_view text);
  // A Variant holding an object (or nil).
  ObjectRef NewVariantObject(REALobject object);
  // A Variant's value as text, as "variantToString" gives it.
  std::string VariantText(REALobject variant);
  // What a Variant holds; nullopt when `object` is not a live Variant.
  std::optional<VariantContent> ReadVariant(REALobject object);
  std::string StringText(REALstring string) const;
  // The host's text rules, as its string globals apply them, for host-side
  // code that must agree with the plug-ins. CompareText is StrComp: mode 0
  // compares bytes, any other mode ignores letter case (ASCII letters, or
  // all of Unicode on a case-folding host). CharCount is what Len counts;
  // DoubleText is a Double as the host writes it out.
  int CompareText(std::string_view a, std::string_view b, RBInteger mode) const;
  static std::size_t CharCount(std::string_view text);
  static std::string DoubleText(double value);
  std::string ClassNameOf(REALobject object) const;
  // The instance data of a live instance of a plug-in class, as
  // REALGetClassData finds it (for tests that inspect a plug-in's structures).
  void* InstanceData(REALobject instance) const;

  static constexpr uint32_t kEncodingUTF8 = 0x08000100;
  static constexpr uint32_t kEncodingBinary = 0xFFFF;

  // ---- Calls by exact declaration
  // Prepares each row once and allocates nothing per call.
  template <typename... A>
  Value Call(REALobject self, std::string_view declaration, A&&... args) {
    const Arg list[] = {Arg(std::forward<A>(args))..., Arg(nullptr)};
    return CallArgs(self, declaration, list, sizeof...(A));
  }
  // Calls the setter of a row (the assigned value comes last).
  template <typename... A>
  void CallSetter(REALobject self, const std::string& declaration, A&&... args) {
    CallSetterWith(self, declaration, {Arg(std::forward<A>(args))...});
  }
  Value CallArgs(REALobject self, std::string_view declaration, const Arg* args, std::size_t count);
  Value CallWith(REALobject self, const std::string& declaration, std::vector<Arg> args);
  void CallSetterWith(REALobject self, const std::string& declaration, std::vector<Arg> args);
  // Reads a property through its getter.
  Value Get(REALobject self, const std::string& property);
  // The host's for-each loop: "Iterator() as Iterator", then MoveNext/Value
  // until MoveNext is false. Stops after `limit` elements.
  std::vector<Value> ForEach(REALobject container, std::size_t limit = 1000000);

  // ---- Host-side classes
  HostClass DefineClass(const std::string& name, const std::string& interfaceList = "");
  ObjectRef NewHostObject(const std::string& className);

  // The resolver that the host hands to every plug-in it loads (for tests
  // that link the binding layer directly).
  static REALResolver Resolver();
  // Offers an extra resolver entry (tests of wrappers the containers never use).
  void OfferEntry(const std::string& key, void* entry);

  // ---- Counters: entry calls (by key, or by declaration for global methods)
  uint64_t Calls(const std::string& keyOrDeclaration) const;
  uint64_t ResolverAsks(const std::string& key) const;
  void ResetCounters();

  // ---- Ledger
  int64_t RefCount(const void* handle) const;  // -1 for unknown, 0 for dead
  bool IsAlive(const void* handle) const;
  // Marks a handle as deliberately kept past the end of a test.
  void Keep(const void* handle);
  // Leaks (anything alive and not kept), every misuse seen so far, failed
  // look-ups that were not expected and expected ones that never happened.
  std::vector<std::string> LedgerProblems() const;
  // Says that REALLoadObjectMethod or a global-method look-up of exactly this
  // declaration is expected to find nothing, at least once.
  void ExpectMiss(const std::string& declaration);
  // Every failed look-up so far, described.
  std::vector<std::string> misses() const;
  // Misuse only (double releases, unknown or dead handles).
  const std::vector<std::string>& misuse() const { return misuse_; }
  // Hands over the misuse seen so far and forgets it (tests that provoke it).
  std::vector<std::string> TakeMisuse() { return std::exchange(misuse_, {}); }
  std::size_t LiveCount() const;
  // Handles the host still holds memory for: the alive ones and a bounded
  // quarantine of dead ones, kept so that stale handles are recognised.
  std::size_t HeldCount() const;

  // ---- Used by the resolver entries (not by tests)
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class HostClass;
  HostProfile profile_;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
  std::vector<std::string> misuse_;
  std::map<std::string, int64_t> announced_;
};

// A class of the package and the instance data size it declares on this
// target, which follows the pointer width; 0 for a class not built here.
struct PackageClassRecord {
  std::string className;
  std::size_t dataSize;
};
const std::vector<PackageClassRecord>& PackageClassRecords();

// Ready-made host-side objects for tests, sessions and benchmarks.
namespace fixtures {

// IIterator ("HasNext() as Boolean", "GetNext() as Object", "MoveFirst()",
// "PeekNext() as Object") over a fixed list of objects, which it retains.
ObjectRef ObjectIterator(Host& host, const std::vector<REALobject>& items);
// IStringIterator over a list of texts; `texts` may be changed by the test
// between rebuilds when a shared list is given.
ObjectRef StringIterator(Host& host, std::shared_ptr<std::vector<std::string>> texts);
ObjectRef StringIterator(Host& host, const std::vector<std::string>& texts);

// A sink for IVariantAddable ("Add(item as Variant)") or IObjectAddable
// ("Add(item as Object)") that retains and records every item it is given.
struct Recorded {
  std::vector<REALobject> items;  // in call order; each retained while the sink lives
};
ObjectRef VariantSink(Host& host, std::shared_ptr<Recorded> record);
ObjectRef ObjectSink(Host& host, std::shared_ptr<Recorded> record);

// An IVariantComparer or IComparer whose Compare runs `compare(a, b)`.
ObjectRef VariantComparer(Host& host, std::function<RBInteger(REALobject, REALobject)> compare);
ObjectRef ObjectComparer(Host& host, std::function<RBInteger(REALobject, REALobject)> compare);

// A plain object with no methods (identity only).
ObjectRef PlainObject(Host& host);

// A host-side object whose properties plug-ins read and write by name. Each
// property has a type ("Integer", "Int32", "Int8" or "Boolean") and starts at 0.
ObjectRef PropertyHolder(Host& host, const std::vector<std::pair<std::string, std::string>>& properties);
int64_t StoredValue(Host& host, REALobject holder, const std::string& property);
void SetStoredValue(Host& host, REALobject holder, const std::string& property, int64_t value);

// A host array of "Integer", "Int32", "Int8" or "Boolean" elements that
// plug-ins reach through the typed array procedures, and its elements.
ObjectRef HostArray(Host& host, const std::string& elementType, const std::vector<int64_t>& values);
std::vector<int64_t> ArrayValues(Host& host, REALobject array);

}  // namespace fixtures

}  // namespace oskhost

#endif  // OSKHOST_HOST_H
