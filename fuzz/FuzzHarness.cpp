// The shared part of the fuzz targets: hosts by version, hostile host-side
// classes and the end-of-input ledger check.
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace oskfuzz {

namespace {

// Host versions across the whole range: none at all, before interfaces,
// around each threshold, the special 100.0 and far future.
struct VersionChoice {
  // When false, Begin makes the host with HostProfile::NoVersion, ignores value and reports the
  // version as "none".
  bool present;
  double value;
};
// Byte() % 16 picks an entry, so duplicates are weights: 2019.02 is four of the sixteen entries,
// and 2010.04 and 100.0 are two each.
const VersionChoice kVersions[] = {{false, 0},      {true, 0.0},     {true, 5.0},     {true, 5.5},
                                   {true, 2010.03}, {true, 2010.04}, {true, 2019.01}, {true, 2019.02},
                                   {true, 100.0},   {true, 99.99},   {true, 2031.0},  {true, 2019.02},
                                   {true, 2019.02}, {true, 2010.04}, {true, 100.0},   {true, 2019.02}};
constexpr std::size_t kVersionCount = sizeof kVersions / sizeof kVersions[0];

// Nested operations: how deep, and how many per input.
constexpr int kDeepest = 3;
// A per-input cap on nested operations, shared by MaybeReenter and the destructor path in
// DefineClasses. kDeepest bounds only how deep they nest.
constexpr int kMostCallbacks = 200;

const char kValueClass[] = "FuzzValue";
const char kVariantComparerClass[] = "FuzzVariantComparer";
const char kObjectComparerClass[] = "FuzzObjectComparer";
const char kObjectIteratorClass[] = "FuzzObjectIterator";
const char kStringIteratorClass[] = "FuzzStringIterator";
const char kVariantSinkClass[] = "FuzzVariantSink";
const char kObjectSinkClass[] = "FuzzObjectSink";
const char kNothingClass[] = "FuzzNothing";
const char kHalfIteratorClass[] = "FuzzHalfIterator";
const char kWrongIteratorClass[] = "FuzzWrongIterator";

// Never destroyed: a host's plug-in copies must stay loaded for as long as
// libFuzzer reads their coverage counters, that is for the whole run.
Harness* gHarness = nullptr;

}  // namespace

// Checks byte structure only: a lead byte, then the right number of 10xxxxxx continuation bytes.
// For "\xC3\xA9", 0xC3 gives n = 1, and 0xA9 & 0xC0 == 0x80, so it passes. A lone "\xC3" fails the
// length test.
bool Harness::IsUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    std::size_t n;
    if (c < 0x80) {
      n = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
    } else {
      return false;
    }
    // Fewer than n + 1 bytes remain, so the sequence is cut off at the end of the string.
    if (bytes.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// The first input byte is always spent on the host version, before any target reads the stream.
Harness& Harness::Begin(const uint8_t* data, std::size_t size, std::initializer_list<const char*> plugins) {
  // Made once per process; Report is registered with atexit only here, so it is registered once.
  if (gHarness == nullptr) {
    gHarness = new Harness();
    std::atexit(Report);
  }
  Harness& h = *gHarness;
  h.input_ = std::make_unique<Input>(data, size);
  const VersionChoice choice = kVersions[h.input_->Byte() % kVersionCount];
  char version[32] = "none";
  if (choice.present) std::snprintf(version, sizeof version, "%g", choice.value);
  ++h.inputs_;
  ++h.inputsByVersion_[version];
  std::string key = version;
  // Hosts are keyed by version text plus plug-in list, for example "2019.02,oskqueuestack", so
  // each target gets its own host per version.
  for (const char* plugin : plugins) key += std::string(",") + plugin;
  // The previous input's host is suspended before switching; a host taken from hosts_ is resumed
  // below, new or not.
  if (h.host_ != nullptr) h.host_->Suspend();
  std::unique_ptr<Host>& host = h.hosts_[key];
  if (host == nullptr) {
    host = std::make_unique<Host>(choice.present ? oskhost::HostProfile::Version(choice.value)
                                                 : oskhost::HostProfile::NoVersion());
    std::vector<const char*> names = {"oskinterfaces"};
    names.insert(names.end(), plugins.begin(), plugins.end());
    for (const char* name : names) {
      if (!host->Load(Host::PluginFolder() + "/" + name + ".so")) {
        std::fprintf(stderr, "cannot load %s from %s\n", name, Host::PluginFolder().c_str());
        std::abort();
      }
    }
    // host_ must point at the new host before DefineClasses, which registers classes through
    // host_.
    h.host_ = host.get();
    h.DefineClasses();
  }
  h.host_ = host.get();
  h.host_->Resume();
  // Both "none" and the 0.0 entry give version() 0.0, although they use different hosts.
  h.version_ = choice.present ? choice.value : 0.0;
  // Per-input state is reset here because the Harness object is reused for every input.
  h.reenter = nullptr;
  h.depth = 0;
  h.quiet = false;
  h.callbacks_ = 0;
  h.ranks_.clear();
  return h;
}

// quiet and a null reenter make sure destructors run during the ledger check start no nested
// operations.
void Harness::End() {
  quiet = true;
  reenter = nullptr;
  // Objects that lack the methods a declaration needs are part of the
  // input, so failed look-ups are expected; leaks and misuse are not.
  std::string all;
  for (const std::string& p : host_->LedgerProblems()) {
    if (p.find("failed look-up") == std::string::npos) all += "  " + p + "\n";
  }
  if (!all.empty()) {
    Fail("the ledger is not clean:\n" + all);
  }
  // onDestroy erases each object's state, so any state left here belongs to a host-side object the
  // host never destroyed.
  if (!objects_.empty()) Fail(std::to_string(objects_.size()) + " host-side object(s) still alive");
  // Cleared so that a later object at a reused address is not taken for a ranked key.
  ranks_.clear();
}

void Harness::Step(const char* what, int op, std::size_t at) {
  // Read once per process, on the first Step.
  static const bool tracing = std::getenv("OSK_FUZZ_TRACE") != nullptr;
  ++(depth > 0 ? nestedOperations_ : operations_);
  if (tracing) std::fprintf(stderr, "%*s%s op %d on #%zu\n", depth * 2, "", what, op, at);
}

void Harness::Report() {
  if (gHarness == nullptr) return;
  const Harness& h = *gHarness;
  std::string versions;
  for (const auto& [version, inputs] : h.inputsByVersion_) {
    versions += " " + version + ":" + std::to_string(inputs);
  }
  std::fprintf(stderr, "[oskfuzz] %llu input(s), %llu operation(s), %llu more run by hostile host code; inputs by host version:%s\n",
               static_cast<unsigned long long>(h.inputs_), static_cast<unsigned long long>(h.operations_),
               static_cast<unsigned long long>(h.nestedOperations_), versions.c_str());
}

// stderr is flushed before abort so the message survives the crash report.
void Harness::Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// True only when the class is registered and has a method with exactly this declaration text.
bool Harness::HasRow(const std::string& cls, const std::string& declaration) const {
  const oskhost::ClassInfo* info = host_->FindClass(cls);
  return info != nullptr && info->FindMethod(declaration) != nullptr;
}

HostileObject& Harness::StateOf(REALobject self) {
  auto it = objects_.find(self);
  // onDestroy erases an object's state before its nested operation runs, so a call that reaches it
  // after that ends here.
  if (it == objects_.end()) Fail("a call reached a host-side object the harness does not know (dead?)");
  return *it->second;
}

// Gates run in order: quiet, no callback, zero chance, the depth and count caps. Only then is a
// byte read, so whether a byte is spent depends on them. With reenter 160 the nested operation
// runs when that byte is below 160, that is 160 times in 256.
void Harness::MaybeReenter(const HostileObject& who) {
  if (quiet || reenter == nullptr || who.reenter == 0) return;
  if (depth >= kDeepest || callbacks_ >= kMostCallbacks) return;
  if (input_->Byte() >= who.reenter) return;
  ++callbacks_;
  // The depth is restored afterwards, so sibling callbacks run at the same depth.
  const int saved = depth;
  ++depth;
  try {
    reenter(depth);
  } catch (const std::exception& e) {
    Fail(std::string("a nested operation failed in the host: ") + e.what());
  }
  depth = saved;
}

const std::vector<REALobject>* Harness::Given(REALobject sink) const {
  auto it = objects_.find(sink);
  return it != objects_.end() ? &it->second->kept : nullptr;
}

bool Harness::RankOf(REALobject key, int64_t* rank) const {
  auto it = ranks_.find(key);
  if (it == ranks_.end()) return false;
  *rank = it->second;
  return true;
}

// ---------------------------------------------------------------------------
// Host-side classes

void Harness::DefineClasses() {
  Host& host = *host_;
  // Shared by every class defined here. It takes the state out of objects_ before the nested
  // operation, so a call that reaches this object from that operation fails in StateOf instead of
  // using half-destroyed state.
  auto onDestroy = [this](REALobject self) {
    auto it = objects_.find(self);
    if (it == objects_.end()) return;
    std::unique_ptr<HostileObject> state = std::move(it->second);
    objects_.erase(it);
    if (state->destructorReenters && !quiet && reenter != nullptr && depth < kDeepest &&
        callbacks_ < kMostCallbacks) {
      ++callbacks_;
      const int saved = depth++;
      try {
        reenter(depth);
      } catch (const std::exception& e) {
        Fail(std::string("a nested operation in a destructor failed in the host: ") + e.what());
      }
      depth = saved;
    }
    // The items stay retained through the nested operation. Here the references taken with
    // Retain(...).Detach() in NewObjectIterator and add are handed back to ObjectRef::Adopt.
    for (REALobject item : state->items) ObjectRef::Adopt(item);
    for (REALobject item : state->kept) ObjectRef::Adopt(item);
  };

  host.DefineClass(kValueClass).OnDestroy(onDestroy);
  host.DefineClass(kNothingClass).OnDestroy(onDestroy);

  auto compare = [this](HostCall& c) -> Value {
    HostileObject& me = StateOf(c.Self());
    MaybeReenter(me);
    REALobject a = c.Object(0), b = c.Object(1);
    int64_t ra = 0, rb = 0;
    int sign;
    // Keys ranked by NewKey are ordered by rank; any other pair falls back to address order, which
    // is arbitrary but consistent within the run.
    if (RankOf(a, &ra) && RankOf(b, &rb)) {
      sign = ra < rb ? -1 : ra > rb ? 1 : 0;
    } else {
      sign = a < b ? -1 : a > b ? 1 : 0;
    }
    switch (me.compare) {
      case CompareMode::kConsistent: break;
      case CompareMode::kReversed: sign = -sign; break;
      // Worked values for sign -1: case 0 gives -2; case 2 gives 4294967295, whose low 32 bits
      // still read -1. For sign 0, case 1 gives INT64_MIN and case 3 gives 0.
      case CompareMode::kOutOfRange: {
        switch (input_->Byte() % 4) {
          case 0: return Value::Integer(int64_t{sign} * 2);
          case 1: return Value::Integer(sign == 0 ? INT64_MIN : int64_t{sign} * INT64_MAX);
          case 2: return Value::Integer(int64_t{sign} + (int64_t{1} << 32));
          default: return Value::Integer(int64_t{sign} * (int64_t{1} << 40));
        }
      }
      // The byte % 5 - 2 part gives a value from -2 to 2, independent of the keys.
      case CompareMode::kRandom: sign = static_cast<int>(input_->Byte() % 5) - 2; break;
      // Reached by kConstant, so every comparison reports equal.
      default: sign = 0; break;
    }
    return Value::Integer(sign);
  };
  host.DefineClass(kVariantComparerClass, "IVariantComparer")
      .Method("Compare(a as Variant,b as Variant) as Integer", compare)
      .OnDestroy(onDestroy);
  host.DefineClass(kObjectComparerClass, "IComparer")
      .Method("Compare(a as Object,b as Object) as Integer", compare)
      .OnDestroy(onDestroy);

  // Iterators: the list, then `extra` more items (new values or nil).
  auto hasNext = [this](HostCall& c) -> Value {
    HostileObject& me = StateOf(c.Self());
    MaybeReenter(me);
    // Looked up again because the nested operation may have destroyed this object; me would then
    // refer to freed state.
    HostileObject& again = StateOf(c.Self());
    // Only one of items and texts is filled for a given iterator, so the sum is that list plus
    // extra.
    const std::size_t total = again.items.size() + again.texts.size() + static_cast<std::size_t>(again.extra);
    return Value::Boolean(again.cursor < total);
  };
  auto moveFirst = [this](HostCall& c) -> Value {
    HostileObject& me = StateOf(c.Self());
    MaybeReenter(me);
    StateOf(c.Self()).cursor = 0;
    return Value();
  };
  // The cursor stops at list plus extra. Past the list, odd positions make a new value and even
  // ones give nil. With 2 items and extra 3, positions 2, 3 and 4 give nil, a new value and nil;
  // after that HasNext is false and GetNext keeps answering nil.
  auto objectAt = [this](HostileObject& me, bool advance) -> Value {
    const std::size_t at = me.cursor;
    if (advance && at < me.items.size() + static_cast<std::size_t>(me.extra)) ++me.cursor;
    if (at < me.items.size()) return Value::RetainObject(me.items[at]);
    if (at < me.items.size() + static_cast<std::size_t>(me.extra) && (at & 1)) return Value::Own(NewValue());
    return Value::NilObject();
  };
  host.DefineClass(kObjectIteratorClass, "IIterator")
      .Method("HasNext() as Boolean", hasNext)
      .Method("GetNext() as Object",
              [this, objectAt](HostCall& c) -> Value {
                MaybeReenter(StateOf(c.Self()));
                return objectAt(StateOf(c.Self()), true);
              })
      .Method("MoveFirst()", moveFirst)
      .Method("PeekNext() as Object",
              [this, objectAt](HostCall& c) -> Value {
                MaybeReenter(StateOf(c.Self()));
                return objectAt(StateOf(c.Self()), false);
              })
      .OnDestroy(onDestroy);
  auto textAt = [this](HostileObject& me, bool advance) -> Value {
    const std::size_t at = me.cursor;
    if (advance && at < me.texts.size() + static_cast<std::size_t>(me.extra)) ++me.cursor;
    // Each call makes a fresh host string; Value::Own takes its reference.
    if (at < me.texts.size()) return Value::Own(host_->NewString(me.texts[at]));
    if (at < me.texts.size() + static_cast<std::size_t>(me.extra)) return Value::Own(host_->NewString(";"));
    return Value::NilString();
  };
  host.DefineClass(kStringIteratorClass, "IStringIterator")
      .Method("HasNext() as Boolean", hasNext)
      .Method("GetNext() as String",
              [this, textAt](HostCall& c) -> Value {
                MaybeReenter(StateOf(c.Self()));
                return textAt(StateOf(c.Self()), true);
              })
      .Method("MoveFirst()", moveFirst)
      .Method("PeekNext() as String",
              [this, textAt](HostCall& c) -> Value {
                MaybeReenter(StateOf(c.Self()));
                return textAt(StateOf(c.Self()), false);
              })
      .OnDestroy(onDestroy);

  auto add = [this](HostCall& c) -> Value {
    MaybeReenter(StateOf(c.Self()));
    HostileObject& me = StateOf(c.Self());
    REALobject item = c.Object(0);
    // Nil items are not recorded; each stored item keeps a reference until the sink is destroyed.
    if (item != nullptr) me.kept.push_back(ObjectRef::Retain(item).Detach());
    return Value();
  };
  host.DefineClass(kVariantSinkClass, "IVariantAddable").Method("Add(item as Variant)", add).OnDestroy(onDestroy);
  host.DefineClass(kObjectSinkClass, "IObjectAddable").Method("Add(item as Object)", add).OnDestroy(onDestroy);

  // Objects that lack what a declaration needs.
  host.DefineClass(kHalfIteratorClass).Method("HasNext() as Boolean", hasNext).OnDestroy(onDestroy);
  // Right names with wrong declarations, so look-ups by the interface's declaration fail; End
  // drops those failures from the ledger report.
  host.DefineClass(kWrongIteratorClass)
      .Method("HasNext() as Boolean", hasNext)
      .Method("GetNext() as Integer", [](HostCall&) { return Value::Integer(7); })
      .Method("MoveFirst()", moveFirst)
      .Method("Compare(a as Integer,b as Integer) as Integer", [](HostCall&) { return Value::Integer(1); })
      .Method("Add(item as String)", [](HostCall&) { return Value(); })
      .OnDestroy(onDestroy);
}

namespace {
// Registers the state under the new object's address, which is how StateOf, Given and onDestroy
// find it.
ObjectRef Adopt(Host& host, const char* cls, std::map<const void*, std::unique_ptr<HostileObject>>& objects,
                std::unique_ptr<HostileObject> state) {
  ObjectRef object = host.NewHostObject(cls);
  objects[object.get()] = std::move(state);
  return object;
}
}  // namespace

ObjectRef Harness::NewValue() {
  auto state = std::make_unique<HostileObject>();
  // A byte of 224 or more, that is 32 in 256, makes its destruction run a nested operation.
  state->destructorReenters = input_->Byte() >= 224;
  return Adopt(*host_, kValueClass, objects_, std::move(state));
}

ObjectRef Harness::NewKey(int64_t* rank) {
  const uint8_t kind = input_->Byte();
  if (kind < 200) {
    // The rank is byte % 40 - 8, so -8 to 31; a byte of 3 gives -5. Equal ranks on different keys
    // exercise equal comparisons.
    const int64_t value = static_cast<int64_t>(input_->Byte() % 40) - 8;
    ObjectRef key = host_->NewVariant(value);
    ranks_[key.get()] = value;
    if (rank != nullptr) *rank = value;
    return key;
  }
  // Keys of the other kinds keep INT64_MIN as their rank and are not put in ranks_, so comparers
  // order them by address.
  if (rank != nullptr) *rank = INT64_MIN;
  switch (kind % 7) {
    case 0: return host_->NewVariantDouble(static_cast<double>(input_->Count()) / 3.0);
    case 1: return host_->NewVariantString(input_->Text());
    case 2: return host_->NewVariantBool(input_->Bool());
    case 3: return ObjectRef();  // nil
    case 4: {
      ObjectRef value = NewValue();
      return host_->NewVariantObject(value.get());
    }
    case 5: {
      // Limits of the host Integer, which is what an integer-order tree reads.
      const int64_t value = static_cast<RBInteger>(input_->Count());
      ObjectRef key = host_->NewVariant(value);
      ranks_[key.get()] = value;
      if (rank != nullptr) *rank = value;
      return key;
    }
    default: return host_->NewVariantString("");
  }
}

ObjectRef Harness::NewComparer(bool variantKeys, CompareMode* mode) {
  auto state = std::make_unique<HostileObject>();
  state->compare = static_cast<CompareMode>(input_->Byte() % static_cast<uint8_t>(CompareMode::kCount));
  // A byte of 160 or more makes the next byte the re-entry chance; that byte may itself be 0,
  // which means never.
  state->reenter = input_->Byte() >= 160 ? input_->Byte() : 0;
  state->destructorReenters = input_->Byte() >= 192;
  if (mode != nullptr) *mode = state->compare;
  return Adopt(*host_, variantKeys ? kVariantComparerClass : kObjectComparerClass, objects_, std::move(state));
}

ObjectRef Harness::NewObjectIterator(const std::vector<REALobject>& items, bool* endless) {
  auto state = std::make_unique<HostileObject>();
  for (REALobject item : items) state->items.push_back(ObjectRef::Retain(item).Detach());
  state->reenter = input_->Byte() >= 128 ? input_->Byte() : 0;
  // extra is set only when a byte is 230 or more, then ranges 0..47. An extra of 0 still leaves
  // the iterator finite, and endless reports false.
  state->extra = input_->Byte() >= 230 ? input_->Byte() % 48 : 0;
  state->destructorReenters = input_->Byte() >= 224;
  if (endless != nullptr) *endless = state->extra > 0;
  return Adopt(*host_, kObjectIteratorClass, objects_, std::move(state));
}

ObjectRef Harness::NewStringIterator(const std::vector<std::string>& texts, bool* endless) {
  auto state = std::make_unique<HostileObject>();
  // Texts are copied as plain strings; host strings are made one per call in textAt.
  state->texts = texts;
  state->reenter = input_->Byte() >= 128 ? input_->Byte() : 0;
  state->extra = input_->Byte() >= 230 ? input_->Byte() % 48 : 0;
  state->destructorReenters = input_->Byte() >= 224;
  if (endless != nullptr) *endless = state->extra > 0;
  return Adopt(*host_, kStringIteratorClass, objects_, std::move(state));
}

ObjectRef Harness::NewSink(bool variant) {
  auto state = std::make_unique<HostileObject>();
  state->reenter = input_->Byte() >= 128 ? input_->Byte() : 0;
  state->destructorReenters = input_->Byte() >= 224;
  return Adopt(*host_, variant ? kVariantSinkClass : kObjectSinkClass, objects_, std::move(state));
}

ObjectRef Harness::NewLacking() {
  static const char* const kinds[] = {kNothingClass, kHalfIteratorClass, kWrongIteratorClass};
  auto state = std::make_unique<HostileObject>();
  // Byte % 3 chooses a class with no methods, only HasNext, or wrongly typed methods.
  return Adopt(*host_, kinds[input_->Byte() % 3], objects_, std::move(state));
}

StringRef Harness::NewString(std::string* bytes, bool* utf8) {
  const std::string text = input_->Text();
  // Binary encoding, 32 times in 256, makes the text not count as UTF-8 whatever its bytes are.
  const bool binary = input_->Byte() >= 224;
  if (bytes != nullptr) *bytes = text;
  if (utf8 != nullptr) *utf8 = !binary && IsUtf8(text);
  return host_->NewString(text, binary ? Host::kEncodingBinary : Host::kEncodingUTF8);
}

}  // namespace oskfuzz
