/*
 * Turns source text into tokens in one left-to-right pass, tracking line and column so each token
 * and each SyntaxError carries a Position. Blanks and comments yield nothing, and every newline
 * yields a LineEnd. The pass closes with a LineEnd then End, so the parser always meets a line end
 * first. Utf8Length is the single UTF-8 check: IsUtf8 and Printable walk text with it, and
 * Tokenize uses it to quote a whole stray character.
 */
#include "Lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "oskhost/Declaration.h"

namespace oskhost::basic {

std::string LowerWord(const std::string& word) { return AsciiLower(word); }

bool SameWord(const std::string& a, const std::string& b) { return SameName(a, b); }

namespace {

// The casts keep bytes above 0x7F from reaching <cctype> as negative values, which those functions
// do not accept.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<Token> Tokenize(const std::string& source) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  int line = 1;
  std::size_t lineStart = 0;
  // Columns count bytes from the line start, beginning at 1, so a multibyte character advances the
  // column by its byte count.
  auto here = [&]() { return Position{line, static_cast<int>(i - lineStart) + 1}; };
  auto push = [&](Token::Kind kind, std::string text, Position at) { tokens.push_back({kind, std::move(text), at}); };
  auto skipToLineEnd = [&]() {
    while (i < source.size() && source[i] != '\n') ++i;
  };
  while (i < source.size()) {
    const char c = source[i];
    const Position at = here();
    // The LineEnd takes the position of the line it ends; line and lineStart move only after it is
    // pushed.
    if (c == '\n') {
      push(Token::Kind::LineEnd, "end of line", at);
      ++i;
      ++line;
      lineStart = i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '\'' || (c == '/' && i + 1 < source.size() && source[i + 1] == '/')) {
      skipToLineEnd();
    } else if (IsWordStart(c)) {
      std::size_t end = i;
      while (end < source.size() && IsWordChar(source[end])) ++end;
      std::string word = source.substr(i, end - i);
      i = end;
      // Rem counts only as a whole word, so a name such as remainder is kept.
      if (SameWord(word, "rem")) {
        skipToLineEnd();
      } else {
        push(Token::Kind::Word, word, at);
      }
    } else if (IsDigit(c) || (c == '.' && i + 1 < source.size() && IsDigit(source[i + 1]))) {
      std::size_t end = i;
      while (end < source.size() && IsDigit(source[end])) ++end;
      bool real = false;
      // A dot counts as a fraction only before a digit: "3.Foo" gives Integer 3, the symbol '.',
      // then Word Foo.
      if (end < source.size() && source[end] == '.' && end + 1 < source.size() && IsDigit(source[end + 1])) {
        real = true;
        ++end;
        while (end < source.size() && IsDigit(source[end])) ++end;
      }
      // The exponent is taken only when digits follow: "2e" gives Integer 2 then Word e.
      if (end < source.size() && (source[end] == 'e' || source[end] == 'E')) {
        std::size_t exp = end + 1;
        if (exp < source.size() && (source[exp] == '+' || source[exp] == '-')) ++exp;
        if (exp < source.size() && IsDigit(source[exp])) {
          real = true;
          end = exp;
          while (end < source.size() && IsDigit(source[end])) ++end;
        }
      }
      push(real ? Token::Kind::Double : Token::Kind::Integer, source.substr(i, end - i), at);
      i = end;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= source.size() || source[i] == '\n') throw SyntaxError(at, "expected the closing \" of this string");
        if (source[i] == '"') {
          // A doubled quote stands for one: "say ""hi""" holds say "hi".
          if (i + 1 < source.size() && source[i + 1] == '"') {
            text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += source[i++];
      }
      push(Token::Kind::String, text, at);
    } else {
      static const char* const kTwo[] = {"<>", "<=", ">="};
      std::string symbol(1, c);
      for (const char* two : kTwo) {
        if (source.compare(i, 2, two) == 0) symbol = two;
      }
      if (symbol.size() == 1 && std::string("+-*/\\=<>(),.&").find(c) == std::string::npos) {
        // The error quotes the whole UTF-8 character; a byte that starts no valid sequence is
        // quoted alone.
        const std::size_t length = std::max<std::size_t>(1, Utf8Length(source, i));
        throw SyntaxError(at, "unexpected character '" + Printable(source.substr(i, length)) + "'");
      }
      push(Token::Kind::Symbol, symbol, at);
      i += symbol.size();
    }
  }
  // The closing LineEnd lets a last line without a newline end like any other.
  push(Token::Kind::LineEnd, "end of line", here());
  push(Token::Kind::End, "end of file", here());
  return tokens;
}

std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  uint32_t point = 0, least = 0;
  if (lead < 0x80) return at < text.size() ? 1 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07, least = 0x10000;
  else return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(at + i);
    // Each following byte must be 10xxxxxx, and a byte past the end reads as 0 and fails here. For
    // E2 82 AC the point builds 0x2, then 0x82, then 0x20AC, which is at least 0x800, so 3 is
    // returned.
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    // Empty text counts as UTF-8; one bad sequence makes the whole text fail.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    // Tab and DEL are valid UTF-8 but are still escaped, as \x09 and \x7f. A bad byte is escaped
    // alone, and the byte after it is examined afresh.
    if (length == 0 || c < 0x20 || c == 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0x0F];
      ++i;
    } else {
      shown.append(text, i, length);
      i += length;
    }
  }
  return shown;
}

}  // namespace oskhost::basic
