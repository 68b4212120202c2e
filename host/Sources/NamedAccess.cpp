// Properties and arrays that plug-ins reach by name and by typed procedures:
// host-side objects with stored properties, host arrays, and the resolver
// entries that read and write them. A host of a 32-bit target offers the
// 32-bit keys ("REALSetPropValueInt", "RuntimeArrayDirectGet...Proc") where
// a 64-bit host offers the typed ones; HostProfile::thirtyTwoBitKeys chooses.
#include <cctype>
#include <map>

#include "HostImpl.h"

namespace oskhost {

namespace {


// A value as a variable of `kind` holds it on this target.
int64_t Narrow(TypeKind kind, int64_t value) {
  // Reduces a value the way a variable of that kind would hold it. Int8 turns 300 into 44, Int32
  // turns 2^32 + 5 into 5, and Boolean turns 7 into 1. Integer keeps the pointer width of this
  // target.
  switch (kind) {
    case TypeKind::Integer: return static_cast<intptr_t>(value);
    case TypeKind::Int8: return static_cast<int8_t>(value);
    case TypeKind::Int32: return static_cast<int32_t>(value);
    case TypeKind::Boolean: return value != 0 ? 1 : 0;
    default: return value;
  }
}

// Unknown types and any kind other than these four throw, so holders and arrays only ever hold
// integral values.
TypeKind StoredKind(const std::string& type) {
  std::optional<TypeKind> kind = BuiltinType(type);
  if (!kind || (*kind != TypeKind::Integer && *kind != TypeKind::Int8 && *kind != TypeKind::Int32 &&
                *kind != TypeKind::Boolean)) {
    throw HostError("stored values are Integer, Int32, Int8 or Boolean, not " + type);
  }
  return *kind;
}

struct Field {
  TypeKind kind = TypeKind::Integer;
  int64_t value = 0;
};

struct Holder {
  // Keyed by lower-case name, so every look-up through AsciiLower ignores case.
  std::map<std::string, Field> fields;  // by lower-case name
};

struct ArrayState {
  TypeKind element = TypeKind::Integer;
  std::vector<int64_t> values;
};

const char kHolderClass[] = "PropertyHolder";
const char kArrayClass[] = "HostArray";

// The class of one kind per host, defined on first use. The host drops an
// instance's state when the instance dies.
const std::string& ClassFor(Host& host, const char* base, std::string& cache) {
  // The cache is a global shared by every host. When the current host does not know the cached
  // name, a fresh class is defined with that host's next fixture serial, e.g. "PropertyHolder#3".
  if (cache.empty() || host.FindClass(cache) == nullptr) {
    cache = std::string(base) + "#" + std::to_string(++host.impl().fixtureSerial);
    host.DefineClass(cache);
  }
  return cache;
}
std::string gHolderClass, gArrayClass;

// The state of `object` when it is an instance of a class of kind `base`.
template <typename State>
State* StateOf(Host::Impl& impl, const void* object, const char* base) {
  // Needs both a userState entry and a class name starting with base + "#", so a holder's state is
  // never read as an array's. The header is read only after the userState hit.
  auto it = impl.userState.find(static_cast<REALobject>(const_cast<void*>(object)));
  if (it == impl.userState.end()) return nullptr;
  const ClassInfo* cls = reinterpret_cast<const ObjectHeader*>(object)->cls;
  if (cls == nullptr || cls->name.rfind(std::string(base) + "#", 0) != 0) return nullptr;
  return static_cast<State*>(it->second.get());
}

// Null when no host is current.
Host::Impl* Active() {
  Host* host = Host::Current();
  return host ? &host->impl() : nullptr;
}

// The stored field `name` of a holder, when `object` is a live holder that has it.
Field* FieldOf(Host::Impl* impl, REALobject object, const char* name, const char* what) {
  if (impl == nullptr || object == nullptr || name == nullptr) return nullptr;
  // A dead or unknown handle is reported through CheckObject before any state is read.
  if (!impl->CheckObject(object, what)) return nullptr;
  Holder* holder = StateOf<Holder>(*impl, object, kHolderClass);
  if (holder == nullptr) return nullptr;
  auto it = holder->fields.find(AsciiLower(name));
  return it == holder->fields.end() ? nullptr : &it->second;
}

// ---- Property entries. Each answers whether it could, as a full register.

uintptr_t SetInteger(REALobject object, const char* name, RBInteger value) {
  Field* field = FieldOf(Active(), object, name, "REALSetPropValueInteger");
  // Only Integer fields accept it, and the value is stored without narrowing. The 1 or 0 is
  // returned as a uintptr_t so the whole register carries the answer.
  if (field == nullptr || field->kind != TypeKind::Integer) return 0;
  field->value = value;
  return 1;
}

// One byte written, nothing beside it.
template <TypeKind Kind, typename Byte>
uintptr_t GetByte(REALobject object, const char* name, Byte* out) {
  Field* field = FieldOf(Active(), object, name, "REALGetPropValueBool");
  // Fails without writing when the field's kind differs from Kind.
  if (field == nullptr || field->kind != Kind || out == nullptr) return 0;
  *out = static_cast<Byte>(field->value);
  return 1;
}

// ---- Arrays: the typed procedures the array entries hand out.

ArrayState* ArrayOf(REALarray array, const char* what) {
  Host::Impl* impl = Active();
  if (impl == nullptr || array == nullptr) return nullptr;
  if (!impl->CheckObject(reinterpret_cast<REALobject>(array), what)) return nullptr;
  ArrayState* state = StateOf<ArrayState>(*impl, array, kArrayClass);
  // A live object that is not a host array is reported as misuse and gives null.
  if (state == nullptr) impl->Misuse(std::string(what) + ": " + impl->Describe(array) + " is not an array");
  return state;
}

// A real host raises an exception in the program here; the stand-in host
// reports the plug-in's misuse.
bool InBounds(RBInteger index, std::size_t limit, const char* what) {
  // With an empty array the report reads "outside 0 to -1". Insert passes size + 1 as the limit so
  // that appending at the end is allowed.
  if (index >= 0 && static_cast<std::size_t>(index) < limit) return true;
  Active()->Misuse(std::string(what) + ": index " + std::to_string(index) + " outside 0 to " +
                   std::to_string(static_cast<int64_t>(limit) - 1));
  return false;
}

template <typename T>
T GetElement(REALarray array, RBInteger index) {
  ArrayState* state = ArrayOf(array, "array get procedure");
  if (state == nullptr || !InBounds(index, state->values.size(), "array get procedure")) return T();
  // Values are stored as int64_t and converted to the caller's C type on the way out.
  return static_cast<T>(state->values[index]);
}

template <typename T>
void SetElement(REALarray array, RBInteger index, T value) {
  ArrayState* state = ArrayOf(array, "array set procedure");
  if (state == nullptr || !InBounds(index, state->values.size(), "array set procedure")) return;
  // Writes are narrowed to the element kind, so 300 written into an Int8 array is stored as 44.
  state->values[index] = Narrow(state->element, static_cast<int64_t>(value));
}

template <typename T>
void InsertElement(REALarray array, RBInteger index, T value) {
  ArrayState* state = ArrayOf(array, "array insert procedure");
  if (state == nullptr || !InBounds(index, state->values.size() + 1, "array insert procedure")) return;
  // An index equal to the size appends.
  state->values.insert(state->values.begin() + index, Narrow(state->element, static_cast<int64_t>(value)));
}

enum class Access { Get, Set, Insert };

template <typename T>
void* ProcedureOf(Access access) {
  // Each access maps to the instantiation for T, so the procedure's C signature matches the
  // element type.
  switch (access) {
    case Access::Get: return reinterpret_cast<void*>(&GetElement<T>);
    case Access::Set: return reinterpret_cast<void*>(&SetElement<T>);
    case Access::Insert: return reinterpret_cast<void*>(&InsertElement<T>);
  }
  return nullptr;
}

// The procedure for an array of `element`, in the C type of that element.
void* ProcedureFor(TypeKind element, Access access) {
  // Only the four storable kinds have procedures; any other kind gives null.
  switch (element) {
    case TypeKind::Integer: return ProcedureOf<RBInteger>(access);
    case TypeKind::Int32: return ProcedureOf<int32_t>(access);
    case TypeKind::Int8: return ProcedureOf<int8_t>(access);
    case TypeKind::Boolean: return ProcedureOf<bool>(access);
    default: return nullptr;
  }
}

// "Plugin<Type>Array<Access>Proc": the procedure when the array holds that type.
template <TypeKind Element, Access A>
void* TypedArrayEntry(REALarray array) {
  ArrayState* state = ArrayOf(array, "typed array entry");
  // Gives null when the array holds another type, so asking for an Int32 procedure on an Integer
  // array yields no procedure.
  return state != nullptr && state->element == Element ? ProcedureFor(Element, A) : nullptr;
}

// "RuntimeArrayDirectGet<Access>Proc": the procedure for whatever the array holds.
template <Access A>
void* DirectArrayEntry(REALarray array) {
  ArrayState* state = ArrayOf(array, "array entry");
  // Chooses the procedure from the array's own element type.
  return state != nullptr ? ProcedureFor(state->element, A) : nullptr;
}

struct KeyedEntry {
  const char* key;
  void* entry;
  // Which pointer width of host offers the key.
  enum { Both, SixtyFour, ThirtyTwo } offeredBy;
};

#define OSK_TYPED_ARRAY_KEYS(Type)                                                                          \
  {"Plugin" #Type "ArrayGetProc", reinterpret_cast<void*>(&TypedArrayEntry<TypeKind::Type, Access::Get>),   \
   KeyedEntry::SixtyFour},                                                                                   \
      {"Plugin" #Type "ArraySetProc", reinterpret_cast<void*>(&TypedArrayEntry<TypeKind::Type, Access::Set>), \
       KeyedEntry::SixtyFour},                                                                               \
      {"Plugin" #Type "ArrayInsertProc",                                                                     \
       reinterpret_cast<void*>(&TypedArrayEntry<TypeKind::Type, Access::Insert>), KeyedEntry::SixtyFour}

// Each key appears once. Each typed macro adds three keys offered only by 64-bit hosts, twelve in
// all.
const KeyedEntry kKeyedEntries[] = {
    {"REALSetPropValueInteger", reinterpret_cast<void*>(&SetInteger), KeyedEntry::SixtyFour},
    {"REALSetPropValueInt", reinterpret_cast<void*>(&SetInteger), KeyedEntry::ThirtyTwo},
    {"REALGetPropValueBool", reinterpret_cast<void*>(&GetByte<TypeKind::Boolean, uint8_t>), KeyedEntry::Both},
    {"REALGetPropValueInt8", reinterpret_cast<void*>(&GetByte<TypeKind::Int8, int8_t>), KeyedEntry::Both},
    OSK_TYPED_ARRAY_KEYS(Integer),
    OSK_TYPED_ARRAY_KEYS(Int32),
    OSK_TYPED_ARRAY_KEYS(Int8),
    OSK_TYPED_ARRAY_KEYS(Boolean),
    {"RuntimeArrayDirectGetGetProc", reinterpret_cast<void*>(&DirectArrayEntry<Access::Get>), KeyedEntry::ThirtyTwo},
    {"RuntimeArrayDirectGetSetProc", reinterpret_cast<void*>(&DirectArrayEntry<Access::Set>), KeyedEntry::ThirtyTwo},
    {"RuntimeArrayDirectGetInsertProc", reinterpret_cast<void*>(&DirectArrayEntry<Access::Insert>),
     KeyedEntry::ThirtyTwo},
};

#undef OSK_TYPED_ARRAY_KEYS

}  // namespace

void* NamedAccessEntry(const std::string& key, bool thirtyTwoBitKeys) {
  for (const KeyedEntry& keyed : kKeyedEntries) {
    if (key != keyed.key) continue;
    // A key belonging to the other pointer width gives null, the same answer as an unknown key.
    if (keyed.offeredBy == KeyedEntry::SixtyFour && thirtyTwoBitKeys) return nullptr;
    if (keyed.offeredBy == KeyedEntry::ThirtyTwo && !thirtyTwoBitKeys) return nullptr;
    return keyed.entry;
  }
  return nullptr;
}

bool StoredInteger(Host::Impl& impl, REALobject object, const char* name, int64_t* out) {
  // Unlike FieldOf, this needs no current host and makes no misuse check. Only Integer fields
  // answer.
  Holder* holder = StateOf<Holder>(impl, object, kHolderClass);
  if (holder == nullptr || name == nullptr) return false;
  auto it = holder->fields.find(AsciiLower(name));
  if (it == holder->fields.end() || it->second.kind != TypeKind::Integer) return false;
  *out = it->second.value;
  return true;
}

namespace fixtures {

ObjectRef PropertyHolder(Host& host, const std::vector<std::pair<std::string, std::string>>& properties) {
  auto holder = std::make_shared<Holder>();
  // Every field starts at 0. Names differing only in case share one field, and the later type
  // wins.
  for (const auto& [name, type] : properties) holder->fields[AsciiLower(name)] = Field{StoredKind(type), 0};
  ObjectRef object = host.NewHostObject(ClassFor(host, kHolderClass, gHolderClass));
  // The state is keyed by the new handle, which is how StateOf finds it.
  host.impl().userState[object.get()] = std::move(holder);
  return object;
}

int64_t StoredValue(Host& host, REALobject holder, const std::string& property) {
  Holder* state = StateOf<Holder>(host.impl(), holder, kHolderClass);
  if (state == nullptr) throw HostError("not a property holder");
  auto it = state->fields.find(AsciiLower(property));
  if (it == state->fields.end()) throw HostError("the holder has no property " + property);
  // Returns the stored value whatever the field's kind.
  return it->second.value;
}

void SetStoredValue(Host& host, REALobject holder, const std::string& property, int64_t value) {
  Holder* state = StateOf<Holder>(host.impl(), holder, kHolderClass);
  if (state == nullptr) throw HostError("not a property holder");
  auto it = state->fields.find(AsciiLower(property));
  if (it == state->fields.end()) throw HostError("the holder has no property " + property);
  // Narrowed to the field's kind, the same as a plug-in's write.
  it->second.value = Narrow(it->second.kind, value);
}

ObjectRef HostArray(Host& host, const std::string& elementType, const std::vector<int64_t>& values) {
  auto state = std::make_shared<ArrayState>();
  state->element = StoredKind(elementType);
  // Initial values are narrowed too, so the array never holds a value its element type could not.
  for (int64_t value : values) state->values.push_back(Narrow(state->element, value));
  ObjectRef object = host.NewHostObject(ClassFor(host, kArrayClass, gArrayClass));
  host.impl().userState[object.get()] = std::move(state);
  return object;
}

std::vector<int64_t> ArrayValues(Host& host, REALobject array) {
  ArrayState* state = StateOf<ArrayState>(host.impl(), array, kArrayClass);
  if (state == nullptr) throw HostError("not a host array");
  // Returns a copy, so later changes through the array procedures do not alter it.
  return state->values;
}

}  // namespace fixtures

}  // namespace oskhost
