// The inner state of the interpreter, shared by its source units: values and
// types (Values.cpp), calls between the program, the host and the plug-ins
// (CallBinding.cpp), expressions (Expressions.cpp) and statements
// (Statements.cpp).
#ifndef OSKHOST_BASIC_RUNTIME_H
#define OSKHOST_BASIC_RUNTIME_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Interpreter.h"

namespace oskhost::basic {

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

Val Integer(int64_t v);
Val Real(double v);
Val Boolean(bool v);
Val Text(std::string v);
Val Unsigned(uint64_t v);
std::string IntegerText(const Val& v);
// Orders two integers, either of which may be a UInt64.
int CompareIntegers(const Val& a, const Val& b);
const char* KindName(Val::Kind kind);
bool IsIntegerKind(TypeKind kind);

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

struct Interpreter::State {
  Host& host;
  const Program& program;
  std::ostream& out;
  Scope globals;
  std::vector<Frame*> frames;
  std::map<std::string, const Procedure*> procedures;             // by lowercased name
  std::map<std::string, std::unique_ptr<UserClass>> userClasses;  // by lowercased name
  std::unordered_map<REALobject, std::unique_ptr<Instance>> instances;
  std::map<std::string, Type> resolved;  // by lowercased name; names only ever get added
  // An error inside a method that a plug-in called: kept until the plug-in
  // returns, since nothing may be thrown across it.
  std::optional<RunError> pending;
  int line = 0;
  bool released = false;
  Limits limits;
  uint64_t steps = 0;
  // The lowest address of the stack this program runs on, and how much of
  // it a call must find left (null when the stack is not known).
  const char* stackLow = nullptr;
  std::size_t stackBytes = 0;
  std::size_t stackReserve = 0;

  State(Host& h, const Program& p, std::ostream& o, Limits l);

  [[noreturn]] void Fail(Position at, const std::string& message) const {
    throw RunError(at.line != 0 ? at.line : line, message);
  }
  void CheckPending();
  // Counts one step of the program; stops it when it is interrupted or has
  // run out of steps.
  void Step();
  // Stops a call that would nest deeper than the limits allow.
  void CheckDepth(Position at) const;

  // ---- Values and types (Values.cpp)
  Type Resolve(const TypeName& name);
  Type ResolveNew(const TypeName& name);
  Type ResolveDeclared(const DeclaredType& declared);
  static Val Default(const Type& type);
  static Type IntegerType();
  const ClassInfo* ClassOf(const Val& value) const;
  bool Implements(const ClassInfo* cls, const Type& type) const;
  // How well a value fits a type: 0 exactly, more for a conversion, -1 not at all.
  int Cost(const Val& value, const Type& type) const;
  // The conversions the host language makes on assignment and in calls.
  Val Convert(const Val& value, const Type& type, Position at, const std::string& what) const;
  // An object handed over by the host: a Variant becomes the value it holds.
  Val FromObject(ObjectRef object);
  Val FromHost(Value value);
  // The host object that stands for a value in a Variant slot.
  ObjectRef ToVariant(const Val& value);
  Val Constant(const ClassInfo& cls, const std::string& name, Position at);
  std::string PrintText(const Val& value, Position at);

  // ---- Calls (CallBinding.cpp)
  // Keeps the strings and Variants made for one call until it returns.
  struct CallArgs {
    std::vector<Arg> args;
    std::vector<StringRef> strings;
    std::vector<ObjectRef> objects;
  };
  // A frame on the call stack for as long as this lives; the line of the
  // caller comes back with it.
  struct Entered {
    State& state;
    int savedLine;
    Entered(State& s, Frame& frame, Position at);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
  };
  void AddArg(CallArgs& call, const Val& raw, const DeclaredType& declared, Position at, const std::string& what);
  // Chooses the row of a plug-in class that fits the arguments best. With
  // `assigned`, a row with a setter or with a last "assigns" parameter.
  const MethodInfo* Choose(const ClassInfo& cls, const std::string& name, const std::vector<Val>& args,
                           bool setter, const Val* assigned, Position at);
  [[noreturn]] void NoRowFits(const ClassInfo& cls, const std::string& name, const std::vector<Val>& args,
                              bool setter, const Val* assigned, Position at) const;
  Val CallRow(const Val& self, const MethodInfo& row, const std::vector<Val>& args, Position at,
              const Val* assigned = nullptr);
  Val CallMethod(const Val& object, const std::string& name, const std::vector<Val>& args, Position at,
                 const Val* assigned);
  Instance* InstanceOf(const Val& value);
  const ClassInfo& PluginClass(const Val& value, Position at, const std::string& what);
  const ClassInfo* PluginClassNamed(const std::string& name) const;
  Val New(const std::string& name, const std::vector<Val>& args, Position at);
  Val NewUserObject(const UserClass& cls, const std::vector<Val>& args, Position at);
  const Procedure* MethodOf(const UserClass& cls, const std::string& lowerName) const;
  Val CallProcedure(const Procedure& procedure, const UserClass* cls, const Val& me, const std::vector<Val>& args,
                    Position at);
  // A method of a program's class as the host calls it: the arguments come
  // in the declared types and the result goes back in the declared type.
  Value CallFromHost(const UserClass& cls, const Procedure& procedure, HostCall& call);
  Value ResultForHost(const Procedure& procedure, const DeclaredType& type, const Val& result);
  void DefineClasses();
  std::string DeclarationOf(const Procedure& method, const std::vector<const InterfaceInfo*>& interfaces);

  // ---- Expressions (Expressions.cpp)
  std::vector<Val> Evaluate(const std::vector<ExprPtr>& exprs);
  Val Evaluate(const Expr& expr);
  Val EvaluateName(const Expr& expr);
  // obj.Name: a field, a property, a method without arguments, or a class
  // constant. With `assigned`, stores the value instead.
  Val EvaluateMember(const Expr& expr, const Val* assigned);
  // callee(args): a method call, a procedure call, a built-in function or a
  // subscript. With `assigned`, calls the setter instead.
  Val EvaluateCall(const Expr& expr, const std::vector<Val>& args, const Val* assigned);
  std::optional<Val> Builtin(const Expr& callee, const std::vector<Val>& args);
  Val EvaluateUnary(const Expr& expr);
  Val EvaluateBinary(const Expr& expr);
  Val Compare(const Expr& expr, const Val& left, const Val& right);
  Val Arithmetic(const Expr& expr, const Val& left, const Val& right);
  bool Condition(const Expr& expr);

  // ---- Statements (Statements.cpp)
  Variable* FindVariable(const std::string& name);
  void Declare(Frame& frame, const std::string& name, const Type& type, Val value, Position at);
  void Assign(const Stmt& stmt);
  void CallStatement(const Stmt& stmt);
  void EvaluateCallee(const Expr& callee, const std::vector<Val>& args);
  Flow Execute(const Block& block, Frame& frame);
  Flow Execute(const Stmt& stmt, Frame& frame);
  Flow ExecuteDim(const Stmt& stmt, Frame& frame);
  Flow ExecuteReturn(const Stmt& stmt, Frame& frame);
  Flow ExecuteExit(const Stmt& stmt, Frame& frame);
  Flow ExecuteWhile(const Stmt& stmt, Frame& frame);
  Flow ExecuteFor(const Stmt& stmt, Frame& frame);
  Flow ExecuteForEach(const Stmt& stmt, Frame& frame);
  void Run();
  void Release();
  void DropInstances();
};

// Opens a scope of a frame for as long as it lives.
struct ScopeOpen {
  Frame& frame;
  explicit ScopeOpen(Frame& f) : frame(f) { frame.scopes.emplace_back(); }
  ~ScopeOpen() { frame.scopes.pop_back(); }
  ScopeOpen(const ScopeOpen&) = delete;
  ScopeOpen& operator=(const ScopeOpen&) = delete;
};

}  // namespace oskhost::basic

#endif  // OSKHOST_BASIC_RUNTIME_H
