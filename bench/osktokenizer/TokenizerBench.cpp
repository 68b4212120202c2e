// Reading every token of a string through the stand-in host, with each of
// the three tokenizers, for a growing number of tokens.
#include <benchmark/benchmark.h>

#include <string>

#include "oskhost/Host.h"

namespace {

using oskhost::Host;
using oskhost::ObjectRef;

// Comma-separated tokens with no trailing comma, each being the same two leading bytes followed by
// its index; 3 tokens give 3 pieces and 2 commas.
std::string Source(int64_t tokens) {
  std::string text;
  for (int64_t i = 0; i < tokens; ++i) text += (i ? ",\xC3\xA9" : "\xC3\xA9") + std::to_string(i);
  return text;
}

// Built on first use and never deleted, so every benchmark shares one host with its plugins loaded
// once; the load result is not checked.
Host& LoadedHost() {
  static Host* host = [] {
    auto* h = new Host(oskhost::HostProfile::Version(2019.02));
    h->LoadPlugins({"oskinterfaces", "osktokenizer"});
    return h;
  }();
  return *host;
}

// Constructs the tokenizer and reads every token with GetNext.
void ReadAll(benchmark::State& state, const char* className) {
  Host& h = LoadedHost();
  oskhost::StringRef source = h.NewString(Source(state.range(0)));
  oskhost::StringRef comma = h.NewString(",");
  // Only the multi tokenizer takes an iterator of delimiters, ";" and ","; Source has no ";", so
  // it yields the same tokens as the others.
  const bool multi = std::string(className) == "StringMultiTokenizerList";
  ObjectRef delims = oskhost::fixtures::StringIterator(h, std::vector<std::string>{";", ","});
  for (auto _ : state) {
    ObjectRef tokenizer = multi ? h.New(className, "Constructor(str as String,delims as IStringIterator)", source, delims)
                                : h.New(className, "Constructor(str as String,delim as String)", source, comma);
    int64_t count = 0;
    while (h.Call(tokenizer, "HasNext() as Boolean").AsBool()) {
      h.Call(tokenizer, "GetNext() as String");
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  // Items are iterations times tokens, so the reported rate is per token read.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_List(benchmark::State& state) { ReadAll(state, "StringTokenizerList"); }
void BM_Array(benchmark::State& state) { ReadAll(state, "StringTokenizerArray"); }
void BM_Multi(benchmark::State& state) { ReadAll(state, "StringMultiTokenizerList"); }

BENCHMARK(BM_List)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Array)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Multi)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
