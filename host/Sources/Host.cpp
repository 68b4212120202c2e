// Loading plug-ins and reading their registration records.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "HostImpl.h"

namespace oskhost {

namespace {

Host* gCurrent = nullptr;

// Slots of the records, as the host reads them.
enum ClassSlot {
  kClassVersion = 0,
  kClassName = 1,
  kClassSuper = 2,
  kClassDataSize = 3,
  kClassDataOffset = 4,
  kClassConstructor = 5,
  kClassDestructor = 6,
  kClassProperties = 7,
  kClassPropertyCount = 8,
  kClassMethods = 9,
  kClassMethodCount = 10,
  kClassInterfaces = 15,
  kClassConstants = 18,
  kClassConstantCount = 19,
  kClassFlags = 20,
};
constexpr std::size_t kMethodRowSlots = 6;
constexpr std::size_t kPropertyRowSlots = 12;
constexpr std::size_t kConstantRowSlots = 5;
constexpr uintptr_t kExpectedRecordVersion = 13;
// Method rows with this flag implement the host's Iterable and Iterator.
constexpr uint32_t kIterationFlags = 132;

// Slots that the host reads nothing from; a plug-in leaves them zero. The
// property row's slot 6 is not among them: the host hands it to the getter.
constexpr std::size_t kClassUnusedSlots[] = {11, 12, 13, 14, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28};
constexpr std::size_t kClassSlots = 29;
constexpr std::size_t kMethodUnusedSlots[] = {4, 5};
constexpr std::size_t kMethodFlagsSlot = 3;
constexpr std::size_t kPropertyUnusedSlots[] = {7, 8, 9, 10, 11};
constexpr std::size_t kPropertyFlagsSlot = 3;
constexpr std::size_t kConstantUnusedSlots[] = {1, 2, 3, 4};
constexpr std::size_t kInterfaceUnusedSlots[] = {4, 5};

// True when a flags slot holds more than its 32-bit value (64-bit targets).
bool FlagsOverflow(uintptr_t slot) { return (slot >> 16 >> 16) != 0; }

// Reports every listed slot of `record` that is not zero.
template <std::size_t N, typename Report>
bool CheckZeroSlots(const uintptr_t* record, const std::size_t (&unused)[N], Report report) {
  bool clean = true;
  for (std::size_t slot : unused) {
    if (record[slot] != 0) {
      report("slot " + std::to_string(slot) + " is not zero");
      clean = false;
    }
  }
  return clean;
}

const char* Text(uintptr_t slot) { return reinterpret_cast<const char*>(slot); }
REALproc Proc(uintptr_t slot) { return reinterpret_cast<REALproc>(slot); }


std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name;
}

// Copies a file; on failure returns the system's reason.
std::string CopyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::string("cannot open: ") + std::strerror(errno);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const std::string why = std::string("cannot make a private copy in ") + to + ": " + std::strerror(errno);
    close(in);
    return why;
  }
  std::string why;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("cannot read: ") + std::strerror(errno);
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        why = std::string("cannot write a private copy: ") + std::strerror(errno);
        break;
      }
      done += put;
    }
    if (!why.empty()) break;
  }
  close(in);
  if (close(out) != 0 && why.empty()) why = std::string("cannot write a private copy: ") + std::strerror(errno);
  return why;
}

// The folder that holds private copies while they are loaded: $TMPDIR, else /tmp.
std::string TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? root : "/tmp";
}

// Replaces every mention of the private copy in a loader message by the user's path.
std::string InUserTerms(std::string message, const std::string& copy, const std::string& path) {
  for (std::size_t at = message.find(copy); at != std::string::npos; at = message.find(copy, at + path.size())) {
    message.replace(at, copy.size(), path);
  }
  return message;
}

// The host's own interfaces and the declarations that implement them.
struct HostInterface {
  const char* name;
  std::vector<const char*> rows;
};
const HostInterface kHostInterfaces[] = {
    {"Iterable", {"Iterator() as Iterator"}},
    {"Iterator", {"MoveNext() as Boolean", "Value() as Variant"}},
};

const HostInterface* FindHostInterface(const std::string& name) {
  for (const HostInterface& item : kHostInterfaces) {
    if (AsciiLower(item.name) == AsciiLower(name)) return &item;
  }
  return nullptr;
}

}  // namespace

std::string HostProfile::VersionLabel() const {
  if (!version) return "";
  if (!versionText.empty()) return versionText;
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, *version);
  return std::string(text, end.ptr);
}

// ---------------------------------------------------------------------------
// Life

Host::Host(HostProfile profile) : profile_(std::move(profile)), impl_(new Impl(*this)) {
  if (gCurrent != nullptr) throw HostError("another Host is still active");
  impl_->calls.assign(EntryCount(), 0);
  impl_->variantClass.name = "Variant";
  impl_->variantClass.plugin = "host";
  impl_->variantClass.isVariant = true;
  gCurrent = this;
}

Host::~Host() {
  // Handles stay valid until here; now everything goes, alive or not.
  for (const void* handle : impl_->handles.Handles()) impl_->Free(handle);
  for (auto& closure : impl_->closures) ffi_closure_free(closure->closure);
  for (LoadedPlugin& plugin : impl_->plugins) {
    if (plugin.handle != nullptr) dlclose(plugin.handle);
  }
  if (gCurrent == this) gCurrent = nullptr;
}

Host* Host::Current() { return gCurrent; }

void Host::Suspend() {
  if (gCurrent == this) gCurrent = nullptr;
}

void Host::Resume() {
  if (gCurrent != nullptr && gCurrent != this) throw HostError("another Host is still active");
  gCurrent = this;
}

Host& Host::Require() {
  if (gCurrent == nullptr) throw HostError("no Host is active");
  return *gCurrent;
}

void Host::Impl::Error(const std::string& message) { host.errors_.push_back(message); }

// A plug-in announces its interface version exactly once, before it
// registers anything; the host checks that while it loads the plug-in.
void Host::Impl::Announce(int64_t version) {
  if (!currentPlugin.empty() && ++announcements[currentPlugin] > 1) {
    Error(currentPlugin + ": \"RegisterPluginVersion\" is called more than once");
  }
  host.announced_[currentPlugin] = version;
}

void Host::Impl::CheckAnnounced(const std::string& record) {
  if (!currentPlugin.empty() && announcements[currentPlugin] == 0) {
    Error(currentPlugin + ": " + record + " is registered before \"RegisterPluginVersion\"");
  }
}

// ---------------------------------------------------------------------------
// Loading

bool Host::Load(const std::string& path) {
  const std::string name = BaseName(path);
  // Say what is wrong with the user's file before copying it anywhere.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    errors_.push_back(path + ": cannot open: " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    errors_.push_back(path + ": is a folder, not a plug-in library");
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    errors_.push_back(path + ": is not a regular file, so not a plug-in library");
    return false;
  }
  if (info.st_size == 0) {
    errors_.push_back(path + ": is empty, not a plug-in library");
    return false;
  }

  // A private copy gives each host fresh static state in the plug-in. Once
  // loaded, the mapping keeps it alive, so the copy and its folder go at once.
  std::string folder = TemporaryRoot() + "/oskhost.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    errors_.push_back(path + ": cannot make a folder for a private copy in " + TemporaryRoot() + ": " +
                      std::strerror(errno));
    return false;
  }
  const std::string copy = folder + "/" + name + ".so";
  const std::string copyError = CopyFile(path, copy);
  void* handle = nullptr;
  std::string loadError;
  if (copyError.empty()) {
    handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      loadError = InUserTerms(why != nullptr ? why : "unknown reason", copy, path);
    }
  }
  unlink(copy.c_str());
  rmdir(folder.c_str());
  if (!copyError.empty()) {
    errors_.push_back(path + ": " + copyError);
    return false;
  }
  if (handle == nullptr) {
    errors_.push_back(path + ": cannot load as a plug-in library: " + loadError);
    return false;
  }

  LoadedPlugin plugin;
  plugin.name = name;
  plugin.handle = handle;
  impl_->plugins.push_back(plugin);
  auto entry = reinterpret_cast<void (*)(REALResolver)>(dlsym(plugin.handle, "REALPluginMain"));
  if (entry == nullptr) {
    errors_.push_back(name + ": exports no REALPluginMain (" + path + ")");
    return false;
  }
  impl_->currentPlugin = name;
  entry(&HostResolver);
  impl_->currentPlugin.clear();
  // A host without the entry leaves the plug-in nothing to announce with.
  if (impl_->announcements[name] == 0 && !profile_.missingKeys.count("RegisterPluginVersion")) {
    errors_.push_back(name + ": \"RegisterPluginVersion\" is never called");
  }
  return true;
}

bool Host::PluginsIn(const std::string& folder, std::vector<std::string>& paths, std::string& why) {
  paths.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  while (dirent* item = readdir(dir)) {
    std::string file = item->d_name;
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) paths.push_back(folder + "/" + file);
  }
  closedir(dir);
  // The interfaces come first: the others name them.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const bool ai = BaseName(a) == "oskinterfaces", bi = BaseName(b) == "oskinterfaces";
    return ai != bi ? ai : a < b;
  });
  return true;
}

bool Host::LoadFolder(const std::string& folder) {
  std::vector<std::string> paths;
  std::string why;
  if (!PluginsIn(folder, paths, why)) {
    errors_.push_back("cannot read the plug-in folder " + folder + ": " + why);
    return false;
  }
  if (paths.empty()) {
    errors_.push_back("the plug-in folder " + folder + " holds no plug-ins (no *.so files)");
    return false;
  }
  bool ok = true;
  for (const std::string& path : paths) ok = Load(path) && ok;
  CheckReferences();
  return ok && errors_.empty();
}

std::string Host::PluginFolder() {
  if (const char* env = std::getenv("OSK_PLUGIN_DIR")) return env;
#ifdef OSK_PLUGIN_DIR
  return OSK_PLUGIN_DIR;
#else
  return "plugins";
#endif
}

bool Host::LoadPlugins(std::initializer_list<const char*> deliverables) {
  bool ok = true;
  for (const char* deliverable : deliverables) ok = Load(PluginFolder() + "/" + deliverable + ".so") && ok;
  CheckReferences();
  return ok && errors_.empty();
}

std::vector<std::string> Host::loadedPlugins() const {
  std::vector<std::string> names;
  for (const LoadedPlugin& plugin : impl_->plugins) names.push_back(plugin.name);
  return names;
}

REALResolver Host::Resolver() { return &HostResolver; }

void Host::OfferEntry(const std::string& key, void* entry) { impl_->extraEntries[key] = entry; }

// ---------------------------------------------------------------------------
// Registration

void Host::Impl::RegisterInterface(REALinterfaceDefinition* definition) {
  const std::string where = (currentPlugin.empty() ? std::string("host") : currentPlugin) + ": interface ";
  if (definition == nullptr) return Error(where + "registration without a definition");
  const auto* slots = reinterpret_cast<const uintptr_t*>(definition);
  const char* name = Text(slots[1]);
  if (name == nullptr || *name == '\0') return Error(where + "without a name");
  const std::string at = where + name;
  CheckAnnounced(std::string("interface ") + name);
  if (slots[0] != kExpectedRecordVersion) {
    return Error(at + ": record version " + std::to_string(slots[0]) + ", expected 13");
  }
  if (interfaceMap.count(name) || classes.count(name) || FindHostInterface(name)) {
    return Error(at + ": the name is already registered");
  }
  bool ok = CheckZeroSlots(slots, kInterfaceUnusedSlots, [&](const std::string& why) { Error(at + ": " + why); });
  auto info = std::make_unique<InterfaceInfo>();
  info->plugin = currentPlugin;
  info->name = name;
  const auto* rows = reinterpret_cast<const uintptr_t*>(slots[2]);
  const std::size_t count = slots[3];
  if (count > 0 && rows == nullptr) return Error(at + ": " + std::to_string(count) + " rows but no table");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < count; ++i) {
    const uintptr_t* row = rows + i * kMethodRowSlots;
    const std::string rowAt = at + ", row " + std::to_string(i + 1);
    auto rowFault = [&](const std::string& why) {
      Error(rowAt + ": " + why);
      ok = false;
    };
    CheckZeroSlots(row, kMethodUnusedSlots, rowFault);
    if (FlagsOverflow(row[kMethodFlagsSlot])) rowFault("flags slot 3 uses the upper 32 bits");
    const char* text = Text(row[2]);
    std::string why;
    if (text == nullptr) {
      Error(rowAt + ": no declaration");
      ok = false;
      continue;
    }
    std::optional<Declaration> decl = ParseDeclaration(text, &why);
    if (!decl) {
      Error(rowAt + ": " + why + " in \"" + text + "\"");
      ok = false;
      continue;
    }
    if (row[0] != 0 || row[1] != 0) Error(rowAt + ": interface rows carry no functions");
    if (!seen.insert(AsciiLower(decl->name) + "(" + decl->Signature() + ")").second) {
      Error(rowAt + ": \"" + text + "\" repeats an earlier parameter list");
      ok = false;
    }
    MethodInfo method;
    method.decl = *decl;
    method.flags = static_cast<uint32_t>(row[3]);
    method.row = static_cast<int>(i + 1);
    info->methods.push_back(method);
  }
  if (!ok) return;
  interfaceOrder.push_back(info.get());
  interfaceMap[name] = std::move(info);
}

void Host::Impl::RegisterClass(REALclassDefinition* definition) {
  const std::string where = (currentPlugin.empty() ? std::string("host") : currentPlugin) + ": class ";
  if (definition == nullptr) return Error(where + "registration without a definition");
  auto* slots = reinterpret_cast<uintptr_t*>(definition);
  const char* name = Text(slots[kClassName]);
  if (name == nullptr || *name == '\0') return Error(where + "without a name");
  const std::string at = where + name;
  CheckAnnounced(std::string("class ") + name);
  if (slots[kClassVersion] != kExpectedRecordVersion) {
    return Error(at + ": record version " + std::to_string(slots[kClassVersion]) + ", expected 13");
  }
  if (byDefinition.count(definition)) return Error(at + ": the definition is registered twice");
  if (classes.count(name) || interfaceMap.count(name) || AsciiLower(name) == "variant") {
    return Error(at + ": the name is already registered");
  }
  if (slots[kClassDataOffset] != 0) return Error(at + ": the reserved slot 4 is not zero");

  auto info = std::make_unique<ClassInfo>();
  info->plugin = currentPlugin;
  info->name = name;
  info->superName = Text(slots[kClassSuper]) ? Text(slots[kClassSuper]) : "";
  info->dataSize = slots[kClassDataSize];
  info->constructor = reinterpret_cast<REALinstanceProc>(slots[kClassConstructor]);
  info->destructor = reinterpret_cast<REALinstanceProc>(slots[kClassDestructor]);
  info->flags = static_cast<uint32_t>(slots[kClassFlags]);
  bool ok = true;
  auto fail = [&](const std::string& message) {
    Error(message);
    ok = false;
  };
  static_assert(sizeof(REALclassDefinition) == kClassSlots * sizeof(uintptr_t), "class definition size");
  CheckZeroSlots(slots, kClassUnusedSlots, [&](const std::string& why) { fail(at + ": " + why); });
  if (FlagsOverflow(slots[kClassFlags])) fail(at + ": flags slot 20 uses the upper 32 bits");
  const std::string sizeProblem = RecordSizeProblem(name, info->dataSize);
  if (!sizeProblem.empty()) fail(at + ": " + sizeProblem);
  if (!info->superName.empty() && !classes.count(info->superName)) {
    fail(at + ": superclass \"" + info->superName + "\" is not a registered class");
  }

  // Methods: only the rows the count exposes are read.
  const auto* methods = reinterpret_cast<const uintptr_t*>(slots[kClassMethods]);
  const std::size_t methodCount = slots[kClassMethodCount];
  if (methodCount > 0 && methods == nullptr) fail(at + ": " + std::to_string(methodCount) + " methods but no table");
  std::set<std::string> overloads;
  for (std::size_t i = 0; methods != nullptr && i < methodCount; ++i) {
    const uintptr_t* row = methods + i * kMethodRowSlots;
    const std::string rowAt = at + ", method row " + std::to_string(i + 1);
    auto rowFault = [&](const std::string& why) { fail(rowAt + ": " + why); };
    CheckZeroSlots(row, kMethodUnusedSlots, rowFault);
    if (FlagsOverflow(row[kMethodFlagsSlot])) rowFault("flags slot 3 uses the upper 32 bits");
    const char* text = Text(row[2]);
    if (text == nullptr) {
      fail(rowAt + ": no declaration");
      continue;
    }
    std::string why;
    std::optional<Declaration> decl = ParseDeclaration(text, &why);
    if (!decl) {
      fail(rowAt + ": " + why + " in \"" + text + "\"");
      continue;
    }
    if (row[0] == 0) fail(rowAt + ": \"" + text + "\" has no function");
    if (!overloads.insert(AsciiLower(decl->name) + "(" + decl->Signature() + ")").second) {
      fail(rowAt + ": \"" + text + "\" repeats the parameter list of an earlier row");
    }
    if (row[1] != 0 && !decl->result) fail(rowAt + ": a setter needs a declaration with a result");
    MethodInfo method;
    method.decl = *decl;
    method.function = Proc(row[0]);
    method.setter = Proc(row[1]);
    method.flags = static_cast<uint32_t>(row[3]);
    method.row = static_cast<int>(i + 1);
    info->methods.push_back(method);
  }
  info->tableRows = methodCount;

  const auto* properties = reinterpret_cast<const uintptr_t*>(slots[kClassProperties]);
  const std::size_t propertyCount = slots[kClassPropertyCount];
  if (propertyCount > 0 && properties == nullptr) fail(at + ": properties counted but no table");
  for (std::size_t i = 0; properties != nullptr && i < propertyCount; ++i) {
    const uintptr_t* row = properties + i * kPropertyRowSlots;
    const std::string rowAt = at + ", property row " + std::to_string(i + 1);
    auto rowFault = [&](const std::string& why) { fail(rowAt + ": " + why); };
    CheckZeroSlots(row, kPropertyUnusedSlots, rowFault);
    if (FlagsOverflow(row[kPropertyFlagsSlot])) rowFault("flags slot 3 uses the upper 32 bits");
    PropertyInfo property;
    property.name = Text(row[1]) ? Text(row[1]) : "";
    property.type = Text(row[2]) ? Text(row[2]) : "";
    property.flags = static_cast<uint32_t>(row[3]);
    property.getter = Proc(row[4]);
    property.setter = Proc(row[5]);
    property.param = row[6];
    std::optional<TypeKind> kind = BuiltinType(property.type);
    if (property.name.empty()) fail(rowAt + ": no name");
    if (!kind) fail(rowAt + ": unknown type \"" + property.type + "\"");
    if (property.getter == nullptr) fail(rowAt + ": no getter");
    property.kind = kind.value_or(TypeKind::Void);
    info->properties.push_back(property);
  }

  const auto* constants = reinterpret_cast<const uintptr_t*>(slots[kClassConstants]);
  const std::size_t constantCount = slots[kClassConstantCount];
  if (constantCount > 0 && constants == nullptr) fail(at + ": constants counted but no table");
  for (std::size_t i = 0; constants != nullptr && i < constantCount; ++i) {
    const uintptr_t* row = constants + i * kConstantRowSlots;
    const std::string rowAt = at + ", constant row " + std::to_string(i + 1);
    CheckZeroSlots(row, kConstantUnusedSlots, [&](const std::string& why) { fail(rowAt + ": " + why); });
    const char* text = Text(row[0]);
    std::string why;
    if (text == nullptr || !ParseConstant(text, &why)) {
      fail(rowAt + ": " + (text ? why : "no declaration"));
      continue;
    }
    info->constants.push_back(text);
  }

  const char* list = Text(slots[kClassInterfaces]);
  info->interfaceList = list ? list : "";
  if (!info->interfaceList.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = info->interfaceList.find(',', start);
      std::string item = info->interfaceList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (item.empty() || item.find_first_of(" \t") != std::string::npos) {
        fail(at + ": malformed interface list \"" + info->interfaceList + "\"");
        break;
      }
      info->interfaces.push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (!ok) return;

  // The host's answer to REALGetClassData: where the data follows the handle.
  slots[kClassDataOffset] = kDataOffset;
  byDefinition[definition] = info.get();
  classOrder.push_back(info.get());
  classes[name] = std::move(info);
}

// Interface names are resolved once every requested plug-in has registered.
// On hosts older than the interfaces (below 5.5, or without a version) an
// unknown name is the host's own business and only noted.
void Host::CheckReferences() {
  const bool interfacesExpected = profile_.version && *profile_.version >= 5.5;
  auto unresolved = [&](const std::string& message) {
    (interfacesExpected ? errors_ : notes_).push_back(message);
  };
  auto known = [&](const std::string& type) {
    if (FindHostInterface(type)) return true;
    for (const auto& item : impl_->interfaceMap) {
      if (AsciiLower(item.first) == AsciiLower(type)) return true;
    }
    for (const auto& item : impl_->classes) {
      if (AsciiLower(item.first) == AsciiLower(type)) return true;
    }
    return false;
  };
  for (ClassInfo* cls : impl_->classOrder) {
    if (cls->hostSide) continue;
    const std::string at = cls->plugin + ": class " + cls->name;
    for (const MethodInfo& method : cls->methods) {
      std::vector<const DeclaredType*> types;
      for (const Parameter& param : method.decl.params) types.push_back(&param.type);
      if (method.decl.result) types.push_back(&*method.decl.result);
      for (const DeclaredType* type : types) {
        if (!type->builtin && !known(type->name)) {
          unresolved(at + ", method row " + std::to_string(method.row) + ": unknown type \"" + type->name +
                     "\" in \"" + method.decl.text + "\"");
        }
      }
    }
    for (const std::string& name : cls->interfaces) {
      std::vector<std::string> rows;
      bool hostOwn = false;
      if (const HostInterface* own = FindHostInterface(name)) {
        hostOwn = true;
        rows.assign(own->rows.begin(), own->rows.end());
      } else if (const InterfaceInfo* interface = FindInterface(name)) {
        for (const MethodInfo& method : interface->methods) rows.push_back(method.decl.text);
      } else {
        unresolved(at + ": interface list names \"" + name + "\", which is not registered");
        continue;
      }
      for (const std::string& row : rows) {
        const MethodInfo* method = cls->FindMethod(row);
        if (method == nullptr) {
          errors_.push_back(at + ": lists " + name + " but registers no \"" + row + "\"");
        } else if (hostOwn && method->flags != kIterationFlags) {
          errors_.push_back(at + ", method row " + std::to_string(method->row) + ": \"" + row +
                            "\" implements " + name + " and needs flags 132");
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Registry

namespace {

// Equal texts, compared a word at a time (declarations are short).
bool SameText(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

}  // namespace

const MethodInfo* ClassInfo::FindMethod(std::string_view declaration) const {
  FoundRow& found = found_[((reinterpret_cast<uintptr_t>(declaration.data()) >> 3) ^ declaration.size()) %
                           found_.size()];
  if (found.text == declaration.data() && found.size == declaration.size() && found.row < methods.size() &&
      SameText(methods[found.row].decl.text, declaration)) {
    return &methods[found.row];
  }
  for (std::size_t row = 0; row < methods.size(); ++row) {
    if (methods[row].decl.text == declaration) {
      found = FoundRow{declaration.data(), declaration.size(), row};
      return &methods[row];
    }
  }
  return nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(const std::string& propertyName) const {
  for (const PropertyInfo& property : properties) {
    if (AsciiLower(property.name) == AsciiLower(propertyName)) return &property;
  }
  return nullptr;
}

const ClassInfo* Host::FindClass(const std::string& name) const {
  auto it = impl_->classes.find(name);
  return it == impl_->classes.end() ? nullptr : it->second.get();
}

const InterfaceInfo* Host::FindInterface(const std::string& name) const {
  auto it = impl_->interfaceMap.find(name);
  return it == impl_->interfaceMap.end() ? nullptr : it->second.get();
}

std::vector<const ClassInfo*> Host::classes() const {
  return std::vector<const ClassInfo*>(impl_->classOrder.begin(), impl_->classOrder.end());
}

std::vector<const InterfaceInfo*> Host::interfaces() const {
  return std::vector<const InterfaceInfo*>(impl_->interfaceOrder.begin(), impl_->interfaceOrder.end());
}

// ---------------------------------------------------------------------------
// Counters

uint64_t Host::Calls(const std::string& keyOrDeclaration) const {
  const int id = EntryIndex(keyOrDeclaration);
  return id < 0 ? 0 : impl_->calls[static_cast<std::size_t>(id)];
}

uint64_t Host::ResolverAsks(const std::string& key) const {
  auto it = impl_->asks.find(key);
  return it == impl_->asks.end() ? 0 : it->second;
}

void Host::ResetCounters() {
  std::fill(impl_->calls.begin(), impl_->calls.end(), 0);
  impl_->asks.clear();
}

}  // namespace oskhost
