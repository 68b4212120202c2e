// Parser of method and constant declarations.
#include "oskhost/Declaration.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace oskhost {

namespace {

struct BuiltinName {
  const char* name;
  TypeKind kind;
};

// Looked up case-insensitively by BuiltinType. "Variant" yields the Object kind, but the declared
// name is kept as written.
const BuiltinName kBuiltins[] = {
    {"Integer", TypeKind::Integer}, {"Int8", TypeKind::Int8},     {"Int16", TypeKind::Int16},
    {"Int32", TypeKind::Int32},     {"Int64", TypeKind::Int64},   {"UInt8", TypeKind::UInt8},
    {"UInt16", TypeKind::UInt16},   {"UInt32", TypeKind::UInt32}, {"UInt64", TypeKind::UInt64},
    {"Boolean", TypeKind::Boolean}, {"Single", TypeKind::Single}, {"Double", TypeKind::Double},
    {"Ptr", TypeKind::Ptr},         {"String", TypeKind::String}, {"Object", TypeKind::Object},
    {"Variant", TypeKind::Object},
};


// Casting to unsigned char keeps bytes above 0x7F from passing a negative value to the <cctype>
// functions.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A small cursor over the declaration text.
class Scanner {
 public:
  // Keeps a reference to the text, so the Scanner must not outlive the string it was given.
  explicit Scanner(const std::string& text) : text_(text) {}

  // Only spaces and tabs are skipped. Newlines and other whitespace stop the scan.
  void SkipSpaces() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipSpaces();
    return pos_ >= text_.size();
  }
  bool Take(char c) {
    SkipSpaces();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Returns an empty string without moving past the spaces when the next character cannot start a
  // name, for example a digit or '('.
  std::string Identifier() {
    SkipSpaces();
    std::size_t start = pos_;
    if (pos_ < text_.size() && IsIdentStart(text_[pos_])) {
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  // Takes a keyword (any letter case) followed by a non-identifier character.
  bool Keyword(const char* word) {
    SkipSpaces();
    std::size_t save = pos_;
    std::string ident = Identifier();
    if (!ident.empty() && SameName(ident, word)) return true;
    pos_ = save;
    return false;
  }
  // Takes everything left, trims trailing spaces and tabs, and leaves the scanner at its end.
  std::string Rest() {
    SkipSpaces();
    std::string rest = text_.substr(pos_);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    pos_ = text_.size();
    return rest;
  }
  std::size_t Position() const { return pos_; }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

// Always returns false, so callers can write `return Fail(...)`. Passing a null `error` simply
// discards the message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Expects `as Name`. `what` only names the part being parsed in the error message.
bool ParseType(Scanner& scan, DeclaredType& type, std::string* error, const std::string& what) {
  if (!scan.Keyword("as")) return Fail(error, "missing 'as' after " + what);
  std::string name = scan.Identifier();
  if (name.empty()) return Fail(error, "missing type name after 'as' in " + what);
  type.name = name;
  // Names that are not built in ("Variant" is) are interfaces or classes,
  // passed as objects and checked against the registry later.
  std::optional<TypeKind> kind = BuiltinType(name);
  // An unknown name is taken as an object type. `builtin` records whether the name was found in
  // kBuiltins.
  type.kind = kind ? *kind : TypeKind::Object;
  type.builtin = kind.has_value();
  return true;
}

}  // namespace

std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Compares only ASCII case. Differing lengths are rejected before any characters are compared.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Integer takes the platform's pointer width, for example 8 bytes on a 64-bit build. The trailing
// return covers values outside the enumerators.
std::size_t TypeWidth(TypeKind kind) {
  switch (kind) {
    case TypeKind::Void: return 0;
    case TypeKind::Integer: return sizeof(intptr_t);
    case TypeKind::Int8: case TypeKind::UInt8: case TypeKind::Boolean: return 1;
    case TypeKind::Int16: case TypeKind::UInt16: return 2;
    case TypeKind::Int32: case TypeKind::UInt32: case TypeKind::Single: return 4;
    case TypeKind::Int64: case TypeKind::UInt64: case TypeKind::Double: return 8;
    case TypeKind::Ptr: case TypeKind::String: case TypeKind::Object: return sizeof(void*);
  }
  return 0;
}

const char* TypeKindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::Void: return "nothing";
    case TypeKind::Integer: return "Integer";
    case TypeKind::Int8: return "Int8";
    case TypeKind::Int16: return "Int16";
    case TypeKind::Int32: return "Int32";
    case TypeKind::Int64: return "Int64";
    case TypeKind::UInt8: return "UInt8";
    case TypeKind::UInt16: return "UInt16";
    case TypeKind::UInt32: return "UInt32";
    case TypeKind::UInt64: return "UInt64";
    case TypeKind::Boolean: return "Boolean";
    case TypeKind::Single: return "Single";
    case TypeKind::Double: return "Double";
    case TypeKind::Ptr: return "Ptr";
    case TypeKind::String: return "String";
    case TypeKind::Object: return "Object";
  }
  return "?";
}

// Linear scan of the table. Returns the first entry whose name matches in any letter case.
std::optional<TypeKind> BuiltinType(const std::string& name) {
  for (const BuiltinName& builtin : kBuiltins) {
    if (SameName(name, builtin.name)) return builtin.kind;
  }
  return std::nullopt;
}

bool Declaration::IsConstructor() const { return SameName(name, "Constructor"); }

// Parameter names are left out and type names are lowercased. For example, "(x as Int32, assigns v
// as String)" gives "int32,assigns string", so declarations differing only in letter case share a
// signature.
std::string Declaration::Signature() const {
  std::string signature;
  for (const Parameter& param : params) {
    if (!signature.empty()) signature += ',';
    if (param.assigns) signature += "assigns ";
    signature += AsciiLower(param.type.name);
  }
  return signature;
}

// Accepts `Name( [assigns] param as Type, ... ) [as Type]`, with spaces and tabs allowed between
// tokens.
std::optional<Declaration> ParseDeclaration(const std::string& text, std::string* error) {
  Declaration decl;
  decl.text = text;
  Scanner scan(text);
  decl.name = scan.Identifier();
  if (decl.name.empty()) {
    Fail(error, "declaration does not start with a name");
    return std::nullopt;
  }
  if (!scan.Take('(')) {
    Fail(error, "missing '(' after '" + decl.name + "'");
    return std::nullopt;
  }
  // An immediate ')' means no parameters, so the loop is skipped.
  if (!scan.Take(')')) {
    for (;;) {
      Parameter param;
      // The keyword is optional. When absent, the scanner is back at the parameter name.
      param.assigns = scan.Keyword("assigns");
      param.name = scan.Identifier();
      if (param.name.empty()) {
        // Position is zero-based, so the +1 reports a one-based column.
        Fail(error, "missing parameter name at position " + std::to_string(scan.Position() + 1));
        return std::nullopt;
      }
      if (!ParseType(scan, param.type, error, "parameter '" + param.name + "'")) return std::nullopt;
      decl.params.push_back(param);
      if (scan.Take(')')) break;
      if (!scan.Take(',')) {
        Fail(error, "expected ',' or ')' after parameter '" + param.name + "'");
        return std::nullopt;
      }
    }
  }
  // This runs after all parameters are read. For example, "F(assigns a as Integer, b as Integer)"
  // fails here rather than at parse time.
  for (std::size_t i = 0; i < decl.params.size(); ++i) {
    if (decl.params[i].assigns && i + 1 != decl.params.size()) {
      Fail(error, "only the last parameter can be 'assigns'");
      return std::nullopt;
    }
  }
  // A result type is optional. Anything left after ')' must be `as Type`, with nothing after it.
  if (!scan.AtEnd()) {
    DeclaredType result;
    if (!ParseType(scan, result, error, "the result")) return std::nullopt;
    decl.result = result;
    if (!scan.AtEnd()) {
      Fail(error, "unexpected text after the result type: '" + scan.Rest() + "'");
      return std::nullopt;
    }
  }
  return decl;
}

// Accepts `Name = value`. The value is kept as raw text with trailing spaces trimmed and is not
// parsed further.
std::optional<ConstantDeclaration> ParseConstant(const std::string& text, std::string* error) {
  Scanner scan(text);
  ConstantDeclaration constant;
  constant.name = scan.Identifier();
  if (constant.name.empty()) {
    Fail(error, "constant does not start with a name");
    return std::nullopt;
  }
  if (!scan.Take('=')) {
    Fail(error, "missing '=' after constant '" + constant.name + "'");
    return std::nullopt;
  }
  constant.value = scan.Rest();
  if (constant.value.empty()) {
    Fail(error, "constant '" + constant.name + "' has no value");
    return std::nullopt;
  }
  return constant;
}

}  // namespace oskhost
