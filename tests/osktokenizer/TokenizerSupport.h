// Helpers shared by the tokenizer suites: making each of the three
// tokenizers from a source and delimiter(s), draining them through their
// different roads, and a reference splitter that counts in code points.
#ifndef OSK_TESTS_TOKENIZER_SUPPORT_H
#define OSK_TESTS_TOKENIZER_SUPPORT_H

#include <string>
#include <vector>

#include "PluginTest.h"

namespace osktest {

enum class Kind { List, Array, Multi };

inline const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::List: return "StringTokenizerList";
    case Kind::Array: return "StringTokenizerArray";
    case Kind::Multi: return "StringMultiTokenizerList";
  }
  return "";
}

constexpr Kind kAllKinds[] = {Kind::List, Kind::Array, Kind::Multi};

const char kPairConstructor[] = "Constructor(str as String,delim as String)";
const char kMultiConstructor[] = "Constructor(str as String,delims as IStringIterator)";
const char kHasNext[] = "HasNext() as Boolean";
const char kGetNext[] = "GetNext() as String";
const char kMoveFirst[] = "MoveFirst()";
const char kPeekNext[] = "PeekNext() as String";
const char kNextToken[] = "NextToken() as String";
const char kSkipTokens[] = "SkipTokens(count as Integer)";
const char kTokenAt[] = "TokenAt(n as Integer) as String";
const char kSubscript[] = "Operator_Subscript(index as Integer) as String";
const char kIterator[] = "Iterator() as Iterator";
const char kMoveNext[] = "MoveNext() as Boolean";
const char kValue[] = "Value() as Variant";

const char kLenDecl[] = "Len(str as String) as Integer";
const char kInStrDecl[] = "InStr(start as Integer,source as String,find as String) as Integer";
const char kMidDecl[] = "Mid(source as String,start as Integer,length as Integer) as String";
const char kMid2Decl[] = "Mid(source as String,start as Integer) as String";

// A StringMultiTokenizerList over a host-side IStringIterator of `delims`.
inline ObjectRef NewMulti(Host& h, const std::string& source, const std::vector<std::string>& delims) {
  ObjectRef iterator = oskhost::fixtures::StringIterator(h, delims);
  return h.New("StringMultiTokenizerList", kMultiConstructor, h.NewString(source), iterator);
}

// One of the three tokenizers splitting `source` at `delim`.
inline ObjectRef NewTokenizer(Host& h, Kind kind, const std::string& source, const std::string& delim) {
  if (kind == Kind::Multi) return NewMulti(h, source, {delim});
  return h.New(KindName(kind), kPairConstructor, h.NewString(source), h.NewString(delim));
}

// GetNext while HasNext is true (at most `limit` tokens).
inline std::vector<std::string> Drain(Host& h, REALobject tokenizer, std::size_t limit = 100000) {
  std::vector<std::string> tokens;
  while (tokens.size() < limit && h.Call(tokenizer, kHasNext).AsBool()) {
    tokens.push_back(h.Call(tokenizer, kGetNext).Text());
  }
  return tokens;
}

// The texts of a host for-each loop over the tokenizer.
inline std::vector<std::string> ForEachTexts(Host& h, REALobject tokenizer, std::size_t limit = 100000) {
  std::vector<std::string> texts;
  for (const Value& value : h.ForEach(tokenizer, limit)) texts.push_back(h.VariantText(value.Object()));
  return texts;
}

// Code points of a UTF-8 text, one string each.
inline std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    points.push_back(text.substr(i, n));
    i += n;
  }
  return points;
}

// Reference splitter: each token ends at the earliest occurrence of any
// delimiter at or after its start (the first listed wins a tie), searching
// by whole code points; empty delimiters are ignored; no delimiter, no tokens.
inline std::vector<std::string> ReferenceSplit(const std::string& source, const std::vector<std::string>& delims) {
  std::vector<std::vector<std::string>> finds;
  for (const std::string& delim : delims) {
    if (!delim.empty()) finds.push_back(CodePoints(delim));
  }
  std::vector<std::string> tokens;
  if (finds.empty()) return tokens;
  const std::vector<std::string> text = CodePoints(source);
  auto matchesAt = [&](const std::vector<std::string>& find, std::size_t at) {
    if (at + find.size() > text.size()) return false;
    for (std::size_t k = 0; k < find.size(); ++k) {
      if (text[at + k] != find[k]) return false;
    }
    return true;
  };
  std::size_t start = 0;
  for (;;) {
    std::size_t best = text.size() + 1, bestLength = 0;
    for (const auto& find : finds) {
      for (std::size_t at = start; at < best && at + find.size() <= text.size(); ++at) {
        if (matchesAt(find, at)) {
          best = at;
          bestLength = find.size();
          break;
        }
      }
    }
    std::string token;
    const std::size_t end = best <= text.size() ? best : text.size();
    for (std::size_t k = start; k < end; ++k) token += text[k];
    tokens.push_back(token);
    if (best > text.size()) return tokens;
    start = best + bestLength;
  }
}

}  // namespace osktest

#endif  // OSK_TESTS_TOKENIZER_SUPPORT_H
