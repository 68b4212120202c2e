// Splits a program into tokens: words, numbers, strings, symbols and line ends.
#ifndef OSKHOST_BASIC_LEXER_H
#define OSKHOST_BASIC_LEXER_H

#include <string>
#include <vector>

#include "Syntax.h"

namespace oskhost::basic {

struct Token {
  enum class Kind { Word, Integer, Double, String, Symbol, LineEnd, End };
  Kind kind;
  std::string text;  // a word as written, a symbol, a string's content
  Position at;
};

// Comments run from ' or // or a Rem word to the end of the line. A string
// doubles a quote to hold one. Throws SyntaxError on a stray character or an
// unterminated string.
std::vector<Token> Tokenize(const std::string& source);

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at);
// Whether the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);
// The text as a message may show it: control bytes and bytes that are not
// UTF-8 are written as \xNN.
std::string Printable(const std::string& text);

// Words compare without regard to case.
bool SameWord(const std::string& a, const std::string& b);
std::string LowerWord(const std::string& word);

}  // namespace oskhost::basic

#endif  // OSKHOST_BASIC_LEXER_H
