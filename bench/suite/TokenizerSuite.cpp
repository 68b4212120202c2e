// The three tokenizers against a std::string_view split of the same text,
// reading every token once (cost per token):
//
//   StringTokenizerList        "," between tokens          find(',')
//   StringTokenizerArray       the same, split up front    find(',')
//   StringMultiTokenizerList   "," between tokens and one  find_first_of(",;")
//                              ";" at the very end
//   Memory (array)             heap per token              std::vector<std::string_view>
//
// The floor makes the host calls that reading costs, with the same
// arguments: the locks, Len and the releases of construction and
// destruction, one InStr per token (the multi-delimiter tokenizer searches
// for a delimiter again only once the position has passed its last
// occurrence), one Mid per token (the two-argument Mid for the last token of
// the lazy tokenizers) and the release of each token. For the multi-delimiter
// tokenizer also the look-up and calls of the delimiter iterator's methods,
// and the lock and unlock by which the tokenizer holds itself while they run.
// Creating the tokenizer object itself is left out of the floor.
#include <string_view>

#include "SuiteSupport.h"

namespace oskbench {
namespace {

const char kSingleConstructor[] = "Constructor(str as String,delim as String)";
const char kMultiConstructor[] = "Constructor(str as String,delims as IStringIterator)";
const char kHasNext[] = "HasNext() as Boolean";
const char kGetNext[] = "GetNext() as String";

struct Kind {
  const char* className;
  bool multi;
};

const Kind kKinds[] = {
    {"StringTokenizerList", false},
    {"StringTokenizerArray", false},
    {"StringMultiTokenizerList", true},
};

// `tokens` tokens; the multi-delimiter text ends in its one rare delimiter.
std::string Text(int64_t tokens, bool multi) {
  std::string text;
  for (int64_t i = 0; i < tokens - 1; ++i) text += "tok" + std::to_string(i) + ",";
  if (multi) text.back() = ';';
  text += "end";
  return text;
}

struct TokenizerFixture {
  std::unique_ptr<Host> host;
  std::string text;
  StringRef source;
  StringRef comma;
  ObjectRef delims;
  double pluginBytes = 0;
  double anchorBytes = 0;
  HostEntries entries{};
  void (*construct)(REALobject, REALstring, void*) = nullptr;
  RBBoolean (*hasNext)(REALobject) = nullptr;
  REALstring (*getNext)(REALobject) = nullptr;
  std::vector<RBInteger> starts;  // 1-based start of each token (the text is ASCII)

  TokenizerFixture(const Kind& kind, int64_t size) : host(LoadedHost({"osktokenizer"})), text(Text(size, kind.multi)) {
    entries = Entries();
    source = host->NewString(text);
    comma = host->NewString(",");
    delims = oskhost::fixtures::StringIterator(*host, std::vector<std::string>{";", ","});
    construct = Direct<decltype(construct)>(*host, kind.className,
                                            kind.multi ? kMultiConstructor : kSingleConstructor);
    hasNext = Direct<decltype(hasNext)>(*host, kind.className, kHasNext);
    getNext = Direct<decltype(getNext)>(*host, kind.className, kGetNext);
    starts.push_back(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == ',' || text[i] == ';') starts.push_back(static_cast<RBInteger>(i) + 2);
    }

    std::size_t before = HeapInUse();
    ObjectRef tokenizer = New(kind);
    pluginBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
    tokenizer.Reset();
    before = HeapInUse();
    {
      std::vector<std::string_view> views;
      std::string_view rest(text);
      for (std::size_t at = rest.find(','); at != std::string_view::npos; at = rest.find(',')) {
        views.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
      }
      views.push_back(rest);
      anchorBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
    }
  }
  ~TokenizerFixture() {
    delims.Reset();
    source.Reset();
    comma.Reset();
  }

  // A tokenizer built through the direct constructor call.
  ObjectRef New(const Kind& kind) {
    const char* name = kind.className;
    ObjectRef tokenizer = host->New(name);
    construct(tokenizer, source, kind.multi ? static_cast<void*>(delims.get()) : static_cast<void*>(comma.get()));
    return tokenizer;
  }
};

TokenizerFixture& Fixture(const Kind& kind, int64_t size) {
  return Shared<TokenizerFixture>(std::string(kind.className) + "/" + std::to_string(size),
                                  [&kind, size] { return std::make_unique<TokenizerFixture>(kind, size); });
}

// One read of every token, through host services alone (see the top).
int64_t SingleFloor(TokenizerFixture& f) {
  const HostEntries& e = f.entries;
  REALstring source = f.source.get();
  REALstring delim = f.comma.get();
  e.lockString(source);
  e.lockString(delim);
  const RBInteger delimLength = e.len(delim);
  int64_t tokens = 0;
  for (RBInteger position = 1; position > 0; ++tokens) {
    const RBInteger found = e.inStr(position, source, delim);
    if (found > 0) {
      e.unlockString(e.mid(source, position, found - position));
      position = found + delimLength;
    } else {
      e.unlockString(e.mid2(source, position));
      position = -1;
    }
  }
  e.unlockString(source);
  e.unlockString(delim);
  return tokens;
}

int64_t ArrayFloor(TokenizerFixture& f) {
  const HostEntries& e = f.entries;
  REALstring source = f.source.get();
  REALstring delim = f.comma.get();
  e.lockString(source);
  e.lockString(delim);
  const RBInteger delimLength = e.len(delim);
  for (RBInteger position = 1; position > 0;) {
    const RBInteger found = e.inStr(position, source, delim);
    if (found > 0) {
      position = found + delimLength;
    } else {
      benchmark::DoNotOptimize(e.len(source));
      position = -1;
    }
  }
  const std::vector<RBInteger>& starts = f.starts;
  const std::size_t last = starts.size() - 1;
  for (std::size_t i = 0; i < last; ++i) e.unlockString(e.mid(source, starts[i], starts[i + 1] - 1 - starts[i]));
  e.unlockString(e.mid(source, starts[last], static_cast<RBInteger>(f.text.size()) + 1 - starts[last]));
  e.unlockString(source);
  e.unlockString(delim);
  return static_cast<int64_t>(starts.size());
}

int64_t MultiFloor(TokenizerFixture& f) {
  using HasNextProc = RBBoolean (*)(REALobject);
  using GetNextProc = REALstring (*)(REALobject);
  using MoveFirstProc = void (*)(REALobject);
  const HostEntries& e = f.entries;
  REALstring source = f.source.get();
  REALobject iterator = f.delims.get();
  e.lockObject(iterator);
  e.lockString(source);
  auto hasNext = reinterpret_cast<HasNextProc>(e.loadObjectMethod(iterator, kHasNext));
  auto getNext = reinterpret_cast<GetNextProc>(e.loadObjectMethod(iterator, kGetNext));
  auto moveFirst = reinterpret_cast<MoveFirstProc>(e.loadObjectMethod(iterator, "MoveFirst()"));
  struct Delim {
    REALstring text;
    RBInteger length;
    RBInteger nextAt;
  };
  Delim delims[2];
  std::size_t live = 0;
  // The tokenizer holds itself and the iterator while the iterator's methods
  // run; the floor has no tokenizer, so the iterator stands in for it.
  e.lockObject(iterator);
  e.lockObject(iterator);
  moveFirst(iterator);
  while (hasNext(iterator)) {
    REALstring text = getNext(iterator);
    delims[live] = {text, e.len(text), 0};
    ++live;
  }
  e.unlockObject(iterator);
  e.unlockObject(iterator);
  int64_t tokens = 0;
  for (RBInteger position = 1; position > 0; ++tokens) {
    RBInteger best = 0, bestLength = 0;
    for (std::size_t i = 0; i < live;) {
      Delim& d = delims[i];
      if (d.nextAt < position) d.nextAt = e.inStr(position, source, d.text);
      if (d.nextAt <= 0) {
        e.unlockString(d.text);
        delims[i] = delims[--live];
        continue;
      }
      if (best == 0 || d.nextAt < best) {
        best = d.nextAt;
        bestLength = d.length;
      }
      ++i;
    }
    if (best > 0) {
      e.unlockString(e.mid(source, position, best - position));
      position = best + bestLength;
    } else {
      e.unlockString(e.mid2(source, position));
      position = -1;
    }
  }
  e.unlockString(source);
  for (std::size_t i = 0; i < live; ++i) e.unlockString(delims[i].text);
  e.unlockObject(iterator);
  return tokens;
}

int64_t Floor(const Kind& kind, TokenizerFixture& f) {
  if (kind.multi) return MultiFloor(f);
  return std::string_view(kind.className) == "StringTokenizerArray" ? ArrayFloor(f) : SingleFloor(f);
}

void Run(const Kind& kind, const std::string& way, benchmark::State& state, int64_t size) {
  TokenizerFixture& f = Fixture(kind, size);
  int64_t tokens = 0;
  if (way == "host") {
    for (auto _ : state) {
      ObjectRef tokenizer = kind.multi ? f.host->New(kind.className, kMultiConstructor, f.source, f.delims)
                                       : f.host->New(kind.className, kSingleConstructor, f.source, f.comma);
      tokens = 0;
      while (f.host->Call(tokenizer, kHasNext).AsBool()) {
        f.host->Call(tokenizer, kGetNext);
        ++tokens;
      }
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      ObjectRef tokenizer = f.New(kind);
      tokens = 0;
      while (f.hasNext(tokenizer)) {
        f.entries.unlockString(f.getNext(tokenizer));
        ++tokens;
      }
    }
  } else if (way == "floor") {
    auto direct = [&f, &kind] {
      ObjectRef tokenizer = f.New(kind);
      while (f.hasNext(tokenizer)) f.entries.unlockString(f.getNext(tokenizer));
    };
    if (!SameHostCalls(state, *f.host, direct, [&f, &kind] { Floor(kind, f); })) return;
    for (auto _ : state) tokens = Floor(kind, f);
  } else {
    const std::string_view text(f.text);
    for (auto _ : state) {
      tokens = 0;
      std::string_view rest = text;
      for (std::size_t at = kind.multi ? rest.find_first_of(",;") : rest.find(','); at != std::string_view::npos;
           at = kind.multi ? rest.find_first_of(",;") : rest.find(',')) {
        benchmark::DoNotOptimize(rest.substr(0, at));
        rest.remove_prefix(at + 1);
        ++tokens;
      }
      benchmark::DoNotOptimize(rest);
      ++tokens;
    }
  }
  if (tokens != size) state.SkipWithError("wrong number of tokens");
  CountOperations(state, static_cast<double>(size));
}

void Memory(const Kind& kind, bool plugin, benchmark::State& state, int64_t size) {
  TokenizerFixture& f = Fixture(kind, size);
  ReportBytes(state, plugin ? f.pluginBytes : f.anchorBytes);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Kind& kind : kKinds) {
    const std::string name = std::string(kind.className) + ".ReadAll";
    for (int64_t size : Sizes()) {
      const std::vector<int64_t> one = {size};
      for (const char* way : {"host", "direct", "floor", "anchor"}) {
        Register(name, way, one, [&kind, way](benchmark::State& s, int64_t n) { Run(kind, way, s, n); });
      }
      if (!kind.multi && std::string_view(kind.className) == "StringTokenizerArray") {
        const std::string memory = std::string(kind.className) + ".Memory";
        Register(memory, "plugin", one, [&kind](benchmark::State& s, int64_t n) { Memory(kind, true, s, n); });
        Register(memory, "anchor", one, [&kind](benchmark::State& s, int64_t n) { Memory(kind, false, s, n); });
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace oskbench
