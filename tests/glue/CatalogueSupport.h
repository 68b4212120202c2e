// Checking the host wrapper catalogue family by family against the stand-in
// host. The binding layer is linked into the test executable and reaches the
// host through gResolver; every wrapper under test gets a fake entry (made
// from the wrapper's own signature) that records its arguments and answers a
// marker, offered to the host with Host::OfferEntry.
//
// The cache slots live for the whole process, so each family is checked in a
// fixed order: every key absent first, then (32-bit targets) the second
// keys, then every entry present.
#ifndef OSK_TESTS_GLUE_CATALOGUE_SUPPORT_H
#define OSK_TESTS_GLUE_CATALOGUE_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "HostCatalogue.h"
#include "PluginTest.h"

namespace osktest {
namespace catalogue {

constexpr bool kThirtyTwoBit = sizeof(void*) == 4;

// What the fake entries saw last, and how they answer.
struct EntryLog {
  const void* entry = nullptr;   // the fake that ran last
  std::vector<uint64_t> args;    // its arguments, as bits
  int calls = 0;                 // fake entries run so far
};
extern EntryLog gLog;
// Fake entries answer zero (null, 0, 0.0; 0x100 for a Boolean) instead of their marker.
extern bool gAnswerZero;

// A value as comparable bits: pointers by address, integers widened with
// their sign, floating-point values by the bits of the double.
template <typename T>
uint64_t Bits(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    const double wide = value;
    uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof bits);
    return bits;
  } else {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  }
}

// The argument a test passes in position `i`: a distinct value per position.
template <typename T>
T Pattern(std::size_t i) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000 + 0x100 * (i + 1)));
  } else if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(1.25 + static_cast<double>(i));
  } else {
    return static_cast<T>(0x21 + 0x11 * i);
  }
}

// What a fake entry answers: a marker, or zero.
template <typename T>
T Marker() {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0xABC00));
  } else if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(7.5);
  } else {
    return static_cast<T>(0x5A);
  }
}

// A Boolean entry answers a full register: only its low byte may count.
constexpr uintptr_t kBooleanTrue = 0x101;
constexpr uintptr_t kBooleanFalseLowByte = 0x100;

struct Outcome {
  bool hasResult = false;
  uint64_t bits = 0;
};

// Fake entry and runner for one wrapper, made from its signature.
template <auto Fn>
struct Probe;

template <typename R, typename... A, R (*Fn)(A...)>
struct Probe<Fn> {
  // Boolean wrappers read the low byte of a wider answer.
  using Answer = std::conditional_t<std::is_same_v<R, bool>, uintptr_t, R>;

  static Answer Fake(A... args) {
    gLog.entry = reinterpret_cast<const void*>(&Fake);
    gLog.args = {Bits(args)...};
    ++gLog.calls;
    if constexpr (std::is_same_v<R, bool>) {
      return gAnswerZero ? kBooleanFalseLowByte : kBooleanTrue;
    } else if constexpr (!std::is_void_v<R>) {
      return gAnswerZero ? R() : Marker<R>();
    }
  }

  static Outcome Run() { return RunWith(std::index_sequence_for<A...>{}); }
  // A getter whose last argument, the place to write to, is null.
  static Outcome RunNullOut() { return RunNullLast(std::index_sequence_for<A...>{}); }
  static std::vector<uint64_t> ExpectedArgs() { return ArgsOf(std::index_sequence_for<A...>{}); }
  static uint64_t MarkerBits() {
    if constexpr (std::is_void_v<R>) {
      return 0;
    } else {
      return Bits(Marker<R>());
    }
  }
  static uint64_t NeutralBits(int64_t neutral) {
    if constexpr (std::is_void_v<R>) {
      return 0;
    } else if constexpr (std::is_pointer_v<R>) {
      return Bits(reinterpret_cast<R>(static_cast<intptr_t>(neutral)));
    } else {
      return Bits(static_cast<R>(neutral));
    }
  }

 private:
  template <std::size_t... I>
  static Outcome RunWith(std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      Fn(Pattern<A>(I)...);
      return Outcome{};
    } else {
      return Outcome{true, Bits(Fn(Pattern<A>(I)...))};
    }
  }
  template <std::size_t... I>
  static Outcome RunNullLast(std::index_sequence<I...>) {
    if constexpr (sizeof...(A) > 0 && !std::is_void_v<R>) {
      return Outcome{true, Bits(Fn((I + 1 == sizeof...(A) ? A() : Pattern<A>(I))...))};
    } else {
      return Outcome{};
    }
  }
  template <std::size_t... I>
  static std::vector<uint64_t> ArgsOf(std::index_sequence<I...>) {
    return {Bits(Pattern<A>(I))...};
  }
};

// One line of a family table: the wrapper, its key(s) and its neutral result.
struct Row {
  const char* name;
  const char* key;
  const char* secondKey;   // asked for on 32-bit targets when `key` is absent
  int64_t neutral;
  bool sharesSlot;         // an overload on the slot of the row above with its key
  bool nullOutGivesFalse;  // a property getter: a null place to write to gives false
  Outcome (*run)();
  Outcome (*runNullOut)();
  void* fake;
  std::vector<uint64_t> (*expectedArgs)();
  uint64_t (*markerBits)();
  uint64_t (*neutralBits)(int64_t);
};

#define OSK_ROW_OF(fn, name, key, second, neutral, shares, getter)                                            \
  ::osktest::catalogue::Row {                                                                                  \
    name, key, second, neutral, shares, getter, &::osktest::catalogue::Probe<fn>::Run,                       \
        &::osktest::catalogue::Probe<fn>::RunNullOut,                                                         \
        reinterpret_cast<void*>(&::osktest::catalogue::Probe<fn>::Fake),                                       \
        &::osktest::catalogue::Probe<fn>::ExpectedArgs, &::osktest::catalogue::Probe<fn>::MarkerBits,         \
        &::osktest::catalogue::Probe<fn>::NeutralBits                                                         \
  }
// A wrapper with its own slot.
#define ROW(fn, key, neutral) OSK_ROW_OF(&fn, #fn, key, nullptr, neutral, false, false)
// A wrapper with its own slot whose name is overloaded: the one of type `Type`.
#define ROW_AS(Type, fn, key, neutral) \
  OSK_ROW_OF(static_cast<Type>(&fn), #fn " (" #Type ")", key, nullptr, neutral, false, false)
// The same with a second key.
#define ROW2(fn, key, second, neutral) OSK_ROW_OF(&fn, #fn, key, second, neutral, false, false)
// A property getter (false when absent; a null place to write to gives false).
#define GETTER(fn, key, second) OSK_ROW_OF(&fn, #fn, key, second, 0, false, true)
// A typed overload of type `Type` on the slot of the row above with the same key.
#define OVERLOAD(Type, fn, key, neutral) \
  OSK_ROW_OF(static_cast<Type>(&fn), #fn " (" #Type ")", key, nullptr, neutral, true, false)

// Every key of a family absent: neutral results, no call, the resolver asked
// on every call (the second key too, on 32-bit targets).
void ExpectAbsent(const std::vector<Row>& rows);
// Rows with a second key and their first key absent: the second key is asked
// for and used on 32-bit targets only. Returns the rows whose slot it filled.
std::set<std::string> ExpectSecondKeys(const std::vector<Row>& rows);
// Every entry present: arguments unchanged, results unchanged (a Boolean
// by its low byte), one resolver question per slot (none for `bound` rows,
// whose slot is already filled with their fake).
void ExpectForwarded(const std::vector<Row>& rows, const std::set<std::string>& bound = {});
// The three in order.
void ExpectFamily(const std::vector<Row>& rows);

// A host of the given profile, answering the binding layer linked into this test.
std::unique_ptr<Host> StartHost(const HostProfile& profile = HostProfile());

}  // namespace catalogue
}  // namespace osktest

#endif  // OSK_TESTS_GLUE_CATALOGUE_SUPPORT_H
