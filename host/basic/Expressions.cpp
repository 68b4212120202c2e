// Evaluating expressions: literals, names, members, calls, the built-in
// functions and the operators.
#include <cstdlib>

#include "Lexer.h"
#include "Runtime.h"

namespace oskhost::basic {

using State = Interpreter::State;

// Evaluates left to right, so side effects of earlier arguments happen first.
std::vector<Val> State::Evaluate(const std::vector<ExprPtr>& exprs) {
  std::vector<Val> values;
  for (const ExprPtr& expr : exprs) values.push_back(Evaluate(*expr));
  return values;
}

Val State::Evaluate(const Expr& expr) {
  switch (expr.kind) {
    case Expr::Kind::Integer: return Integer(expr.integer);
    case Expr::Kind::Double: return Real(expr.real);
    case Expr::Kind::String: return Text(expr.literal);
    // A Boolean literal is held in integer, and any non-zero value is True.
    case Expr::Kind::Boolean: return Boolean(expr.integer != 0);
    case Expr::Kind::Nil: return Val();
    case Expr::Kind::Me:
      // Me needs a current frame whose me is an object. CallProcedure and NewUserObject supply one
      // for methods and initialisers; a plain procedure's frame holds a default Val.
      if (frames.empty() || frames.back()->me.kind != Val::Kind::Object) Fail(expr.at, "Self is used outside a method");
      return frames.back()->me;
    case Expr::Kind::Name: return EvaluateName(expr);
    case Expr::Kind::Member: return EvaluateMember(expr, nullptr);
    case Expr::Kind::Call: return EvaluateCall(expr, Evaluate(expr.args), nullptr);
    case Expr::Kind::New: return New(expr.name, Evaluate(expr.args), expr.at);
    case Expr::Kind::Unary: return EvaluateUnary(expr);
    case Expr::Kind::Binary: return EvaluateBinary(expr);
  }
  Fail(expr.at, "unknown expression");
}

// A variable wins. Otherwise the bare name is a call with no arguments, which covers procedures,
// methods of the current class and built-ins.
Val State::EvaluateName(const Expr& expr) {
  if (Variable* variable = FindVariable(expr.name)) return variable->value;
  return EvaluateCall(expr, {}, nullptr);
}

Val State::EvaluateMember(const Expr& expr, const Val* assigned) {
  const Expr& left = *expr.left;
  // A name that is no variable but names a plug-in class reads a class constant; a variable of the
  // same name shadows the class.
  if (left.kind == Expr::Kind::Name && FindVariable(left.name) == nullptr) {
    if (const ClassInfo* cls = PluginClassNamed(left.name)) {
      if (assigned != nullptr) Fail(expr.at, "cannot assign to the constant " + cls->name + "." + expr.name);
      return Constant(*cls, expr.name, expr.at);
    }
  }
  const Val object = Evaluate(left);
  // For an object of a program class, a field comes before a method of the same name. Assigning to
  // a field converts the value to the field's type and yields Nil.
  if (Instance* instance = InstanceOf(object)) {
    auto field = instance->fields.find(LowerWord(expr.name));
    if (field != instance->fields.end()) {
      if (assigned == nullptr) return field->second.value;
      field->second.value = Convert(*assigned, field->second.type, expr.at, expr.name);
      return Val();
    }
    return CallMethod(object, expr.name, {}, expr.at, assigned);
  }
  // On a plug-in object a property is read through the host. A name that is no property, and every
  // assignment, goes to CallMethod, where Choose picks a method or setter row.
  if (assigned == nullptr) {
    const ClassInfo& cls = PluginClass(object, expr.at, "reading ." + expr.name);
    if (const PropertyInfo* property = cls.FindProperty(expr.name)) {
      try {
        Val result = FromHost(host.Get(object.handle(), property->name));
        CheckPending();
        return result;
      } catch (const HostError& e) {
        Fail(expr.at, e.what());
      }
    }
  }
  return CallMethod(object, expr.name, {}, expr.at, assigned);
}

Val State::EvaluateCall(const Expr& expr, const std::vector<Val>& args, const Val* assigned) {
  // For a Call the callee is its left side; a bare Name or Member passed from EvaluateName or
  // EvaluateMember is its own callee.
  const Expr& callee = expr.kind == Expr::Kind::Call ? *expr.left : expr;
  if (callee.kind == Expr::Kind::Member) {
    const Expr& left = *callee.left;
    // obj.Method(args) becomes a method call unless obj is a plug-in class name. Class.Name(args)
    // falls through to the end, where the constant is read and subscripted.
    if (!(left.kind == Expr::Kind::Name && FindVariable(left.name) == nullptr && PluginClassNamed(left.name))) {
      return CallMethod(Evaluate(left), callee.name, args, callee.at, assigned);
    }
  }
  if (callee.kind == Expr::Kind::Name) {
    // Without arguments a variable just yields its value; with them, its object is subscripted.
    if (Variable* variable = FindVariable(callee.name)) {
      if (expr.kind != Expr::Kind::Call) return variable->value;
      // tokens(1): the subscript operator of the object.
      const Val object = variable->value;
      return CallMethod(object, "Operator_Subscript", args, expr.at, assigned);
    }
    if (assigned != nullptr) Fail(callee.at, "cannot assign to " + callee.name);
    // Lookup order for a bare name: methods of the current class called with the current Me, then
    // the program's procedures, then the built-ins, and only then an error.
    if (!frames.empty() && frames.back()->cls != nullptr) {
      if (const Procedure* method = MethodOf(*frames.back()->cls, LowerWord(callee.name))) {
        return CallProcedure(*method, frames.back()->cls, frames.back()->me, args, callee.at);
      }
    }
    auto procedure = procedures.find(LowerWord(callee.name));
    if (procedure != procedures.end()) return CallProcedure(*procedure->second, nullptr, Val(), args, callee.at);
    if (std::optional<Val> result = Builtin(callee, args)) return *result;
    Fail(callee.at, "unknown name " + callee.name);
  }
  // (expression)(args), obj.Items(1) and the like: the subscript of the value.
  const Val object = Evaluate(callee);
  return CallMethod(object, "Operator_Subscript", args, expr.at, assigned);
}

std::optional<Val> State::Builtin(const Expr& callee, const std::vector<Val>& args) {
  const std::string name = LowerWord(callee.name);
  // one checks for exactly one argument of kind; when a Double is wanted, any number is accepted.
  auto one = [&](Val::Kind kind, const char* type) -> const Val& {
    if (args.size() != 1) Fail(callee.at, callee.name + " takes one argument");
    if (args[0].kind != kind && !(kind == Val::Kind::Double && args[0].IsNumber())) {
      Fail(callee.at, callee.name + " takes " + type + ", not " + KindName(args[0].kind));
    }
    return args[0];
  };
  if (name == "str") {
    if (args.size() != 1) Fail(callee.at, "Str takes one argument");
    const Val& v = args[0];
    // Str accepts Integer, Double, Boolean and String (returned unchanged); a Boolean gives "True"
    // or "False".
    if (v.kind == Val::Kind::Integer) return Text(IntegerText(v));
    if (v.kind == Val::Kind::Double) return Text(Host::DoubleText(v.real));
    if (v.kind == Val::Kind::Boolean) return Text(v.boolean ? "True" : "False");
    if (v.kind == Val::Kind::String) return v;
    Fail(callee.at, "Str takes a number, not " + std::string(KindName(v.kind)));
  }
  if (name == "val") {
    const std::string& text = one(Val::Kind::String, "a String").text;
    // strtod reads the longest number at the front, so "12abc" gives 12.0, and it gives 0 when
    // there is none. The result is always Real.
    return Real(std::strtod(text.c_str(), nullptr));
  }
  if (name == "len") {
    const std::string& text = one(Val::Kind::String, "a String").text;
    return Integer(static_cast<int64_t>(Host::CharCount(text)));
  }
  // Any other name is not a built-in; nullopt lets EvaluateCall report the unknown name.
  return std::nullopt;
}

Val State::EvaluateUnary(const Expr& expr) {
  const Val value = Evaluate(*expr.left);
  if (expr.op == Operator::Negate) {
    if (value.kind == Val::Kind::Integer) {
      // INT64_MIN has no positive counterpart in 64 bits, so negating it fails rather than
      // wrapping.
      if (value.integer == INT64_MIN) Fail(expr.at, "integer overflow");
      return Integer(-value.integer);
    }
    if (value.kind == Val::Kind::Double) return Real(-value.real);
    Fail(expr.at, "'-' needs a number, not " + std::string(KindName(value.kind)));
  }
  // Not is logical on a Boolean and bitwise on an Integer, so Not 0 gives -1.
  if (value.kind == Val::Kind::Boolean) return Boolean(!value.boolean);
  if (value.kind == Val::Kind::Integer) return Integer(~value.integer);
  Fail(expr.at, "Not needs a Boolean or an Integer, not " + std::string(KindName(value.kind)));
}

Val State::EvaluateBinary(const Expr& expr) {
  const Operator op = expr.op;
  const bool logical = op == Operator::And || op == Operator::Or;
  const Val left = Evaluate(*expr.left);
  // With a Boolean left side, And and Or skip the right side when the left decides; otherwise the
  // right side, which must also be Boolean, is the result.
  if (logical && left.kind == Val::Kind::Boolean) {
    // Booleans short-circuit.
    if (op == Operator::And && !left.boolean) return Boolean(false);
    if (op == Operator::Or && left.boolean) return Boolean(true);
    const Val right = Evaluate(*expr.right);
    if (right.kind != Val::Kind::Boolean) Fail(expr.at, std::string(OperatorText(op)) + " needs two Booleans");
    return right;
  }
  const Val right = Evaluate(*expr.right);
  // Two Integers combine bitwise: 6 And 3 gives 2, and 6 Or 3 gives 7. Any other mix, including an
  // Integer with a Boolean, fails.
  if (logical) {
    if (left.kind != Val::Kind::Integer || right.kind != Val::Kind::Integer) {
      Fail(expr.at, "'" + std::string(OperatorText(op)) + "' cannot combine " + KindName(left.kind) + " and " +
                        KindName(right.kind));
    }
    return Integer(op == Operator::And ? (left.integer & right.integer) : (left.integer | right.integer));
  }
  // Is compares identity by handle, so two Nil values are the same and two equal-looking objects
  // differ.
  if (op == Operator::Is) {
    if ((left.kind != Val::Kind::Object && left.kind != Val::Kind::Nil) ||
        (right.kind != Val::Kind::Object && right.kind != Val::Kind::Nil)) {
      Fail(expr.at, "Is compares objects");
    }
    return Boolean(left.handle() == right.handle());
  }
  switch (op) {
    case Operator::Equal: case Operator::NotEqual: case Operator::Less: case Operator::Greater:
    case Operator::LessEqual: case Operator::GreaterEqual:
      return Compare(expr, left, right);
    default:
      return Arithmetic(expr, left, right);
  }
}

// =, <>, <, >, <= and >=: numbers by value, strings by the host's rule,
// Booleans and objects for (in)equality only.
Val State::Compare(const Expr& expr, const Val& left, const Val& right) {
  const Operator op = expr.op;
  const bool equality = op == Operator::Equal || op == Operator::NotEqual;
  int order = 0;
  // Two Integers are compared as integers, since as doubles 9007199254740993 and 9007199254740992
  // would look equal. A mix with a Double compares as doubles.
  if (left.IsNumber() && right.IsNumber()) {
    if (left.kind == Val::Kind::Integer && right.kind == Val::Kind::Integer) {
      order = CompareIntegers(left, right);
    } else {
      // The second test yields 1 or 0, so order ends up -1, 0 or 1.
      order = left.Number() < right.Number() ? -1 : left.Number() > right.Number();
    }
  } else if (left.kind == Val::Kind::String && right.kind == Val::Kind::String) {
    // Without regard to letter case, by the host's own rule (StrComp mode 1).
    order = host.CompareText(left.text, right.text, 1);
  } else if (left.kind == Val::Kind::Boolean && right.kind == Val::Kind::Boolean && equality) {
    // Booleans and objects get only 0 or 1 and are allowed only with = and <>; ordering them fails
    // in the last branch.
    order = left.boolean == right.boolean ? 0 : 1;
  } else if ((left.kind == Val::Kind::Object || left.kind == Val::Kind::Nil) &&
             (right.kind == Val::Kind::Object || right.kind == Val::Kind::Nil) && equality) {
    order = left.handle() == right.handle() ? 0 : 1;
  } else {
    Fail(expr.at, "'" + std::string(OperatorText(op)) + "' cannot combine " + KindName(left.kind) + " and " +
                      KindName(right.kind));
  }
  switch (op) {
    case Operator::Equal: return Boolean(order == 0);
    case Operator::NotEqual: return Boolean(order != 0);
    case Operator::Less: return Boolean(order < 0);
    case Operator::Greater: return Boolean(order > 0);
    case Operator::LessEqual: return Boolean(order <= 0);
    default: return Boolean(order >= 0);
  }
}

// +, -, *, /, \ and Mod; + also joins two strings.
Val State::Arithmetic(const Expr& expr, const Val& left, const Val& right) {
  const Operator op = expr.op;
  // + joins only two strings; a string with a number fails below.
  if (op == Operator::Add && left.kind == Val::Kind::String && right.kind == Val::Kind::String) {
    return Text(left.text + right.text);
  }
  if (!left.IsNumber() || !right.IsNumber()) {
    Fail(expr.at, "'" + std::string(OperatorText(op)) + "' cannot combine " + KindName(left.kind) + " and " +
                      KindName(right.kind));
  }
  // / always gives a Real, so 7 / 2 is 3.5.
  if (op == Operator::Divide) return Real(left.Number() / right.Number());
  if (op == Operator::IntegerDivide || op == Operator::Modulo) {
    const int64_t a = left.kind == Val::Kind::Integer ? left.integer
                                                      : Convert(left, IntegerType(), expr.at, "the left operand").integer;
    const int64_t b = right.kind == Val::Kind::Integer
                          ? right.integer
                          : Convert(right, IntegerType(), expr.at, "the right operand").integer;
    if (b == 0) Fail(expr.at, "division by zero");
    if (a == INT64_MIN && b == -1) Fail(expr.at, "integer overflow");
    return Integer(op == Operator::IntegerDivide ? a / b : a % b);
  }
  // Two Integers stay Integer with +, - and *, and fail on overflow instead of wrapping; the last
  // branch is *. Any Double makes the result Real.
  if (left.kind == Val::Kind::Integer && right.kind == Val::Kind::Integer) {
    int64_t result = 0;
    bool overflow = false;
    if (op == Operator::Add) overflow = __builtin_add_overflow(left.integer, right.integer, &result);
    else if (op == Operator::Subtract) overflow = __builtin_sub_overflow(left.integer, right.integer, &result);
    else overflow = __builtin_mul_overflow(left.integer, right.integer, &result);
    if (overflow) Fail(expr.at, "integer overflow");
    return Integer(result);
  }
  const double a = left.Number(), b = right.Number();
  return Real(op == Operator::Add ? a + b : op == Operator::Subtract ? a - b : a * b);
}

// Conditions take only Booleans, so an Integer such as 1 fails rather than counting as true.
bool State::Condition(const Expr& expr) {
  const Val value = Evaluate(expr);
  if (value.kind != Val::Kind::Boolean) {
    Fail(expr.at, "a condition must be a Boolean, not " + std::string(KindName(value.kind)));
  }
  return value.boolean;
}

}  // namespace oskhost::basic
