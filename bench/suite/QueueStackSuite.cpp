// The queues and stacks against std::deque<void*>, at a steady size:
//
//   Push+Pop   one item in, one out      push_back + pop_front (queues)
//                                        push_back + pop_back (stacks)
//   Memory     heap per item held        std::deque
//
// The plug-ins retain each item they take and release each item they drop,
// and Pop holds the container while the release may run host code: four
// calls into the host per pair that the anchor does not make. The floor is
// a lock and an unlock of the item and of the container.
#include <deque>

#include "SuiteSupport.h"

namespace oskbench {
namespace {

struct Kind {
  const char* className;
  const char* push;
  bool queue;
  bool variant;
};

const Kind kKinds[] = {
    {"ObjectQueue", "Push(item as Object)", true, false},
    {"VariantQueue", "Push(item as Variant)", true, true},
    {"ObjectStack", "Push(item as Object)", false, false},
    {"VariantStack", "Push(item as Variant)", false, true},
};

struct QueueFixture {
  std::unique_ptr<Host> host;
  ObjectRef item;
  ObjectRef container;
  std::deque<void*> anchor;
  double pluginBytes = 0;
  double anchorBytes = 0;
  void (*push)(REALobject, REALobject) = nullptr;
  void (*pop)(REALobject) = nullptr;
  HostEntries entries{};

  QueueFixture(const Kind& kind, int64_t size) : host(LoadedHost({"oskqueuestack"})) {
    entries = Entries();
    push = Direct<decltype(push)>(*host, kind.className, kind.push);
    pop = Direct<decltype(pop)>(*host, kind.className, "Pop()");
    item = kind.variant ? host->NewVariant(42) : oskhost::fixtures::PlainObject(*host);
    container = host->New(kind.className);
    std::size_t before = HeapInUse();
    for (int64_t i = 0; i < size; ++i) push(container, item);
    pluginBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
    before = HeapInUse();
    for (int64_t i = 0; i < size; ++i) anchor.push_back(item.get());
    anchorBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
  }
  ~QueueFixture() {
    container.Reset();
    item.Reset();
  }
};

QueueFixture& Fixture(const Kind& kind, int64_t size) {
  return Shared<QueueFixture>(std::string(kind.className) + "/" + std::to_string(size),
                              [&kind, size] { return std::make_unique<QueueFixture>(kind, size); });
}

void Run(const Kind& kind, const std::string& way, benchmark::State& state, int64_t size) {
  QueueFixture& f = Fixture(kind, size);
  if (way == "host") {
    for (auto _ : state) {
      f.host->Call(f.container, kind.push, f.item);
      f.host->Call(f.container, "Pop()");
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      f.push(f.container, f.item);
      f.pop(f.container);
    }
  } else if (way == "floor") {
    const REALobject item = f.item.get();
    auto direct = [&f, item] {
      f.push(f.container, item);
      f.pop(f.container);
    };
    const REALobject container = f.container;
    auto floor = [&f, item, container] {
      f.entries.lockObject(item);
      f.entries.lockObject(container);
      f.entries.unlockObject(container);
      f.entries.unlockObject(item);
    };
    if (!SameHostCalls(state, *f.host, direct, floor)) return;
    for (auto _ : state) floor();
  } else if (kind.queue) {
    for (auto _ : state) {
      f.anchor.push_back(f.item.get());
      f.anchor.pop_front();
      benchmark::ClobberMemory();
    }
  } else {
    for (auto _ : state) {
      f.anchor.push_back(f.item.get());
      f.anchor.pop_back();
      benchmark::ClobberMemory();
    }
  }
  CountOperations(state, 1);
}

void Memory(const Kind& kind, bool plugin, benchmark::State& state, int64_t size) {
  QueueFixture& f = Fixture(kind, size);
  ReportBytes(state, plugin ? f.pluginBytes : f.anchorBytes);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Kind& kind : kKinds) {
    const std::string name = std::string(kind.className) + ".Push+Pop";
    const std::string memory = std::string(kind.className) + ".Memory";
    for (int64_t size : Sizes()) {
      const std::vector<int64_t> one = {size};
      for (const char* way : {"host", "direct", "floor", "anchor"}) {
        Register(name, way, one, [&kind, way](benchmark::State& s, int64_t n) { Run(kind, way, s, n); });
      }
      Register(memory, "plugin", one, [&kind](benchmark::State& s, int64_t n) { Memory(kind, true, s, n); });
      Register(memory, "anchor", one, [&kind](benchmark::State& s, int64_t n) { Memory(kind, false, s, n); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace oskbench
