// Objects, strings and Variants of the stand-in host, with the reference
// ledger that every test checks at its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "HostImpl.h"

namespace oskhost {

namespace {

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string Quote(const std::string& text) {
  std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
  return "\"" + shown + "\"";
}

std::string HandleText(const void* handle) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", handle);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters of UTF-8 text (binary strings count bytes as characters when
// they are not valid text, which the ascii flag covers for 7-bit data).

std::size_t CharCount(const HostString& s) {
  if (s.ascii) return s.bytes.size();
  std::size_t count = 0;
  for (unsigned char c : s.bytes) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::size_t ByteOffsetOfChar(const HostString& s, std::size_t charIndex) {
  if (s.ascii) return charIndex < s.bytes.size() ? charIndex : s.bytes.size();
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    if ((static_cast<unsigned char>(s.bytes[i]) & 0xC0) != 0x80) {
      if (seen == charIndex) return i;
      ++seen;
    }
  }
  return s.bytes.size();
}

std::size_t CharIndexOfByte(const HostString& s, std::size_t byteOffset) {
  if (s.ascii) return byteOffset;
  std::size_t count = 0;
  for (std::size_t i = 0; i < byteOffset && i < s.bytes.size(); ++i) {
    if ((static_cast<unsigned char>(s.bytes[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Creation

REALobject Host::Impl::NewObject(ClassInfo* cls) {
  const std::size_t size = kDataOffset + cls->dataSize;
  void* block = std::calloc(1, size);
  if (block == nullptr) throw std::bad_alloc();
  auto* header = static_cast<ObjectHeader*>(block);
  header->magic = kObjectMagic;
  header->cls = cls;
  header->variant = nullptr;
  objects.push_back(header);
  LedgerEntry& entry = ledger[header];
  entry = LedgerEntry();
  entry.refs = 1;
  entry.alive = true;
  return reinterpret_cast<REALobject>(header);
}

REALstring Host::Impl::NewString(std::string_view bytes, uint32_t encoding) {
  auto* s = new HostString();
  s->bytes.assign(bytes.data(), bytes.size());
  s->encoding = encoding;
  s->ascii = IsAscii(bytes);
  strings.push_back(s);
  LedgerEntry& entry = ledger[s];
  entry = LedgerEntry();
  entry.isString = true;
  entry.refs = 1;
  entry.alive = true;
  return reinterpret_cast<REALstring>(s);
}

REALobject Host::Impl::NewVariant(const VariantValue& value) {
  REALobject object = NewObject(&variantClass);
  auto* header = reinterpret_cast<ObjectHeader*>(object);
  header->variant = new VariantValue(value);
  if (value.kind == VariantValue::Kind::String) LockString(value.string);
  if (value.kind == VariantValue::Kind::Object) LockObject(value.object);
  return object;
}

// ---------------------------------------------------------------------------
// Ledger

void Host::Impl::Misuse(const std::string& message) { host.misuse_.push_back(message); }

void Host::Impl::RecordMiss(const char* declaration, const std::string& message) {
  misses.push_back(Miss{declaration, message});
}

std::string Host::Impl::Describe(const void* handle) const {
  auto it = ledger.find(handle);
  if (it == ledger.end()) return "unknown handle " + HandleText(handle);
  if (it->second.isString) return "string " + Quote(static_cast<const HostString*>(handle)->bytes);
  const auto* header = static_cast<const ObjectHeader*>(handle);
  std::string text = "object of class " + header->cls->name;
  if (header->variant != nullptr && header->variant->kind != VariantValue::Kind::Object) {
    text += " " + Quote(const_cast<Host&>(host).VariantText(reinterpret_cast<REALobject>(const_cast<void*>(handle))));
  }
  return text;
}

bool Host::Impl::CheckObject(REALobject object, const char* what) {
  auto it = ledger.find(object);
  if (it == ledger.end() || it->second.isString) {
    Misuse(std::string(what) + ": not an object handle " + HandleText(object));
    return false;
  }
  if (!it->second.alive) {
    Misuse(std::string(what) + ": dead " + Describe(object));
    return false;
  }
  return true;
}

bool Host::Impl::CheckString(REALstring string, const char* what) {
  auto it = ledger.find(string);
  if (it == ledger.end() || !it->second.isString) {
    Misuse(std::string(what) + ": not a string handle " + HandleText(string));
    return false;
  }
  if (!it->second.alive) {
    Misuse(std::string(what) + ": dead " + Describe(string));
    return false;
  }
  return true;
}

HostString* Host::Impl::StringOf(REALstring string) {
  if (string == nullptr) return nullptr;
  if (!CheckString(string, "use of string")) return nullptr;
  return reinterpret_cast<HostString*>(string);
}

VariantValue* Host::Impl::VariantOf(REALobject object) {
  if (object == nullptr) return nullptr;
  auto it = ledger.find(object);
  if (it == ledger.end() || it->second.isString || !it->second.alive) return nullptr;
  return reinterpret_cast<ObjectHeader*>(object)->variant;
}

void Host::Impl::LockObject(REALobject object) {
  if (object == nullptr) return;
  if (!CheckObject(object, "lock of object")) return;
  ++ledger[object].refs;
}

void Host::Impl::UnlockObject(REALobject object) {
  if (object == nullptr) return;
  if (!CheckObject(object, "release of object")) return;
  if (--ledger[object].refs > 0) return;
  // Last reference: run the class's destructor, then mark the handle dead.
  auto* header = reinterpret_cast<ObjectHeader*>(object);
  ClassInfo* cls = header->cls;
  if (cls->destructor != nullptr) cls->destructor(object);
  if (cls->onDestroy) cls->onDestroy(object);
  if (VariantValue* value = header->variant) {
    if (value->kind == VariantValue::Kind::String) UnlockString(value->string);
    if (value->kind == VariantValue::Kind::Object) UnlockObject(value->object);
  }
  userState.erase(object);
  ledger[object].alive = false;
  // Poison the instance data so that a stale pointer into it misbehaves loudly.
  std::memset(reinterpret_cast<char*>(header) + kDataOffset, 0xDB, cls->dataSize);
}

void Host::Impl::LockString(REALstring string) {
  if (string == nullptr) return;
  if (!CheckString(string, "lock of string")) return;
  ++ledger[string].refs;
}

void Host::Impl::UnlockString(REALstring string) {
  if (string == nullptr) return;
  if (!CheckString(string, "release of string")) return;
  LedgerEntry& entry = ledger[string];
  if (--entry.refs == 0) entry.alive = false;
}

// ---------------------------------------------------------------------------
// Host: public object API

ObjectRef Host::New(const std::string& className) {
  const ClassInfo* info = FindClass(className);
  if (info == nullptr) throw HostError("no class named '" + className + "' is registered");
  if (info->hostSide) return NewHostObject(className);
  REALobject object = impl_->NewObject(const_cast<ClassInfo*>(info));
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
  if (value == nullptr) return "";
  char buffer[64];
  switch (value->kind) {
    case VariantValue::Kind::Integer: return std::to_string(value->integer);
    case VariantValue::Kind::Double:
      std::snprintf(buffer, sizeof buffer, "%.15g", value->real);
      return buffer;
    case VariantValue::Kind::Boolean: return value->boolean ? "True" : "False";
    case VariantValue::Kind::String: return StringText(value->string);
    case VariantValue::Kind::Object: return "";
  }
  return "";
}

std::string Host::StringText(REALstring string) const {
  if (string == nullptr) return "";
  HostString* s = impl_->StringOf(string);
  return s ? s->bytes : std::string();
}

std::string Host::ClassNameOf(REALobject object) const {
  if (object == nullptr) return "";
  if (!impl_->CheckObject(object, "class of object")) return "";
  return reinterpret_cast<ObjectHeader*>(object)->cls->name;
}

void* Host::InstanceData(REALobject instance) const {
  if (instance == nullptr || !impl_->CheckObject(instance, "instance data")) {
    throw HostError("instance data of a nil, dead or unknown object");
  }
  auto* header = reinterpret_cast<ObjectHeader*>(instance);
  if (header->cls->hostSide || header->cls->isVariant) {
    throw HostError("instance data asked of an object that no plug-in class made");
  }
  return reinterpret_cast<char*>(header) + kDataOffset;
}

int64_t Host::RefCount(const void* handle) const {
  auto it = impl_->ledger.find(handle);
  if (it == impl_->ledger.end()) return -1;
  return it->second.alive ? it->second.refs : 0;
}

bool Host::IsAlive(const void* handle) const {
  auto it = impl_->ledger.find(handle);
  return it != impl_->ledger.end() && it->second.alive;
}

void Host::Keep(const void* handle) {
  auto it = impl_->ledger.find(handle);
  if (it != impl_->ledger.end()) it->second.kept = true;
}

std::size_t Host::LiveCount() const {
  std::size_t live = 0;
  for (const auto& item : impl_->ledger) {
    if (item.second.alive && !item.second.kept) ++live;
  }
  return live;
}

std::vector<std::string> Host::LedgerProblems() const {
  std::vector<std::string> problems = misuse_;
  // Report leaks in creation order so that messages are stable.
  for (ObjectHeader* header : impl_->objects) {
    const LedgerEntry& entry = impl_->ledger.at(header);
    if (entry.alive && !entry.kept) {
      problems.push_back("leak: " + impl_->Describe(header) + " still has " + std::to_string(entry.refs) +
                         " reference(s)");
    }
  }
  for (HostString* s : impl_->strings) {
    const LedgerEntry& entry = impl_->ledger.at(s);
    if (entry.alive && !entry.kept) {
      problems.push_back("leak: " + impl_->Describe(s) + " still has " + std::to_string(entry.refs) +
                         " reference(s)");
    }
  }
  // A look-up that finds nothing usually means a misspelled declaration that
  // a plug-in then treats as "no such method": unless the test expects it.
  std::set<std::string> missed;
  std::set<std::string> reported;
  for (const Impl::Miss& miss : impl_->misses) {
    missed.insert(miss.declaration);
    if (impl_->expectedMisses.count(miss.declaration) || !reported.insert(miss.message).second) continue;
    problems.push_back("unexpected failed look-up: " + miss.message);
  }
  for (const std::string& declaration : impl_->expectedMisses) {
    if (!missed.count(declaration)) {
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
  if (handle != nullptr) Host::Require().impl().LockObject(handle);
  return ObjectRef(handle);
}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void ObjectRef::Reset() {
  REALobject handle = std::exchange(handle_, nullptr);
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

void StringRef::Reset() {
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

Value Value::Unsigned(uint64_t v, TypeKind kind) { return Integer(static_cast<int64_t>(v), kind); }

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
  return std::move(object_);
}

StringRef Value::TakeString() {
  Expect(kind_ == TypeKind::String, "a string", kind_);
  return std::move(string_);
}

}  // namespace oskhost
