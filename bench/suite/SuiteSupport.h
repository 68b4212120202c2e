// What every benchmark of the suite shares: a stand-in host per container
// under test, direct calls through the registration records, the standard
// anchors' callbacks into the host, memory measurement and the naming of
// runs that bench/run_suite.py reads back.
//
// Every run is named "<Container>.<Operation>/<way>/<size>", where way is
// "host" (Host::Call, with its dispatch), "direct" (the plug-in's function
// pointer from its registration record), "floor" (the host services that the
// direct run calls, called as often and with the same arguments, with no
// plug-in code) or "anchor" (a standard container doing the same work), and
// reports the counter "op": seconds per operation.
// Memory runs are named "<Container>.Memory/<plugin|anchor>/<size>" and
// report "bytes": heap bytes per element.
#ifndef OSK_BENCH_SUITE_SUPPORT_H
#define OSK_BENCH_SUITE_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace oskbench {

using oskhost::Host;
using oskhost::ObjectRef;
using oskhost::StringRef;

// Sizes of the element counts (bits for BitArray), smallest first.
const std::vector<int64_t>& Sizes();
const std::vector<int64_t>& BitSizes();

// A fresh stand-in host with the given plug-ins (oskinterfaces is always
// loaded); stops the program when a plug-in cannot be loaded.
std::unique_ptr<Host> LoadedHost(std::initializer_list<const char*> deliverables);

// The function behind a registered row of a class, as the host would call it.
template <typename Fn>
Fn Direct(Host& host, const char* className, const char* declaration) {
  const oskhost::ClassInfo* cls = host.FindClass(className);
  const oskhost::MethodInfo* method = cls != nullptr ? cls->FindMethod(declaration) : nullptr;
  if (method == nullptr || method->function == nullptr) throw oskhost::HostError(std::string("no row ") + declaration);
  return reinterpret_cast<Fn>(method->function);
}

// Host entries the anchors call back into, as a plug-in would reach them.
struct HostEntries {
  void (*lockObject)(REALobject);
  void (*unlockObject)(REALobject);
  void (*lockString)(REALstring);
  void (*unlockString)(REALstring);
  REALstring (*variantToString)(REALobject);
  RBInteger (*strComp)(REALstring, REALstring, RBInteger);
  bool (*getPropValueInteger)(REALobject, const char*, RBInteger*);
  void* (*loadObjectMethod)(REALobject, const char*);
  // The host-language functions that the tokenizers bind on hosts from 2010.04.
  RBInteger (*len)(REALstring);
  RBInteger (*inStr)(RBInteger, REALstring, REALstring);
  REALstring (*mid)(REALstring, RBInteger, RBInteger);
  REALstring (*mid2)(REALstring, RBInteger);
  RBInteger (*globalStrComp)(REALstring, REALstring, RBInteger);
};
HostEntries Entries();

// How often each host service has been called so far, by resolver key or
// global declaration.
std::vector<uint64_t> HostCallCounts(const Host& host);
// Runs `direct` and then `floor` once each and compares the host services
// that each one calls. A floor that calls other services, or calls them a
// different number of times, fails the run with the differences.
bool SameHostCalls(benchmark::State& state, const Host& host, const std::function<void()>& direct,
                   const std::function<void()>& floor);
// The floor of an operation that calls no host service: checks that `direct`
// calls none and reports 0 seconds per operation.
void NoHostCalls(benchmark::State& state, const Host& host, const std::function<void()>& direct);

// Bytes in use on the heap right now.
std::size_t HeapInUse();

// One fixture at a time: the fixture that the runs of one container and size
// share, built on first use and destroyed (with its host) when a run asks for
// another. Building a container of 10^6 elements once per size, rather than
// once per way of calling it, keeps a full run short.
template <typename F>
F& Shared(const std::string& key, std::function<std::unique_ptr<F>()> make);
void DropShared();

// Registers "<name>/<way>/<size>" for each size, run with `body(state, size)`.
void Register(const std::string& name, const std::string& way, const std::vector<int64_t>& sizes,
              std::function<void(benchmark::State&, int64_t)> body);
// Reports `operations` per iteration as the counter "op" (seconds per operation).
void CountOperations(benchmark::State& state, double operations);
// Runs the (empty) timed loop of a memory run and reports heap bytes per
// element as the counter "bytes".
void ReportBytes(benchmark::State& state, double bytesPerElement);

// Runs `probe(key)` once per iteration over `keys`, from the first again
// after the last, and counts one operation per iteration.
template <typename Key, typename Probe>
void ProbeEach(benchmark::State& state, const std::vector<Key>& keys, Probe probe) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  CountOperations(state, 1);
}

// Holds a fixture of any type behind the single slot of Shared.
struct AnyFixture {
  virtual ~AnyFixture() = default;
};
void SetShared(const std::string& key, std::unique_ptr<AnyFixture> fixture);
AnyFixture* FindShared(const std::string& key);

template <typename F>
struct FixtureHolder : AnyFixture {
  std::unique_ptr<F> fixture;
};

template <typename F>
F& Shared(const std::string& key, std::function<std::unique_ptr<F>()> make) {
  if (auto* holder = dynamic_cast<FixtureHolder<F>*>(FindShared(key))) return *holder->fixture;
  DropShared();  // the old fixture and its host go before the new host starts
  auto holder = std::make_unique<FixtureHolder<F>>();
  holder->fixture = make();
  F& fixture = *holder->fixture;
  SetShared(key, std::move(holder));
  return fixture;
}

// A run of distinct picks from 0..size-1 in a fixed pseudo-random order,
// at most `limit` long, for look-ups that do not walk memory in order.
std::vector<int64_t> Picks(int64_t size, std::size_t limit = 4096);

}  // namespace oskbench

#endif  // OSK_BENCH_SUITE_SUPPORT_H
