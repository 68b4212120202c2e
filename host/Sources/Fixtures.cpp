// Ready-made host-side objects: iterators over fixed lists, recording sinks
// and comparers. Each kind of object is one host-side class per host, and
// each instance keeps its state in the host's per-instance table.
#include "HostImpl.h"

namespace oskhost {
namespace fixtures {

namespace {

// Finds the object's state by its pointer. Throws HostError when there is none, for example for a
// PlainObject. The cast is unchecked, so State must be the type NewWithState stored for this
// class.
template <typename State>
std::shared_ptr<State> StateOf(Host& host, REALobject self) {
  auto it = host.impl().userState.find(self);
  if (it == host.impl().userState.end()) throw HostError("host-side object without state");
  return std::static_pointer_cast<State>(it->second);
}

// Defines the class once per host, under a name of its own.
template <typename Define>
const std::string& ClassOnce(Host& host, const char* base, std::string& cache, Define define) {
  // The cache is shared by every host. If the cached name is unknown to this host's FindClass, the
  // class is defined again with a fresh per-host serial, for example "ObjectIterator#3". The
  // returned reference is the cache itself.
  if (cache.empty() || host.FindClass(cache) == nullptr) {
    cache = std::string(base) + "#" + std::to_string(++host.impl().fixtureSerial);
    define(cache);
  }
  return cache;
}

// A class name cache per kind; reset whenever a new host defines it.
std::string gObjectIterator, gStringIterator, gVariantSink, gObjectSink, gVariantComparer, gObjectComparer,
    gPlain;

// The state is keyed by the object's pointer and stored only after the object exists.
ObjectRef NewWithState(Host& host, const std::string& cls, std::shared_ptr<void> state) {
  ObjectRef object = host.NewHostObject(cls);
  host.impl().userState[object.get()] = std::move(state);
  return object;
}

// HasNext answers False this many times in a row only to a caller that
// does not stop: one reading the Boolean result wider than declared sees
// the junk above it as True. The host then reports the caller and hands
// back clean Booleans from there on, so that the loop ends.
constexpr std::size_t kRunawayAsks = 100;

// The HasNext answer of an iterator fixture, watching for a runaway caller.
Value HasNextAnswer(Host& host, bool more, std::size_t& falseInARow) {
  if (more) {
    falseInARow = 0;
  } else if (++falseInARow == kRunawayAsks) {
    host.impl().Misuse("HasNext() as Boolean answered False " + std::to_string(kRunawayAsks) +
                       " times in a row and its caller went on: does it read the Boolean wider than a byte?");
    host.impl().cleanNarrowResults = true;
  }
  return Value::Boolean(more);
}

struct ObjectList {
  // Each item is locked when the iterator is built and unlocked in OnDestroy.
  std::vector<REALobject> items;  // retained
  // Index of the item GetNext hands out next. It also decides HasNext.
  std::size_t cursor = 0;
  std::size_t falseInARow = 0;
};

struct StringList {
  // Shared, so the overload that takes a shared_ptr does not copy the list per iterator.
  std::shared_ptr<std::vector<std::string>> texts;
  std::size_t cursor = 0;
  std::size_t falseInARow = 0;
};

struct Sink {
  // Shared with the caller, who reads the added items from it. Destroying the sink unlocks them
  // and empties the list.
  std::shared_ptr<Recorded> record;
};

struct Comparer {
  std::function<RBInteger(REALobject, REALobject)> compare;
};

// Undoes the lock taken by each Add and clears the items, so the record no longer holds them.
void ReleaseRecorded(Host& host, REALobject self) {
  auto sink = StateOf<Sink>(host, self);
  for (REALobject item : sink->record->items) host.impl().UnlockObject(item);
  sink->record->items.clear();
}

}  // namespace

ObjectRef ObjectIterator(Host& host, const std::vector<REALobject>& items) {
  const std::string& cls = ClassOnce(host, "ObjectIterator", gObjectIterator, [&](const std::string& name) {
    host.DefineClass(name, "IIterator")
        .Method("HasNext() as Boolean",
                [](HostCall& c) {
                  auto s = StateOf<ObjectList>(c.host(), c.Self());
                  return HasNextAnswer(c.host(), s->cursor < s->items.size(), s->falseInARow);
                })
        .Method("GetNext() as Object",
                [](HostCall& c) {
                  auto s = StateOf<ObjectList>(c.host(), c.Self());
                  // Past the end, GetNext answers nil instead of failing. PeekNext does the same
                  // without moving the cursor.
                  if (s->cursor >= s->items.size()) return Value::NilObject();
                  return Value::RetainObject(s->items[s->cursor++]);
                })
        .Method("MoveFirst()",
                [](HostCall& c) {
                  // Rewinds only the cursor. The run of False answers keeps counting.
                  StateOf<ObjectList>(c.host(), c.Self())->cursor = 0;
                  return Value();
                })
        .Method("PeekNext() as Object",
                [](HostCall& c) {
                  auto s = StateOf<ObjectList>(c.host(), c.Self());
                  if (s->cursor >= s->items.size()) return Value::NilObject();
                  return Value::RetainObject(s->items[s->cursor]);
                })
        .OnDestroy([&host](REALobject self) {
          for (REALobject item : StateOf<ObjectList>(host, self)->items) host.impl().UnlockObject(item);
        });
  });
  auto state = std::make_shared<ObjectList>();
  state->items = items;
  // Paired with the unlocks in OnDestroy.
  for (REALobject item : items) host.impl().LockObject(item);
  return NewWithState(host, cls, state);
}

ObjectRef StringIterator(Host& host, std::shared_ptr<std::vector<std::string>> texts) {
  const std::string& cls = ClassOnce(host, "StringIterator", gStringIterator, [&](const std::string& name) {
    host.DefineClass(name, "IStringIterator")
        .Method("HasNext() as Boolean",
                [](HostCall& c) {
                  auto s = StateOf<StringList>(c.host(), c.Self());
                  return HasNextAnswer(c.host(), s->cursor < s->texts->size(), s->falseInARow);
                })
        .Method("GetNext() as String",
                [](HostCall& c) {
                  auto s = StateOf<StringList>(c.host(), c.Self());
                  if (s->cursor >= s->texts->size()) return Value::NilString();
                  // Builds a new string on every call and hands it over with Value::Own.
                  return Value::Own(c.host().NewString((*s->texts)[s->cursor++]));
                })
        .Method("MoveFirst()",
                [](HostCall& c) {
                  StateOf<StringList>(c.host(), c.Self())->cursor = 0;
                  return Value();
                })
        .Method("PeekNext() as String", [](HostCall& c) {
          auto s = StateOf<StringList>(c.host(), c.Self());
          if (s->cursor >= s->texts->size()) return Value::NilString();
          return Value::Own(c.host().NewString((*s->texts)[s->cursor]));
        });
  });
  auto state = std::make_shared<StringList>();
  state->texts = std::move(texts);
  return NewWithState(host, cls, state);
}

// Copies the texts into a new shared vector used only by this iterator.
ObjectRef StringIterator(Host& host, const std::vector<std::string>& texts) {
  return StringIterator(host, std::make_shared<std::vector<std::string>>(texts));
}

namespace {
// Shared by both sink kinds. `declaration` is the single Add method, and its first argument is the
// item recorded.
ObjectRef MakeSink(Host& host, std::shared_ptr<Recorded> record, const char* base, std::string& cache,
                   const char* interface, const char* declaration) {
  const std::string& cls = ClassOnce(host, base, cache, [&](const std::string& name) {
    host.DefineClass(name, interface)
        .Method(declaration,
                [](HostCall& c) {
                  // Locks each item before recording it. The lock holds until the sink is
                  // destroyed.
                  REALobject item = c.Object(0);
                  c.host().impl().LockObject(item);
                  StateOf<Sink>(c.host(), c.Self())->record->items.push_back(item);
                  return Value();
                })
        .OnDestroy([&host](REALobject self) { ReleaseRecorded(host, self); });
  });
  auto state = std::make_shared<Sink>();
  state->record = std::move(record);
  return NewWithState(host, cls, state);
}

// Shared by both comparer kinds. The function's result is passed back unchanged as the Integer
// answer.
ObjectRef MakeComparer(Host& host, std::function<RBInteger(REALobject, REALobject)> compare, const char* base,
                       std::string& cache, const char* interface, const char* declaration) {
  const std::string& cls = ClassOnce(host, base, cache, [&](const std::string& name) {
    host.DefineClass(name, interface).Method(declaration, [](HostCall& c) {
      auto s = StateOf<Comparer>(c.host(), c.Self());
      // Arguments 0 and 1 are handed to the stored function in declaration order.
      return Value::Integer(s->compare(c.Object(0), c.Object(1)));
    });
  });
  auto state = std::make_shared<Comparer>();
  state->compare = std::move(compare);
  return NewWithState(host, cls, state);
}
}  // namespace

ObjectRef VariantSink(Host& host, std::shared_ptr<Recorded> record) {
  return MakeSink(host, std::move(record), "VariantSink", gVariantSink, "IVariantAddable", "Add(item as Variant)");
}

ObjectRef ObjectSink(Host& host, std::shared_ptr<Recorded> record) {
  return MakeSink(host, std::move(record), "ObjectSink", gObjectSink, "IObjectAddable", "Add(item as Object)");
}

ObjectRef VariantComparer(Host& host, std::function<RBInteger(REALobject, REALobject)> compare) {
  return MakeComparer(host, std::move(compare), "VariantComparer", gVariantComparer, "IVariantComparer",
                      "Compare(a as Variant,b as Variant) as Integer");
}

ObjectRef ObjectComparer(Host& host, std::function<RBInteger(REALobject, REALobject)> compare) {
  return MakeComparer(host, std::move(compare), "ObjectComparer", gObjectComparer, "IComparer",
                      "Compare(a as Object,b as Object) as Integer");
}

// A class with no methods and no state. StateOf on one of these objects throws.
ObjectRef PlainObject(Host& host) {
  const std::string& cls = ClassOnce(host, "PlainObject", gPlain, [&](const std::string& name) {
    host.DefineClass(name);
  });
  return host.NewHostObject(cls);
}

}  // namespace fixtures
}  // namespace oskhost
