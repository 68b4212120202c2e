// The host's life, loading plug-ins, and its registry of classes and interfaces.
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

// The host that resolver entries act on. The constructor and Resume set it; the destructor and
// Suspend clear it, so at most one host is current at a time.
Host* gCurrent = nullptr;

// Strips the folder and one trailing ".so", so "dir/oskinterfaces.so" gives "oskinterfaces". A
// path with no slash works because npos + 1 wraps to 0. A bare ".so" stays as it is, since the
// suffix is removed only from longer names.
std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name;
}

// Copies a file; on failure returns the system's reason.
std::string CopyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::string("cannot open: ") + std::strerror(errno);
  // O_EXCL creates the copy only as a new file and fails if one already exists. Mode 0600 keeps
  // the copy to its owner.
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
    // An interrupted read is retried; any other negative result stops the copy with the system's
    // reason.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("cannot read: ") + std::strerror(errno);
      break;
    }
    if (got == 0) break;
    // A write may put out fewer bytes than asked, so it loops, advancing `done` until all `got`
    // bytes of this chunk are written.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        why = std::string("cannot write a private copy: ") + std::strerror(errno);
        break;
      }
      done += put;
    }
    // The break inside the write loop leaves only that loop; this ends the read loop as well.
    if (!why.empty()) break;
  }
  close(in);
  // Closing can report a write that failed late; that reason is kept only when nothing failed
  // earlier, so the first cause is reported.
  if (close(out) != 0 && why.empty()) why = std::string("cannot write a private copy: ") + std::strerror(errno);
  return why;
}

// The folder that holds private copies while they are loaded: $TMPDIR, else /tmp.
std::string TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return root != nullptr && *root != '\0' ? root : "/tmp";
}

// Replaces every mention of the private copy in a loader message by the user's path.
std::string InUserTerms(std::string message, const std::string& copy, const std::string& path) {
  // The next search starts after the inserted path, so a user path that itself contains the copy's
  // path is not rewritten again.
  for (std::size_t at = message.find(copy); at != std::string::npos; at = message.find(copy, at + path.size())) {
    message.replace(at, copy.size(), path);
  }
  return message;
}


}  // namespace

// Returns empty when there is no version and the explicit text when there is one. Otherwise it
// formats the number with std::to_chars into a stack buffer.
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
  // The check runs before gCurrent is assigned, so the throw leaves the other host current.
  if (gCurrent != nullptr) throw HostError("another Host is still active");
  // One counter per entry index: Calls reads them and ResetCounters zeroes them.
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
  // The global is cleared only when it points here, so destroying a suspended host leaves another
  // active host current.
  if (gCurrent == this) gCurrent = nullptr;
}

Host* Host::Current() { return gCurrent; }

void Host::Suspend() {
  // Resume can later make this host current again.
  if (gCurrent == this) gCurrent = nullptr;
}

void Host::Resume() {
  // Calling Resume on the host that is already current does nothing; a different current host is
  // refused.
  if (gCurrent != nullptr && gCurrent != this) throw HostError("another Host is still active");
  gCurrent = this;
}

// Like Current, but throws when no host is active instead of returning null.
Host& Host::Require() {
  if (gCurrent == nullptr) throw HostError("no Host is active");
  return *gCurrent;
}

// Errors accumulate. LoadFolder and LoadPlugins report failure while any error is recorded,
// including errors from earlier calls.
void Host::Impl::Error(const std::string& message) { host.errors_.push_back(message); }

// A plug-in announces its interface version exactly once, before it
// registers anything; the host checks that while it loads the plug-in.
void Host::Impl::Announce(int64_t version) {
  // Counted by plug-in name. Every call after the first adds an error, yet the latest version
  // still replaces the stored one. Outside Load the name is empty, so nothing is counted and the
  // version is stored under the empty name.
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
  // stat follows symbolic links, so a link to a library passes these checks.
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
  // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed.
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
    // RTLD_NOW resolves every symbol now, so an unresolved symbol fails here rather than at a
    // later call. RTLD_LOCAL keeps each copy's symbols out of the global scope.
    handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      loadError = InUserTerms(why != nullptr ? why : "unknown reason", copy, path);
    }
  }
  // The copy and its folder are removed on every path once the folder exists, whether copying or
  // loading succeeded.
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

  // The plug-in is recorded before REALPluginMain is looked up, so the destructor closes the
  // library even when that symbol is missing.
  LoadedPlugin plugin;
  plugin.name = name;
  plugin.handle = handle;
  impl_->plugins.push_back(plugin);
  auto entry = reinterpret_cast<void (*)(REALResolver)>(dlsym(plugin.handle, "REALPluginMain"));
  if (entry == nullptr) {
    errors_.push_back(name + ": exports no REALPluginMain (" + path + ")");
    return false;
  }
  // currentPlugin is set only for the entry call, so Announce and CheckAnnounced attribute what
  // the plug-in does to this plug-in.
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
  // readdir also lists "." and ".."; the ".so" suffix test drops them along with every other
  // non-library name.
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
  // Load is called before `&& ok`, so every plug-in is still tried after a failure and every error
  // is collected.
  for (const std::string& path : paths) ok = Load(path) && ok;
  // Runs once, after the whole folder is loaded.
  CheckReferences();
  return ok && errors_.empty();
}

std::string Host::PluginFolder() {
  // The environment variable wins, then the build-time definition, then "plugins" relative to the
  // working directory.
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

// Offering a key again replaces the earlier entry.
void Host::OfferEntry(const std::string& key, void* entry) { impl_->extraEntries[key] = entry; }

// ---------------------------------------------------------------------------
// Registry

namespace {

// Equal texts, compared a word at a time (declarations are short).
bool SameText(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t i = 0;
  // Compares eight bytes per step through memcpy, which needs no alignment, then the rest byte by
  // byte. A 19-byte text takes two words and three single bytes.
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
  // The cache slot comes from the view's address and length. A hit also needs a row still in range
  // and equal text, so the address alone never selects a row.
  FoundRow& found = found_[((reinterpret_cast<uintptr_t>(declaration.data()) >> 3) ^ declaration.size()) %
                           found_.size()];
  if (found.text == declaration.data() && found.size == declaration.size() && found.row < methods.size() &&
      SameText(methods[found.row].decl.text, declaration)) {
    return &methods[found.row];
  }
  // On a miss it scans linearly, and the first row with equal text wins and is remembered in that
  // slot.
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
    // Case is ignored by lowering both names; the first matching property wins.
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
  // Copies from classOrder rather than walking the name-sorted map.
  return std::vector<const ClassInfo*>(impl_->classOrder.begin(), impl_->classOrder.end());
}

std::vector<const InterfaceInfo*> Host::interfaces() const {
  return std::vector<const InterfaceInfo*>(impl_->interfaceOrder.begin(), impl_->interfaceOrder.end());
}

// ---------------------------------------------------------------------------
// Counters

uint64_t Host::Calls(const std::string& keyOrDeclaration) const {
  const int id = EntryIndex(keyOrDeclaration);
  // An unknown key or declaration counts as zero calls instead of throwing.
  return id < 0 ? 0 : impl_->calls[static_cast<std::size_t>(id)];
}

uint64_t Host::ResolverAsks(const std::string& key) const {
  auto it = impl_->asks.find(key);
  return it == impl_->asks.end() ? 0 : it->second;
}

void Host::ResetCounters() {
  // Zeroes the counters without resizing them, so entry indices stay valid.
  std::fill(impl_->calls.begin(), impl_->calls.end(), 0);
  impl_->asks.clear();
}

}  // namespace oskhost
