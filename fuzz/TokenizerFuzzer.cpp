// Fuzz target for StringTokenizerList, StringTokenizerArray and
// StringMultiTokenizerList: sources and delimiters of any bytes (empty,
// long, binary, invalid UTF-8, nil), delimiter iterators that call back into
// any tokenizer, lack methods, never end, or are tokenizers themselves,
// counts and indexes at the Int64 limits, and the host's loop. Where the
// texts are valid UTF-8 the tokens are modelled by splitting bytes (the
// host's character functions agree with that) and checked after every
// operation; elsewhere the tokenizer must still agree with itself.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzHarness.h"

namespace oskfuzz {
namespace {

enum Kind { kList, kArray, kMulti };
const char* const kClassNames[] = {"StringTokenizerList", "StringTokenizerArray", "StringMultiTokenizerList"};

// Tokens of `source` cut at the earliest of `delims` (the first listed wins a tie).
std::vector<std::string> Split(const std::string& source, const std::vector<std::string>& delims) {
  std::vector<std::string> tokens;
  if (delims.empty()) return tokens;
  std::size_t pos = 0;
  for (;;) {
    std::size_t best = std::string::npos, length = 0;
    for (const std::string& d : delims) {
      const std::size_t found = source.find(d, pos);
      if (found != std::string::npos && (best == std::string::npos || found < best)) {
        best = found;
        length = d.size();
      }
    }
    if (best == std::string::npos) {
      tokens.push_back(source.substr(pos));
      return tokens;
    }
    tokens.push_back(source.substr(pos, best - pos));
    pos = best + length;
  }
}

struct Tokenizer {
  ObjectRef self;
  Kind kind = kList;
  bool exact = true;  // `tokens` and `next` are what the tokenizer holds
  std::vector<std::string> tokens;
  std::size_t next = 0;
  bool stale = false;
  // Tokenizers a multi-delimiter list may read its delimiters from: each of
  // its rebuilds rewinds them and takes their tokens. More than one when a
  // nested Constructor left it open which one is in effect.
  std::vector<REALobject> readsFrom;
  // The handle of a tokenizer nested code dropped (`self` is then nil).
  REALobject gone = nullptr;

  bool HasNext() const { return next < tokens.size(); }
  std::string Peek() const { return HasNext() ? tokens[next] : std::string(); }
};

class TokenizerFuzz {
 public:
  explicit TokenizerFuzz(Harness& h) : h_(h) {}

  void Run() {
    for (Kind kind : {kList, kArray, kMulti}) {
      if (h_.HasClass(kClassNames[kind])) kinds_.push_back(kind);
    }
    if (kinds_.empty()) return;
    h_.reenter = [this](int depth) { Operation(depth); };
    NewTokenizer();
    NewTokenizer();
    for (int op = 0; op < kMostOperations && !h_.in().Empty(); ++op) {
      Operation(0);
      Sweep();
      CheckAll();
    }
    h_.quiet = true;
    for (std::size_t i = 0; i < boxes_.size(); ++i) LetGo(i);
    boxes_.clear();
  }

  // A multi-delimiter list gives up the tokenizer it may read its
  // delimiters from, so that no cycle of lists outlives the input.
  void LetGo(std::size_t at) {
    if (boxes_[at].kind != kMulti) return;
    h_.host().Call(boxes_[at].self.get(), "Constructor(str as String,delims as IStringIterator)", nullptr, nullptr);
    boxes_[at].stale = true;
  }

  // Removes the records of tokenizers that nested code dropped. A dropped
  // list that another list still holds (it reads its delimiters from it,
  // maybe in a cycle) gives up what it reads first, as LetGo does.
  void Sweep() {
    Host& host = h_.host();
    const bool wasQuiet = h_.quiet;
    h_.quiet = true;
    for (const Tokenizer& t : boxes_) {
      if (t.self || t.kind != kMulti || !host.IsAlive(t.gone)) continue;
      // The handle may belong to a newer object by now.
      const bool reused = std::any_of(boxes_.begin(), boxes_.end(), [&](const Tokenizer& o) { return o.self.get() == t.gone; });
      if (reused || host.ClassNameOf(t.gone) != kClassNames[kMulti]) continue;
      host.Call(t.gone, "Constructor(str as String,delims as IStringIterator)", nullptr, nullptr);
    }
    h_.quiet = wasQuiet;
    h_.SweepDropped(boxes_, 2, [this] { NewTokenizer(); });
  }

 private:
  bool Has(const Tokenizer& t, const char* declaration) const { return h_.HasRow(kClassNames[t.kind], declaration); }

  void NewTokenizer() {
    Tokenizer t;
    t.kind = kinds_[h_.in().Byte() % kinds_.size()];
    t.self = h_.host().New(kClassNames[t.kind]);
    boxes_.push_back(std::move(t));
    if (h_.in().Byte() % 8 != 0) Construct(boxes_.size() - 1, 0);
    // Without a Constructor a tokenizer has no token.
  }

  // A Constructor on a new or a used tokenizer.
  void Construct(std::size_t at, int depth) {
    Host& host = h_.host();
    Input& in = h_.in();
    REALobject self = boxes_[at].self.get();
    const Kind kind = boxes_[at].kind;
    std::string source;
    bool sourceUtf8 = false;
    const bool nilSource = in.Byte() < 12;
    StringRef str = nilSource ? StringRef() : h_.NewString(&source, &sourceUtf8);
    if (nilSource) sourceUtf8 = true;
    const int nestedBefore = nested_;
    bool exact = sourceUtf8;
    std::vector<std::string> delims;
    REALobject readSource = nullptr;  // a tokenizer this list reads its delimiters from
    if (kind != kMulti) {
      std::string delim;
      bool delimUtf8 = false;
      const bool nilDelim = in.Byte() < 12;
      StringRef d = nilDelim ? StringRef() : h_.NewString(&delim, &delimUtf8);
      exact = exact && (nilDelim || delimUtf8);
      if (!delim.empty()) delims.push_back(delim);
      host.Call(self, "Constructor(str as String,delim as String)", str, d);
    } else {
      const uint8_t how = in.Byte() % 8;
      ObjectRef iterator;
      REALobject delimSource = nullptr;
      if (how <= 3) {
        std::vector<std::string> texts;
        const int n = in.Byte() % 6;
        for (int i = 0; i < n; ++i) {
          std::string text = in.Text();
          exact = exact && Harness::IsUtf8(text);
          texts.push_back(text);
          if (!text.empty()) delims.push_back(text);
        }
        bool endless = false;
        iterator = h_.NewStringIterator(texts, &endless);
        exact = exact && !endless;
        delimSource = iterator.get();
      } else if (how == 4) {
        iterator = h_.NewLacking();
        delimSource = iterator.get();
      } else if (how == 5) {
        // Another tokenizer or this one; a list that reads another list
        // (or itself) holds it, and the cycle is broken before the end.
        exact = false;
        delimSource = boxes_[in.Byte() % boxes_.size()].self.get();
        readSource = delimSource;
      }
      host.Call(self, "Constructor(str as String,delims as IStringIterator)", str, delimSource);
      if (readSource != nullptr) Rewound(readSource);
    }
    Tokenizer& t = boxes_[at];
    if (depth > 0 || nested_ != nestedBefore) {
      // A nested Constructor may have been ignored: either source may be the one read.
      if (readSource != nullptr) t.readsFrom.push_back(readSource);
      t.stale = true;
      return;
    }
    t.readsFrom.clear();
    if (readSource != nullptr) t.readsFrom.push_back(readSource);
    t.exact = exact;
    t.stale = false;
    t.tokens = Split(source, delims);
    t.next = 0;
  }

  // A multi-delimiter list rebuilt: the tokenizers it reads were rewound
  // and read to their end, and so were the ones those read in turn.
  void Rebuilt(REALobject reader) {
    std::vector<REALobject> seen;
    Reads(reader, seen);
  }
  void Rewound(REALobject tokenizer) {
    std::vector<REALobject> seen;
    for (Tokenizer& t : boxes_) {
      if (t.self.get() == tokenizer) t.stale = true;
    }
    Reads(tokenizer, seen);
  }
  void Reads(REALobject reader, std::vector<REALobject>& seen) {
    if (std::find(seen.begin(), seen.end(), reader) != seen.end()) return;  // lists reading each other
    seen.push_back(reader);
    std::vector<REALobject> sources;
    for (const Tokenizer& t : boxes_) {
      if (t.self.get() == reader && t.kind == kMulti) sources = t.readsFrom;
    }
    for (REALobject source : sources) {
      for (Tokenizer& t : boxes_) {
        if (t.self.get() == source) t.stale = true;
      }
      Reads(source, seen);
    }
  }

  void Operation(int depth) {
    if (boxes_.empty()) return;
    Input& in = h_.in();
    Host& host = h_.host();
    const std::size_t at = in.Byte() % boxes_.size();
    const uint8_t op = in.Byte() % 14;
    REALobject self = boxes_[at].self.get();
    if (self == nullptr) return;  // dropped by nested code
    h_.Step("tokenizer", op, at);
    const int nestedBefore = nested_;
    if (depth > 0) {
      ++nested_;
      boxes_[at].stale = true;
    }
    auto whole = [&]() { return depth == 0 && nested_ == nestedBefore && !boxes_[at].stale && boxes_[at].exact; };
    switch (op) {
      case 0:
      case 1: {
        Construct(at, depth);
        break;
      }
      case 2:
      case 3: {
        const bool next = op == 2 && boxes_[at].kind != kArray;
        Value token = host.Call(self, next ? "NextToken() as String" : "GetNext() as String");
        Tokenizer& t = boxes_[at];
        if (whole()) {
          h_.Check(token.Text() == t.Peek(), "a token differs from the model");
          if (t.HasNext()) ++t.next;
        }
        break;
      }
      case 4: {
        Value token = host.Call(self, "PeekNext() as String");
        if (whole()) h_.Check(token.Text() == boxes_[at].Peek(), "PeekNext differs from the model");
        break;
      }
      case 5: {
        host.Call(self, "MoveFirst()");
        Rebuilt(self);
        if (whole()) boxes_[at].next = 0;
        break;
      }
      case 6: {
        if (boxes_[at].kind == kArray) break;
        const RBInteger count = static_cast<RBInteger>(in.Count());
        host.Call(self, "SkipTokens(count as Integer)", count);
        Tokenizer& t = boxes_[at];
        if (whole() && count > 0) t.next += std::min<std::size_t>(static_cast<std::size_t>(count), t.tokens.size() - t.next);
        break;
      }
      case 7: {
        if (boxes_[at].kind != kArray) break;
        const RBInteger n = static_cast<RBInteger>(in.Count());
        Value token = host.Call(self, "TokenAt(n as Integer) as String", n);
        const Tokenizer& t = boxes_[at];
        if (whole()) {
          const bool inside = n >= 1 && static_cast<std::size_t>(n) <= t.tokens.size();
          h_.Check(token.Text() == (inside ? t.tokens[static_cast<std::size_t>(n - 1)] : std::string()),
                   "TokenAt differs from the model");
        }
        if (Has(t, "Operator_Subscript(index as Integer) as String")) {
          Value again = host.Call(self, "Operator_Subscript(index as Integer) as String", n);
          h_.Check(again.Text() == token.Text() || !whole(), "Operator_Subscript differs from TokenAt");
        }
        break;
      }
      case 8: {
        if (!Has(boxes_[at], "Iterator() as Iterator")) break;
        const std::size_t steps = in.Byte() % 6;
        std::vector<Value> seen = host.ForEach(self, steps == 0 ? 100000 : steps);
        Rebuilt(self);
        Tokenizer& t = boxes_[at];
        if (whole()) {
          t.next = 0;
          for (const Value& v : seen) {
            h_.Check(t.HasNext() && h_.host().VariantText(v.Object()) == t.tokens[t.next], "the host's loop differs");
            ++t.next;
          }
        }
        break;
      }
      case 9: {
        if (!Has(boxes_[at], "Value() as Variant")) break;
        Value moveNext = host.Call(self, "MoveNext() as Boolean");
        Value value = host.Call(self, "Value() as Variant");
        Tokenizer& t = boxes_[at];
        if (whole()) {
          h_.Check(moveNext.AsBool() == t.HasNext(), "MoveNext differs from the model");
          h_.Check(host.VariantText(value.Object()) == t.Peek(), "Value differs from the model");
          if (t.HasNext()) ++t.next;
        }
        break;
      }
      case 10: {
        if (depth > 0) {
          // Nested code may drop a tokenizer an operation in progress works on.
          boxes_[at].gone = self;
          boxes_[at].self.Reset();
          return;
        }
        LetGo(at);
        ObjectRef dying = std::move(boxes_[at].self);
        boxes_.erase(boxes_.begin() + static_cast<long>(at));
        dying.Reset();
        if (boxes_.size() < 2) NewTokenizer();
        return;
      }
      case 11: {
        if (depth > 0 || boxes_.size() >= 4) break;
        NewTokenizer();
        return;
      }
      default: {
        host.Call(self, "HasNext() as Boolean");
        if (boxes_[at].kind == kArray) {
          host.Get(self, "TokenCount");
        } else {
          host.Get(self, "HasMoreTokens");
        }
        break;
      }
    }
    if (depth == 0 && nested_ != nestedBefore && at < boxes_.size()) boxes_[at].stale = true;
  }

  void CheckAll() {
    h_.quiet = true;
    Host& host = h_.host();
    for (Tokenizer& t : boxes_) {
      REALobject self = t.self.get();
      if (t.stale) {
        t.exact = false;  // until the next Constructor
        t.stale = false;
      }
      const bool hasNext = host.Call(self, "HasNext() as Boolean").AsBool();
      if (t.kind == kArray) {
        const int64_t count = host.Get(self, "TokenCount").AsInteger();
        h_.Check(count >= 0, "negative TokenCount");
        if (t.exact) h_.Check(count == static_cast<int64_t>(t.tokens.size()), "TokenCount differs from the model");
      } else {
        h_.Check(host.Get(self, "HasMoreTokens").AsBool() == hasNext, "HasMoreTokens differs from HasNext");
      }
      if (!t.exact) continue;
      h_.Check(hasNext == t.HasNext(), "HasNext differs from the model");
      h_.Check(host.Call(self, "PeekNext() as String").Text() == t.Peek(), "PeekNext differs from the model");
    }
    h_.quiet = false;
  }

  Harness& h_;
  std::vector<Kind> kinds_;
  std::vector<Tokenizer> boxes_;
  int nested_ = 0;
};

}  // namespace
}  // namespace oskfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  oskfuzz::Harness& h = oskfuzz::Harness::Begin(data, size, {"osktokenizer"});
  {
    oskfuzz::TokenizerFuzz fuzz(h);
    fuzz.Run();
  }
  h.End();
  return 0;
}
