// Costs of the stand-in host itself, each printed as a ratio against an
// anchor measured in the same run:
//
//   calls     Host::Call of BitArray rows with 0, 1 and 2 arguments against a
//             direct call of the same function pointer        (goal: <= 25x)
//   services  lock+unlock, a Variant's IntegerValue, variantToString and
//             StringToVariant after 10^6 Variants and strings made (and
//             released) against after 10^3
//                                                              (goal: <= 1.5x)
//   text      per-token cost of reading every token of UTF-8 text at 10^4
//             tokens against 10^2 tokens                       (goal: <= 1.5x)
//   memory    heap the host holds after 10^5 string-order tree operations
//             against after 10^4                         (bounded: about 1x)
//
// Each figure is the best of several rounds, since the machine is shared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SuiteSupport.h"
#include "oskhost/Host.h"

namespace {

using oskbench::Direct;
using oskbench::HeapInUse;
using oskhost::Host;
using oskhost::HostProfile;
using oskhost::ObjectRef;
using oskhost::StringRef;
using Clock = std::chrono::steady_clock;

// Best time per operation in nanoseconds of `rounds` runs of `body(n)`.
double BestNs(int rounds, int64_t n, const std::function<void(int64_t)>& body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    body(n);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(n));
  }
  return best;
}

void Row(const char* what, double measured, double anchor, double goal) {
  const double ratio = measured / anchor;
  std::printf("  %-44s %9.2f ns  anchor %8.2f ns  ratio %7.2f  goal <= %.1f  %s\n", what, measured, anchor, ratio,
              goal, ratio <= goal ? "met" : "NOT MET");
}

// ---------------------------------------------------------------------------

void Calls() {
  std::printf("Host::Call against a direct call of the same function pointer\n");
  Host host(HostProfile::Version(2019.02));
  host.LoadPlugins({"oskbitvector"});
  ObjectRef bits = host.New("BitArray");
  host.Call(bits, "Resize(newCount as UInt64)", uint64_t{64});
  auto count = Direct<uint64_t (*)(REALobject)>(host, "BitArray", "Count() as UInt64");
  auto getAt = Direct<RBBoolean (*)(REALobject, uint64_t)>(host, "BitArray", "GetAt(n as UInt64) as Boolean");
  auto setAt =
      Direct<void (*)(REALobject, uint64_t, RBBoolean)>(host, "BitArray", "SetAt(n as UInt64,value as Boolean)");
  REALobject self = bits.get();
  const int64_t n = 100000;
  const int rounds = 15;

  const double direct0 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) benchmark::DoNotOptimize(count(self));
  });
  const double host0 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) benchmark::DoNotOptimize(host.Call(self, "Count() as UInt64").AsUInt64());
  });
  const double direct1 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) benchmark::DoNotOptimize(getAt(self, static_cast<uint64_t>(i & 63)));
  });
  const double host1 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) {
      benchmark::DoNotOptimize(host.Call(self, "GetAt(n as UInt64) as Boolean", static_cast<uint64_t>(i & 63)).AsBool());
    }
  });
  const double direct2 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) {
      setAt(self, static_cast<uint64_t>(i & 63), static_cast<RBBoolean>(i & 1));
      benchmark::ClobberMemory();
    }
  });
  const double host2 = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) host.Call(self, "SetAt(n as UInt64,value as Boolean)", static_cast<uint64_t>(i & 63), (i & 1) != 0);
  });
  Row("0 arguments: Count() as UInt64", host0, direct0, 25);
  Row("1 argument: GetAt(n as UInt64) as Boolean", host1, direct1, 25);
  Row("2 arguments: SetAt(n as UInt64,value as Boolean)", host2, direct2, 25);
}

// ---------------------------------------------------------------------------

struct ServiceCosts {
  double lock = 0, property = 0, toString = 0, toVariant = 0;
};

// Makes `made` objects and strings (and releases them), then times services.
ServiceCosts ServicesAfter(int64_t made) {
  Host host(HostProfile::Version(2019.02));
  REALResolver resolve = Host::Resolver();
  auto lock = reinterpret_cast<void (*)(REALobject)>(resolve("REALLockObject"));
  auto unlock = reinterpret_cast<void (*)(REALobject)>(resolve("REALUnlockObject"));
  auto unlockString = reinterpret_cast<void (*)(REALstring)>(resolve("REALUnlockString"));
  auto property = reinterpret_cast<bool (*)(REALobject, const char*, RBInteger*)>(resolve("REALGetPropValueInteger"));
  auto toString = reinterpret_cast<REALstring (*)(REALobject)>(resolve("variantToString"));
  auto toVariant = reinterpret_cast<REALobject (*)(REALstring)>(resolve("StringToVariant"));
  // The measurements work on a rotating set of 1000 live Variants holding
  // strings, made first; then the host ages: `made` more Variants and
  // strings are made and released.
  std::vector<ObjectRef> alive;
  for (int64_t i = 0; i < 1000; ++i) alive.push_back(host.NewVariantString(std::to_string(i)));
  std::vector<REALobject> working;
  for (std::size_t i = 0; i < 1000; ++i) working.push_back(alive[(i * 7919) % alive.size()].get());
  for (int64_t i = 0; i < made; ++i) host.NewVariantString(std::to_string(i));
  StringRef text = host.NewString("12 and more");
  ServiceCosts costs;
  const int64_t n = 100000;
  const int rounds = 5;
  costs.lock = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) {
      REALobject v = working[static_cast<std::size_t>(i % 1000)];
      lock(v);
      unlock(v);
    }
  });
  costs.property = BestNs(rounds, n, [&](int64_t k) {
    RBInteger out = 0;
    for (int64_t i = 0; i < k; ++i) {
      benchmark::DoNotOptimize(property(working[static_cast<std::size_t>(i % 1000)], "IntegerValue", &out));
    }
  });
  costs.toString = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) unlockString(toString(working[static_cast<std::size_t>(i % 1000)]));
  });
  costs.toVariant = BestNs(rounds, n, [&](int64_t k) {
    for (int64_t i = 0; i < k; ++i) unlock(toVariant(text.get()));
  });
  return costs;
}

void Services() {
  std::printf("Host services after 10^6 Variants and strings made against after 10^3\n");
  // Young and old hosts are measured in turn, twice each, and the better
  // figure of each kept, so that a slow moment of the machine during one
  // measurement does not decide the ratio either way.
  auto better = [](ServiceCosts& best, const ServiceCosts& next) {
    best.lock = std::min(best.lock, next.lock);
    best.property = std::min(best.property, next.property);
    best.toString = std::min(best.toString, next.toString);
    best.toVariant = std::min(best.toVariant, next.toVariant);
  };
  ServiceCosts young = ServicesAfter(1000);
  ServiceCosts old = ServicesAfter(1000000);
  better(young, ServicesAfter(1000));
  better(old, ServicesAfter(1000000));
  Row("lock+unlock of an object", old.lock, young.lock, 1.5);
  Row("REALGetPropValueInteger of a Variant", old.property, young.property, 1.5);
  Row("variantToString (+ release)", old.toString, young.toString, 1.5);
  Row("StringToVariant (+ release)", old.toVariant, young.toVariant, 1.5);
}

// ---------------------------------------------------------------------------

std::string Utf8Source(int64_t tokens) {
  std::string text;
  for (int64_t i = 0; i < tokens; ++i) text += (i ? ",\xC3\xA9t\xC3\xA9" : "\xC3\xA9t\xC3\xA9") + std::to_string(i);
  return text;
}

double PerToken(const char* className, int64_t tokens) {
  Host host(HostProfile::Version(2019.02));
  host.LoadPlugins({"oskinterfaces", "osktokenizer"});
  StringRef source = host.NewString(Utf8Source(tokens));
  StringRef comma = host.NewString(",");
  const int rounds = 5;
  const int64_t repeat = std::max<int64_t>(1, 20000 / tokens);
  return BestNs(rounds, repeat * tokens, [&](int64_t) {
    for (int64_t r = 0; r < repeat; ++r) {
      ObjectRef tokenizer = host.New(className, "Constructor(str as String,delim as String)", source, comma);
      while (host.Call(tokenizer, "HasNext() as Boolean").AsBool()) host.Call(tokenizer, "GetNext() as String");
    }
  });
}

void Text() {
  std::printf("Per-token cost of UTF-8 text at 10^4 tokens against 10^2\n");
  for (const char* name : {"StringTokenizerList", "StringTokenizerArray"}) {
    const double small = PerToken(name, 100);
    const double large = PerToken(name, 10000);
    Row((std::string(name) + " GetNext").c_str(), large, small, 1.5);
  }
}

// ---------------------------------------------------------------------------

// Heap in use after `operations` Add/Exists/Remove rounds on a string-order
// tree with integer keys, so that every compare converts keys to strings.
std::size_t HeldAfter(int64_t operations) {
  Host host(HostProfile::Version(2019.02));
  host.LoadPlugins({"oskinterfaces", "oskavltree"});
  ObjectRef tree = host.New("AVLTree", "Constructor()");
  ObjectRef value = oskhost::fixtures::PlainObject(host);
  std::vector<ObjectRef> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(host.NewVariant(i * 7919 % 64));
  const std::size_t before = HeapInUse();
  for (int64_t i = 0; i < operations; ++i) {
    REALobject key = keys[static_cast<std::size_t>(i % 64)].get();
    if (host.Call(tree, "Exists(key as Variant) as Boolean", key).AsBool()) {
      host.Call(tree, "Remove(key as Variant)", key);
    } else {
      host.Call(tree, "Add(key as Variant,value as Object)", key, value);
    }
  }
  const std::size_t after = HeapInUse();
  return after > before ? after - before : 0;
}

void Memory() {
  std::printf("Heap held by the host during string-order tree work\n");
  const std::size_t small = HeldAfter(10000);
  const std::size_t large = HeldAfter(100000);
  std::printf("  after 10^4 operations %10zu bytes (%.1f per operation)\n", small, small / 1e4);
  std::printf("  after 10^5 operations %10zu bytes (%.1f per operation)\n", large, large / 1e5);
  const double ratio = small ? static_cast<double>(large) / static_cast<double>(small) : 0.0;
  std::printf("  ratio %.2f (bounded when near 1, growing with the work when near 10): %s\n", ratio,
              ratio <= 2.0 ? "bounded" : "NOT BOUNDED");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "calls") Calls();
  if (only.empty() || only == "services") Services();
  if (only.empty() || only == "text") Text();
  if (only.empty() || only == "memory") Memory();
  return 0;
}
