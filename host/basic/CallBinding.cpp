// Calls between the program, the host and the plug-ins: choosing and calling
// a plug-in class's row, creating objects, calling the program's own
// procedures, and the program's classes as host-side classes whose methods
// plug-ins call back.
#include <pthread.h>

#include <algorithm>

#include "Lexer.h"
#include "Runtime.h"

namespace oskhost::basic {

namespace {

// Whether a row takes its assigned value as a last "assigns" parameter.
bool AssignsLast(const MethodInfo& row) { return !row.decl.params.empty() && row.decl.params.back().assigns; }

}  // namespace

using State = Interpreter::State;

// ---------------------------------------------------------------------------
// Rows of plug-in classes

void State::AddArg(CallArgs& call, const Val& raw, const DeclaredType& declared, Position at,
                   const std::string& what) {
  // The declared type is resolved and the raw value converted first, so a value that cannot take
  // the parameter's type fails here, with what in the message, before anything is pushed.
  const Type type = ResolveDeclared(declared);
  const Val value = Convert(raw, type, at, what);
  // Every integer kind goes as a signed integral argument. Its width comes from the declared kind,
  // and it carries the converted 64-bit value.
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
    // Single is passed as a float narrowed from the double the value holds.
    call.args.push_back(Arg(static_cast<float>(value.real)));
  } else if (declared.kind == TypeKind::String) {
    // The new host string is owned by call.strings for as long as call lives, and the argument
    // holds only its raw pointer. That pointer stays valid when the vector grows, because the
    // owned string itself does not move.
    call.strings.push_back(host.NewString(value.text));
    call.args.push_back(Arg(call.strings.back().get()));
  } else if (declared.kind == TypeKind::Object && type.kind == Type::Kind::Variant) {
    call.objects.push_back(ToVariant(value));
    call.args.push_back(call.objects.back() ? Arg(call.objects.back().get()) : Arg(nullptr));
  } else if (declared.kind == TypeKind::Object) {
    // Other object parameters pass the value's handle directly, and a value without a handle, such
    // as Nil, goes as nullptr.
    call.args.push_back(value.handle() ? Arg(value.handle()) : Arg(nullptr));
  } else {
    Fail(at, what + " has the type " + declared.name + ", which oskhost run cannot pass");
  }
}

// Picks, among the rows named name, the one the arguments fit at the lowest total Cost. A negative
// Cost from any argument rules the row out. Only a strictly lower cost replaces best, so on equal
// costs the earlier row stays: costs 2 then 2 keep the first row, while 3 then 1 pick the second.
const MethodInfo* State::Choose(const ClassInfo& cls, const std::string& name, const std::vector<Val>& args,
                                bool setter, const Val* assigned, Position at) {
  const MethodInfo* best = nullptr;
  int bestCost = 0;
  // named records whether any row had the name, which decides between returning nullptr and
  // failing with the list of rows.
  bool named = false;
  for (const MethodInfo& row : cls.methods) {
    if (!SameWord(row.decl.name, name)) continue;
    named = true;
    std::vector<const DeclaredType*> types;
    for (const Parameter& param : row.decl.params) types.push_back(&param.type);
    // An ordinary call skips rows whose last parameter receives an assigned value. An assignment
    // uses such a row with that last parameter left out of matching, or a row with a setter and a
    // result type with all its parameters; it skips the rest.
    if (!setter) {
      if (AssignsLast(row)) continue;
    } else if (AssignsLast(row)) {
      types.pop_back();
    } else if (row.setter != nullptr && row.decl.result) {
      // the setter takes the declared result type
    } else {
      continue;
    }
    // Only rows with exactly as many remaining parameters as arguments are costed.
    if (types.size() != args.size()) continue;
    int cost = 0;
    // The loop stops once cost turns -1, so a row that fails one argument is not costed further.
    for (std::size_t i = 0; i < args.size() && cost >= 0; ++i) {
      const int one = Cost(args[i], ResolveDeclared(*types[i]));
      cost = one < 0 ? -1 : cost + one;
    }
    // For an assignment, the assigned value must also fit, and its cost is added to the total. It
    // is checked against the assigns parameter's type, or the result type of a setter row.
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
  // No row has the name at all. Callers treat nullptr as not a method and may try a property or
  // fail with their own message.
  if (!named) return nullptr;
  // Some row has the name but none fits; NoRowFits ends in Fail, listing every row with that name.
  NoRowFits(cls, name, args, setter, assigned, at);
}

// Names the rows a call could have meant, with what it was given.
void State::NoRowFits(const ClassInfo& cls, const std::string& name, const std::vector<Val>& args, bool setter,
                      const Val* assigned, Position at) const {
  // given joins the arguments' kind names with ", ", using an object's class name in place of its
  // kind when ClassOf knows it.
  std::string given;
  for (const Val& arg : args) {
    std::string kind = KindName(arg.kind);
    if (const ClassInfo* argClass = ClassOf(arg)) kind = argClass->name;
    given += (given.empty() ? "" : ", ") + kind;
  }
  std::string rows;
  // Each row with the name goes on its own indented line by its declaration text, marked
  // assignable when it has a setter.
  for (const MethodInfo& row : cls.methods) {
    if (SameWord(row.decl.name, name)) rows += "\n    " + row.decl.text + (row.setter ? " (assignable)" : "");
  }
  Fail(at, std::string("no ") + (setter ? "assignable " : "") + "method " + cls.name + "." + name + " takes (" +
               given + ")" + (assigned ? " = " + std::string(KindName(assigned->kind)) : "") +
               "; the class has:" + rows);
}

// Converts args in order against the row's leading parameters, then makes one host call. An
// assigned value is appended last and sent as an ordinary call when the row has an assigns
// parameter, or through the setter for a property row. Without assigned, the host's result is
// converted back. Choose has already matched args to the parameter count.
Val State::CallRow(const Val& self, const MethodInfo& row, const std::vector<Val>& args, Position at,
                   const Val* assigned) {
  CallArgs call;
  for (std::size_t i = 0; i < args.size(); ++i) {
    AddArg(call, args[i], row.decl.params[i].type, at, "argument " + std::to_string(i + 1) + " of " + row.decl.text);
  }
  Val result;
  // Host errors become run errors at at, but CheckPending runs first, so a pending error from a
  // callback made during this call is dealt with before the host's own message.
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
  // Callbacks into the program store their errors in pending instead of throwing (see
  // CallFromHost); checking here brings them out once the host call has returned.
  CheckPending();
  return result;
}

// Objects of the program's own classes call their Procedure directly and cannot be assigned
// through a method. Anything else must be an object of a plug-in class and goes through Choose and
// CallRow.
Val State::CallMethod(const Val& object, const std::string& name, const std::vector<Val>& args, Position at,
                      const Val* assigned) {
  if (Instance* instance = InstanceOf(object)) {
    const Procedure* method = MethodOf(*instance->cls, LowerWord(name));
    if (method == nullptr) Fail(at, "class " + instance->cls->info->name + " has no method " + name);
    if (assigned != nullptr) Fail(at, "cannot assign to the method " + instance->cls->info->name + "." + name);
    return CallProcedure(*method, instance->cls, object, args, at);
  }
  const ClassInfo& cls = PluginClass(object, at, "calling ." + name);
  const MethodInfo* row = Choose(cls, name, args, assigned != nullptr, assigned, at);
  // With no fitting row, an assignment with no arguments to a name that is a property means the
  // property has no setter row, which gets its own message.
  if (row == nullptr && assigned != nullptr && args.empty()) {
    if (const PropertyInfo* property = cls.FindProperty(name)) {
      Fail(at, cls.name + "." + property->name + " is read-only");
    }
  }
  if (row == nullptr) Fail(at, "class " + cls.name + " has no method or property " + name);
  return CallRow(object, *row, args, at, assigned);
}

// ---------------------------------------------------------------------------
// Objects

Instance* State::InstanceOf(const Val& value) {
  // Instances are keyed by handle, so only objects registered by NewUserObject and not yet
  // destroyed are found; anything else yields nullptr.
  auto it = instances.find(value.handle());
  return it == instances.end() ? nullptr : it->second.get();
}

// Checks run in the order Nil, non-object, unknown object, so each failure names the most specific
// cause, with what at the start of the message.
const ClassInfo& State::PluginClass(const Val& value, Position at, const std::string& what) {
  if (value.kind == Val::Kind::Nil) Fail(at, what + " on Nil");
  if (value.kind != Val::Kind::Object) Fail(at, what + " on a " + std::string(KindName(value.kind)) + ", not an object");
  const ClassInfo* cls = ClassOf(value);
  if (cls == nullptr) Fail(at, what + " on an object the host does not know");
  return *cls;
}

// Returns the first plug-in class with the name, leaving out host-side classes and the variant
// class.
const ClassInfo* State::PluginClassNamed(const std::string& name) const {
  for (const ClassInfo* cls : host.classes()) {
    if (SameWord(cls->name, name) && !cls->hostSide && !cls->isVariant) return cls;
  }
  return nullptr;
}

// A program class of that name wins over a plug-in class. For a plug-in class the object is
// created first, then a row named Constructor is chosen for the arguments. With no such row, only
// a call without arguments succeeds.
Val State::New(const std::string& name, const std::vector<Val>& args, Position at) {
  if (auto it = userClasses.find(LowerWord(name)); it != userClasses.end()) return NewUserObject(*it->second, args, at);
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
    // The Constructor's result is discarded; the object created above is what New returns.
    CallRow(object, *constructor, args, at);
  } else if (!args.empty()) {
    Fail(at, "class " + cls->name + " has no Constructor");
  }
  return object;
}

// An object of the program's own class: its fields take their defaults, then
// their initialisers, then the Constructor runs.
Val State::NewUserObject(const UserClass& cls, const std::vector<Val>& args, Position at) {
  // The host object is made first, and its Instance is registered under its handle before any
  // initialiser runs. Code in an initialiser that reaches Me's fields through InstanceOf therefore
  // finds them.
  Val object = FromObject(host.NewHostObject(cls.info->name));
  auto instance = std::make_unique<Instance>();
  instance->cls = &cls;
  Instance& fields = *instance;
  instances[object.handle()] = std::move(instance);
  // Every field first gets its type's default, and initialisers run only afterwards. An
  // initialiser that reads a field declared later therefore sees that default.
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
    // Entered checks depth and makes this frame current for the block only; it is popped before
    // the Constructor runs in a frame of its own.
    Entered entered(*this, frame, at);
    for (const auto& field : cls.decl->fields) {
      if (field->isNew || field->value) {
        // As New builds an object named by the field's type with the field's arguments; otherwise
        // the initialiser expression is evaluated. Either way the value is converted to the
        // field's type, with the field's name in any error.
        Val value = field->isNew ? New(field->type.name, Evaluate(field->args), field->at) : Evaluate(*field->value);
        Variable& variable = InstanceOf(object)->fields[LowerWord(field->name)];
        variable.value = Convert(value, variable.type, field->at, field->name);
      }
    }
  }
  // Constructor is looked up by lowercase name among the class's own methods. A class without one
  // accepts only an empty argument list.
  if (const Procedure* constructor = MethodOf(cls, "constructor")) {
    CallProcedure(*constructor, &cls, object, args, at);
  } else if (!args.empty()) {
    Fail(at, "class " + cls.info->name + " has no Constructor that takes arguments");
  }
  return object;
}

// A linear search over the class's declared methods, where the first match wins. lowerName must
// already have been lowercased by LowerWord.
const Procedure* State::MethodOf(const UserClass& cls, const std::string& lowerName) const {
  for (const auto& method : cls.decl->methods) {
    if (LowerWord(method->name) == lowerName) return method.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The program's own procedures

// The program's calls nest on the stack of the thread that runs it; part of
// that stack stays free for the host, the plug-ins and an error's way out.
State::State(Host& h, const Program& p, std::ostream& o, Limits l) : host(h), program(p), out(o), limits(l) {
  // pthread_getattr_np and pthread_attr_getstack give the lowest address and size of this thread's
  // stack. Only when both succeed with a non-null base are stackLow, stackBytes and stackReserve
  // set.
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr) {
      stackLow = static_cast<const char*>(low);
      stackBytes = size;
      // The reserve is a sixteenth of the stack but at least 4 MiB: an 8 MiB stack keeps 4 MiB
      // free, and a 256 MiB stack keeps 16 MiB.
      stackReserve = std::max<std::size_t>(std::size_t{4} << 20, size / 16);
    }
    pthread_attr_destroy(&attributes);
  }
}

void State::CheckDepth(Position at) const {
  // The first limit counts frames and applies only when limits.maxDepth is non-zero; zero means no
  // count limit.
  if (limits.maxDepth != 0 && frames.size() >= limits.maxDepth) {
    Fail(at, "calls nested deeper than " + std::to_string(limits.maxDepth) + " (the limit --max-depth sets)");
  }
  // The stack grows down towards stackLow, so here minus stackLow is what is left. With a 4 MiB
  // reserve, a frame 3 MiB above stackLow fails, and the test is skipped while stackLow is null.
  // stackBytes >> 20 prints whole MiB: 8388608 bytes shows as 8.
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (stackLow != nullptr && here > stackLow && static_cast<std::size_t>(here - stackLow) < stackReserve) {
    Fail(at, "calls nested too deeply: " + std::to_string(frames.size()) + " calls in progress fill the " +
                 std::to_string(stackBytes >> 20) + " MB stack");
  }
}

// Depth is checked before pushing, so a refused call leaves frames unchanged. line is saved here
// for the destructor to restore.
State::Entered::Entered(State& s, Frame& frame, Position at) : state(s), savedLine(s.line) {
  state.CheckDepth(at);
  state.frames.push_back(&frame);
}

// Runs on normal return and when an error unwinds through the call, so frames and line stay
// matched to the calls still in progress.
State::Entered::~Entered() {
  state.frames.pop_back();
  state.line = savedLine;
}

// The argument count must match exactly. Each argument is converted to its parameter type and
// stored under its lowercased name in the frame's first scope. Conversion happens before Entered,
// so its errors arise outside the new frame. A function's result starts at its type's default, so
// a body that never sets it returns that default.
Val State::CallProcedure(const Procedure& procedure, const UserClass* cls, const Val& me,
                         const std::vector<Val>& args, Position at) {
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
  if (procedure.isFunction) frame.result = Default(Resolve(procedure.result));
  Entered entered(*this, frame, at);
  Execute(procedure.body, frame);
  // For a Sub, frame.result is never set here and the caller gets a default Val.
  return frame.result;
}

// Entry for a plug-in calling a method of a program class; once an error is pending or released is
// set, it does nothing and returns an empty Value. Arguments are read from call by declared kind:
// Single is read as a real, and any kind not named is taken as an object and retained. Self is
// retained as Me, and the call runs at the current line.
Value State::CallFromHost(const UserClass& cls, const Procedure& procedure, HostCall& call) {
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
    return ResultForHost(procedure, *decl.result, result);
  } catch (const RunError& e) {
    if (!pending) pending = e;
  } catch (const std::exception& e) {
    if (!pending) pending = RunError(line, e.what());
  }
  return Value();
}

// A result of the program's method in the type its declaration gives.
Value State::ResultForHost(const Procedure& procedure, const DeclaredType& type, const Val& result) {
  // The result is converted to the declared type first, with the procedure's position and name in
  // any error.
  const Val value = Convert(result, ResolveDeclared(type), procedure.at, "the result of " + procedure.name);
  if (type.kind == TypeKind::Boolean) return Value::Boolean(value.boolean);
  if (type.kind == TypeKind::Double || type.kind == TypeKind::Single) return Value::Real(value.real, type.kind);
  if (IsIntegerKind(type.kind)) return Value::Integer(value.integer, type.kind);
  // Strings are new host objects handed over with Value::Own.
  if (type.kind == TypeKind::String) return Value::Own(host.NewString(value.text));
  // Variant is recognised by its lowercased type name, and gets a new variant built from the
  // value; any other type is passed by handle with RetainObject.
  if (LowerWord(type.name) == "variant") return Value::Own(ToVariant(value));
  return Value::RetainObject(value.handle());
}

// ---------------------------------------------------------------------------
// The program's classes become host-side classes. First every class gets its
// name, so that methods can name any of them.

void State::DefineClasses() {
  // Defined carries each class from the first pass to the second: its host-side builder, its
  // UserClass and its resolved interfaces.
  struct Defined {
    HostClass hostClass;
    UserClass* cls;
    std::vector<const InterfaceInfo*> interfaces;
  };
  std::vector<Defined> defined;
  for (const auto& decl : program.classes) {
    const std::string lower = LowerWord(decl->name);
    // A class name may not repeat another program class, a plug-in class or a procedure; program
    // classes are checked against those defined earlier in this loop.
    if (userClasses.count(lower) || PluginClassNamed(decl->name) || procedures.count(lower)) {
      Fail(decl->at, "the name " + decl->name + " is already used");
    }
    std::string interfaceList;
    std::vector<const InterfaceInfo*> interfaces;
    // Each listed type must resolve to an interface. Their names are joined with commas, such as
    // "A,B", for DefineClass.
    for (const TypeName& name : decl->interfaces) {
      const Type type = Resolve(name);
      if (type.kind != Type::Kind::Interface) Fail(name.at, name.name + " is not an interface");
      interfaceList += (interfaceList.empty() ? "" : ",") + type.name;
      interfaces.push_back(host.FindInterface(type.name));
    }
    auto cls = std::make_unique<UserClass>();
    cls->decl = decl.get();
    // DefineClass runs before FindClass, so the new class is known to the host when its info is
    // taken.
    defined.push_back({host.DefineClass(decl->name, interfaceList), cls.get(), interfaces});
    cls->info = host.FindClass(decl->name);
    userClasses[lower] = std::move(cls);
  }
  for (Defined& item : defined) {
    const ClassDecl& decl = *item.cls->decl;
    // Methods are registered only now, after every class has a name, so a declaration can name any
    // program class. Each callback captures the UserClass pointer owned by userClasses and the
    // Procedure, and goes through CallFromHost.
    for (const auto& method : decl.methods) {
      item.hostClass.Method(DeclarationOf(*method, item.interfaces),
                            [this, raw = item.cls, m = method.get()](HostCall& call) {
                              return CallFromHost(*raw, *m, call);
                            });
    }
    // When the host destroys an object, its Instance leaves the map. It is moved into gone first,
    // so it is destroyed only after the erase, when the callback returns.
    item.hostClass.OnDestroy([this](REALobject self) {
      auto it = instances.find(self);
      if (it == instances.end()) return;
      std::unique_ptr<Instance> gone = std::move(it->second);
      instances.erase(it);
    });
    // Every method an interface asks for must be there.
    for (const InterfaceInfo* interface : item.interfaces) {
      for (const MethodInfo& row : interface->methods) {
        // This runs after all methods are registered and looks each one up by the interface row's
        // exact text, which DeclarationOf reuses for a matching method.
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
std::string State::DeclarationOf(const Procedure& method, const std::vector<const InterfaceInfo*>& interfaces) {
  // The first interface row with the same name and parameter count decides. Its parameter type
  // names and result must match by SameWord, or the method fails here instead of trying another
  // row.
  for (const InterfaceInfo* interface : interfaces) {
    for (const MethodInfo& row : interface->methods) {
      if (!SameWord(row.decl.name, method.name) || row.decl.params.size() != method.params.size()) continue;
      bool same = row.decl.result.has_value() == method.isFunction;
      for (std::size_t i = 0; same && i < method.params.size(); ++i) {
        same = SameWord(row.decl.params[i].type.name, method.params[i].type.name);
      }
      if (same && method.isFunction) same = SameWord(row.decl.result->name, method.result.name);
      if (!same) Fail(method.at, method.name + " does not match \"" + row.decl.text + "\" of " + interface->name);
      return row.decl.text;
    }
  }
  std::string text = method.name + "(";
  for (std::size_t i = 0; i < method.params.size(); ++i) {
    // Each type is resolved, its result unused, before the text is built. Add with params a and b
    // As Integer, returning Integer, gives "Add(a as Integer,b as Integer) as Integer".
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

}  // namespace oskhost::basic
