// Executing statements: variables and scopes, assignments and calls, the
// loops, and the program's top level.
#include "Lexer.h"
#include "Runtime.h"

namespace oskhost::basic {

using State = Interpreter::State;

// An interrupt is checked before the step count, so it stops the program even with no step limit.
// A maxSteps of 0 means no limit. Steps are counted with a pre-increment, so with a limit of 3 the
// fourth call fails.
void State::Step() {
  if (limits.interrupted != nullptr && *limits.interrupted != 0) throw RunError(line, "interrupted", true);
  if (limits.maxSteps != 0 && ++steps > limits.maxSteps) {
    Fail({}, "stopped after " + std::to_string(limits.maxSteps) + " steps (the limit --max-steps sets)");
  }
}

// ---------------------------------------------------------------------------
// Names

Variable* State::FindVariable(const std::string& name) {
  // Names are matched in lower case. The search goes from the innermost scope of the current frame
  // outward, then the fields of Me, then the globals. A local therefore hides a field, which hides
  // a global. The locals of calling frames are never searched.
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

// Only the innermost scope is checked for a clash, so a Dim may hide a variable of an outer scope,
// a field or a global. The frame must have at least one scope open.
void State::Declare(Frame& frame, const std::string& name, const Type& type, Val value, Position at) {
  Scope& scope = frame.scopes.back();
  const std::string lower = LowerWord(name);
  if (scope.count(lower)) Fail(at, name + " is already declared here");
  scope[lower] = Variable{type, std::move(value)};
}

// ---------------------------------------------------------------------------
// Assignments and calls

void State::Assign(const Stmt& stmt) {
  // The value is evaluated before the target is looked up, so an error in the value is reported
  // first. For a member or call target, the value is passed as `assigned`, which stores it instead
  // of reading it.
  const Val value = Evaluate(*stmt.value);
  const Expr& target = *stmt.target;
  if (target.kind == Expr::Kind::Name) {
    Variable* variable = FindVariable(target.name);
    if (variable == nullptr) Fail(target.at, target.name + " is not declared (declare it with Dim)");
    variable->value = Convert(value, variable->type, stmt.at, target.name);
  } else if (target.kind == Expr::Kind::Member) {
    EvaluateMember(target, &value);
  } else if (target.kind == Expr::Kind::Call) {
    // The target's own arguments are evaluated after the value.
    EvaluateCall(target, Evaluate(target.args), &value);
  } else {
    Fail(target.at, "cannot assign to this");
  }
}

void State::CallStatement(const Stmt& stmt) {
  const Expr& target = *stmt.target;
  // With no arguments, the target is evaluated only for what it does, and its result is dropped,
  // as in "obj.Run" or "Show()".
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

void State::EvaluateCallee(const Expr& callee, const std::vector<Val>& args) {
  if (callee.kind == Expr::Kind::Member) {
    CallMethod(Evaluate(*callee.left), callee.name, args, callee.at, nullptr);
    return;
  }
  // A variable followed by arguments is refused, so that "x 5" is not taken as a call on x's
  // value.
  if (FindVariable(callee.name) != nullptr) Fail(callee.at, callee.name + " is a variable, not a Sub");
  EvaluateCall(callee, args, nullptr);
}

// ---------------------------------------------------------------------------
// Statements

Flow State::Execute(const Block& block, Frame& frame) {
  // Each block opens its own scope, so a Dim inside an If or loop body is gone when the block
  // ends, even when an error is thrown. The first flow that is not Normal ends the block and is
  // passed up.
  ScopeOpen scope(frame);
  for (const auto& stmt : block) {
    const Flow flow = Execute(*stmt, frame);
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

Flow State::Execute(const Stmt& stmt, Frame& frame) {
  // The line is set before Step, so a step-limit or interrupt error reports this statement's line.
  line = stmt.at.line;
  Step();
  switch (stmt.kind) {
    case Stmt::Kind::Dim: return ExecuteDim(stmt, frame);
    case Stmt::Kind::Assign: Assign(stmt); return Flow::Normal;
    case Stmt::Kind::Call: CallStatement(stmt); return Flow::Normal;
    case Stmt::Kind::Print:
      // Each line goes out at once, so that a long run shows how far it got.
      out << (stmt.value ? PrintText(Evaluate(*stmt.value), stmt.at) : std::string()) << "\n" << std::flush;
      return Flow::Normal;
    case Stmt::Kind::If:
      // Only the first branch whose condition holds, or the Else, runs; the conditions after it
      // are not evaluated.
      for (const Branch& branch : stmt.branches) {
        if (branch.condition == nullptr || Condition(*branch.condition)) return Execute(branch.body, frame);
      }
      return Flow::Normal;
    case Stmt::Kind::While: return ExecuteWhile(stmt, frame);
    case Stmt::Kind::For: return ExecuteFor(stmt, frame);
    case Stmt::Kind::ForEach: return ExecuteForEach(stmt, frame);
    case Stmt::Kind::Return: return ExecuteReturn(stmt, frame);
    case Stmt::Kind::Exit: return ExecuteExit(stmt, frame);
  }
  return Flow::Normal;
}

Flow State::ExecuteDim(const Stmt& stmt, Frame& frame) {
  // The initial value is evaluated before Declare, so in "Dim x As Integer = x" the right side
  // sees an outer x, or fails.
  const Type type = Resolve(stmt.type);
  Val value = Default(type);
  if (stmt.isNew) value = New(stmt.type.name, Evaluate(stmt.args), stmt.at);
  else if (stmt.value) value = Convert(Evaluate(*stmt.value), type, stmt.at, stmt.name);
  Declare(frame, stmt.name, type, std::move(value), stmt.at);
  return Flow::Normal;
}

Flow State::ExecuteReturn(const Stmt& stmt, Frame& frame) {
  if (frame.procedure == nullptr) Fail(stmt.at, "Return outside a Sub or Function");
  if (frame.procedure->isFunction) {
    if (!stmt.value) Fail(stmt.at, "Return in a Function needs a value");
    // The result is converted to the Function's declared type and kept in the frame. Flow::Return
    // then unwinds every enclosing block up to the procedure.
    frame.result = Convert(Evaluate(*stmt.value), Resolve(frame.procedure->result), stmt.at,
                           "the result of " + frame.procedure->name);
  } else if (stmt.value) {
    Fail(stmt.at, "Return in a Sub takes no value");
  }
  return Flow::Return;
}

Flow State::ExecuteExit(const Stmt& stmt, Frame& frame) {
  switch (stmt.exit) {
    case ExitKind::For: return Flow::ExitFor;
    case ExitKind::While: return Flow::ExitWhile;
    case ExitKind::Sub:
    case ExitKind::Function:
      if (frame.procedure == nullptr) {
        Fail(stmt.at, std::string("Exit ") + (stmt.exit == ExitKind::Sub ? "sub" : "function") +
                          " outside a Sub or Function");
      }
      // Exit Sub and Exit Function leave like a Return without a value, so frame.result keeps
      // whatever was last stored.
      return Flow::Return;
  }
  return Flow::Return;
}

Flow State::ExecuteWhile(const Stmt& stmt, Frame& frame) {
  // The condition is tested before each pass. Step is also counted once per pass, so a While with
  // an empty body still counts steps and can be interrupted. Exit For and Return pass out to the
  // enclosing construct.
  while (Condition(*stmt.value)) {
    Step();
    const Flow flow = Execute(stmt.body, frame);
    if (flow == Flow::ExitWhile) break;
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

Flow State::ExecuteFor(const Stmt& stmt, Frame& frame) {
  // This scope holds a counter declared with As. Without As, the counter is an existing variable,
  // and it keeps its last value after the loop.
  ScopeOpen scope(frame);
  if (stmt.hasType) Declare(frame, stmt.name, Resolve(stmt.type), Val(), stmt.at);
  Variable* counter = FindVariable(stmt.name);
  if (counter == nullptr) Fail(stmt.at, stmt.name + " is not declared (write For " + stmt.name + " As Integer = ...)");
  if (counter->type.kind != Type::Kind::Integer && counter->type.kind != Type::Kind::Double) {
    Fail(stmt.at, "the loop variable " + stmt.name + " must be a number");
  }
  const Type type = counter->type;
  // From, To and Step are each evaluated once, before the first pass, and converted to the
  // counter's type. Step defaults to 1.
  const Val from = Convert(Evaluate(*stmt.from), type, stmt.at, "the start of the loop");
  const Val to = Convert(Evaluate(*stmt.to), type, stmt.at, "the end of the loop");
  const Val step = stmt.step ? Convert(Evaluate(*stmt.step), type, stmt.at, "the step of the loop")
                             : Convert(Integer(1), type, stmt.at, "the step");
  if (step.Number() == 0) Fail(stmt.at, "a For loop's Step must not be 0");
  counter->value = from;
  for (;;) {
    // The counter is fetched again by name on each pass instead of reusing the pointer found
    // before the body ran.
    counter = FindVariable(stmt.name);
    const Val now = counter->value;
    const bool more = step.Number() > 0 ? now.Number() <= to.Number() : now.Number() >= to.Number();
    // Integer counters are compared exactly as int64 values, not through double. For example, 5 To
    // 0 Step -2 runs with 5, 3 and 1, and stops at -1. In that case `more` is not used.
    if (type.kind == Type::Kind::Integer && now.kind == Val::Kind::Integer) {
      if (step.integer > 0 ? now.integer > to.integer : now.integer < to.integer) break;
    } else if (!more) {
      break;
    }
    Step();
    const Flow flow = Execute(stmt.body, frame);
    // Only Exit For is stopped here. An Exit While inside a For goes on out to the enclosing
    // While.
    if (flow == Flow::ExitFor) break;
    if (flow != Flow::Normal) return flow;
    counter = FindVariable(stmt.name);
    if (type.kind == Type::Kind::Integer) {
      int64_t next = 0;
      // When adding the step would overflow, the loop ends instead of wrapping. For example, with
      // To at the int64 maximum, the pass for the maximum runs and then the loop stops.
      if (__builtin_add_overflow(counter->value.integer, step.integer, &next)) break;
      counter->value = Integer(next);
    } else {
      counter->value = Real(counter->value.real + step.real);
    }
  }
  return Flow::Normal;
}

// The host's For Each: "Iterator() as Iterator", then MoveNext and Value on
// what it returns until MoveNext is false.
Flow State::ExecuteForEach(const Stmt& stmt, Frame& frame) {
  // The container is evaluated once and must be a plug-in object. After each host call,
  // CheckPending raises any error from a program method the plug-in called. A HostError becomes a
  // run error at the For Each line.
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
      Step();
      // Each item gets a fresh scope, so the loop variable is declared anew on each pass and is
      // not visible after the loop.
      ScopeOpen scope(frame);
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

// ---------------------------------------------------------------------------
// The program

void State::Run() {
  // All procedures are registered by lower-cased name before anything runs, so the main code may
  // call one declared later. Two procedures with the same name fail.
  for (const auto& procedure : program.procedures) {
    const std::string lower = LowerWord(procedure->name);
    if (procedures.count(lower)) Fail(procedure->at, "the name " + procedure->name + " is already used");
    procedures[lower] = procedure.get();
  }
  DefineClasses();
  Frame main;
  main.scopes.emplace_back();
  // The main frame has one scope and stays on the call stack for the whole run.
  Entered entered(*this, main, Position{1, 1});
  for (const auto& stmt : program.main) {
    // A second Dim of a global is caught here, since each global has left the main scope and
    // Declare's own check cannot see it.
    if (stmt->kind == Stmt::Kind::Dim && globals.count(LowerWord(stmt->name))) {
      Fail(stmt->at, stmt->name + " is already declared");
    }
    const Flow flow = Execute(*stmt, main);
    // Top-level variables are visible to procedures: they live in globals
    // until Release.
    if (stmt->kind == Stmt::Kind::Dim) {
      // The entry exists, because Declare throws when it fails. A top-level Dim always lands in
      // the front scope, since Execute opens no scope for a single statement.
      auto it = main.scopes.front().find(LowerWord(stmt->name));
      globals[it->first] = std::move(it->second);
      main.scopes.front().erase(it);
    }
    if (flow != Flow::Normal) Fail(stmt->at, "Return or Exit outside a Sub, Function or loop");
  }
}

void State::Release() {
  // Clearing the globals drops the top-level values, together with their shares of host objects.
  released = true;
  globals.clear();
}

void State::DropInstances() {
  // Objects of the program's classes that are still alive (held by a
  // plug-in, or in a cycle) give up what their fields hold.
  while (!instances.empty()) {
    // Each instance is moved out and erased before it is destroyed, and the loop restarts from
    // begin() every time. Changes to the map during destruction therefore touch no iterator in
    // use. The loop ends only when the map is empty.
    std::unique_ptr<Instance> gone = std::move(instances.begin()->second);
    instances.erase(instances.begin());
  }
}

}  // namespace oskhost::basic
