// Spellings of the operators, shared by the parser and the messages of the
// interpreter.
#include "Lexer.h"
#include "Syntax.h"

namespace oskhost::basic {

namespace {

struct OperatorSpelling {
  Operator op;
  const char* text;
};
// "-" appears twice: OperatorText gives it for both Negate and Subtract, and BinaryOperatorOf,
// which skips Negate, maps it to Subtract.
const OperatorSpelling kOperators[] = {
    {Operator::Or, "or"},          {Operator::And, "and"},        {Operator::Not, "not"},
    {Operator::Negate, "-"},       {Operator::Equal, "="},        {Operator::NotEqual, "<>"},
    {Operator::Less, "<"},         {Operator::Greater, ">"},      {Operator::LessEqual, "<="},
    {Operator::GreaterEqual, ">="}, {Operator::Is, "is"},         {Operator::Add, "+"},
    {Operator::Subtract, "-"},     {Operator::Multiply, "*"},     {Operator::Divide, "/"},
    {Operator::IntegerDivide, "\\"}, {Operator::Modulo, "mod"},
};

}  // namespace

const char* OperatorText(Operator op) {
  for (const OperatorSpelling& spelling : kOperators) {
    if (spelling.op == op) return spelling.text;
  }
  // An operator missing from the table reads as "?".
  return "?";
}

bool BinaryOperatorOf(const std::string& spelling, Operator& op) {
  // The spelling is lower-cased, so "And" and "MOD" match. The first binary row with that text
  // wins.
  const std::string lower = LowerWord(spelling);
  for (const OperatorSpelling& item : kOperators) {
    if (item.op != Operator::Not && item.op != Operator::Negate && lower == item.text) {
      op = item.op;
      return true;
    }
  }
  return false;
}

}  // namespace oskhost::basic
