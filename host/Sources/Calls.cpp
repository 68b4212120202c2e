// Calls into registered functions by declaration, and host-side classes
// whose methods are C++ callables reached through libffi closures.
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

// Checks a C++ argument against a declared parameter type.
void CheckArg(const Arg& arg, const DeclaredType& type, std::size_t index, const std::string& what) {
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
    throw HostError("argument " + std::to_string(index + 1) + " of \"" + what + "\" is declared " + type.name +
                    " (" + std::to_string(width) + " bytes); the C++ value does not match");
  }
}

ClassInfo* ClassOf(Host::Impl& impl, REALobject self, const std::string& what) {
  if (self == nullptr) throw HostError("call of \"" + what + "\" on nil");
  if (!impl.CheckObject(self, "call")) throw HostError("call of \"" + what + "\" on a dead or unknown object");
  return reinterpret_cast<ObjectHeader*>(self)->cls;
}

const MethodInfo& FindRow(ClassInfo* cls, const std::string& declaration) {
  const MethodInfo* method = cls->FindMethod(declaration);
  if (method == nullptr) {
    throw HostError("class " + cls->name + " registers no method \"" + declaration + "\"");
  }
  return *method;
}

}  // namespace

Value Host::Impl::Invoke(REALproc fn, REALobject self, const std::vector<TypeKind>& params,
                         const std::vector<Arg>& args, TypeKind result, const std::string& what) {
  std::vector<ffi_type*> types{&ffi_type_pointer};
  std::vector<Slot> slots(params.size() + 1);
  std::vector<void*> values{&slots[0]};
  slots[0].p = self;
  for (std::size_t i = 0; i < params.size(); ++i) {
    types.push_back(FfiType(params[i]));
    Store(slots[i + 1], params[i], args[i]);
    values.push_back(&slots[i + 1]);
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), FfiType(result), types.data()) !=
      FFI_OK) {
    throw HostError("cannot prepare a call of \"" + what + "\"");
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
  ffi_call(&cif, reinterpret_cast<void (*)()>(fn), &out, values.data());

  switch (result) {
    case TypeKind::Void: return Value();
    case TypeKind::Boolean: return Value::Boolean((out.integral & 0xFF) != 0);
    case TypeKind::Single: return Value::Real(out.f, result);
    case TypeKind::Double: return Value::Real(out.d, result);
    case TypeKind::Int64: return Value::Integer(static_cast<int64_t>(out.u64), result);
    case TypeKind::UInt64: return Value::Unsigned(out.u64, result);
    case TypeKind::String: {
      auto string = static_cast<REALstring>(out.p);
      if (string != nullptr && !CheckString(string, ("result of " + what).c_str())) return Value::NilString();
      return Value::Own(StringRef::Adopt(string));
    }
    case TypeKind::Object: {
      auto object = static_cast<REALobject>(out.p);
      if (object != nullptr && !CheckObject(object, ("result of " + what).c_str())) return Value::NilObject();
      return Value::Own(ObjectRef::Adopt(object));
    }
    case TypeKind::Ptr: return Value::Unsigned(reinterpret_cast<uintptr_t>(out.p), TypeKind::Ptr);
    default:
      break;
  }
  // Narrow integers come back widened to ffi_arg.
  if (IsSignedKind(result)) return Value::Integer(static_cast<int64_t>(out.sintegral), result);
  return Value::Unsigned(static_cast<uint64_t>(out.integral), result);
}

Value Host::CallWith(REALobject self, const std::string& declaration, std::vector<Arg> args) {
  ClassInfo* cls = ClassOf(*impl_, self, declaration);
  const MethodInfo& method = FindRow(cls, declaration);
  const Declaration& decl = method.decl;
  if (args.size() != decl.params.size()) {
    throw HostError("\"" + declaration + "\" takes " + std::to_string(decl.params.size()) + " argument(s), given " +
                    std::to_string(args.size()));
  }
  std::vector<TypeKind> params;
  for (std::size_t i = 0; i < args.size(); ++i) {
    CheckArg(args[i], decl.params[i].type, i, declaration);
    params.push_back(decl.params[i].type.kind);
  }
  REALproc fn = cls->hostSide ? reinterpret_cast<REALproc>(method.closure) : method.function;
  const TypeKind result = decl.result ? decl.result->kind : TypeKind::Void;
  return impl_->Invoke(fn, self, params, args, result, declaration);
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
  std::vector<TypeKind> params;
  for (std::size_t i = 0; i < decl.params.size(); ++i) {
    CheckArg(args[i], decl.params[i].type, i, declaration);
    params.push_back(decl.params[i].type.kind);
  }
  CheckArg(args.back(), *decl.result, decl.params.size(), declaration);
  params.push_back(decl.result->kind);
  impl_->Invoke(method.setter, self, params, args, TypeKind::Void, declaration);
}

Value Host::Get(REALobject self, const std::string& property) {
  ClassInfo* cls = ClassOf(*impl_, self, property);
  const PropertyInfo* info = cls->FindProperty(property);
  if (info == nullptr) throw HostError("class " + cls->name + " has no property " + property);
  // Getters take the instance and the row's parameter value.
  std::vector<TypeKind> params{TypeKind::Ptr};
  std::vector<Arg> args{Arg(nullptr)};
  args[0].handle = reinterpret_cast<void*>(info->param);
  return impl_->Invoke(info->getter, self, params, args, info->kind, property);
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
  try {
    switch (result) {
      case TypeKind::Void: break;
      case TypeKind::Boolean: *static_cast<ffi_arg*>(ret) = value.IsVoid() ? 0 : value.AsBool(); break;
      case TypeKind::Single: *static_cast<float*>(ret) = value.IsVoid() ? 0 : static_cast<float>(value.AsDouble()); break;
      case TypeKind::Double: *static_cast<double*>(ret) = value.IsVoid() ? 0 : value.AsDouble(); break;
      case TypeKind::String: *static_cast<void**>(ret) = value.IsVoid() ? nullptr : value.TakeString().Detach(); break;
      case TypeKind::Object: *static_cast<void**>(ret) = value.IsVoid() ? nullptr : value.TakeObject().Detach(); break;
      case TypeKind::Ptr: *static_cast<void**>(ret) = nullptr; break;
      case TypeKind::Int64: case TypeKind::UInt64: *static_cast<uint64_t*>(ret) = static_cast<uint64_t>(integer()); break;
      default:
        if (IsSignedKind(result)) *static_cast<ffi_sarg*>(ret) = static_cast<ffi_sarg>(integer());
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
  if (ffi_prep_cif(&holder->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(holder->types.size()), FfiType(result),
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
  info.flags = kRowFlagStandard;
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
