// Declarations of the host language as plug-ins write them in their tables:
// "Name(param as Type,assigns value as Type) as Result" for methods and
// "Name = value" for constants.
#ifndef OSKHOST_DECLARATION_H
#define OSKHOST_DECLARATION_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace oskhost {

// How a value of a declared type travels through a call.
enum class TypeKind {
  Void,
  Integer,  // pointer-width signed
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Boolean,  // one byte
  Single,
  Double,
  Ptr,
  String,   // host string handle
  Object,   // any host object handle: Object, Variant, classes and interfaces
};

// Names of the host language ignore the case of ASCII letters.
std::string AsciiLower(const std::string& text);
bool SameName(const std::string& a, const std::string& b);

// Size in bytes of a value of this kind on this target; 0 for Void.
std::size_t TypeWidth(TypeKind kind);
const char* TypeKindName(TypeKind kind);

// Maps a built-in type name (any letter case) to its kind. Names that are not
// built in (interfaces, classes, "Variant" included) give nullopt.
std::optional<TypeKind> BuiltinType(const std::string& name);

struct DeclaredType {
  std::string name;                 // as written
  TypeKind kind = TypeKind::Void;   // Object for every non-built-in name
  bool builtin = true;              // false for names that need a registered interface or class
};

struct Parameter {
  std::string name;
  DeclaredType type;
  bool assigns = false;
};

struct Declaration {
  std::string text;   // the declaration exactly as given
  std::string name;
  std::vector<Parameter> params;
  std::optional<DeclaredType> result;

  bool IsConstructor() const;
  // Parameter types joined by commas, the key that tells overloads apart.
  std::string Signature() const;
};

// Parses a method declaration. On failure returns nullopt and, when `error`
// is given, a message that says what is wrong.
std::optional<Declaration> ParseDeclaration(const std::string& text, std::string* error = nullptr);

struct ConstantDeclaration {
  std::string name;
  std::string value;
};

std::optional<ConstantDeclaration> ParseConstant(const std::string& text, std::string* error = nullptr);

}  // namespace oskhost

#endif  // OSKHOST_DECLARATION_H
