// Calls into registered functions by declaration, and host-side classes
// whose methods are C++ callables reached through libffi closures.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HostImpl.h"

namespace oskhost {

namespace {

ffi_type* FfiType(TypeKind kind) {
  switch (kind) {
    case TypeKind::Void: return &ffi_type_void;
    case TypeKind::Integer: return sizeof(intptr_t) == 8 ? &ffi_type_sint64 : &ffi_type_sint32;
    case TypeKind::Int8: return &ffi_type_sint8;
    case TypeKind::Int16: return &ffi_type_sint16;
    case TypeKind::Int32: return &ffi_type_sint32;
    case TypeKind::Int64: return &ffi_type_sint64;
    case TypeKind::UInt8: return &ffi_type_uint8;
    case TypeKind::UInt16: return &ffi_type_uint16;
    case TypeKind::UInt32: return &ffi_type_uint32;
    case TypeKind::UInt64: return &ffi_type_uint64;
    case TypeKind::Boolean: return &ffi_type_uint8;
    case TypeKind::Single: return &ffi_type_float;
    case TypeKind::Double: return &ffi_type_double;
    case TypeKind::Ptr:
    case TypeKind::String:
    case TypeKind::Object: return &ffi_type_pointer;
  }
  return &ffi_type_void;
}

bool IsSignedKind(TypeKind kind) {
  return kind == TypeKind::Integer || kind == TypeKind::Int8 || kind == TypeKind::Int16 ||
         kind == TypeKind::Int32 || kind == TypeKind::Int64;
}

// Storage for one argument value in the width the callee expects.
union Slot {
  int8_t i8;
  int16_t i16;
  int32_t i32;
  int64_t i64;
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  float f;
  double d;
  void* p;
};

void Store(Slot& slot, TypeKind kind, const Arg& arg) {
  switch (kind) {
    case TypeKind::Integer:
      if (sizeof(intptr_t) == 8) slot.i64 = arg.integer; else slot.i32 = static_cast<int32_t>(arg.integer);
      break;
    case TypeKind::Int8: slot.i8 = static_cast<int8_t>(arg.integer); break;
    case TypeKind::Int16: slot.i16 = static_cast<int16_t>(arg.integer); break;
    case TypeKind::Int32: slot.i32 = static_cast<int32_t>(arg.integer); break;
    case TypeKind::Int64: slot.i64 = arg.integer; break;
    case TypeKind::UInt8: slot.u8 = static_cast<uint8_t>(arg.integer); break;
    case TypeKind::UInt16: slot.u16 = static_cast<uint16_t>(arg.integer); break;
    case TypeKind::UInt32: slot.u32 = static_cast<uint32_t>(arg.integer); break;
    case TypeKind::UInt64: slot.u64 = static_cast<uint64_t>(arg.integer); break;
    case TypeKind::Boolean: slot.u8 = arg.integer ? 1 : 0; break;
    case TypeKind::Single: slot.f = static_cast<float>(arg.real); break;
    case TypeKind::Double: slot.d = arg.real; break;
    case TypeKind::Ptr:
    case TypeKind::String:
    case TypeKind::Object: slot.p = arg.handle; break;
    case TypeKind::Void: break;
  }
}

// ---------------------------------------------------------------------------
// Narrow values in wide registers
//
// A value narrower than its register or stack slot leaves bits of that slot
// that the calling convention does not define. The host fills them with junk,
// so that a plug-in which reads such a value wider than declared (a Boolean
// parameter taken as RBInteger, a host Boolean result read as RBInteger) sees
// garbage here as it would under a real host, instead of a clean zero.
//
// x86-64 System V. Arguments: the psABI defines bits 0-7 of a Boolean (bits
// 1-7 zero) and nothing above the width of any narrow type. Clang, as the
// callee, also relies on the caller having extended Boolean, 8- and 16-bit
// arguments to 32 bits (zero or sign extension, as the type says; it reads
// %edi whole), and GCC's callers do extend them; GCC's callees re-extend from
// the type's own width. Neither reads bits 32-63 of an argument narrower than
// 64 bits (both use movslq/movl of the 32-bit register at most). So such an
// argument goes extended to 32 bits with junk in bits 32-63.
// Results: the callers of both compilers re-extend a narrow result from its
// own width (movzbl %al, movsbq %al, cwtl, cltq), so a Boolean or 8-bit
// result carries junk in bits 8-63, a 16-bit one in 16-63, a 32-bit one in
// 32-63.
//
// i386 System V. Every argument takes a 4-byte stack slot; GCC and Clang
// callees both read only the type's own bytes (movzbl/movsbl/movzwl 4(%esp)),
// so a Boolean or 8-bit argument carries junk in bits 8-31 of its slot and a
// 16-bit one in bits 16-31. Results in %eax as on x86-64: junk above the
// type's width.
//
// Other targets pass narrow values clean. Single and Double travel in
// floating-point registers and are left alone.

#if defined(__x86_64__)
constexpr bool kJunkArguments = true;
constexpr unsigned kArgumentJunkFrom = 32;  // bits 32-63; narrower values stay extended to 32 bits
using WideWord = uint64_t;
ffi_type* const kWideType = &ffi_type_uint64;
#elif defined(__i386__)
constexpr bool kJunkArguments = true;
constexpr unsigned kArgumentJunkFrom = 0;  // from the type's own width
using WideWord = uint32_t;
ffi_type* const kWideType = &ffi_type_uint32;
#else
constexpr bool kJunkArguments = false;
constexpr unsigned kArgumentJunkFrom = 0;
using WideWord = uintptr_t;
ffi_type* const kWideType = &ffi_type_pointer;
#endif

constexpr unsigned kWideBits = sizeof(WideWord) * 8;

// Width in bits of a value that travels narrower than its slot; 0 otherwise.
unsigned NarrowBits(TypeKind kind) {
  switch (kind) {
    case TypeKind::Boolean: case TypeKind::Int8: case TypeKind::UInt8: return 8;
    case TypeKind::Int16: case TypeKind::UInt16: return 16;
    case TypeKind::Int32: case TypeKind::UInt32: return 32;
    case TypeKind::Integer: return sizeof(intptr_t) * 8;
    default: return 0;
  }
}

bool Junked(TypeKind kind) {
  const unsigned bits = NarrowBits(kind);
  return kJunkArguments && bits != 0 && bits < kWideBits;
}

// Junk that differs from call to call and is never zero where it lands.
WideWord NextJunk() {
  static uint64_t state = 0x9E3779B97F4A7C15ull;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<WideWord>(state) | static_cast<WideWord>(~WideWord{0} ^ (~WideWord{0} >> 1)) |
         static_cast<WideWord>(0x0101010101010101ull);
}

// The value of a narrow argument, extended as the callee may rely on, with
// junk in the bits that neither compiler reads.
WideWord WideArgument(TypeKind kind, int64_t value) {
  const unsigned bits = NarrowBits(kind);
  const unsigned clean = std::max(bits, kArgumentJunkFrom);
  WideWord extended = 0;
  switch (kind) {
    case TypeKind::Boolean: extended = value != 0 ? 1 : 0; break;
    case TypeKind::Int8: extended = static_cast<WideWord>(static_cast<int32_t>(static_cast<int8_t>(value))); break;
    case TypeKind::Int16: extended = static_cast<WideWord>(static_cast<int32_t>(static_cast<int16_t>(value))); break;
    case TypeKind::Int32: extended = static_cast<WideWord>(static_cast<uint32_t>(static_cast<int32_t>(value))); break;
    case TypeKind::UInt8: extended = static_cast<uint8_t>(value); break;
    case TypeKind::UInt16: extended = static_cast<uint16_t>(value); break;
    default: extended = static_cast<WideWord>(static_cast<uint32_t>(value)); break;
  }
  const WideWord low = static_cast<WideWord>(~WideWord{0} >> (kWideBits - clean));
  return (extended & low) | (NextJunk() & ~low);
}

// A narrow result of a host-side method: its own bits, junk above them.
WideWord WideResult(TypeKind kind, uint64_t value) {
  const unsigned bits = NarrowBits(kind);
  const WideWord low = static_cast<WideWord>(~WideWord{0} >> (kWideBits - bits));
  return (static_cast<WideWord>(value) & low) | (NextJunk() & ~low);
}

// The libffi type a parameter or result travels as.
ffi_type* PassedType(TypeKind kind) { return Junked(kind) ? kWideType : FfiType(kind); }

// Checks a C++ argument against a declared parameter type.
void CheckArg(const Arg& arg, const DeclaredType& type, std::size_t index, std::string_view what) {
  const TypeKind kind = type.kind;
  const std::size_t width = TypeWidth(kind);
  bool ok = false;
  switch (arg.category) {
    case Arg::Category::Integral:
      ok = kind != TypeKind::Boolean && kind != TypeKind::Single && kind != TypeKind::Double &&
           kind != TypeKind::String && kind != TypeKind::Object && kind != TypeKind::Ptr && arg.width == width;
      break;
    case Arg::Category::Boolean: ok = kind == TypeKind::Boolean; break;
    case Arg::Category::Floating: ok = (kind == TypeKind::Double || kind == TypeKind::Single) && arg.width == width; break;
    case Arg::Category::String: ok = kind == TypeKind::String; break;
    case Arg::Category::Object: ok = kind == TypeKind::Object; break;
    case Arg::Category::Nil: ok = kind == TypeKind::String || kind == TypeKind::Object || kind == TypeKind::Ptr; break;
  }
  if (!ok) {
    throw HostError("argument " + std::to_string(index + 1) + " of \"" + std::string(what) + "\" is declared " +
                    type.name + " (" + std::to_string(width) + " bytes); the C++ value does not match");
  }
}

ClassInfo* ClassOf(Host::Impl& impl, REALobject self, std::string_view what) {
  if (self == nullptr) throw HostError("call of \"" + std::string(what) + "\" on nil");
  if (!impl.IsLiveObject(self)) {
    impl.CheckObject(self, "call");
    throw HostError("call of \"" + std::string(what) + "\" on a dead or unknown object");
  }
  return reinterpret_cast<ObjectHeader*>(self)->cls;
}

const MethodInfo& FindRow(ClassInfo* cls, std::string_view declaration) {
  const MethodInfo* method = cls->FindMethod(declaration);
  if (method == nullptr) {
    throw HostError("class " + cls->name + " registers no method \"" + std::string(declaration) + "\"");
  }
  return *method;
}

// Direct calls. On x86-64 a call whose instance, parameters and result are
// all integers, Booleans, pointers or handles passes the first six of them in
// general registers and returns in %rax, exactly as a call of a function of
// that many 64-bit words does. Such a row is called through a pointer of
// that shape, with the narrow values already widened as above, which costs
// far less than a libffi call; every other row goes through libffi.
#if defined(__x86_64__)
constexpr std::size_t kDirectWords = 6;

bool InGeneralRegister(TypeKind kind) {
  return kind != TypeKind::Single && kind != TypeKind::Double;
}

// Calls `fn` with `count` 64-bit words; clang's check of function types
// would take this for a mistake, which it is not on this target.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
uint64_t CallDirect(REALproc fn, const uint64_t* w, std::size_t count) {
  switch (count) {
    case 1: return reinterpret_cast<uint64_t (*)(uint64_t)>(fn)(w[0]);
    case 2: return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(fn)(w[0], w[1]);
    case 3: return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t, uint64_t)>(fn)(w[0], w[1], w[2]);
    case 4: return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t)>(fn)(w[0], w[1], w[2], w[3]);
    case 5:
      return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)>(fn)(w[0], w[1], w[2],
                                                                                                  w[3], w[4]);
    default:
      return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)>(fn)(
          w[0], w[1], w[2], w[3], w[4], w[5]);
  }
}
#else
constexpr std::size_t kDirectWords = 0;
bool InGeneralRegister(TypeKind) { return false; }
uint64_t CallDirect(REALproc, const uint64_t*, std::size_t) { return 0; }
#endif

// A result read from the register it came back in: only the type's own
// bits count, as a caller compiled from C would read them.
Value ResultFromRegister(TypeKind result, uint64_t word) {
  switch (result) {
    case TypeKind::Boolean: return Value::Boolean((word & 0xFF) != 0);
    case TypeKind::Int8: return Value::Integer(static_cast<int8_t>(word), result);
    case TypeKind::Int16: return Value::Integer(static_cast<int16_t>(word), result);
    case TypeKind::Int32: return Value::Integer(static_cast<int32_t>(word), result);
    case TypeKind::UInt8: return Value::Unsigned(static_cast<uint8_t>(word), result);
    case TypeKind::UInt16: return Value::Unsigned(static_cast<uint16_t>(word), result);
    case TypeKind::UInt32: return Value::Unsigned(static_cast<uint32_t>(word), result);
    case TypeKind::UInt64: case TypeKind::Ptr: return Value::Unsigned(word, result);
    default: return Value::Integer(static_cast<int64_t>(word), result);
  }
}

std::shared_ptr<const CallPlan> MakePlan(std::vector<TypeKind> params, TypeKind result, std::string_view what) {
  auto plan = std::make_shared<CallPlan>();
  plan->params = std::move(params);
  plan->result = result;
  plan->types.push_back(&ffi_type_pointer);
  for (TypeKind kind : plan->params) plan->types.push_back(PassedType(kind));
  if (ffi_prep_cif(&plan->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(plan->types.size()), FfiType(result),
                   plan->types.data()) != FFI_OK) {
    throw HostError("cannot prepare a call of \"" + std::string(what) + "\"");
  }
  plan->direct = plan->params.size() + 1 <= kDirectWords && InGeneralRegister(result);
  for (TypeKind kind : plan->params) plan->direct = plan->direct && InGeneralRegister(kind);
  return plan;
}

// The plan of a row's function (or, with `setter`, of its setter, which
// takes the assigned value last and returns nothing).
const CallPlan& PlanOf(const MethodInfo& method, bool setter) {
  std::shared_ptr<const CallPlan>& plan = setter ? method.setterPlan : method.plan;
  if (!plan) {
    std::vector<TypeKind> params;
    for (const Parameter& param : method.decl.params) params.push_back(param.type.kind);
    TypeKind result = method.decl.result ? method.decl.result->kind : TypeKind::Void;
    if (setter) {
      params.push_back(result);
      result = TypeKind::Void;
    }
    plan = MakePlan(std::move(params), result, method.decl.text);
  }
  return *plan;
}

}  // namespace

bool HostProfile::HoldReceiverByDefault() {
  const char* value = std::getenv("OSK_HOST_HOLD_RECEIVER");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

namespace {

// A reference to the receiver for the length of one call, on a host whose
// profile holds receivers; nothing otherwise.
class ReceiverHold {
 public:
  ReceiverHold(Host::Impl* impl, REALobject self)
      : impl_(impl),
        self_(impl != nullptr && impl->host.profile().holdReceiver && impl->IsLiveObject(self) ? self : nullptr) {
    if (self_ != nullptr) impl_->LockObject(self_);
  }
  ~ReceiverHold() {
    if (self_ != nullptr) impl_->UnlockObject(self_);
  }
  ReceiverHold(const ReceiverHold&) = delete;
  ReceiverHold& operator=(const ReceiverHold&) = delete;

 private:
  Host::Impl* impl_;
  REALobject self_;
};

}  // namespace

Value Host::Impl::Invoke(REALproc fn, REALobject self, const CallPlan& plan, const Arg* args, std::string_view what) {
  const ReceiverHold hold(this, self);
  if (plan.direct) {
    uint64_t words[kDirectWords == 0 ? 1 : kDirectWords];
    words[0] = reinterpret_cast<uintptr_t>(self);
    for (std::size_t i = 0; i < plan.params.size(); ++i) {
      const TypeKind kind = plan.params[i];
      if (Junked(kind)) {
        words[i + 1] = WideArgument(kind, args[i].integer);
      } else if (kind == TypeKind::Ptr || kind == TypeKind::String || kind == TypeKind::Object) {
        words[i + 1] = reinterpret_cast<uintptr_t>(args[i].handle);
      } else {
        words[i + 1] = static_cast<uint64_t>(args[i].integer);
      }
    }
    const uint64_t word = CallDirect(fn, words, plan.params.size() + 1);
    switch (plan.result) {
      case TypeKind::Void: return Value();
      case TypeKind::String: case TypeKind::Object: return Adopt(plan.result, reinterpret_cast<void*>(word), what);
      default: return ResultFromRegister(plan.result, word);
    }
  }
  // Room for the usual few arguments on the stack; more take the heap.
  constexpr std::size_t kInline = 8;
  const std::size_t count = plan.params.size() + 1;
  Slot inlineSlots[kInline];
  void* inlineValues[kInline];
  std::vector<Slot> moreSlots;
  std::vector<void*> moreValues;
  Slot* slots = inlineSlots;
  void** values = inlineValues;
  if (count > kInline) {
    moreSlots.resize(count);
    moreValues.resize(count);
    slots = moreSlots.data();
    values = moreValues.data();
  }
  slots[0].p = self;
  values[0] = &slots[0];
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const TypeKind kind = plan.params[i];
    if (Junked(kind)) {
      const WideWord wide = WideArgument(kind, args[i].integer);
      std::memcpy(&slots[i + 1], &wide, sizeof wide);
    } else {
      Store(slots[i + 1], kind, args[i]);
    }
    values[i + 1] = &slots[i + 1];
  }
  union {
    ffi_arg integral;
    ffi_sarg sintegral;
    double d;
    float f;
    void* p;
    uint64_t u64;
  } out;
  std::memset(&out, 0, sizeof out);
  ffi_call(const_cast<ffi_cif*>(&plan.cif), reinterpret_cast<void (*)()>(fn), &out, values);

  const TypeKind result = plan.result;
  switch (result) {
    case TypeKind::Void: return Value();
    case TypeKind::Boolean: return Value::Boolean((out.integral & 0xFF) != 0);
    case TypeKind::Single: return Value::Real(out.f, result);
    case TypeKind::Double: return Value::Real(out.d, result);
    case TypeKind::Int64: return Value::Integer(static_cast<int64_t>(out.u64), result);
    case TypeKind::UInt64: return Value::Unsigned(out.u64, result);
    case TypeKind::String:
    case TypeKind::Object: return Adopt(result, out.p, what);
    case TypeKind::Ptr: return Value::Unsigned(reinterpret_cast<uintptr_t>(out.p), TypeKind::Ptr);
    default:
      break;
  }
  // Narrow integers come back widened to ffi_arg.
  if (IsSignedKind(result)) return Value::Integer(static_cast<int64_t>(out.sintegral), result);
  return Value::Unsigned(static_cast<uint64_t>(out.integral), result);
}

Value Host::Impl::Adopt(TypeKind kind, void* handle, std::string_view what) {
  if (kind == TypeKind::String) {
    auto string = static_cast<REALstring>(handle);
    if (string != nullptr) {
      const HostString* s = KnownString(string);
      if (s == nullptr || !s->ledger.alive) {
        CheckString(string, ("result of " + std::string(what)).c_str());
        return Value::NilString();
      }
    }
    return Value::Own(StringRef::Adopt(string));
  }
  auto object = static_cast<REALobject>(handle);
  if (object != nullptr && !IsLiveObject(object)) {
    CheckObject(object, ("result of " + std::string(what)).c_str());
    return Value::NilObject();
  }
  return Value::Own(ObjectRef::Adopt(object));
}

Value Host::CallArgs(REALobject self, std::string_view declaration, const Arg* args, std::size_t count) {
  ClassInfo* cls = ClassOf(*impl_, self, declaration);
  const MethodInfo& method = FindRow(cls, declaration);
  const Declaration& decl = method.decl;
  if (count != decl.params.size()) {
    throw HostError("\"" + std::string(declaration) + "\" takes " + std::to_string(decl.params.size()) +
                    " argument(s), given " + std::to_string(count));
  }
  for (std::size_t i = 0; i < count; ++i) CheckArg(args[i], decl.params[i].type, i, declaration);
  REALproc fn = cls->hostSide ? reinterpret_cast<REALproc>(method.closure) : method.function;
  return impl_->Invoke(fn, self, PlanOf(method, false), args, declaration);
}

Value Host::CallWith(REALobject self, const std::string& declaration, std::vector<Arg> args) {
  return CallArgs(self, declaration, args.data(), args.size());
}

void Host::CallSetterWith(REALobject self, const std::string& declaration, std::vector<Arg> args) {
  ClassInfo* cls = ClassOf(*impl_, self, declaration);
  const MethodInfo& method = FindRow(cls, declaration);
  if (method.setter == nullptr) throw HostError("\"" + declaration + "\" of " + cls->name + " has no setter");
  const Declaration& decl = method.decl;
  if (args.size() != decl.params.size() + 1) {
    throw HostError("setter of \"" + declaration + "\" takes " + std::to_string(decl.params.size() + 1) +
                    " argument(s), given " + std::to_string(args.size()));
  }
  for (std::size_t i = 0; i < decl.params.size(); ++i) CheckArg(args[i], decl.params[i].type, i, declaration);
  CheckArg(args.back(), *decl.result, decl.params.size(), declaration);
  impl_->Invoke(method.setter, self, PlanOf(method, true), args.data(), declaration);
}

Value Host::Get(REALobject self, const std::string& property) {
  ClassInfo* cls = ClassOf(*impl_, self, property);
  const PropertyInfo* info = cls->FindProperty(property);
  if (info == nullptr) throw HostError("class " + cls->name + " has no property " + property);
  // Getters take the instance and the row's parameter value.
  if (!info->plan) info->plan = MakePlan({TypeKind::Ptr}, info->kind, property);
  Arg param(nullptr);
  param.handle = reinterpret_cast<void*>(info->param);
  return impl_->Invoke(info->getter, self, *info->plan, &param, property);
}

std::vector<Value> Host::ForEach(REALobject container, std::size_t limit) {
  std::vector<Value> values;
  ObjectRef iterator = CallWith(container, "Iterator() as Iterator", {}).TakeObject();
  if (!iterator) return values;
  while (values.size() < limit && CallWith(iterator, "MoveNext() as Boolean", {}).AsBool()) {
    values.push_back(CallWith(iterator, "Value() as Variant", {}));
  }
  return values;
}

// ---------------------------------------------------------------------------
// Host-side classes

HostCall::HostCall(Host& host, REALobject self, const Declaration& decl, void** args)
    : host_(host), self_(self), decl_(decl), args_(args) {}

int64_t HostCall::Integer(std::size_t i) const {
  const TypeKind kind = decl_.params.at(i).type.kind;
  void* p = args_[i];
  switch (kind) {
    case TypeKind::Integer: return static_cast<int64_t>(*static_cast<intptr_t*>(p));
    case TypeKind::Int8: return *static_cast<int8_t*>(p);
    case TypeKind::Int16: return *static_cast<int16_t*>(p);
    case TypeKind::Int32: return *static_cast<int32_t*>(p);
    case TypeKind::Int64: return *static_cast<int64_t*>(p);
    case TypeKind::UInt8: return *static_cast<uint8_t*>(p);
    case TypeKind::UInt16: return *static_cast<uint16_t*>(p);
    case TypeKind::UInt32: return *static_cast<uint32_t*>(p);
    case TypeKind::UInt64: return static_cast<int64_t>(*static_cast<uint64_t*>(p));
    default: throw HostError("argument " + std::to_string(i + 1) + " is not an integer");
  }
}

bool HostCall::Bool(std::size_t i) const {
  if (decl_.params.at(i).type.kind != TypeKind::Boolean) throw HostError("argument is not a Boolean");
  return *static_cast<uint8_t*>(args_[i]) != 0;
}

double HostCall::Real(std::size_t i) const {
  const TypeKind kind = decl_.params.at(i).type.kind;
  if (kind == TypeKind::Double) return *static_cast<double*>(args_[i]);
  if (kind == TypeKind::Single) return *static_cast<float*>(args_[i]);
  throw HostError("argument is not a floating-point number");
}

REALobject HostCall::Object(std::size_t i) const {
  if (decl_.params.at(i).type.kind != TypeKind::Object) throw HostError("argument is not an object");
  return *static_cast<REALobject*>(args_[i]);
}

REALstring HostCall::String(std::size_t i) const {
  if (decl_.params.at(i).type.kind != TypeKind::String) throw HostError("argument is not a string");
  return *static_cast<REALstring*>(args_[i]);
}

std::string HostCall::Text(std::size_t i) const { return host_.StringText(String(i)); }

namespace {

// Whether a method entry handed out by REALLoadObjectMethod may run on
// `self`: a real host would call into freed memory for a dead object, or
// through a nil instance, so both are misuses here, and the call is not made.
bool CallableSelf(Host& host, REALobject self, const Declaration& decl) {
  if (self == nullptr) {
    host.impl().Misuse("call of \"" + decl.text + "\" with a nil instance");
    return false;
  }
  return host.impl().CheckObject(self, ("call of \"" + decl.text + "\" on").c_str());
}

// The zero result of a call that is not made.
void ZeroResult(const ffi_cif& cif, void* ret) {
  std::memset(ret, 0, cif.rtype->size > sizeof(ffi_arg) ? cif.rtype->size : sizeof(ffi_arg));
}

// Entry of every host-side method: unpacks the arguments, runs the callable
// and passes its result back, with one reference for the caller. Also the
// checked entry of a plug-in method handed out by REALLoadObjectMethod,
// which forwards the call unchanged once the instance is found alive.
void ClosureEntry(ffi_cif* cif, void* ret, void** args, void* userData) {
  auto* closure = static_cast<HostClosure*>(userData);
  const MethodInfo& method = closure->cls->methods[closure->method];
  const TypeKind result = method.decl.result ? method.decl.result->kind : TypeKind::Void;
  Host* host = Host::Current();
  if (host != nullptr && !CallableSelf(*host, *static_cast<REALobject*>(args[0]), method.decl)) {
    ZeroResult(*cif, ret);
    return;
  }
  if (!closure->cls->hostSide) {
    const ReceiverHold hold(host != nullptr ? &host->impl() : nullptr, *static_cast<REALobject*>(args[0]));
    ffi_call(cif, reinterpret_cast<void (*)()>(method.function), ret, args);
    return;
  }
  Value value;
  if (host != nullptr) {
    try {
      HostCall call(*host, *static_cast<REALobject*>(args[0]), method.decl, args + 1);
      value = method.hostMethod(call);
    } catch (const std::exception& e) {
      host->impl().Misuse("host-side method \"" + method.decl.text + "\" failed: " + e.what());
      value = Value();
    }
  }
  auto integer = [&]() -> int64_t { return value.IsVoid() ? 0 : value.AsInteger(); };
  const bool junk = Junked(result) && !(host != nullptr && host->impl().cleanNarrowResults);
  try {
    switch (result) {
      case TypeKind::Void: break;
      case TypeKind::Boolean: {
        const uint64_t flag = value.IsVoid() ? 0 : value.AsBool();
        if (Junked(result)) *static_cast<WideWord*>(ret) = junk ? WideResult(result, flag) : flag;
        else *static_cast<ffi_arg*>(ret) = flag;
        break;
      }
      case TypeKind::Single: *static_cast<float*>(ret) = value.IsVoid() ? 0 : static_cast<float>(value.AsDouble()); break;
      case TypeKind::Double: *static_cast<double*>(ret) = value.IsVoid() ? 0 : value.AsDouble(); break;
      case TypeKind::String: *static_cast<void**>(ret) = value.IsVoid() ? nullptr : value.TakeString().Detach(); break;
      case TypeKind::Object: *static_cast<void**>(ret) = value.IsVoid() ? nullptr : value.TakeObject().Detach(); break;
      case TypeKind::Ptr: *static_cast<void**>(ret) = nullptr; break;
      case TypeKind::Int64: case TypeKind::UInt64: *static_cast<uint64_t*>(ret) = static_cast<uint64_t>(integer()); break;
      default:
        if (junk) *static_cast<WideWord*>(ret) = WideResult(result, static_cast<uint64_t>(integer()));
        else if (Junked(result)) *static_cast<WideWord*>(ret) = static_cast<WideWord>(integer());
        else if (IsSignedKind(result)) *static_cast<ffi_sarg*>(ret) = static_cast<ffi_sarg>(integer());
        else *static_cast<ffi_arg*>(ret) = static_cast<ffi_arg>(integer());
        break;
    }
  } catch (const std::exception& e) {
    if (host != nullptr) host->impl().Misuse("host-side method \"" + method.decl.text + "\" returned " + e.what());
    std::memset(ret, 0, sizeof(ffi_arg));
  }
}

}  // namespace

void* Host::Impl::MakeClosure(ClassInfo* cls, std::size_t method) {
  auto holder = std::make_unique<HostClosure>();
  const Declaration& decl = cls->methods[method].decl;
  holder->cls = cls;
  holder->method = method;
  holder->types.push_back(&ffi_type_pointer);
  for (const Parameter& param : decl.params) holder->types.push_back(FfiType(param.type.kind));
  const TypeKind result = decl.result ? decl.result->kind : TypeKind::Void;
  if (ffi_prep_cif(&holder->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(holder->types.size()), PassedType(result),
                   holder->types.data()) != FFI_OK) {
    throw HostError("cannot prepare host-side method \"" + decl.text + "\"");
  }
  holder->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &holder->code));
  if (holder->closure == nullptr) throw HostError("cannot allocate a closure");
  if (ffi_prep_closure_loc(holder->closure, &holder->cif, ClosureEntry, holder.get(), holder->code) != FFI_OK) {
    ffi_closure_free(holder->closure);
    throw HostError("cannot prepare a closure");
  }
  void* code = holder->code;
  closures.push_back(std::move(holder));
  return code;
}

HostClass Host::DefineClass(const std::string& name, const std::string& interfaceList) {
  if (impl_->classes.count(name) || impl_->interfaceMap.count(name)) {
    throw HostError("the name " + name + " is already registered");
  }
  auto info = std::make_unique<ClassInfo>();
  info->plugin = "host";
  info->name = name;
  info->hostSide = true;
  info->interfaceList = interfaceList;
  std::size_t start = 0;
  while (!interfaceList.empty()) {
    std::size_t comma = interfaceList.find(',', start);
    info->interfaces.push_back(interfaceList.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ClassInfo& ref = *info;
  impl_->classOrder.push_back(info.get());
  impl_->classes[name] = std::move(info);
  return HostClass(*this, ref);
}

HostClass& HostClass::Method(const std::string& declaration, HostMethod method) {
  std::string why;
  std::optional<Declaration> decl = ParseDeclaration(declaration, &why);
  if (!decl) throw HostError("host-side method \"" + declaration + "\": " + why);
  // Closures point at their row by index, so rows are only ever appended;
  // the vector may move, which is why the index and not the address is kept.
  MethodInfo info;
  info.decl = *decl;
  info.flags = records::kRowFlagsStandard;
  info.row = static_cast<int>(info_.methods.size() + 1);
  info.hostMethod = std::move(method);
  info_.methods.push_back(std::move(info));
  info_.methods.back().closure = host_.impl().MakeClosure(&info_, info_.methods.size() - 1);
  return *this;
}

HostClass& HostClass::OnDestroy(std::function<void(REALobject)> callback) {
  info_.onDestroy = std::move(callback);
  return *this;
}

ObjectRef Host::NewHostObject(const std::string& className) {
  auto it = impl_->classes.find(className);
  if (it == impl_->classes.end() || !it->second->hostSide) {
    throw HostError("no host-side class named " + className);
  }
  return ObjectRef::Adopt(impl_->NewObject(it->second.get()));
}

}  // namespace oskhost
