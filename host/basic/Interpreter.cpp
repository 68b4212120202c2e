#include "Interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Lexer.h"

namespace oskhost::basic {

namespace {

// ---------------------------------------------------------------------------
// Values

// A value of the program. Objects are shared: every copy of a Val holds the
// same host reference, released when the last copy goes.
struct Val {
  enum class Kind { Nil, Integer, Double, Boolean, String, Object };
  Kind kind = Kind::Nil;
  int64_t integer = 0;
  bool isUnsigned = false;  // a UInt64: `integer` holds its bits
  double real = 0;
  bool boolean = false;
  std::string text;
  std::shared_ptr<ObjectRef> object;

  REALobject handle() const { return object ? object->get() : nullptr; }
  bool IsNumber() const { return kind == Kind::Integer || kind == Kind::Double; }
  double Number() const {
    if (kind != Kind::Integer) return real;
    return isUnsigned ? static_cast<double>(static_cast<uint64_t>(integer)) : static_cast<double>(integer);
  }
};

Val Integer(int64_t v) {
  Val val;
  val.kind = Val::Kind::Integer;
  val.integer = v;
  return val;
}
Val Real(double v) {
  Val val;
  val.kind = Val::Kind::Double;
  val.real = v;
  return val;
}
Val Boolean(bool v) {
  Val val;
  val.kind = Val::Kind::Boolean;
  val.boolean = v;
  return val;
}
Val Text(std::string v) {
  Val val;
  val.kind = Val::Kind::String;
  val.text = std::move(v);
  return val;
}

Val Unsigned(uint64_t v) {
  Val val = Integer(static_cast<int64_t>(v));
  val.isUnsigned = true;
  return val;
}

std::string IntegerText(const Val& v) {
  return v.isUnsigned ? std::to_string(static_cast<uint64_t>(v.integer)) : std::to_string(v.integer);
}

// Orders two integers, either of which may be a UInt64.
int CompareIntegers(const Val& a, const Val& b) {
  const bool aHigh = a.isUnsigned && a.integer < 0, bHigh = b.isUnsigned && b.integer < 0;
  if (aHigh != bHigh) return aHigh ? 1 : -1;
  if (aHigh) {
    const uint64_t x = static_cast<uint64_t>(a.integer), y = static_cast<uint64_t>(b.integer);
    return x < y ? -1 : x > y;
  }
  return a.integer < b.integer ? -1 : a.integer > b.integer;
}

const char* KindName(Val::Kind kind) {
  switch (kind) {
    case Val::Kind::Nil: return "Nil";
    case Val::Kind::Integer: return "Integer";
    case Val::Kind::Double: return "Double";
    case Val::Kind::Boolean: return "Boolean";
    case Val::Kind::String: return "String";
    case Val::Kind::Object: return "Object";
  }
  return "?";
}

bool IsIntegerKind(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer: case TypeKind::Int8: case TypeKind::Int16: case TypeKind::Int32:
    case TypeKind::Int64: case TypeKind::UInt8: case TypeKind::UInt16: case TypeKind::UInt32:
    case TypeKind::UInt64: return true;
    default: return false;
  }
}

// A type as the program names it, resolved against the host's registry.
struct Type {
  enum class Kind { Integer, Double, Boolean, String, Variant, Object, Class, Interface } kind = Kind::Variant;
  TypeKind host = TypeKind::Object;  // how it travels through a call
  std::string name;                  // as registered (classes and interfaces), else as written
};

// A program's own class, and the state of each of its objects.
struct UserClass {
  const ClassDecl* decl = nullptr;
  const ClassInfo* info = nullptr;
};

struct Variable {
  Type type;
  Val value;
};
using Scope = std::map<std::string, Variable>;  // by lowercased name

struct Instance {
  const UserClass* cls = nullptr;
  Scope fields;
};

enum class Flow { Normal, Return, ExitFor, ExitWhile };

struct Frame {
  std::vector<Scope> scopes;
  Val me;                            // Nil outside methods
  const UserClass* cls = nullptr;    // the class of a method
  const Procedure* procedure = nullptr;
  Val result;
};

constexpr int kMaxDepth = 400;

}  // namespace

// ---------------------------------------------------------------------------
// The interpreter's state and its evaluation

struct Interpreter::State {
  Host& host;
  const Program& program;
  std::ostream& out;
  Scope globals;
  std::vector<Frame*> frames;
  std::map<std::string, const Procedure*> procedures;      // by lowercased name
  std::map<std::string, std::unique_ptr<UserClass>> userClasses;  // by lowercased name
  std::unordered_map<REALobject, std::unique_ptr<Instance>> instances;
  // An error inside a method that a plug-in called: kept until the plug-in
  // returns, since nothing may be thrown across it.
  std::optional<RunError> pending;
  int line = 0;
  bool released = false;

  State(Host& h, const Program& p, std::ostream& o) : host(h), program(p), out(o) {}

  [[noreturn]] void Fail(Position at, const std::string& message) const {
    throw RunError(at.line != 0 ? at.line : line, message);
  }
  void CheckPending() {
    if (pending) {
      RunError error = *pending;
      pending.reset();
      throw error;
    }
  }

  // ---- Types
  std::map<std::string, Type> resolved;  // by lowercased name; names only ever get added

  Type Resolve(const TypeName& name) {
    const std::string key = LowerWord(name.name);
    auto known = resolved.find(key);
    if (known != resolved.end()) return known->second;
    Type type = ResolveNew(name);
    resolved[key] = type;
    return type;
  }

  Type ResolveNew(const TypeName& name) {
    Type type;
    type.name = name.name;
    const std::string lower = LowerWord(name.name);
    if (lower == "variant") return type;
    if (lower == "object") {
      type.kind = Type::Kind::Object;
      return type;
    }
    if (std::optional<TypeKind> builtin = BuiltinType(name.name)) {
      type.host = *builtin;
      if (IsIntegerKind(*builtin)) type.kind = Type::Kind::Integer;
      else if (*builtin == TypeKind::Double || *builtin == TypeKind::Single) type.kind = Type::Kind::Double;
      else if (*builtin == TypeKind::Boolean) type.kind = Type::Kind::Boolean;
      else if (*builtin == TypeKind::String) type.kind = Type::Kind::String;
      else Fail(name.at, "the type " + name.name + " is not supported by oskhost run");
      return type;
    }
    for (const ClassInfo* cls : host.classes()) {
      if (SameWord(cls->name, name.name) && !cls->isVariant) {
        type.kind = Type::Kind::Class;
        type.name = cls->name;
        return type;
      }
    }
    for (const InterfaceInfo* interface : host.interfaces()) {
      if (SameWord(interface->name, name.name)) {
        type.kind = Type::Kind::Interface;
        type.name = interface->name;
        return type;
      }
    }
    Fail(name.at, "no class or interface named " + name.name + " (is its plug-in loaded?)");
  }

  Type ResolveDeclared(const DeclaredType& declared) {
    return Resolve(TypeName{declared.name, Position{line, 0}});
  }

  static Val Default(const Type& type) {
    switch (type.kind) {
      case Type::Kind::Integer: return Integer(0);
      case Type::Kind::Double: return Real(0);
      case Type::Kind::Boolean: return Boolean(false);
      case Type::Kind::String: return Text("");
      default: return Val();
    }
  }

  const ClassInfo* ClassOf(const Val& value) const {
    if (value.kind != Val::Kind::Object) return nullptr;
    return host.FindClass(host.ClassNameOf(value.handle()));
  }

  bool Implements(const ClassInfo* cls, const Type& type) const {
    if (cls == nullptr) return false;
    if (type.kind == Type::Kind::Class) return SameWord(cls->name, type.name);
    for (const std::string& name : cls->interfaces) {
      if (SameWord(name, type.name)) return true;
    }
    return false;
  }

  // How well a value fits a type: 0 exactly, more for a conversion, -1 not at all.
  int Cost(const Val& value, const Type& type) const {
    switch (type.kind) {
      case Type::Kind::Integer: return value.kind == Val::Kind::Integer ? 0 : value.kind == Val::Kind::Double ? 3 : -1;
      case Type::Kind::Double: return value.kind == Val::Kind::Double ? 0 : value.kind == Val::Kind::Integer ? 1 : -1;
      case Type::Kind::Boolean: return value.kind == Val::Kind::Boolean ? 0 : -1;
      case Type::Kind::String: return value.kind == Val::Kind::String ? 0 : -1;
      case Type::Kind::Variant: return 2;
      case Type::Kind::Object:
        return value.kind == Val::Kind::Object ? 1 : value.kind == Val::Kind::Nil ? 2 : -1;
      case Type::Kind::Class:
      case Type::Kind::Interface:
        if (value.kind == Val::Kind::Nil) return 2;
        return Implements(ClassOf(value), type) ? 0 : -1;
    }
    return -1;
  }

  // The conversions the host language makes on assignment and in calls.
  Val Convert(const Val& value, const Type& type, Position at, const std::string& what) const {
    if (Cost(value, type) < 0) {
      std::string got = KindName(value.kind);
      if (const ClassInfo* cls = ClassOf(value)) got = cls->name;
      Fail(at, what + " must be " + (type.kind == Type::Kind::Variant ? std::string("a Variant") : type.name) +
                   ", not " + (value.kind == Val::Kind::Object ? "an object of class " + got : got));
    }
    if (type.kind == Type::Kind::Integer && value.kind == Val::Kind::Double) {
      if (!std::isfinite(value.real) || std::fabs(value.real) >= 9.2e18) Fail(at, what + ": number out of range");
      return Integer(static_cast<int64_t>(value.real));
    }
    if (type.kind == Type::Kind::Integer) {
      Val converted = value;
      converted.isUnsigned = type.host == TypeKind::UInt64;
      return converted;
    }
    if (type.kind == Type::Kind::Double && value.kind == Val::Kind::Integer) return Real(static_cast<double>(value.integer));
    return value;
  }

  // ---- Host values
  // An object handed over by the host: a Variant becomes the value it holds.
  Val FromObject(ObjectRef object) {
    if (!object) return Val();
    if (std::optional<VariantContent> content = host.ReadVariant(object.get())) {
      switch (content->kind) {
        case VariantContent::Kind::Integer: return Integer(content->integer);
        case VariantContent::Kind::Double: return Real(content->real);
        case VariantContent::Kind::Boolean: return Boolean(content->boolean);
        case VariantContent::Kind::String: return Text(content->text);
        case VariantContent::Kind::Object: return FromObject(ObjectRef::Retain(content->object));
      }
    }
    Val val;
    val.kind = Val::Kind::Object;
    val.object = std::make_shared<ObjectRef>(std::move(object));
    return val;
  }

  Val FromHost(Value value) {
    const TypeKind kind = value.kind();
    if (kind == TypeKind::Void) return Val();
    if (kind == TypeKind::Boolean) return Boolean(value.AsBool());
    if (kind == TypeKind::Double || kind == TypeKind::Single) return Real(value.AsDouble());
    if (kind == TypeKind::UInt64) return Unsigned(value.AsUInt64());
    if (IsIntegerKind(kind)) return Integer(value.AsInteger());
    if (kind == TypeKind::String) return Text(value.Text());
    if (kind == TypeKind::Object) return FromObject(value.TakeObject());
    Fail({}, "a value of type " + std::string(TypeKindName(kind)) + " cannot be used by oskhost run");
  }

  // The host object that stands for a value in a Variant slot.
  ObjectRef ToVariant(const Val& value) {
    switch (value.kind) {
      case Val::Kind::Nil: return ObjectRef();
      case Val::Kind::Integer: return host.NewVariant(value.integer);
      case Val::Kind::Double: return host.NewVariantDouble(value.real);
      case Val::Kind::Boolean: return host.NewVariantBool(value.boolean);
      case Val::Kind::String: return host.NewVariantString(value.text);
      case Val::Kind::Object: return ObjectRef::Retain(value.handle());
    }
    return ObjectRef();
  }

  // Keeps the strings and Variants made for one call until it returns.
  struct CallArgs {
    std::vector<Arg> args;
    std::vector<StringRef> strings;
    std::vector<ObjectRef> objects;
  };

  void AddArg(CallArgs& call, const Val& raw, const DeclaredType& declared, Position at, const std::string& what) {
    const Type type = ResolveDeclared(declared);
    const Val value = Convert(raw, type, at, what);
    if (IsIntegerKind(declared.kind)) {
      Arg arg(nullptr);
      arg.category = Arg::Category::Integral;
      arg.width = TypeWidth(declared.kind);
      arg.isSigned = true;
      arg.integer = value.integer;
      call.args.push_back(arg);
    } else if (declared.kind == TypeKind::Boolean) {
      call.args.push_back(Arg(value.boolean));
    } else if (declared.kind == TypeKind::Double) {
      call.args.push_back(Arg(value.real));
    } else if (declared.kind == TypeKind::Single) {
      call.args.push_back(Arg(static_cast<float>(value.real)));
    } else if (declared.kind == TypeKind::String) {
      call.strings.push_back(host.NewString(value.text));
      call.args.push_back(Arg(call.strings.back().get()));
    } else if (declared.kind == TypeKind::Object && type.kind == Type::Kind::Variant) {
      call.objects.push_back(ToVariant(value));
      call.args.push_back(call.objects.back() ? Arg(call.objects.back().get()) : Arg(nullptr));
    } else if (declared.kind == TypeKind::Object) {
      call.args.push_back(value.handle() ? Arg(value.handle()) : Arg(nullptr));
    } else {
      Fail(at, what + " has the type " + declared.name + ", which oskhost run cannot pass");
    }
  }

  // Whether a row takes its assigned value as a last "assigns" parameter.
  static bool AssignsLast(const MethodInfo& row) {
    return !row.decl.params.empty() && row.decl.params.back().assigns;
  }

  // Chooses the row of a plug-in class that fits the arguments best. With
  // `assigned`, a row with a setter or with a last "assigns" parameter.
  const MethodInfo* Choose(const ClassInfo& cls, const std::string& name, const std::vector<Val>& args,
                           bool setter, const Val* assigned, Position at) {
    const MethodInfo* best = nullptr;
    int bestCost = 0;
    bool named = false;
    for (const MethodInfo& row : cls.methods) {
      if (!SameWord(row.decl.name, name)) continue;
      named = true;
      std::vector<const DeclaredType*> types;
      for (const Parameter& param : row.decl.params) types.push_back(&param.type);
      if (!setter) {
        if (AssignsLast(row)) continue;
      } else if (AssignsLast(row)) {
        types.pop_back();
      } else if (row.setter != nullptr && row.decl.result) {
        // the setter takes the declared result type
      } else {
        continue;
      }
      if (types.size() != args.size()) continue;
      int cost = 0;
      for (std::size_t i = 0; i < args.size() && cost >= 0; ++i) {
        const int one = Cost(args[i], ResolveDeclared(*types[i]));
        cost = one < 0 ? -1 : cost + one;
      }
      if (cost >= 0 && assigned != nullptr) {
        const DeclaredType& type = AssignsLast(row) ? row.decl.params.back().type : *row.decl.result;
        const int one = Cost(*assigned, ResolveDeclared(type));
        cost = one < 0 ? -1 : cost + one;
      }
      if (cost >= 0 && (best == nullptr || cost < bestCost)) {
        best = &row;
        bestCost = cost;
      }
    }
    if (best != nullptr) return best;
    if (!named) return nullptr;
    std::string given;
    for (const Val& arg : args) {
      std::string kind = KindName(arg.kind);
      if (const ClassInfo* argClass = ClassOf(arg)) kind = argClass->name;
      given += (given.empty() ? "" : ", ") + kind;
    }
    std::string rows;
    for (const MethodInfo& row : cls.methods) {
      if (SameWord(row.decl.name, name)) rows += "\n    " + row.decl.text + (row.setter ? " (assignable)" : "");
    }
    Fail(at, std::string("no ") + (setter ? "assignable " : "") + "method " + cls.name + "." + name +
                 " takes (" + given + ")" + (assigned ? " = " + std::string(KindName(assigned->kind)) : "") +
                 "; the class has:" + rows);
  }

  Val CallRow(const Val& self, const MethodInfo& row, const std::vector<Val>& args, Position at,
              const Val* assigned = nullptr) {
    CallArgs call;
    for (std::size_t i = 0; i < args.size(); ++i) {
      AddArg(call, args[i], row.decl.params[i].type, at,
             "argument " + std::to_string(i + 1) + " of " + row.decl.text);
    }
    Val result;
    try {
      if (assigned != nullptr && AssignsLast(row)) {
        AddArg(call, *assigned, row.decl.params.back().type, at, "the value assigned to " + row.decl.text);
        host.CallWith(self.handle(), row.decl.text, call.args);
      } else if (assigned != nullptr) {
        AddArg(call, *assigned, *row.decl.result, at, "the value assigned to " + row.decl.text);
        host.CallSetterWith(self.handle(), row.decl.text, call.args);
      } else {
        result = FromHost(host.CallWith(self.handle(), row.decl.text, call.args));
      }
    } catch (const HostError& e) {
      CheckPending();
      Fail(at, e.what());
    }
    CheckPending();
    return result;
  }

  // ---- Objects
  Instance* InstanceOf(const Val& value) {
    auto it = instances.find(value.handle());
    return it == instances.end() ? nullptr : it->second.get();
  }

  const ClassInfo& PluginClass(const Val& value, Position at, const std::string& what) {
    if (value.kind == Val::Kind::Nil) Fail(at, what + " on Nil");
    if (value.kind != Val::Kind::Object) Fail(at, what + " on a " + std::string(KindName(value.kind)) + ", not an object");
    const ClassInfo* cls = ClassOf(value);
    if (cls == nullptr) Fail(at, what + " on an object the host does not know");
    return *cls;
  }

  Val New(const std::string& name, const std::vector<Val>& args, Position at) {
    if (auto it = userClasses.find(LowerWord(name)); it != userClasses.end()) {
      const UserClass& cls = *it->second;
      Val object = FromObject(host.NewHostObject(cls.info->name));
      auto instance = std::make_unique<Instance>();
      instance->cls = &cls;
      Instance& fields = *instance;
      instances[object.handle()] = std::move(instance);
      for (const auto& field : cls.decl->fields) {
        Variable variable;
        variable.type = Resolve(field->type);
        variable.value = Default(variable.type);
        fields.fields[LowerWord(field->name)] = variable;
      }
      // Field initialisers and As New run in the object's own context.
      Frame frame;
      frame.me = object;
      frame.cls = &cls;
      frame.scopes.emplace_back();
      {
        Entered entered(*this, frame, at);
        for (const auto& field : cls.decl->fields) {
          if (field->isNew || field->value) {
            Val value = field->isNew ? New(field->type.name, Evaluate(field->args), field->at) : Evaluate(*field->value);
            Variable& variable = InstanceOf(object)->fields[LowerWord(field->name)];
            variable.value = Convert(value, variable.type, field->at, field->name);
          }
        }
      }
      if (const Procedure* constructor = MethodOf(cls, "constructor")) {
        CallProcedure(*constructor, &cls, object, args, at);
      } else if (!args.empty()) {
        Fail(at, "class " + cls.info->name + " has no Constructor that takes arguments");
      }
      return object;
    }
    const ClassInfo* cls = nullptr;
    for (const ClassInfo* candidate : host.classes()) {
      if (SameWord(candidate->name, name) && !candidate->hostSide && !candidate->isVariant) cls = candidate;
    }
    if (cls == nullptr) Fail(at, "no class named " + name + " (is its plug-in loaded?)");
    Val object;
    try {
      object = FromObject(host.New(cls->name));
    } catch (const HostError& e) {
      Fail(at, e.what());
    }
    const MethodInfo* constructor = Choose(*cls, "Constructor", args, false, nullptr, at);
    if (constructor != nullptr) {
      CallRow(object, *constructor, args, at);
    } else if (!args.empty()) {
      Fail(at, "class " + cls->name + " has no Constructor");
    }
    return object;
  }

  const Procedure* MethodOf(const UserClass& cls, const std::string& lowerName) const {
    for (const auto& method : cls.decl->methods) {
      if (LowerWord(method->name) == lowerName) return method.get();
    }
    return nullptr;
  }

  // ---- Calls of the program's own procedures
  // A frame on the call stack for as long as this lives; the line of the
  // caller comes back with it.
  struct Entered {
    State& state;
    int savedLine;
    Entered(State& s, Frame& frame, Position at) : state(s), savedLine(s.line) {
      if (state.frames.size() >= static_cast<std::size_t>(kMaxDepth)) {
        state.Fail(at, "calls nested deeper than " + std::to_string(kMaxDepth));
      }
      state.frames.push_back(&frame);
    }
    ~Entered() {
      state.frames.pop_back();
      state.line = savedLine;
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
  };

  Val CallProcedure(const Procedure& procedure, const UserClass* cls, const Val& me, const std::vector<Val>& args,
                    Position at) {
    if (args.size() != procedure.params.size()) {
      Fail(at, procedure.name + " takes " + std::to_string(procedure.params.size()) + " argument(s), given " +
                   std::to_string(args.size()));
    }
    Frame frame;
    frame.me = me;
    frame.cls = cls;
    frame.procedure = &procedure;
    frame.scopes.emplace_back();
    for (std::size_t i = 0; i < args.size(); ++i) {
      Variable variable;
      variable.type = Resolve(procedure.params[i].type);
      variable.value = Convert(args[i], variable.type, at,
                               "argument " + std::to_string(i + 1) + " (" + procedure.params[i].name + ") of " +
                                   procedure.name);
      frame.scopes.back()[LowerWord(procedure.params[i].name)] = std::move(variable);
    }
    Type result;
    if (procedure.isFunction) {
      result = Resolve(procedure.result);
      frame.result = Default(result);
    }
    Entered entered(*this, frame, at);
    Execute(procedure.body, frame);
    return frame.result;
  }

  // A method of a program's class as the host calls it: the arguments come
  // in the declared types and the result goes back in the declared type.
  Value CallFromHost(const UserClass& cls, const Procedure& procedure, HostCall& call) {
    if (pending || released) return Value();
    try {
      const Declaration& decl = call.declaration();
      std::vector<Val> args;
      for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const TypeKind kind = decl.params[i].type.kind;
        if (kind == TypeKind::Boolean) args.push_back(Boolean(call.Bool(i)));
        else if (kind == TypeKind::Double || kind == TypeKind::Single) args.push_back(Real(call.Real(i)));
        else if (IsIntegerKind(kind)) args.push_back(Integer(call.Integer(i)));
        else if (kind == TypeKind::String) args.push_back(Text(call.Text(i)));
        else args.push_back(FromObject(ObjectRef::Retain(call.Object(i))));
      }
      Val me = FromObject(ObjectRef::Retain(call.Self()));
      Val result = CallProcedure(procedure, &cls, me, args, Position{line, 0});
      if (!decl.result) return Value();
      const DeclaredType& type = *decl.result;
      const Val value = Convert(result, ResolveDeclared(type), procedure.at, "the result of " + procedure.name);
      if (type.kind == TypeKind::Boolean) return Value::Boolean(value.boolean);
      if (type.kind == TypeKind::Double || type.kind == TypeKind::Single) return Value::Real(value.real, type.kind);
      if (IsIntegerKind(type.kind)) return Value::Integer(value.integer, type.kind);
      if (type.kind == TypeKind::String) return Value::Own(host.NewString(value.text));
      if (LowerWord(type.name) == "variant") return Value::Own(ToVariant(value));
      return Value::RetainObject(value.handle());
    } catch (const RunError& e) {
      if (!pending) pending = e;
    } catch (const std::exception& e) {
      if (!pending) pending = RunError(line, e.what());
    }
    return Value();
  }

  // ---- Names
  Variable* FindVariable(const std::string& name) {
    const std::string lower = LowerWord(name);
    if (!frames.empty()) {
      Frame& frame = *frames.back();
      for (auto scope = frame.scopes.rbegin(); scope != frame.scopes.rend(); ++scope) {
        auto it = scope->find(lower);
        if (it != scope->end()) return &it->second;
      }
      if (Instance* instance = InstanceOf(frame.me)) {
        auto it = instance->fields.find(lower);
        if (it != instance->fields.end()) return &it->second;
      }
    }
    auto it = globals.find(lower);
    return it == globals.end() ? nullptr : &it->second;
  }

  void Declare(Frame& frame, const std::string& name, const Type& type, Val value, Position at) {
    Scope& scope = frame.scopes.back();
    const std::string lower = LowerWord(name);
    if (scope.count(lower)) Fail(at, name + " is already declared here");
    scope[lower] = Variable{type, std::move(value)};
  }

  const ClassInfo* PluginClassNamed(const std::string& name) const {
    for (const ClassInfo* cls : host.classes()) {
      if (SameWord(cls->name, name) && !cls->hostSide && !cls->isVariant) return cls;
    }
    return nullptr;
  }

  Val Constant(const ClassInfo& cls, const std::string& name, Position at) {
    for (const std::string& text : cls.constants) {
      std::optional<ConstantDeclaration> constant = ParseConstant(text);
      if (!constant || !SameWord(constant->name, name)) continue;
      const std::string& v = constant->value;
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return Text(v.substr(1, v.size() - 2));
      if (SameWord(v, "true") || SameWord(v, "false")) return Boolean(SameWord(v, "true"));
      char* end = nullptr;
      const long long integer = std::strtoll(v.c_str(), &end, 10);
      if (end != v.c_str() && *end == '\0') return Integer(integer);
      const double real = std::strtod(v.c_str(), &end);
      if (end != v.c_str() && *end == '\0') return Real(real);
      Fail(at, "constant " + cls.name + "." + name + " has a value oskhost run cannot read: " + v);
    }
    Fail(at, "class " + cls.name + " has no constant " + name);
  }

  // ---- Expressions
  std::vector<Val> Evaluate(const std::vector<ExprPtr>& exprs) {
    std::vector<Val> values;
    for (const ExprPtr& expr : exprs) values.push_back(Evaluate(*expr));
    return values;
  }

  Val Evaluate(const Expr& expr) {
    switch (expr.kind) {
      case Expr::Kind::Integer: return Integer(expr.integer);
      case Expr::Kind::Double: return Real(expr.real);
      case Expr::Kind::String: return Text(expr.text);
      case Expr::Kind::Boolean: return Boolean(expr.integer != 0);
      case Expr::Kind::Nil: return Val();
      case Expr::Kind::Me:
        if (frames.empty() || frames.back()->me.kind != Val::Kind::Object) Fail(expr.at, "Self is used outside a method");
        return frames.back()->me;
      case Expr::Kind::Name: return EvaluateName(expr);
      case Expr::Kind::Member: return EvaluateMember(expr, nullptr);
      case Expr::Kind::Call: return EvaluateCall(expr, Evaluate(expr.args), nullptr);
      case Expr::Kind::New: return New(expr.text, Evaluate(expr.args), expr.at);
      case Expr::Kind::Unary: return EvaluateUnary(expr);
      case Expr::Kind::Binary: return EvaluateBinary(expr);
    }
    Fail(expr.at, "unknown expression");
  }

  Val EvaluateName(const Expr& expr) {
    if (Variable* variable = FindVariable(expr.text)) return variable->value;
    return EvaluateCall(expr, {}, nullptr);
  }

  // obj.Name: a field, a property, a method without arguments, or a class constant.
  // With `assigned`, stores the value instead.
  Val EvaluateMember(const Expr& expr, const Val* assigned) {
    const Expr& left = *expr.left;
    if (left.kind == Expr::Kind::Name && FindVariable(left.text) == nullptr) {
      if (const ClassInfo* cls = PluginClassNamed(left.text)) {
        if (assigned != nullptr) Fail(expr.at, "cannot assign to the constant " + cls->name + "." + expr.text);
        return Constant(*cls, expr.text, expr.at);
      }
    }
    const Val object = Evaluate(left);
    if (Instance* instance = InstanceOf(object)) {
      auto field = instance->fields.find(LowerWord(expr.text));
      if (field != instance->fields.end()) {
        if (assigned == nullptr) return field->second.value;
        field->second.value = Convert(*assigned, field->second.type, expr.at, expr.text);
        return Val();
      }
      return CallMethod(object, expr.text, {}, expr.at, assigned);
    }
    if (assigned == nullptr) {
      const ClassInfo& cls = PluginClass(object, expr.at, "reading ." + expr.text);
      if (const PropertyInfo* property = cls.FindProperty(expr.text)) {
        try {
          Val result = FromHost(host.Get(object.handle(), property->name));
          CheckPending();
          return result;
        } catch (const HostError& e) {
          Fail(expr.at, e.what());
        }
      }
    }
    return CallMethod(object, expr.text, {}, expr.at, assigned);
  }

  Val CallMethod(const Val& object, const std::string& name, const std::vector<Val>& args, Position at,
                 const Val* assigned) {
    if (Instance* instance = InstanceOf(object)) {
      const Procedure* method = MethodOf(*instance->cls, LowerWord(name));
      if (method == nullptr) Fail(at, "class " + instance->cls->info->name + " has no method " + name);
      if (assigned != nullptr) Fail(at, "cannot assign to the method " + instance->cls->info->name + "." + name);
      return CallProcedure(*method, instance->cls, object, args, at);
    }
    const ClassInfo& cls = PluginClass(object, at, "calling ." + name);
    const MethodInfo* row = Choose(cls, name, args, assigned != nullptr, assigned, at);
    if (row == nullptr) Fail(at, "class " + cls.name + " has no method or property " + name);
    return CallRow(object, *row, args, at, assigned);
  }

  // callee(args): a method call, a procedure call, a built-in function or a
  // subscript. With `assigned`, calls the setter instead.
  Val EvaluateCall(const Expr& expr, const std::vector<Val>& args, const Val* assigned) {
    const Expr& callee = expr.kind == Expr::Kind::Call ? *expr.left : expr;
    if (callee.kind == Expr::Kind::Member) {
      const Expr& left = *callee.left;
      if (!(left.kind == Expr::Kind::Name && FindVariable(left.text) == nullptr && PluginClassNamed(left.text))) {
        return CallMethod(Evaluate(left), callee.text, args, callee.at, assigned);
      }
    }
    if (callee.kind == Expr::Kind::Name) {
      if (Variable* variable = FindVariable(callee.text)) {
        if (expr.kind != Expr::Kind::Call) return variable->value;
        // tokens(1): the subscript operator of the object.
        const Val object = variable->value;
        return CallMethod(object, "Operator_Subscript", args, expr.at, assigned);
      }
      if (assigned != nullptr) Fail(callee.at, "cannot assign to " + callee.text);
      if (!frames.empty() && frames.back()->cls != nullptr) {
        if (const Procedure* method = MethodOf(*frames.back()->cls, LowerWord(callee.text))) {
          return CallProcedure(*method, frames.back()->cls, frames.back()->me, args, callee.at);
        }
      }
      auto procedure = procedures.find(LowerWord(callee.text));
      if (procedure != procedures.end()) return CallProcedure(*procedure->second, nullptr, Val(), args, callee.at);
      if (std::optional<Val> result = Builtin(callee, args)) return *result;
      Fail(callee.at, "unknown name " + callee.text);
    }
    // (expression)(args), obj.Items(1) and the like: the subscript of the value.
    const Val object = Evaluate(callee);
    return CallMethod(object, "Operator_Subscript", args, expr.at, assigned);
  }

  std::optional<Val> Builtin(const Expr& callee, const std::vector<Val>& args) {
    const std::string name = LowerWord(callee.text);
    auto one = [&](Val::Kind kind, const char* type) -> const Val& {
      if (args.size() != 1) Fail(callee.at, callee.text + " takes one argument");
      if (args[0].kind != kind && !(kind == Val::Kind::Double && args[0].IsNumber())) {
        Fail(callee.at, callee.text + " takes " + type + ", not " + KindName(args[0].kind));
      }
      return args[0];
    };
    if (name == "str") {
      if (args.size() != 1) Fail(callee.at, "Str takes one argument");
      const Val& v = args[0];
      if (v.kind == Val::Kind::Integer) return Text(IntegerText(v));
      if (v.kind == Val::Kind::Double) return Text(Host::DoubleText(v.real));
      if (v.kind == Val::Kind::Boolean) return Text(v.boolean ? "True" : "False");
      if (v.kind == Val::Kind::String) return v;
      Fail(callee.at, "Str takes a number, not " + std::string(KindName(v.kind)));
    }
    if (name == "val") {
      const std::string& text = one(Val::Kind::String, "a String").text;
      return Real(std::strtod(text.c_str(), nullptr));
    }
    if (name == "len") {
      const std::string& text = one(Val::Kind::String, "a String").text;
      return Integer(static_cast<int64_t>(Host::CharCount(text)));
    }
    return std::nullopt;
  }

  Val EvaluateUnary(const Expr& expr) {
    const Val value = Evaluate(*expr.left);
    if (expr.text == "-") {
      if (value.kind == Val::Kind::Integer) {
        if (value.integer == INT64_MIN) Fail(expr.at, "integer overflow");
        return Integer(-value.integer);
      }
      if (value.kind == Val::Kind::Double) return Real(-value.real);
      Fail(expr.at, "'-' needs a number, not " + std::string(KindName(value.kind)));
    }
    if (value.kind == Val::Kind::Boolean) return Boolean(!value.boolean);
    if (value.kind == Val::Kind::Integer) return Integer(~value.integer);
    Fail(expr.at, "Not needs a Boolean or an Integer, not " + std::string(KindName(value.kind)));
  }

  Val EvaluateBinary(const Expr& expr) {
    const std::string& op = expr.text;
    const Val left = Evaluate(*expr.left);
    if ((op == "and" || op == "or") && left.kind == Val::Kind::Boolean) {
      // Booleans short-circuit.
      if (op == "and" && !left.boolean) return Boolean(false);
      if (op == "or" && left.boolean) return Boolean(true);
      const Val right = Evaluate(*expr.right);
      if (right.kind != Val::Kind::Boolean) Fail(expr.at, op + " needs two Booleans");
      return right;
    }
    const Val right = Evaluate(*expr.right);
    auto mismatch = [&]() {
      Fail(expr.at, "'" + op + "' cannot combine " + KindName(left.kind) + " and " + KindName(right.kind));
    };
    if (op == "and" || op == "or") {
      if (left.kind != Val::Kind::Integer || right.kind != Val::Kind::Integer) mismatch();
      return Integer(op == "and" ? (left.integer & right.integer) : (left.integer | right.integer));
    }
    if (op == "is") {
      if ((left.kind != Val::Kind::Object && left.kind != Val::Kind::Nil) ||
          (right.kind != Val::Kind::Object && right.kind != Val::Kind::Nil)) {
        Fail(expr.at, "Is compares objects");
      }
      return Boolean(left.handle() == right.handle());
    }
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      int order = 0;
      if (left.IsNumber() && right.IsNumber()) {
        if (left.kind == Val::Kind::Integer && right.kind == Val::Kind::Integer) {
          order = CompareIntegers(left, right);
        } else {
          order = left.Number() < right.Number() ? -1 : left.Number() > right.Number();
        }
      } else if (left.kind == Val::Kind::String && right.kind == Val::Kind::String) {
        // Without regard to letter case, by the host's own rule (StrComp mode 1).
        order = host.CompareText(left.text, right.text, 1);
      } else if (left.kind == Val::Kind::Boolean && right.kind == Val::Kind::Boolean && (op == "=" || op == "<>")) {
        order = left.boolean == right.boolean ? 0 : 1;
      } else if ((left.kind == Val::Kind::Object || left.kind == Val::Kind::Nil) &&
                 (right.kind == Val::Kind::Object || right.kind == Val::Kind::Nil) && (op == "=" || op == "<>")) {
        order = left.handle() == right.handle() ? 0 : 1;
      } else {
        mismatch();
      }
      const bool result = op == "=" ? order == 0 : op == "<>" ? order != 0 : op == "<" ? order < 0
                        : op == ">" ? order > 0 : op == "<=" ? order <= 0 : order >= 0;
      return Boolean(result);
    }
    if (op == "+" && left.kind == Val::Kind::String && right.kind == Val::Kind::String) return Text(left.text + right.text);
    if (!left.IsNumber() || !right.IsNumber()) mismatch();
    const bool integers = left.kind == Val::Kind::Integer && right.kind == Val::Kind::Integer;
    if (op == "/") return Real(left.Number() / right.Number());
    if (op == "\\" || op == "mod") {
      const int64_t a = left.kind == Val::Kind::Integer ? left.integer : Convert(left, IntegerType(), expr.at, "the left operand").integer;
      const int64_t b = right.kind == Val::Kind::Integer ? right.integer : Convert(right, IntegerType(), expr.at, "the right operand").integer;
      if (b == 0) Fail(expr.at, "division by zero");
      if (a == INT64_MIN && b == -1) Fail(expr.at, "integer overflow");
      return Integer(op == "\\" ? a / b : a % b);
    }
    if (integers) {
      int64_t result = 0;
      bool overflow = false;
      if (op == "+") overflow = __builtin_add_overflow(left.integer, right.integer, &result);
      else if (op == "-") overflow = __builtin_sub_overflow(left.integer, right.integer, &result);
      else overflow = __builtin_mul_overflow(left.integer, right.integer, &result);
      if (overflow) Fail(expr.at, "integer overflow");
      return Integer(result);
    }
    const double a = left.Number(), b = right.Number();
    return Real(op == "+" ? a + b : op == "-" ? a - b : a * b);
  }

  static Type IntegerType() {
    Type type;
    type.kind = Type::Kind::Integer;
    type.host = TypeKind::Int64;
    type.name = "Integer";
    return type;
  }

  bool Condition(const Expr& expr) {
    const Val value = Evaluate(expr);
    if (value.kind != Val::Kind::Boolean) Fail(expr.at, "a condition must be a Boolean, not " + std::string(KindName(value.kind)));
    return value.boolean;
  }

  std::string PrintText(const Val& value, Position at) {
    switch (value.kind) {
      case Val::Kind::Integer: return IntegerText(value);
      case Val::Kind::Double: return Host::DoubleText(value.real);
      case Val::Kind::Boolean: return value.boolean ? "True" : "False";
      case Val::Kind::String: return value.text;
      case Val::Kind::Nil: Fail(at, "cannot print Nil");
      case Val::Kind::Object: Fail(at, "cannot print an object of class " + host.ClassNameOf(value.handle()));
    }
    return "";
  }

  // ---- Statements
  void Assign(const Stmt& stmt) {
    const Val value = Evaluate(*stmt.value);
    const Expr& target = *stmt.target;
    if (target.kind == Expr::Kind::Name) {
      Variable* variable = FindVariable(target.text);
      if (variable == nullptr) Fail(target.at, target.text + " is not declared (declare it with Dim)");
      variable->value = Convert(value, variable->type, stmt.at, target.text);
    } else if (target.kind == Expr::Kind::Member) {
      EvaluateMember(target, &value);
    } else if (target.kind == Expr::Kind::Call) {
      EvaluateCall(target, Evaluate(target.args), &value);
    } else {
      Fail(target.at, "cannot assign to this");
    }
  }

  void CallStatement(const Stmt& stmt) {
    const Expr& target = *stmt.target;
    if (stmt.args.empty()) {
      Evaluate(target);
      return;
    }
    // A call without parentheses: "queue.Push item", "Show tree".
    if (target.kind == Expr::Kind::Name || target.kind == Expr::Kind::Member) {
      EvaluateCallee(target, Evaluate(stmt.args));
      return;
    }
    Fail(target.at, "expected a method or Sub to call before the arguments");
  }

  void EvaluateCallee(const Expr& callee, const std::vector<Val>& args) {
    if (callee.kind == Expr::Kind::Member) {
      const Expr& left = *callee.left;
      CallMethod(Evaluate(left), callee.text, args, callee.at, nullptr);
      return;
    }
    if (FindVariable(callee.text) != nullptr) Fail(callee.at, callee.text + " is a variable, not a Sub");
    EvaluateCall(callee, args, nullptr);
  }

  Flow Execute(const Block& block, Frame& frame) {
    frame.scopes.emplace_back();
    struct Pop {
      Frame& frame;
      ~Pop() { frame.scopes.pop_back(); }
    } pop{frame};
    for (const auto& stmt : block) {
      const Flow flow = Execute(*stmt, frame);
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  Flow Execute(const Stmt& stmt, Frame& frame) {
    line = stmt.at.line;
    switch (stmt.kind) {
      case Stmt::Kind::Dim: {
        const Type type = Resolve(stmt.type);
        Val value = Default(type);
        if (stmt.isNew) value = New(stmt.type.name, Evaluate(stmt.args), stmt.at);
        else if (stmt.value) value = Convert(Evaluate(*stmt.value), type, stmt.at, stmt.name);
        Declare(frame, stmt.name, type, std::move(value), stmt.at);
        return Flow::Normal;
      }
      case Stmt::Kind::Assign: Assign(stmt); return Flow::Normal;
      case Stmt::Kind::Call: CallStatement(stmt); return Flow::Normal;
      case Stmt::Kind::Print:
        out << (stmt.value ? PrintText(Evaluate(*stmt.value), stmt.at) : std::string()) << "\n";
        return Flow::Normal;
      case Stmt::Kind::If:
        for (const Branch& branch : stmt.branches) {
          if (branch.condition == nullptr || Condition(*branch.condition)) return Execute(branch.body, frame);
        }
        return Flow::Normal;
      case Stmt::Kind::While:
        while (Condition(*stmt.value)) {
          const Flow flow = Execute(stmt.body, frame);
          if (flow == Flow::ExitWhile) break;
          if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
      case Stmt::Kind::For: return ExecuteFor(stmt, frame);
      case Stmt::Kind::ForEach: return ExecuteForEach(stmt, frame);
      case Stmt::Kind::Return:
        if (frame.procedure == nullptr) Fail(stmt.at, "Return outside a Sub or Function");
        if (frame.procedure->isFunction) {
          if (!stmt.value) Fail(stmt.at, "Return in a Function needs a value");
          frame.result = Convert(Evaluate(*stmt.value), Resolve(frame.procedure->result), stmt.at,
                                 "the result of " + frame.procedure->name);
        } else if (stmt.value) {
          Fail(stmt.at, "Return in a Sub takes no value");
        }
        return Flow::Return;
      case Stmt::Kind::Exit:
        if (stmt.text == "for") return Flow::ExitFor;
        if (stmt.text == "while") return Flow::ExitWhile;
        if (frame.procedure == nullptr) Fail(stmt.at, "Exit " + stmt.text + " outside a Sub or Function");
        return Flow::Return;
    }
    return Flow::Normal;
  }

  Flow ExecuteFor(const Stmt& stmt, Frame& frame) {
    frame.scopes.emplace_back();
    struct Pop {
      Frame& frame;
      ~Pop() { frame.scopes.pop_back(); }
    } pop{frame};
    if (stmt.hasType) Declare(frame, stmt.name, Resolve(stmt.type), Val(), stmt.at);
    Variable* counter = FindVariable(stmt.name);
    if (counter == nullptr) Fail(stmt.at, stmt.name + " is not declared (write For " + stmt.name + " As Integer = ...)");
    if (counter->type.kind != Type::Kind::Integer && counter->type.kind != Type::Kind::Double) {
      Fail(stmt.at, "the loop variable " + stmt.name + " must be a number");
    }
    const Type type = counter->type;
    const Val from = Convert(Evaluate(*stmt.from), type, stmt.at, "the start of the loop");
    const Val to = Convert(Evaluate(*stmt.to), type, stmt.at, "the end of the loop");
    const Val step = stmt.step ? Convert(Evaluate(*stmt.step), type, stmt.at, "the step of the loop")
                               : Convert(Integer(1), type, stmt.at, "the step");
    if (step.Number() == 0) Fail(stmt.at, "a For loop's Step must not be 0");
    counter->value = from;
    for (;;) {
      counter = FindVariable(stmt.name);
      const Val now = counter->value;
      const bool more = step.Number() > 0 ? now.Number() <= to.Number() : now.Number() >= to.Number();
      if (type.kind == Type::Kind::Integer && now.kind == Val::Kind::Integer) {
        if (step.integer > 0 ? now.integer > to.integer : now.integer < to.integer) break;
      } else if (!more) {
        break;
      }
      const Flow flow = Execute(stmt.body, frame);
      if (flow == Flow::ExitFor) break;
      if (flow != Flow::Normal) return flow;
      counter = FindVariable(stmt.name);
      if (type.kind == Type::Kind::Integer) {
        int64_t next = 0;
        if (__builtin_add_overflow(counter->value.integer, step.integer, &next)) break;
        counter->value = Integer(next);
      } else {
        counter->value = Real(counter->value.real + step.real);
      }
    }
    return Flow::Normal;
  }

  Flow ExecuteForEach(const Stmt& stmt, Frame& frame) {
    const Val container = Evaluate(*stmt.value);
    const ClassInfo& cls = PluginClass(container, stmt.value->at, "For Each");
    if (cls.FindMethod("Iterator() as Iterator") == nullptr) {
      Fail(stmt.value->at, "class " + cls.name + " cannot be used in For Each: it has no \"Iterator() as Iterator\" "
                           "row: the class does not support the host's For Each, or this host is older than 2019.02");
    }
    const Type type = Resolve(stmt.type);
    Val iterator;
    try {
      iterator = FromObject(host.CallWith(container.handle(), "Iterator() as Iterator", {}).TakeObject());
      CheckPending();
      if (iterator.kind != Val::Kind::Object) Fail(stmt.at, "Iterator() of " + cls.name + " returned no object");
      for (;;) {
        const bool more = host.CallWith(iterator.handle(), "MoveNext() as Boolean", {}).AsBool();
        CheckPending();
        if (!more) break;
        Val item = FromHost(host.CallWith(iterator.handle(), "Value() as Variant", {}));
        CheckPending();
        frame.scopes.emplace_back();
        struct Pop {
          Frame& frame;
          ~Pop() { frame.scopes.pop_back(); }
        } pop{frame};
        Declare(frame, stmt.name, type, Convert(item, type, stmt.at, stmt.name), stmt.at);
        const Flow flow = Execute(stmt.body, frame);
        if (flow == Flow::ExitFor) break;
        if (flow != Flow::Normal) return flow;
      }
    } catch (const HostError& e) {
      Fail(stmt.at, e.what());
    }
    return Flow::Normal;
  }

  // ---- The program's classes become host-side classes.
  // First every class gets its name, so that methods can name any of them.
  void DefineClasses() {
    struct Defined {
      HostClass hostClass;
      UserClass* cls;
      std::vector<const InterfaceInfo*> interfaces;
    };
    std::vector<Defined> defined;
    for (const auto& decl : program.classes) {
      const std::string lower = LowerWord(decl->name);
      if (userClasses.count(lower) || PluginClassNamed(decl->name) || procedures.count(lower)) {
        Fail(decl->at, "the name " + decl->name + " is already used");
      }
      std::string interfaceList;
      std::vector<const InterfaceInfo*> interfaces;
      for (const TypeName& name : decl->interfaces) {
        const Type type = Resolve(name);
        if (type.kind != Type::Kind::Interface) Fail(name.at, name.name + " is not an interface");
        interfaceList += (interfaceList.empty() ? "" : ",") + type.name;
        interfaces.push_back(host.FindInterface(type.name));
      }
      auto cls = std::make_unique<UserClass>();
      cls->decl = decl.get();
      defined.push_back({host.DefineClass(decl->name, interfaceList), cls.get(), interfaces});
      cls->info = host.FindClass(decl->name);
      userClasses[lower] = std::move(cls);
    }
    for (Defined& item : defined) {
      const ClassDecl& decl = *item.cls->decl;
      for (const auto& method : decl.methods) {
        item.hostClass.Method(DeclarationOf(*method, item.interfaces),
                              [this, raw = item.cls, m = method.get()](HostCall& call) {
                                return CallFromHost(*raw, *m, call);
                              });
      }
      item.hostClass.OnDestroy([this](REALobject self) {
        auto it = instances.find(self);
        if (it == instances.end()) return;
        std::unique_ptr<Instance> gone = std::move(it->second);
        instances.erase(it);
      });
      // Every method an interface asks for must be there.
      for (const InterfaceInfo* interface : item.interfaces) {
        for (const MethodInfo& row : interface->methods) {
          if (item.hostClass.info().FindMethod(row.decl.text) == nullptr) {
            Fail(decl.at, "class " + decl.name + " implements " + interface->name + " but has no method \"" +
                              row.decl.text + "\"");
          }
        }
      }
    }
  }

  // The declaration a method is registered with: the interface's own wording
  // when it implements a row of one (plug-ins look methods up by exact text),
  // else "Name(a as T,b as T) as R".
  std::string DeclarationOf(const Procedure& method, const std::vector<const InterfaceInfo*>& interfaces) {
    for (const InterfaceInfo* interface : interfaces) {
      for (const MethodInfo& row : interface->methods) {
        if (!SameWord(row.decl.name, method.name) || row.decl.params.size() != method.params.size()) continue;
        bool same = row.decl.result.has_value() == method.isFunction;
        for (std::size_t i = 0; same && i < method.params.size(); ++i) {
          same = SameWord(row.decl.params[i].type.name, method.params[i].type.name);
        }
        if (same && method.isFunction) same = SameWord(row.decl.result->name, method.result.name);
        if (!same) {
          Fail(method.at, method.name + " does not match \"" + row.decl.text + "\" of " + interface->name);
        }
        return row.decl.text;
      }
    }
    std::string text = method.name + "(";
    for (std::size_t i = 0; i < method.params.size(); ++i) {
      Resolve(method.params[i].type);
      text += (i ? "," : "") + method.params[i].name + " as " + method.params[i].type.name;
    }
    text += ")";
    if (method.isFunction) {
      Resolve(method.result);
      text += " as " + method.result.name;
    }
    return text;
  }

  void Run() {
    for (const auto& procedure : program.procedures) {
      const std::string lower = LowerWord(procedure->name);
      if (procedures.count(lower)) Fail(procedure->at, "the name " + procedure->name + " is already used");
      procedures[lower] = procedure.get();
    }
    DefineClasses();
    Frame main;
    main.scopes.emplace_back();
    Entered entered(*this, main, Position{1, 1});
    for (const auto& stmt : program.main) {
      if (stmt->kind == Stmt::Kind::Dim && globals.count(LowerWord(stmt->name))) {
        Fail(stmt->at, stmt->name + " is already declared");
      }
      const Flow flow = Execute(*stmt, main);
      // Top-level variables are visible to procedures: they live in globals
      // until Release.
      if (stmt->kind == Stmt::Kind::Dim) {
        auto it = main.scopes.front().find(LowerWord(stmt->name));
        globals[it->first] = std::move(it->second);
        main.scopes.front().erase(it);
      }
      if (flow != Flow::Normal) Fail(stmt->at, "Return or Exit outside a Sub, Function or loop");
    }
  }

  void Release() {
    released = true;
    globals.clear();
  }

  void DropInstances() {
    // Objects of the program's classes that are still alive (held by a
    // plug-in, or in a cycle) give up what their fields hold.
    while (!instances.empty()) {
      std::unique_ptr<Instance> gone = std::move(instances.begin()->second);
      instances.erase(instances.begin());
    }
  }
};

Interpreter::Interpreter(Host& host, const Program& program, std::ostream& out)
    : state_(std::make_unique<State>(host, program, out)) {}

Interpreter::~Interpreter() {
  state_->Release();
  state_->DropInstances();
}

void Interpreter::Run() { state_->Run(); }

void Interpreter::Release() { state_->Release(); }

}  // namespace oskhost::basic
