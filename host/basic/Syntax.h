// The syntax tree of a program in the subset of the host language that
// `oskhost run` executes (the grammar is at the top of Parser.cpp).
#ifndef OSKHOST_BASIC_SYNTAX_H
#define OSKHOST_BASIC_SYNTAX_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskhost::basic {

struct Position {
  int line = 0;
  int column = 0;
};

// A syntax error: where, and what the parser expected there.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(Position at, const std::string& message) : std::runtime_error(message), at(at) {}
  Position at;
};

struct TypeName {
  std::string name;  // as written: "Integer", "AVLTree", "IComparer"
  Position at;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// The operators of expressions; OperatorText gives each as the program
// writes it (words in lower case), for messages.
enum class Operator {
  Or, And, Not, Negate,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Is,
  Add, Subtract, Multiply, Divide, IntegerDivide, Modulo,
};
const char* OperatorText(Operator op);
// The binary operator a token spells ("<=", "mod", "And"); false for none.
bool BinaryOperatorOf(const std::string& spelling, Operator& op);

struct Expr {
  enum class Kind {
    Integer,  // integer
    Double,   // real
    String,   // literal
    Boolean,  // integer (0 or 1)
    Nil,
    Me,       // Self or Me
    Name,     // name: a variable, procedure, class or built-in function
    Member,   // left.name
    Call,     // left(args): a call, a method call or a subscript
    Unary,    // op (Not, Negate) applied to left
    Binary,   // left op right
    New,      // New name(args)
  };
  Kind kind;
  Position at;
  int64_t integer = 0;
  double real = 0;
  std::string literal;  // String
  std::string name;     // Name, Member, New
  Operator op = Operator::Or;  // Unary, Binary
  ExprPtr left, right;
  std::vector<ExprPtr> args;
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct Branch {
  ExprPtr condition;  // null for Else
  Block body;
};

// What an Exit statement leaves.
enum class ExitKind { For, While, Sub, Function };

struct Stmt {
  enum class Kind {
    Dim,      // Dim name As [New] type[(args)] [= value]
    Assign,   // target = value
    Call,     // target (an expression that calls), or target args without parentheses
    If,       // branches
    For,      // For name [As type] = from To to [Step step] body Next
    ForEach,  // For Each name As type In value body Next
    While,    // While value body Wend
    Print,    // Print [value]
    Return,   // Return [value]
    Exit,     // Exit For / While / Sub / Function (exit)
  };
  Kind kind;
  Position at;
  std::string name;  // the variable of Dim, For and For Each
  ExitKind exit = ExitKind::For;
  TypeName type;
  bool hasType = false;
  bool isNew = false;
  ExprPtr target, value, from, to, step;
  std::vector<ExprPtr> args;
  std::vector<Branch> branches;
  Block body;
};

struct Param {
  std::string name;
  TypeName type;
};

struct Procedure {
  std::string name;
  Position at;
  bool isFunction = false;
  std::vector<Param> params;
  TypeName result;  // functions only
  Block body;
};

struct ClassDecl {
  std::string name;
  Position at;
  std::vector<TypeName> interfaces;
  std::vector<std::unique_ptr<Stmt>> fields;  // Dim statements
  std::vector<std::unique_ptr<Procedure>> methods;
};

// Something the program may not mean, which does not stop it.
struct Warning {
  Position at;
  std::string message;
};

struct Program {
  std::string file;
  std::vector<Warning> warnings;
  Block main;  // top-level statements, in order
  std::vector<std::unique_ptr<Procedure>> procedures;
  std::vector<std::unique_ptr<ClassDecl>> classes;
};

}  // namespace oskhost::basic

#endif  // OSKHOST_BASIC_SYNTAX_H
