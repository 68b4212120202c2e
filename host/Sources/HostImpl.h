// Inner structures of the stand-in host, shared by its source units.
#ifndef OSKHOST_HOST_IMPL_H
#define OSKHOST_HOST_IMPL_H

#include <ffi.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "oskhost/Host.h"

namespace oskhost {

constexpr uint64_t kObjectMagic = 0x4F534B4F424A4543ull;  // "OSKOBJEC"
constexpr uint64_t kStringMagic = 0x4F534B5354524E47ull;  // "OSKSTRNG"
// Offset from an instance handle to its instance data, written into slot 4
// of every class definition at registration.
constexpr std::size_t kDataOffset = 64;

struct VariantValue {
  enum class Kind { Integer, Double, Boolean, String, Object } kind = Kind::Integer;
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  REALstring string = nullptr;  // retained by the Variant
  REALobject object = nullptr;  // retained by the Variant
};

// What a handle points at. Instance data follows at kDataOffset.
struct ObjectHeader {
  uint64_t magic;
  ClassInfo* cls;
  VariantValue* variant;  // Variants only
};
static_assert(sizeof(ObjectHeader) <= kDataOffset, "header fits before the data");

struct HostString {
  uint64_t magic = kStringMagic;
  std::string bytes;
  uint32_t encoding = Host::kEncodingUTF8;
  bool ascii = true;
};

struct LedgerEntry {
  bool isString = false;
  int64_t refs = 0;
  bool alive = false;
  bool kept = false;
};

struct LoadedPlugin {
  std::string name;
  std::string copyPath;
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

// Number of resolver keys and global methods the host offers.
std::size_t EntryCount();
// Index of a key or global-method declaration; -1 when the host has none.
int EntryIndex(const std::string& keyOrDeclaration);
const char* EntryName(std::size_t index);
// The resolver handed to every plug-in.
void* HostResolver(const char* key);

struct Host::Impl {
  Host& host;
  explicit Impl(Host& h) : host(h) {}

  // Ledger and memory: handles stay allocated until the host goes, so a
  // stale handle is always recognised as dead rather than mistaken for a
  // newer object at the same address.
  std::unordered_map<const void*, LedgerEntry> ledger;
  std::vector<ObjectHeader*> objects;
  std::vector<HostString*> strings;

  std::map<std::string, std::unique_ptr<ClassInfo>> classes;   // by name
  std::vector<ClassInfo*> classOrder;
  std::map<std::string, std::unique_ptr<InterfaceInfo>> interfaceMap;
  std::vector<InterfaceInfo*> interfaceOrder;
  std::map<const void*, ClassInfo*> byDefinition;
  ClassInfo variantClass;

  std::vector<LoadedPlugin> plugins;
  std::string currentPlugin;
  std::string tempDir;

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
  // Per-instance state of ready-made host-side objects.
  std::unordered_map<REALobject, std::shared_ptr<void>> userState;
  int fixtureSerial = 0;

  // Objects and strings
  REALobject NewObject(ClassInfo* cls);
  REALstring NewString(std::string_view bytes, uint32_t encoding);
  REALobject NewVariant(const VariantValue& value);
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

  // Registration
  void RegisterClass(REALclassDefinition* definition);
  void RegisterInterface(REALinterfaceDefinition* definition);
  void Error(const std::string& message);
  void Announce(int64_t version);  // "RegisterPluginVersion" of the loading plug-in
  // Reports a registration of the loading plug-in that comes before its announcement.
  void CheckAnnounced(const std::string& record);
  std::map<std::string, int> announcements;  // "RegisterPluginVersion" calls by plug-in

  // Calls
  Value Invoke(REALproc fn, REALobject self, const std::vector<TypeKind>& params,
               const std::vector<Arg>& args, TypeKind result, const std::string& what);
  void* MakeClosure(ClassInfo* cls, std::size_t method);
};

// Converts bytes of the host's text to and from character positions.
std::size_t CharCount(const HostString& s);
std::size_t ByteOffsetOfChar(const HostString& s, std::size_t charIndex);
std::size_t CharIndexOfByte(const HostString& s, std::size_t byteOffset);

}  // namespace oskhost

#endif  // OSKHOST_HOST_IMPL_H
