// Values of a program, the types it names, and how values convert between
// the program's types and the host's.
#include <cmath>
#include <cstdlib>

#include "Lexer.h"
#include "Runtime.h"

namespace oskhost::basic {

// Each of these builders sets the kind tag and only the payload field that matches it.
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

// The bits of a uint64 go into the signed field, so values above INT64_MAX read as negative there.
// For example, 2^63 is stored as -2^63, and isUnsigned tells IntegerText and CompareIntegers to
// read it back as unsigned.
Val Unsigned(uint64_t v) {
  Val val = Integer(static_cast<int64_t>(v));
  val.isUnsigned = true;
  return val;
}

// An unsigned Val holding -1 prints as 18446744073709551615, and a signed one prints as -1.
std::string IntegerText(const Val& v) {
  return v.isUnsigned ? std::to_string(static_cast<uint64_t>(v.integer)) : std::to_string(v.integer);
}

// Returns -1, 0 or 1. A "high" value is an unsigned one whose stored bits are negative, meaning it
// lies above INT64_MAX. It outranks every value that is not high, so Unsigned(2^63) against
// Integer(5) gives 1. Non-high values all fit int64, so a signed compare orders them correctly.
int CompareIntegers(const Val& a, const Val& b) {
  const bool aHigh = a.isUnsigned && a.integer < 0, bHigh = b.isUnsigned && b.integer < 0;
  if (aHigh != bHigh) return aHigh ? 1 : -1;
  if (aHigh) {
    const uint64_t x = static_cast<uint64_t>(a.integer), y = static_cast<uint64_t>(b.integer);
    // Two high values are both unsigned, so they compare as uint64. The bool from x > y becomes 1
    // or 0.
    return x < y ? -1 : x > y;
  }
  return a.integer < b.integer ? -1 : a.integer > b.integer;
}

// Gives the kind names that Convert puts into its error messages. "?" covers a tag outside the
// enumerators.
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

// The pointer-width Integer counts as an integer kind; Boolean, Single and Double do not.
bool IsIntegerKind(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer: case TypeKind::Int8: case TypeKind::Int16: case TypeKind::Int32:
    case TypeKind::Int64: case TypeKind::UInt8: case TypeKind::UInt16: case TypeKind::UInt32:
    case TypeKind::UInt64: return true;
    default: return false;
  }
}

using State = Interpreter::State;

// The stored error is copied and cleared before the throw, so it is raised once and a later check
// passes.
void State::CheckPending() {
  if (pending) {
    RunError error = *pending;
    pending.reset();
    throw error;
  }
}

// ---------------------------------------------------------------------------
// Types

Type State::Resolve(const TypeName& name) {
  // The cache is keyed by the lower-cased name, so "integer" and "INTEGER" share one entry.
  // Variant and built-in types keep the spelling of the first name asked with.
  const std::string key = LowerWord(name.name);
  auto known = resolved.find(key);
  if (known != resolved.end()) return known->second;
  Type type = ResolveNew(name);
  resolved[key] = type;
  return type;
}

// The order of tests decides the result: Variant, then Object, then built-ins, then registered
// classes, then interfaces. A class flagged isVariant is skipped here.
Type State::ResolveNew(const TypeName& name) {
  Type type;
  type.name = name.name;
  const std::string lower = LowerWord(name.name);
  if (lower == "variant") return type;
  if (lower == "object") {
    type.kind = Type::Kind::Object;
    return type;
  }
  if (std::optional<TypeKind> builtin = BuiltinType(name.name)) {
    // Single resolves to Double and keeps its host kind. The host kind lets Convert tell UInt64
    // apart from the other integer types.
    type.host = *builtin;
    if (IsIntegerKind(*builtin)) type.kind = Type::Kind::Integer;
    else if (*builtin == TypeKind::Double || *builtin == TypeKind::Single) type.kind = Type::Kind::Double;
    else if (*builtin == TypeKind::Boolean) type.kind = Type::Kind::Boolean;
    else if (*builtin == TypeKind::String) type.kind = Type::Kind::String;
    else Fail(name.at, "the type " + name.name + " is not supported by oskhost run");
    return type;
  }
  // Classes are searched before interfaces, so when a class and an interface share a name, the
  // class wins.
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

Type State::ResolveDeclared(const DeclaredType& declared) {
  // A DeclaredType carries no position, so errors point at the current line, column 0.
  return Resolve(TypeName{declared.name, Position{line, 0}});
}

// Class, Interface, Object and Variant variables start as Nil.
Val State::Default(const Type& type) {
  switch (type.kind) {
    case Type::Kind::Integer: return Integer(0);
    case Type::Kind::Double: return Real(0);
    case Type::Kind::Boolean: return Boolean(false);
    case Type::Kind::String: return Text("");
    default: return Val();
  }
}

// The host kind is Int64, not UInt64, so Convert to this type clears isUnsigned.
Type State::IntegerType() {
  Type type;
  type.kind = Type::Kind::Integer;
  type.host = TypeKind::Int64;
  type.name = "Integer";
  return type;
}

// Gives null for non-object values. Otherwise it looks the class up by the name the host reports
// for the live handle.
const ClassInfo* State::ClassOf(const Val& value) const {
  if (value.kind != Val::Kind::Object) return nullptr;
  return host.FindClass(host.ClassNameOf(value.handle()));
}

// A Class type matches only the class's own name. An Interface type matches any name in the
// class's interface list, compared case-insensitively.
bool State::Implements(const ClassInfo* cls, const Type& type) const {
  if (cls == nullptr) return false;
  if (type.kind == Type::Kind::Class) return SameWord(cls->name, type.name);
  for (const std::string& name : cls->interfaces) {
    if (SameWord(name, type.name)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Conversions

int State::Cost(const Val& value, const Type& type) const {
  // -1 means no conversion exists. 0 is an exact match, Integer to Double is 1, anything to
  // Variant or Nil to an object type is 2, and a truncating Double to Integer is 3. For example,
  // an Integer value costs 1 against Double and 2 against Variant.
  switch (type.kind) {
    case Type::Kind::Integer: return value.kind == Val::Kind::Integer ? 0 : value.kind == Val::Kind::Double ? 3 : -1;
    case Type::Kind::Double: return value.kind == Val::Kind::Double ? 0 : value.kind == Val::Kind::Integer ? 1 : -1;
    case Type::Kind::Boolean: return value.kind == Val::Kind::Boolean ? 0 : -1;
    case Type::Kind::String: return value.kind == Val::Kind::String ? 0 : -1;
    // Variant accepts every kind, Nil included.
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

Val State::Convert(const Val& value, const Type& type, Position at, const std::string& what) const {
  // A String passed where Integer is needed gives "<what> must be Integer, not String". An object
  // reports its class, as in "not an object of class Foo".
  if (Cost(value, type) < 0) {
    std::string got = KindName(value.kind);
    if (const ClassInfo* cls = ClassOf(value)) got = cls->name;
    Fail(at, what + " must be " + (type.kind == Type::Kind::Variant ? std::string("a Variant") : type.name) +
                 ", not " + (value.kind == Val::Kind::Object ? "an object of class " + got : got));
  }
  if (type.kind == Type::Kind::Integer && value.kind == Val::Kind::Double) {
    // 9.2e18 is just below INT64_MAX, about 9.22e18, so the cast cannot overflow. NaN and
    // infinities are rejected. The cast truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (!std::isfinite(value.real) || std::fabs(value.real) >= 9.2e18) Fail(at, what + ": number out of range");
    return Integer(static_cast<int64_t>(value.real));
  }
  if (type.kind == Type::Kind::Integer) {
    Val converted = value;
    // The flag follows the target type: it is set only for UInt64 and cleared for every other
    // integer type.
    converted.isUnsigned = type.host == TypeKind::UInt64;
    return converted;
  }
  if (type.kind == Type::Kind::Double && value.kind == Val::Kind::Integer) return Real(static_cast<double>(value.integer));
  // Variant, Object, Class and Interface targets, and exact matches, pass the value through
  // unchanged.
  return value;
}

// ---------------------------------------------------------------------------
// Host values

Val State::FromObject(ObjectRef object) {
  // A nil handle becomes Nil. A live Variant is unwrapped into the plain value it holds.
  // `object`'s own reference is released when it goes out of scope.
  if (!object) return Val();
  if (std::optional<VariantContent> content = host.ReadVariant(object.get())) {
    switch (content->kind) {
      case VariantContent::Kind::Integer: return Integer(content->integer);
      case VariantContent::Kind::Double: return Real(content->real);
      case VariantContent::Kind::Boolean: return Boolean(content->boolean);
      case VariantContent::Kind::String: return Text(content->text);
      // VariantContent::object is borrowed, so a reference of its own is taken before recursing.
      case VariantContent::Kind::Object: return FromObject(ObjectRef::Retain(content->object));
    }
  }
  Val val;
  val.kind = Val::Kind::Object;
  // The shared_ptr lets every copy of this Val share one host reference, which is released when
  // the last copy dies.
  val.object = std::make_shared<ObjectRef>(std::move(object));
  return val;
}

// UInt64 is tested before IsIntegerKind so the value keeps its unsigned flag. Objects go through
// FromObject, so a Variant result arrives unwrapped.
Val State::FromHost(Value value) {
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

// Objects are handed over as a new reference to themselves rather than wrapped in a Variant.
// Integers pass their raw int64, without the unsigned flag.
ObjectRef State::ToVariant(const Val& value) {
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

// Declarations that do not parse are skipped, and the name is matched case-insensitively. The
// value is read in this order: quoted text with the quotes stripped, true or false in any case, a
// whole base-10 integer, then a double. For example, "4.5" stops strtoll at '.', so strtod yields
// Real 4.5.
Val State::Constant(const ClassInfo& cls, const std::string& name, Position at) {
  for (const std::string& text : cls.constants) {
    std::optional<ConstantDeclaration> constant = ParseConstant(text);
    if (!constant || !SameWord(constant->name, name)) continue;
    const std::string& v = constant->value;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return Text(v.substr(1, v.size() - 2));
    if (SameWord(v, "true") || SameWord(v, "false")) return Boolean(SameWord(v, "true"));
    char* end = nullptr;
    const long long integer = std::strtoll(v.c_str(), &end, 10);
    // A number is accepted only when the whole text is consumed. Empty text fails both tests,
    // since end stays at the start.
    if (end != v.c_str() && *end == '\0') return Integer(integer);
    const double real = std::strtod(v.c_str(), &end);
    if (end != v.c_str() && *end == '\0') return Real(real);
    Fail(at, "constant " + cls.name + "." + name + " has a value oskhost run cannot read: " + v);
  }
  Fail(at, "class " + cls.name + " has no constant " + name);
}

// Booleans print as "True" or "False", and Doubles print in the host's own format. Nil and objects
// cannot be printed.
std::string State::PrintText(const Val& value, Position at) {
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

}  // namespace oskhost::basic
