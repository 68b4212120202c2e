// Shared pieces of the benchmark suite (see SuiteSupport.h).
#include "SuiteSupport.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace oskbench {

// The list is built once, on the first call, and the same reference is returned from then on, so
// callers may keep it. Sizes run from small to large.
const std::vector<int64_t>& Sizes() {
  static const std::vector<int64_t> sizes = {1000, 10000, 100000, 1000000};
  return sizes;
}

// Same as Sizes, but each value is ten times larger. These are bit counts rather than element
// counts.
const std::vector<int64_t>& BitSizes() {
  static const std::vector<int64_t> sizes = {10000, 100000, 1000000, 10000000};
  return sizes;
}

// Loads oskinterfaces first, then each deliverable in the order given. If any load fails, every
// error the host collected is printed and the process exits with status 1, so a caller never
// receives a partly loaded host.
std::unique_ptr<Host> LoadedHost(std::initializer_list<const char*> deliverables) {
  auto host = std::make_unique<Host>(oskhost::HostProfile::Version(2019.02));
  bool ok = host->LoadPlugins({"oskinterfaces"});
  // The load call comes before `&& ok`, so every deliverable is still tried after an earlier one
  // fails. With `ok && ...` short-circuiting, the later loads would be skipped and their errors
  // never printed.
  for (const char* deliverable : deliverables) ok = host->LoadPlugins({deliverable}) && ok;
  if (!ok) {
    for (const std::string& error : host->errors()) std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return host;
}

namespace {

// These declarations are used both as keys for the global method lookup in Entries and as entries
// in kCountedServices. Calls made through the functions they resolve are therefore counted under
// the same text.
const char kStrCompDeclaration[] = "StrComp(a as String,b as String,compareMode as Integer) as Integer";
const char kLenDeclaration[] = "Len(str as String) as Integer";
const char kInStrDeclaration[] = "InStr(start as Integer,source as String,find as String) as Integer";
const char kMidDeclaration[] = "Mid(source as String,start as Integer,length as Integer) as String";
const char kMid2Declaration[] = "Mid(source as String,start as Integer) as String";

// The order of this array sets the order of the vector HostCallCounts returns. SameHostCalls uses
// the same index to name a service in its error message.
const char* const kCountedServices[] = {
    "REALLockObject",
    "REALUnlockObject",
    "REALLockString",
    "REALUnlockString",
    "REALLoadObjectMethod",
    "StringToVariant",
    "variantToString",
    "REALGetPropValueInteger",
    "REALGetPropValueInt",
    "REALBuildStringWithEncoding",
    "StringStrCompare",
    "StringDBCSLen",
    "StringDBCSInStr",
    "StringDBCSMid3",
    "StringDBCSMid2",
    kStrCompDeclaration,
    kLenDeclaration,
    kInStrDeclaration,
    kMidDeclaration,
    kMid2Declaration,
};

}  // namespace

// Resolver keys give the plain host services. The host-language functions are fetched through
// REALLoadGlobalMethod with a null first argument and one of the declarations above. Entries that
// cannot be resolved are stored as returned, with no check.
HostEntries Entries() {
  REALResolver resolve = Host::Resolver();
  auto global = reinterpret_cast<void* (*)(const char*, const char*)>(resolve("REALLoadGlobalMethod"));
  HostEntries entries;
  entries.lockObject = reinterpret_cast<void (*)(REALobject)>(resolve("REALLockObject"));
  entries.lockString = reinterpret_cast<void (*)(REALstring)>(resolve("REALLockString"));
  entries.loadObjectMethod = reinterpret_cast<void* (*)(REALobject, const char*)>(resolve("REALLoadObjectMethod"));
  entries.len = reinterpret_cast<RBInteger (*)(REALstring)>(global(nullptr, kLenDeclaration));
  entries.inStr =
      reinterpret_cast<RBInteger (*)(RBInteger, REALstring, REALstring)>(global(nullptr, kInStrDeclaration));
  entries.mid = reinterpret_cast<REALstring (*)(REALstring, RBInteger, RBInteger)>(global(nullptr, kMidDeclaration));
  entries.mid2 = reinterpret_cast<REALstring (*)(REALstring, RBInteger)>(global(nullptr, kMid2Declaration));
  entries.globalStrComp =
      reinterpret_cast<RBInteger (*)(REALstring, REALstring, RBInteger)>(global(nullptr, kStrCompDeclaration));
  entries.unlockObject = reinterpret_cast<void (*)(REALobject)>(resolve("REALUnlockObject"));
  entries.unlockString = reinterpret_cast<void (*)(REALstring)>(resolve("REALUnlockString"));
  entries.variantToString = reinterpret_cast<REALstring (*)(REALobject)>(resolve("variantToString"));
  entries.strComp = reinterpret_cast<RBInteger (*)(REALstring, REALstring, RBInteger)>(resolve("StringStrCompare"));
  entries.getPropValueInteger =
      reinterpret_cast<bool (*)(REALobject, const char*, RBInteger*)>(resolve("REALGetPropValueInteger"));
  return entries;
}

// Returns one count per entry of kCountedServices, in array order. Each count is cumulative, so
// only the difference between two snapshots says what a piece of code called.
std::vector<uint64_t> HostCallCounts(const Host& host) {
  std::vector<uint64_t> counts;
  for (const char* service : kCountedServices) counts.push_back(host.Calls(service));
  return counts;
}

// Takes three snapshots around single calls of `direct` and `floor`, then compares their
// per-service deltas. For example, InStr going 5→105→105 gives "direct 100, floor 0". Returns
// false after skipping the run, so callers must stop before timing.
bool SameHostCalls(benchmark::State& state, const Host& host, const std::function<void()>& direct,
                   const std::function<void()>& floor) {
  const std::vector<uint64_t> start = HostCallCounts(host);
  direct();
  const std::vector<uint64_t> middle = HostCallCounts(host);
  floor();
  const std::vector<uint64_t> end = HostCallCounts(host);
  std::string differences;
  for (std::size_t i = 0; i < start.size(); ++i) {
    const uint64_t byDirect = middle[i] - start[i], byFloor = end[i] - middle[i];
    if (byDirect == byFloor) continue;
    differences += std::string(differences.empty() ? "" : "; ") + kCountedServices[i] + ": direct " +
                   std::to_string(byDirect) + ", floor " + std::to_string(byFloor);
  }
  if (differences.empty()) return true;
  state.SkipWithError(("the floor calls the host differently: " + differences).c_str());
  return false;
}

// Compares `direct` against an empty floor. Any host call made by `direct` fails the run before
// the loop starts.
void NoHostCalls(benchmark::State& state, const Host& host, const std::function<void()>& direct) {
  if (!SameHostCalls(state, host, direct, [] {})) return;
  // The loop is empty because there is nothing to time; the reported "op" is 0.
  for (auto _ : state) {
  }
  state.counters["op"] = 0;
}

// Returns glibc's bytes in use for ordinary allocations plus the bytes held in separately mapped
// blocks. Without hblkhd, a single large array would not be counted at all.
std::size_t HeapInUse() {
  // Large blocks (a member array of 10^6 entries) are mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

namespace {

// This is the only slot. The key and the fixture are replaced together by SetShared and cleared
// together by DropShared.
std::string gSharedKey;
std::unique_ptr<AnyFixture> gShared;

}  // namespace

void SetShared(const std::string& key, std::unique_ptr<AnyFixture> fixture) {
  gSharedKey = key;
  gShared = std::move(fixture);
}

// Returns a match only when a fixture is present and its key is equal; in every other case it
// returns nullptr. Shared then also checks the fixture's type with dynamic_cast.
AnyFixture* FindShared(const std::string& key) { return gShared && gSharedKey == key ? gShared.get() : nullptr; }

void DropShared() {
  gShared.reset();
  gSharedKey.clear();
  // Hand the freed fixture back as whole free space, so that the next
  // fixture's objects are allocated one after the other, as a program that
  // creates them in a loop gets them, and not into the leftovers of the
  // last one. The set's memory depends on how its members' addresses run.
  malloc_trim(0);
}

// Registers one benchmark per size, each reporting in nanoseconds. The lambda captures `body` and
// `size` by value, so it stays valid after this call returns.
void Register(const std::string& name, const std::string& way, const std::vector<int64_t>& sizes,
              std::function<void(benchmark::State&, int64_t)> body) {
  for (int64_t size : sizes) {
    const std::string full = name + "/" + way + "/" + std::to_string(size);
    auto* run = benchmark::RegisterBenchmark(full.c_str(), [body, size](benchmark::State& state) { body(state, size); });
    run->Unit(benchmark::kNanosecond);
    // A memory run only reports what its fixture measured while filling.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".Memory") == 0) run->Iterations(1);
  }
}

// Iteration-invariant rate multiplies by the iteration count and divides by time. Invert then
// turns the result into seconds per operation. For example, 1000 operations per iteration over 100
// iterations in 0.5 s reports 5e-6.
void CountOperations(benchmark::State& state, double operations) {
  state.counters["op"] =
      benchmark::Counter(operations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reports a fixed value: the timed loop only satisfies the library and measures nothing.
void ReportBytes(benchmark::State& state, double bytesPerElement) {
  for (auto _ : state) {
  }
  state.counters["bytes"] = bytesPerElement;
}

// The seed depends only on `size`, so every run and every way sees the same sequence for a given
// size. With size 1000 and the default limit, 1000 values come back; with 10^6, 4096. Size 0
// yields none, so the modulo is never reached.
std::vector<int64_t> Picks(int64_t size, std::size_t limit) {
  std::mt19937_64 random(static_cast<uint64_t>(size) * 2654435761u + 17);
  std::vector<int64_t> picks;
  const std::size_t count = static_cast<std::size_t>(size) < limit ? static_cast<std::size_t>(size) : limit;
  for (std::size_t i = 0; i < count; ++i) picks.push_back(static_cast<int64_t>(random() % static_cast<uint64_t>(size)));
  return picks;
}

}  // namespace oskbench
