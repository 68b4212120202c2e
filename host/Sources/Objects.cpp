// Objects, strings and Variants of the stand-in host, with the reference
// ledger that every test checks at its end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CaseFolding.h"
#include "HostImpl.h"

#if defined(__SANITIZE_ADDRESS__)
// This is defined under either GCC's address-sanitizer macro or Clang's feature check, so Poison
// and Unpoison become real sanitizer calls in those builds and do nothing in any other build.
#define OSK_HOST_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSK_HOST_POISONS 1
#endif
#endif
#ifdef OSK_HOST_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace oskhost {

namespace {

// Returns true only when every byte is below 0x80, and an empty view also gives true, so an empty
// string takes the ascii path with zero characters.
bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The cut is by bytes, so it can split a multibyte character: a 50-byte text is shown as its first
// 40 bytes followed by "...", all inside double quotes.
std::string Quote(const std::string& text) {
  std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
  return "\"" + shown + "\"";
}

// In the sanitizer build a dead object's instance data and a dead string's
// bytes are poisoned, so that a plug-in reading them after the last release
// is stopped there. The host's own record before them stays readable.
void Poison(const void* begin, std::size_t size) {
#ifdef OSK_HOST_POISONS
  ASAN_POISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

void Unpoison(const void* begin, std::size_t size) {
#ifdef OSK_HOST_POISONS
  ASAN_UNPOISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

// Bytes of a string for a message; a dead string's are poisoned, so they are
// read with the poison lifted.
std::string TextForMessage(const HostString* s) {
  // The length plus one covers the terminating NUL that NewString writes. At most 44 bytes are
  // copied, and Quote then trims them to 40. The poison is put back only for a dead string,
  // because a live string's bytes were never poisoned.
  Unpoison(s->bytes.data(), s->bytes.size() + 1);
  std::string text(s->bytes.substr(0, 44));
  if (!s->ledger.alive) Poison(s->bytes.data(), s->bytes.size() + 1);
  return text;
}

std::string HandleText(const void* handle) {
  char buffer[32];
  // This is only used for handles that match no known record, so it prints the pointer value and
  // never reads through it.
  std::snprintf(buffer, sizeof buffer, "%p", handle);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters of UTF-8 text (binary strings count bytes as characters when
// they are not valid text, which the ascii flag covers for 7-bit data).

std::size_t CharCount(const HostString& s) { return s.chars; }

namespace {

// A byte starts a character unless it is a UTF-8 continuation byte of the form 10xxxxxx. For
// example, 0xC3 starts "é" and 0xA9 does not.
bool StartsChar(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// This counts lead bytes without validating the text, so "é" (C3 A9) counts as 1, and a stray lone
// lead byte still counts as a character.
std::size_t CountChars(std::string_view bytes) {
  std::size_t count = 0;
  for (char c : bytes) count += StartsChar(c) ? 1 : 0;
  return count;
}

// Moves the string's cursor to character `target` (at most its count), from
// the cursor or from the start, whichever is nearer, and returns the offset.
std::size_t SeekChar(const HostString& s, std::size_t target) {
  // A target at or past the character count gives the byte length, the end of the string, and
  // leaves the cursor where it was.
  if (target >= s.chars) return s.bytes.size();
  std::size_t ch = s.cursorChar, at = s.cursorByte;
  // The walk restarts from character 0 when the target is nearer the start than the cursor. With
  // the cursor at character 10, target 3 gives 7 > 3, so it restarts. Target 6 gives 4 > 6, which
  // is false, so it walks back from the cursor.
  if (target < ch && ch - target > target) {
    // Nearer the start: character 0 begins at the first byte that starts one.
    ch = at = 0;
    while (at < s.bytes.size() && !StartsChar(s.bytes[at])) ++at;
  }
  // Each forward step moves one byte and then past any continuation bytes, so the walk lands on
  // the next lead byte or on the end.
  while (ch < target) {
    ++at;
    while (at < s.bytes.size() && !StartsChar(s.bytes[at])) ++at;
    ++ch;
  }
  while (ch > target) {
    // A backward step stops at byte 0 even if that byte is a continuation byte, so it cannot run
    // before the buffer.
    --at;
    while (at > 0 && !StartsChar(s.bytes[at])) --at;
    --ch;
  }
  // The cursor is written through a const reference, so these fields must be mutable. The cursor
  // always rests on a lead byte, which keeps the walks above correct.
  s.cursorChar = ch;
  s.cursorByte = at;
  return at;
}

}  // namespace

std::size_t ByteOffsetOfChar(const HostString& s, std::size_t charIndex) {
  // On the ascii path bytes and characters coincide, and indexes past the end are clamped. For
  // example, index 7 in a 5-byte string gives 5.
  if (s.ascii) return charIndex < s.bytes.size() ? charIndex : s.bytes.size();
  return SeekChar(s, charIndex);
}

std::size_t CharIndexOfByte(const HostString& s, std::size_t byteOffset) {
  // Unlike the non-ascii path, this path does not clamp an offset past the end to the character
  // count.
  if (s.ascii) return byteOffset;
  if (byteOffset >= s.bytes.size()) return s.chars;
  // Characters that start before the offset, counted from the cursor when
  // the offset lies beyond it, and the cursor moves there.
  std::size_t ch = 0, at = 0;
  // Counting starts at the cursor only when the offset lies at or beyond it. Otherwise it starts
  // from byte 0.
  if (byteOffset >= s.cursorByte) {
    ch = s.cursorChar;
    at = s.cursorByte;
  }
  // For example, with the cursor at character 2, byte 3, and an offset of 6, the lead bytes among
  // bytes 3 to 5 are added to 2.
  ch += CountChars(s.bytes.substr(at, byteOffset - at));
  // The cursor moves only when the offset is a character boundary, so it never lands inside a
  // character.
  if (StartsChar(s.bytes[byteOffset])) {
    s.cursorChar = ch;
    s.cursorByte = byteOffset;
  }
  return ch;
}

// ---------------------------------------------------------------------------
// Creation

REALobject Host::Impl::NewObject(ClassInfo* cls) {
  // One block holds the host's header, kDataOffset bytes long, followed by the class's instance
  // data. calloc zeroes that data before any constructor runs.
  const std::size_t size = kDataOffset + cls->dataSize;
  void* block = std::calloc(1, size);
  if (block == nullptr) throw std::bad_alloc();
  auto* header = static_cast<ObjectHeader*>(block);
  header->magic = kObjectMagic;
  header->cls = cls;
  header->variant = nullptr;
  header->ledger = LedgerState();
  // The serial counter is shared by objects and strings and rises with each creation.
  // LedgerProblems sorts leaks by it.
  header->ledger.serial = ++serial;
  // Registering the block is what lets KnownObject, KnownString and Ledger accept the handle
  // later.
  handles.Insert(header);
  return reinterpret_cast<REALobject>(header);
}

REALstring Host::Impl::NewString(std::string_view bytes, uint32_t encoding) {
  // The record, the text and its NUL share one block, and the string_view points into that block.
  // Free releases it with std::free, without running a destructor.
  void* block = std::malloc(sizeof(HostString) + bytes.size() + 1);
  if (block == nullptr) throw std::bad_alloc();
  auto* s = new (block) HostString();
  char* text = reinterpret_cast<char*>(s + 1);
  if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = '\0';
  s->bytes = std::string_view(text, bytes.size());
  s->encoding = encoding;
  s->ascii = IsAscii(bytes);
  // For ascii text the character count is the byte count. Otherwise it is the number of lead
  // bytes.
  s->chars = s->ascii ? bytes.size() : CountChars(bytes);
  // After the serial is set, the cursor is moved to the first lead byte, so SeekChar starts from a
  // character boundary.
  s->ledger.serial = ++serial;
  while (s->cursorByte < bytes.size() && !StartsChar(text[s->cursorByte])) ++s->cursorByte;
  handles.Insert(s);
  return reinterpret_cast<REALstring>(s);
}

REALobject Host::Impl::NewVariant(const VariantValue& value) {
  REALobject object = NewObject(&variantClass);
  auto* header = reinterpret_cast<ObjectHeader*>(object);
  // The variant keeps its own copy of the value and takes its own reference to any string or
  // object in it. UnlockObject drops that reference when the variant dies.
  header->variant = new VariantValue(value);
  if (value.kind == VariantValue::Kind::String) LockString(value.string);
  if (value.kind == VariantValue::Kind::Object) LockObject(value.object);
  return object;
}

// ---------------------------------------------------------------------------
// Ledger

void Host::Impl::Misuse(const std::string& message) { host.misuse_.push_back(message); }

HostString* Host::Impl::KnownString(const void* handle) const {
  // The registry is checked before the magic is read, so a pointer that was never handed out is
  // not dereferenced. A registered object fails the magic test and gives nullptr.
  if (handle == nullptr || !handles.Contains(handle)) return nullptr;
  auto* s = static_cast<HostString*>(const_cast<void*>(handle));
  return s->magic == kStringMagic ? s : nullptr;
}

LedgerState* Host::Impl::Ledger(const void* handle) const {
  // Objects are tried first, then strings. An unregistered handle gives nullptr, and a dead handle
  // still in quarantine still has its ledger.
  if (ObjectHeader* header = KnownObject(handle)) return &header->ledger;
  if (HostString* s = KnownString(handle)) return &s->ledger;
  return nullptr;
}

void Host::Impl::Bury(const void* handle, std::size_t blockBytes) {
  // Dead handles stay registered here, so a later use is reported as dead instead of unknown.
  quarantine.push_back(handle);
  quarantineBytes += blockBytes;
  // The oldest entries are evicted once there are more than kQuarantineHandles entries, or more
  // than kQuarantineBytes of blocks. The byte limit never evicts the last entry, even if that one
  // block is larger than the limit.
  while (quarantine.size() > kQuarantineHandles || (quarantineBytes > kQuarantineBytes && quarantine.size() > 1)) {
    const void* oldest = quarantine.front();
    quarantine.pop_front();
    if (const ObjectHeader* header = KnownObject(oldest)) {
      // The byte figure subtracted here is the same one that was added when the handle was buried.
      quarantineBytes -= kDataOffset + header->cls->dataSize;
    } else if (const HostString* s = KnownString(oldest)) {
      quarantineBytes -= sizeof(HostString) + s->bytes.size() + 1;
    }
    Free(oldest);
  }
}

void Host::Impl::Free(const void* handle) {
  // Dropping the handle from the registry first means any later use of it is reported as an
  // unknown handle.
  handles.Erase(handle);
  if (ObjectHeader* header = static_cast<ObjectHeader*>(const_cast<void*>(handle)); header->magic == kObjectMagic) {
    // The whole block is unpoisoned before the magic is cleared and the memory is freed, so
    // neither write is stopped by the sanitizer.
    Unpoison(header, kDataOffset + header->cls->dataSize);
    delete header->variant;
    // The magic is cleared so that the freed block no longer matches the object magic.
    header->magic = 0;
    std::free(header);
    return;
  }
  auto* s = static_cast<HostString*>(const_cast<void*>(handle));
  Unpoison(s, sizeof(HostString) + s->bytes.size() + 1);
  s->magic = 0;
  std::free(s);
}

void Host::Impl::RecordMiss(const char* declaration, const std::string& message) {
  misses.push_back(Miss{declaration, message});
}

std::string Host::Impl::Describe(const void* handle) const {
  // A non-object variant also shows its value quoted, for example: object of class <name> "42". An
  // object variant shows only its class name.
  if (const HostString* s = KnownString(handle)) return "string " + Quote(TextForMessage(s));
  const ObjectHeader* header = KnownObject(handle);
  if (header == nullptr) return "unknown handle " + HandleText(handle);
  std::string text = "object of class " + header->cls->name;
  if (header->variant != nullptr && header->variant->kind != VariantValue::Kind::Object) {
    text += " " + Quote(const_cast<Host&>(host).VariantText(reinterpret_cast<REALobject>(const_cast<void*>(handle))));
  }
  return text;
}

bool Host::Impl::CheckObject(REALobject object, const char* what) {
  const ObjectHeader* header = KnownObject(object);
  if (header == nullptr) {
    // Misuse is recorded and false is returned instead of throwing, so the caller can skip the
    // operation and the test reports it at its end.
    Misuse(std::string(what) + ": not an object handle " + HandleText(object));
    return false;
  }
  if (!header->ledger.alive) {
    Misuse(std::string(what) + ": dead " + Describe(object));
    return false;
  }
  return true;
}

bool Host::Impl::CheckString(REALstring string, const char* what) {
  const HostString* s = KnownString(string);
  if (s == nullptr) {
    Misuse(std::string(what) + ": not a string handle " + HandleText(string));
    return false;
  }
  if (!s->ledger.alive) {
    Misuse(std::string(what) + ": dead " + Describe(string));
    return false;
  }
  return true;
}

HostString* Host::Impl::StringOf(REALstring string) {
  // A nil string is treated as empty and is not recorded. Only a non-nil handle that is bad or
  // dead is recorded as misuse.
  if (string == nullptr) return nullptr;
  if (!CheckString(string, "use of string")) return nullptr;
  return reinterpret_cast<HostString*>(string);
}

VariantValue* Host::Impl::VariantOf(REALobject object) {
  const ObjectHeader* header = KnownObject(object);
  // No misuse is recorded here. A dead object, an unknown handle or a non-variant object all give
  // nullptr, the last because its variant pointer is null.
  if (header == nullptr || !header->ledger.alive) return nullptr;
  return header->variant;
}

void Host::Impl::LockObject(REALobject object) {
  // A nil handle is ignored. A bad or dead handle is recorded and not counted.
  if (object == nullptr) return;
  if (!CheckObject(object, "lock of object")) return;
  ++reinterpret_cast<ObjectHeader*>(object)->ledger.refs;
}

void Host::Impl::UnlockObject(REALobject object) {
  if (object == nullptr) return;
  if (!CheckObject(object, "release of object")) return;
  auto* header = reinterpret_cast<ObjectHeader*>(object);
  // The object is destroyed only when this release brings the count to zero or below. Any other
  // release just returns.
  if (--header->ledger.refs > 0) return;
  // Last reference: run the class's destructor, then mark the handle dead.
  ClassInfo* cls = header->cls;
  // The destructor and onDestroy run while the object is still alive, so their own calls on it
  // pass CheckObject.
  if (cls->destructor != nullptr) cls->destructor(object);
  if (cls->onDestroy) cls->onDestroy(object);
  if (VariantValue* value = header->variant) {
    // The pointer is cleared before the payload is released, so the header never refers to the
    // deleted value.
    header->variant = nullptr;
    if (value->kind == VariantValue::Kind::String) UnlockString(value->string);
    if (value->kind == VariantValue::Kind::Object) UnlockObject(value->object);
    delete value;
  }
  userState.erase(object);
  // Only after this point is the object dead. Its header and ledger stay readable for messages.
  header->ledger.alive = false;
  // Spoil the instance data so that a stale pointer into it misbehaves
  // loudly; the sanitizer build also stops any read of it.
  char* data = reinterpret_cast<char*>(header) + kDataOffset;
  // The instance data is overwritten with a fixed byte pattern so that a stale read gets odd
  // values even without the sanitizer.
  std::memset(data, 0xDB, cls->dataSize);
  Poison(data, cls->dataSize);
  Bury(header, kDataOffset + cls->dataSize);
}

void Host::Impl::LockString(REALstring string) {
  if (string == nullptr) return;
  if (!CheckString(string, "lock of string")) return;
  ++reinterpret_cast<HostString*>(string)->ledger.refs;
}

void Host::Impl::UnlockString(REALstring string) {
  if (string == nullptr) return;
  if (!CheckString(string, "release of string")) return;
  auto* s = reinterpret_cast<HostString*>(string);
  if (--s->ledger.refs > 0) return;
  s->ledger.alive = false;
  // Only the text is poisoned, not the record, so CheckString and Describe can still read a dead
  // string's ledger.
  Poison(s->bytes.data(), s->bytes.size() + 1);
  Bury(s, sizeof(HostString) + s->bytes.size() + 1);
}

// ---------------------------------------------------------------------------
// Host: public object API

ObjectRef Host::New(const std::string& className) {
  const ClassInfo* info = FindClass(className);
  if (info == nullptr) throw HostError("no class named '" + className + "' is registered");
  // Classes marked hostSide are built by NewHostObject instead of here.
  if (info->hostSide) return NewHostObject(className);
  REALobject object = impl_->NewObject(const_cast<ClassInfo*>(info));
  // The constructor runs on the zeroed instance data, and Adopt takes over the creation reference
  // without locking it again.
  if (info->constructor != nullptr) info->constructor(object);
  return ObjectRef::Adopt(object);
}

StringRef Host::NewString(std::string_view bytes, uint32_t encoding) {
  return StringRef::Adopt(impl_->NewString(bytes, encoding));
}

ObjectRef Host::NewVariant(int64_t value) {
  VariantValue v;
  v.kind = VariantValue::Kind::Integer;
  v.integer = value;
  return ObjectRef::Adopt(impl_->NewVariant(v));
}

ObjectRef Host::NewVariantDouble(double value) {
  VariantValue v;
  v.kind = VariantValue::Kind::Double;
  v.real = value;
  return ObjectRef::Adopt(impl_->NewVariant(v));
}

ObjectRef Host::NewVariantBool(bool value) {
  VariantValue v;
  v.kind = VariantValue::Kind::Boolean;
  v.boolean = value;
  return ObjectRef::Adopt(impl_->NewVariant(v));
}

ObjectRef Host::NewVariantString(std::string_view text) {
  // The local reference is dropped at return. NewVariant has already locked the string, so the
  // variant keeps it alive.
  StringRef s = NewString(text);
  VariantValue v;
  v.kind = VariantValue::Kind::String;
  v.string = s.get();
  return ObjectRef::Adopt(impl_->NewVariant(v));
}

ObjectRef Host::NewVariantObject(REALobject object) {
  VariantValue v;
  v.kind = VariantValue::Kind::Object;
  v.object = object;
  return ObjectRef::Adopt(impl_->NewVariant(v));
}

std::string Host::VariantText(REALobject variant) {
  VariantValue* value = impl_->VariantOf(variant);
  // Dead, unknown and non-variant handles give an empty string, and so does an object variant.
  if (value == nullptr) return "";
  switch (value->kind) {
    case VariantValue::Kind::Integer: return std::to_string(value->integer);
    case VariantValue::Kind::Double: return DoubleText(value->real);
    case VariantValue::Kind::Boolean: return value->boolean ? "True" : "False";
    case VariantValue::Kind::String: return StringText(value->string);
    case VariantValue::Kind::Object: return "";
  }
  return "";
}

std::string Host::StringText(REALstring string) const {
  if (string == nullptr) return "";
  HostString* s = impl_->StringOf(string);
  return s ? std::string(s->bytes) : std::string();
}

int Host::CompareText(std::string_view a, std::string_view b, RBInteger mode) const {
  // Any non-zero mode compares without case. With foldCase set, CompareIgnoringCase handles it.
  // Otherwise only ASCII A to Z are lowered.
  if (mode != 0 && profile_.foldCase) return CompareIgnoringCase(a, b);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (mode != 0) {
      if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
      if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    }
    // Bytes are compared unsigned, so 0xC3 sorts after 'z'. For example, "abc" against "ABD" in
    // mode 1 gives -1.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one text is a prefix of the other, the shorter sorts first, so "ab" against "abc" gives
  // -1.
  return a.size() < b.size() ? -1 : 1;
}

std::size_t Host::CharCount(std::string_view text) { return CountChars(text); }

std::string Host::DoubleText(double value) {
  char buffer[64];
  // With %.15g, 0.1 prints as "0.1" and 1e20 as "1e+20", which hides binary noise beyond 15
  // digits.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string Host::ClassNameOf(REALobject object) const {
  if (object == nullptr) return "";
  if (!impl_->CheckObject(object, "class of object")) return "";
  return reinterpret_cast<ObjectHeader*>(object)->cls->name;
}

void* Host::InstanceData(REALobject instance) const {
  // A non-nil bad or dead handle is also recorded as misuse by CheckObject before the throw.
  if (instance == nullptr || !impl_->CheckObject(instance, "instance data")) {
    throw HostError("instance data of a nil, dead or unknown object");
  }
  auto* header = reinterpret_cast<ObjectHeader*>(instance);
  // Host-side objects and variants are refused, even though their blocks have room for data.
  if (header->cls->hostSide || header->cls->isVariant) {
    throw HostError("instance data asked of an object that no plug-in class made");
  }
  return reinterpret_cast<char*>(header) + kDataOffset;
}

int64_t Host::RefCount(const void* handle) const {
  const LedgerState* state = impl_->Ledger(handle);
  if (state == nullptr) return -1;
  // An unknown handle gives -1, and a dead handle still in quarantine gives 0.
  return state->alive ? state->refs : 0;
}

bool Host::IsAlive(const void* handle) const {
  const LedgerState* state = impl_->Ledger(handle);
  return state != nullptr && state->alive;
}

void Host::Keep(const void* handle) {
  // A kept handle is left out of LiveCount and of the leak report, but it still takes part in the
  // ledger.
  if (LedgerState* state = impl_->Ledger(handle)) state->kept = true;
}

std::size_t Host::LiveCount() const {
  std::size_t live = 0;
  for (const void* handle : impl_->handles.Handles()) {
    const LedgerState* state = impl_->Ledger(handle);
    // Every registered handle is an object or a string, so Ledger is not null here. Dead handles
    // in quarantine are skipped.
    if (state->alive && !state->kept) ++live;
  }
  return live;
}

// Unlike LiveCount, this count includes dead handles still in quarantine and kept handles.
std::size_t Host::HeldCount() const { return impl_->handles.size(); }

std::vector<std::string> Host::LedgerProblems() const {
  // Problems come in a fixed order: misuse in the order it happened, then leaks, then look-up
  // mismatches.
  std::vector<std::string> problems = misuse_;
  // Leaks: objects, then strings, each in creation order so that messages
  // are stable.
  std::vector<std::pair<uint64_t, const void*>> objects, strings;
  for (const void* handle : impl_->handles.Handles()) {
    const LedgerState* state = impl_->Ledger(handle);
    if (!state->alive || state->kept) continue;
    (impl_->KnownObject(handle) ? objects : strings).emplace_back(state->serial, handle);
  }
  // The pairs sort by serial first, which is creation order.
  std::sort(objects.begin(), objects.end());
  std::sort(strings.begin(), strings.end());
  for (const auto* list : {&objects, &strings}) {
    for (const auto& item : *list) {
      problems.push_back("leak: " + impl_->Describe(item.second) + " still has " +
                         std::to_string(impl_->Ledger(item.second)->refs) + " reference(s)");
    }
  }
  // A look-up that finds nothing usually means a misspelled declaration that
  // a plug-in then treats as "no such method": unless the test expects it.
  std::set<std::string> missed;
  std::set<std::string> reported;
  for (const Impl::Miss& miss : impl_->misses) {
    missed.insert(miss.declaration);
    // Each declaration is noted as missed. A message is reported at most once, and expected
    // declarations are never reported.
    if (impl_->expectedMisses.count(miss.declaration) || !reported.insert(miss.message).second) continue;
    problems.push_back("unexpected failed look-up: " + miss.message);
  }
  for (const std::string& declaration : impl_->expectedMisses) {
    if (!missed.count(declaration)) {
      // Each expected declaration that no look-up missed is reported, so an ExpectMiss that no
      // longer fires shows up.
      problems.push_back("expected failed look-up never happened: \"" + declaration + "\"");
    }
  }
  return problems;
}

void Host::ExpectMiss(const std::string& declaration) { impl_->expectedMisses.insert(declaration); }

std::vector<std::string> Host::misses() const {
  std::vector<std::string> messages;
  for (const Impl::Miss& miss : impl_->misses) messages.push_back(miss.message);
  return messages;
}

// ---------------------------------------------------------------------------
// Owned references

ObjectRef ObjectRef::Retain(REALobject handle) {
  // Retain adds a lock, whereas Adopt takes a reference the caller already owns.
  if (handle != nullptr) Host::Require().impl().LockObject(handle);
  return ObjectRef(handle);
}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  // Self-assignment is skipped, so the handle is not dropped by Reset before being taken back.
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void ObjectRef::Release() {
  REALobject handle = std::exchange(handle_, nullptr);
  // With no current host, the handle is dropped without unlocking, and no ledger is touched.
  if (handle != nullptr && Host::Current() != nullptr) Host::Current()->impl().UnlockObject(handle);
}

StringRef StringRef::Retain(REALstring handle) {
  if (handle != nullptr) Host::Require().impl().LockString(handle);
  return StringRef(handle);
}

StringRef& StringRef::operator=(StringRef&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void StringRef::Release() {
  REALstring handle = std::exchange(handle_, nullptr);
  if (handle != nullptr && Host::Current() != nullptr) Host::Current()->impl().UnlockString(handle);
}

std::string StringRef::Text() const { return Host::Require().StringText(handle_); }

// ---------------------------------------------------------------------------
// Values

Value Value::Integer(int64_t v, TypeKind kind) {
  Value value;
  value.kind_ = kind;
  value.integer_ = v;
  return value;
}

// The bits are kept, so UINT64_MAX is stored as -1, and AsUInt64 gives it back unchanged.
Value Value::Unsigned(uint64_t v, TypeKind kind) { return Integer(static_cast<int64_t>(v), kind); }

// Booleans are stored as 0 or 1 in the integer field, which is why AsBool compares with zero.
Value Value::Boolean(bool v) { return Integer(v ? 1 : 0, TypeKind::Boolean); }

Value Value::Real(double v, TypeKind kind) {
  Value value;
  value.kind_ = kind;
  value.real_ = v;
  return value;
}

Value Value::Own(ObjectRef object) {
  Value value;
  value.kind_ = TypeKind::Object;
  value.object_ = std::move(object);
  return value;
}

Value Value::Own(StringRef string) {
  Value value;
  value.kind_ = TypeKind::String;
  value.string_ = std::move(string);
  return value;
}

Value Value::RetainObject(REALobject object) { return Own(ObjectRef::Retain(object)); }
Value Value::RetainString(REALstring string) { return Own(StringRef::Retain(string)); }

namespace {
void Expect(bool ok, const char* wanted, TypeKind kind) {
  if (!ok) throw HostError(std::string("result is ") + TypeKindName(kind) + ", not " + wanted);
}
bool IsIntegral(TypeKind kind) {
  // Every kind not listed counts as integral, Boolean included, so AsInteger on a Boolean result
  // gives 0 or 1.
  return kind != TypeKind::Void && kind != TypeKind::Single && kind != TypeKind::Double &&
         kind != TypeKind::String && kind != TypeKind::Object && kind != TypeKind::Ptr;
}
}  // namespace

int64_t Value::AsInteger() const {
  Expect(IsIntegral(kind_), "an integer", kind_);
  return integer_;
}

uint64_t Value::AsUInt64() const {
  Expect(IsIntegral(kind_), "an integer", kind_);
  return static_cast<uint64_t>(integer_);
}

bool Value::AsBool() const {
  Expect(kind_ == TypeKind::Boolean, "a Boolean", kind_);
  return integer_ != 0;
}

double Value::AsDouble() const {
  // Single and Double both read the double field, since Real stores either kind there.
  Expect(kind_ == TypeKind::Double || kind_ == TypeKind::Single, "a floating-point number", kind_);
  return real_;
}

REALobject Value::Object() const {
  Expect(kind_ == TypeKind::Object, "an object", kind_);
  return object_.get();
}

REALstring Value::String() const {
  Expect(kind_ == TypeKind::String, "a string", kind_);
  return string_.get();
}

std::string Value::Text() const {
  Expect(kind_ == TypeKind::String, "a string", kind_);
  return string_.Text();
}

ObjectRef Value::TakeObject() {
  Expect(kind_ == TypeKind::Object, "an object", kind_);
  // Ownership of the reference passes to the caller, and the value's own reference is moved from.
  return std::move(object_);
}

StringRef Value::TakeString() {
  Expect(kind_ == TypeKind::String, "a string", kind_);
  return std::move(string_);
}

}  // namespace oskhost
