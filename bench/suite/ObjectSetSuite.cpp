// ObjectSet against std::unordered_set<void*> plus std::vector<void*> (the
// membership index and the ordered member array of the same members):
//
//   Exists        every member, shuffled          unordered_set::count
//   Remove(item)  the middle member, added back   std::find + erase, push_back
//   Memory        heap per member after filling   the same two containers
//
// Memory is measured twice: with members allocated one after another, and
// with members scattered over the heap (allocated into the holes left by
// freeing every other block of a shuffled pool), since the set's index
// depends on how its members' addresses run.
//
// The floor is what the host is asked for: nothing for Exists; for Remove a
// lock (GetAt's result), an unlock (the set lets go, holding itself
// meanwhile: a lock and an unlock of the set), a lock (Add) and the caller's
// unlock.
#include <algorithm>
#include <map>
#include <random>
#include <unordered_set>

#include "SuiteSupport.h"

namespace oskbench {
namespace {

const char kClass[] = "ObjectSet";
const char kAdd[] = "Add(item as Object)";
const char kExists[] = "Exists(item as Object) as Boolean";
const char kRemoveItem[] = "Remove(item as Object)";
const char kGetAt[] = "GetAt(n as Integer) as Object";

struct SetFixture {
  std::unique_ptr<Host> host;
  std::vector<ObjectRef> members;
  ObjectRef set;
  std::unordered_set<void*> index;
  std::vector<void*> order;
  std::vector<REALobject> probes;
  double pluginBytes = 0;
  double anchorBytes = 0;
  double stride = 0;   // most common distance between consecutive members' addresses
  double regular = 0;  // share of consecutive members at that distance

  void (*add)(REALobject, REALobject) = nullptr;
  RBBoolean (*exists)(REALobject, REALobject) = nullptr;
  void (*removeItem)(REALobject, REALobject) = nullptr;
  REALobject (*getAt)(REALobject, RBInteger) = nullptr;
  HostEntries entries{};

  SetFixture(int64_t size, bool scattered) : host(LoadedHost({"oskobjectset"})) {
    add = Direct<decltype(add)>(*host, kClass, kAdd);
    exists = Direct<decltype(exists)>(*host, kClass, kExists);
    removeItem = Direct<decltype(removeItem)>(*host, kClass, kRemoveItem);
    getAt = Direct<decltype(getAt)>(*host, kClass, kGetAt);
    entries = Entries();
    members.reserve(static_cast<std::size_t>(size));
    std::vector<ObjectRef> pool;
    if (scattered) {
      // A pool twice as large, shuffled, of which every other block goes:
      // the members then land in holes spread over the pool's memory.
      for (int64_t i = 0; i < 2 * size; ++i) pool.push_back(oskhost::fixtures::PlainObject(*host));
      std::shuffle(pool.begin(), pool.end(), std::mt19937_64(static_cast<uint64_t>(size) + 1));
      for (std::size_t i = 0; i < pool.size(); i += 2) pool[i].Reset();
    }
    for (int64_t i = 0; i < size; ++i) members.push_back(oskhost::fixtures::PlainObject(*host));
    pool.clear();
    set = host->New(kClass);
    MeasureStride();

    std::size_t before = HeapInUse();
    for (const ObjectRef& member : members) add(set, member);
    pluginBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);

    before = HeapInUse();
    for (const ObjectRef& member : members) {
      index.insert(member.get());
      order.push_back(member.get());
    }
    anchorBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);

    // Every member once, in a shuffled order: each look-up starts cold.
    for (const ObjectRef& member : members) probes.push_back(member.get());
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(static_cast<uint64_t>(size)));
  }
  // How regularly the members' addresses run: the set's memory depends on it.
  void MeasureStride() {
    std::map<intptr_t, std::size_t> distances;
    for (std::size_t i = 1; i < members.size(); ++i) {
      ++distances[reinterpret_cast<intptr_t>(members[i].get()) - reinterpret_cast<intptr_t>(members[i - 1].get())];
    }
    std::size_t most = 0;
    for (const auto& [distance, count] : distances) {
      if (count > most) {
        most = count;
        stride = static_cast<double>(distance);
      }
    }
    regular = members.size() > 1 ? static_cast<double>(most) / static_cast<double>(members.size() - 1) : 1;
  }
  ~SetFixture() {
    set.Reset();
    members.clear();
  }
};

SetFixture& Fixture(int64_t size, bool scattered = false) {
  return Shared<SetFixture>((scattered ? "set/scattered/" : "set/") + std::to_string(size),
                            [size, scattered] { return std::make_unique<SetFixture>(size, scattered); });
}

void ExistsHost(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.host->Call(f.set, kExists, key).AsBool(); });
}

void ExistsDirect(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.exists(f.set, key); });
}

void ExistsFloor(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  auto direct = [&f] {
    for (REALobject probe : f.probes) benchmark::DoNotOptimize(f.exists(f.set, probe));
  };
  NoHostCalls(state, *f.host, direct);
}

void ExistsAnchor(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.index.count(key); });
}

// Removes the member in the middle and adds it back at the end, so the size
// stays and every pass scans half the members.
void RemoveHost(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  const RBInteger middle = static_cast<RBInteger>(size / 2);
  for (auto _ : state) {
    ObjectRef member = f.host->Call(f.set, kGetAt, middle).TakeObject();
    f.host->Call(f.set, kRemoveItem, member);
    f.host->Call(f.set, kAdd, member);
  }
  CountOperations(state, 1);
}

void RemoveDirect(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  const RBInteger middle = static_cast<RBInteger>(size / 2);
  for (auto _ : state) {
    REALobject member = f.getAt(f.set, middle);
    f.removeItem(f.set, member);
    f.add(f.set, member);
    f.entries.unlockObject(member);
  }
  CountOperations(state, 1);
}

void RemoveFloor(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  const REALobject member = f.members[static_cast<std::size_t>(size / 2)].get();
  auto direct = [&f, size] {
    REALobject middle = f.getAt(f.set, static_cast<RBInteger>(size / 2));
    f.removeItem(f.set, middle);
    f.add(f.set, middle);
    f.entries.unlockObject(middle);
  };
  const REALobject set = f.set;
  auto floor = [&f, member, set] {
    f.entries.lockObject(member);
    f.entries.lockObject(set);
    f.entries.unlockObject(member);
    f.entries.unlockObject(set);
    f.entries.lockObject(member);
    f.entries.unlockObject(member);
  };
  if (!SameHostCalls(state, *f.host, direct, floor)) return;
  for (auto _ : state) floor();
  CountOperations(state, 1);
}

void RemoveAnchor(benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size);
  const std::size_t middle = static_cast<std::size_t>(size / 2);
  for (auto _ : state) {
    void* member = f.order[middle];
    f.order.erase(std::find(f.order.begin(), f.order.end(), member));
    f.order.push_back(member);
    benchmark::ClobberMemory();
  }
  CountOperations(state, 1);
}

void MemoryPlugin(bool scattered, benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size, scattered);
  ReportBytes(state, f.pluginBytes);
  state.counters["stride"] = f.stride;
  state.counters["regular"] = f.regular;
}

void MemoryAnchor(bool scattered, benchmark::State& state, int64_t size) {
  SetFixture& f = Fixture(size, scattered);
  ReportBytes(state, f.anchorBytes);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int64_t size : Sizes()) {
    const std::vector<int64_t> one = {size};
    Register("ObjectSet.Exists", "host", one, ExistsHost);
    Register("ObjectSet.Exists", "direct", one, ExistsDirect);
    Register("ObjectSet.Exists", "floor", one, ExistsFloor);
    Register("ObjectSet.Exists", "anchor", one, ExistsAnchor);
    Register("ObjectSet.Remove(item)", "host", one, RemoveHost);
    Register("ObjectSet.Remove(item)", "direct", one, RemoveDirect);
    Register("ObjectSet.Remove(item)", "floor", one, RemoveFloor);
    Register("ObjectSet.Remove(item)", "anchor", one, RemoveAnchor);
    for (bool scattered : {false, true}) {
      const std::string memory = scattered ? "ObjectSet(scattered).Memory" : "ObjectSet.Memory";
      Register(memory, "plugin", one, [scattered](benchmark::State& s, int64_t n) { MemoryPlugin(scattered, s, n); });
      Register(memory, "anchor", one, [scattered](benchmark::State& s, int64_t n) { MemoryAnchor(scattered, s, n); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace oskbench
