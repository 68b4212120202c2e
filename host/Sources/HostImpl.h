// Inner structures of the stand-in host, shared by its source units.
#ifndef OSKHOST_HOST_IMPL_H
#define OSKHOST_HOST_IMPL_H

#include <ffi.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HandleSet.h"
#include "oskhost/Host.h"

namespace oskhost {

constexpr uint64_t kObjectMagic = 0x4F534B4F424A4543ull;  // "OSKOBJEC"
constexpr uint64_t kStringMagic = 0x4F534B5354524E47ull;  // "OSKSTRNG"
// Offset from an instance handle to its instance data, written into the
// dataOffset field of every class definition at registration.
constexpr std::size_t kDataOffset = 64;

struct VariantValue {
  enum class Kind { Integer, Double, Boolean, String, Object } kind = Kind::Integer;
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  REALstring string = nullptr;  // retained by the Variant
  REALobject object = nullptr;  // retained by the Variant
};

// Reference count and ledger state, kept with each object and string so
// that the host services cost the same however many handles were made.
struct LedgerState {
  int64_t refs = 1;
  uint64_t serial = 0;  // creation order, for stable leak reports
  bool alive = true;
  bool kept = false;
};

// What an object handle points at. Instance data follows at kDataOffset.
struct ObjectHeader {
  uint64_t magic;
  ClassInfo* cls;
  VariantValue* variant;  // Variants only, while alive
  LedgerState ledger;
};
static_assert(sizeof(ObjectHeader) <= kDataOffset, "header fits before the data");

// What a string handle points at. The bytes follow the record in the same
// block, NUL-terminated.
struct HostString {
  uint64_t magic = kStringMagic;
  LedgerState ledger;
  std::string_view bytes;
  uint32_t encoding = Host::kEncodingUTF8;
  bool ascii = true;
  std::size_t chars = 0;  // characters of the text (bytes of 7-bit text)
  // The last character position looked up and its byte offset: calls that
  // walk through the text (a tokenizer's InStr and Mid) start from here
  // instead of counting from the start every time.
  mutable std::size_t cursorChar = 0;
  mutable std::size_t cursorByte = 0;
};

struct LoadedPlugin {
  std::string name;
  void* handle = nullptr;
};

// A host-side method's callable entry and what it needs to run.
struct HostClosure {
  ffi_closure* closure = nullptr;
  void* code = nullptr;
  ffi_cif cif;
  std::vector<ffi_type*> types;
  ClassInfo* cls = nullptr;
  std::size_t method = 0;
};

// What a call of one registered row needs, prepared on its first call: the
// libffi description of the instance, the parameters and the result.
struct CallPlan {
  ffi_cif cif;
  std::vector<ffi_type*> types;  // the instance first
  std::vector<TypeKind> params;
  TypeKind result = TypeKind::Void;
  // Every value travels in a general register: the call needs no libffi.
  bool direct = false;
};

// Number of resolver keys and global methods the host offers.
std::size_t EntryCount();
// Index of a key or global-method declaration; -1 when the host has none.
int EntryIndex(const std::string& keyOrDeclaration);
const char* EntryName(std::size_t index);
// The resolver handed to every plug-in.
void* HostResolver(const char* key);
// Entries of properties and arrays reached by name (NamedAccess.cpp); null
// for other keys and for keys of the other pointer width.
void* NamedAccessEntry(const std::string& key, bool thirtyTwoBitKeys);

struct Host::Impl {
  Host& host;
  explicit Impl(Host& h) : host(h) {}

  // Handles the host recognises: the alive ones and the dead ones still in
  // quarantine. A dead handle keeps its memory (poisoned in the sanitizer
  // build) while in quarantine, so that a stale handle is reported as dead
  // rather than mistaken for a newer object at the same address; past the
  // bounds below the oldest dead handle is freed and becomes unknown.
  HandleSet handles;
  std::deque<const void*> quarantine;  // oldest first
  std::size_t quarantineBytes = 0;
  uint64_t serial = 0;
  static constexpr std::size_t kQuarantineHandles = 8192;
  static constexpr std::size_t kQuarantineBytes = std::size_t{8} << 20;

  std::map<std::string, std::unique_ptr<ClassInfo>> classes;   // by name
  std::vector<ClassInfo*> classOrder;
  std::map<std::string, std::unique_ptr<InterfaceInfo>> interfaceMap;
  std::vector<InterfaceInfo*> interfaceOrder;
  std::map<const void*, ClassInfo*> byDefinition;
  ClassInfo variantClass;

  std::vector<LoadedPlugin> plugins;
  std::string currentPlugin;

  // Look-ups by declaration that found nothing, in the order they happened,
  // and the declarations a test said it expects to miss.
  struct Miss {
    std::string declaration;
    std::string message;
  };
  std::vector<Miss> misses;
  std::set<std::string> expectedMisses;

  std::vector<uint64_t> calls;                        // by entry index
  std::unordered_map<std::string, uint64_t> asks;     // resolver questions by key
  std::unordered_map<std::string, void*> extraEntries;  // offered by tests

  std::vector<std::unique_ptr<HostClosure>> closures;
  // Set once a caller was caught reading narrow results wide: from then on
  // host-side methods return them without junk above (see Calls.cpp).
  bool cleanNarrowResults = false;
  // Per-instance state of ready-made host-side objects.
  std::unordered_map<REALobject, std::shared_ptr<void>> userState;
  int fixtureSerial = 0;

  // Objects and strings
  REALobject NewObject(ClassInfo* cls);
  REALstring NewString(std::string_view bytes, uint32_t encoding);
  REALobject NewVariant(const VariantValue& value);
  // Known handles of each kind, alive or in quarantine; null otherwise.
  ObjectHeader* KnownObject(const void* handle) const {
    if (handle == nullptr || !handles.Contains(handle)) return nullptr;
    auto* header = static_cast<ObjectHeader*>(const_cast<void*>(handle));
    return header->magic == kObjectMagic ? header : nullptr;
  }
  HostString* KnownString(const void* handle) const;
  LedgerState* Ledger(const void* handle) const;
  bool IsLiveObject(const void* handle) const {
    const ObjectHeader* header = KnownObject(handle);
    return header != nullptr && header->ledger.alive;
  }
  void Bury(const void* handle, std::size_t blockBytes);  // a dead handle enters quarantine
  void Free(const void* handle);                         // its memory goes back
  bool CheckObject(REALobject object, const char* what);  // alive, else misuse
  bool CheckString(REALstring string, const char* what);
  HostString* StringOf(REALstring string);  // null for nil; misuse for a bad handle
  VariantValue* VariantOf(REALobject object);  // null for non-Variants
  void LockObject(REALobject object);
  void UnlockObject(REALobject object);
  void LockString(REALstring string);
  void UnlockString(REALstring string);
  void Misuse(const std::string& message);
  void RecordMiss(const char* declaration, const std::string& message);
  std::string Describe(const void* handle) const;

  // Registration (Registration.cpp)
  void RegisterClass(records::ClassRecord* definition);
  void RegisterInterface(records::InterfaceRecord* definition);
  enum class RowOwner { Class, Interface };
  // Reads the first `count` rows of a method table into `out`; false when a
  // row is at fault (each fault is reported).
  bool ReadMethodRows(const records::MethodRow* rows, std::size_t count, RowOwner owner, const std::string& at,
                      std::vector<MethodInfo>& out);
  bool AcceptClassRecord(const records::ClassRecord& record, const std::string& at);
  bool ReadProperties(const records::ClassRecord& record, const std::string& at, ClassInfo& info);
  bool ReadConstants(const records::ClassRecord& record, const std::string& at, ClassInfo& info);
  bool ReadInterfaceList(const records::ClassRecord& record, const std::string& at, ClassInfo& info);
  void Error(const std::string& message);
  void Announce(int64_t version);  // "RegisterPluginVersion" of the loading plug-in
  // Reports a registration of the loading plug-in that comes before its announcement.
  void CheckAnnounced(const std::string& record);
  std::map<std::string, int> announcements;  // "RegisterPluginVersion" calls by plug-in

  // Calls
  Value Invoke(REALproc fn, REALobject self, const CallPlan& plan, const Arg* args, std::string_view what);
  // A string or object result, with the reference it carries; a dead or
  // unknown handle is misuse and gives nil.
  Value Adopt(TypeKind kind, void* handle, std::string_view what);
  void* MakeClosure(ClassInfo* cls, std::size_t method);
};

// Why a class of the package may not register with this instance data size
// on this target; empty when it may (and for classes of other packages).
std::string RecordSizeProblem(const std::string& className, std::size_t declared);

// An Integer property stored in a host-side property holder.
bool StoredInteger(Host::Impl& impl, REALobject object, const char* name, int64_t* out);

// Converts bytes of the host's text to and from character positions.
std::size_t CharCount(const HostString& s);
std::size_t ByteOffsetOfChar(const HostString& s, std::size_t charIndex);
std::size_t CharIndexOfByte(const HostString& s, std::size_t byteOffset);

}  // namespace oskhost

#endif  // OSKHOST_HOST_IMPL_H
