// What every fuzz target shares: a stand-in host with the plug-ins loaded
// (one per host version, kept between inputs), the input stream, and
// host-side objects whose behaviour the input chooses: comparers that
// answer out of range or at random, iterators, sinks and destructors that
// call back into the containers, objects that lack the methods a
// declaration needs, and nested code that drops the program's last reference
// to a container, even one whose operation is in progress. At the end of an
// input every reference must be back.
#ifndef OSK_FUZZ_HARNESS_H
#define OSK_FUZZ_HARNESS_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "oskhost/Host.h"

namespace oskfuzz {

using oskhost::Host;
using oskhost::HostCall;
using oskhost::ObjectRef;
using oskhost::StringRef;
using oskhost::Value;

// How a comparer answers.
enum class CompareMode : uint8_t {
  kConsistent,  // -1, 0, 1 by the keys' ranks
  kReversed,    // the opposite order
  kOutOfRange,  // the consistent sign, scaled out of -1..1 (or 0 with the high bits set)
  kRandom,      // whatever the input says
  kConstant,    // always 0
  kCount
};

// State of one host-side object the harness made.
struct HostileObject {
  uint8_t reenter = 0;             // chance out of 256 that a call first runs a nested operation
  bool destructorReenters = false; // its destruction runs a nested operation
  CompareMode compare = CompareMode::kConsistent;
  std::vector<REALobject> items;   // object iterator: retained
  std::vector<std::string> texts;  // string iterator
  std::size_t cursor = 0;
  int extra = 0;                   // iterator: items given past the list (new objects or nil)
  std::vector<REALobject>* record = nullptr;  // sink: where items go (retained by the sink)
  std::vector<REALobject> kept;    // sink: retained items
};

class Harness {
 public:
  // Starts an input: the first byte chooses the host version; the host and
  // the plug-ins are made when that version differs from the last input's.
  static Harness& Begin(const uint8_t* data, std::size_t size, std::initializer_list<const char*> plugins);
  // Ends an input: the target has dropped every reference it held. Aborts
  // with a report when the ledger is not clean.
  void End();

  Host& host() { return *host_; }
  Input& in() { return *input_; }
  double version() const { return version_; }
  bool HasClass(const std::string& cls) const { return host_->FindClass(cls) != nullptr; }
  bool HasRow(const std::string& cls, const std::string& declaration) const;

  // Nested operations: hostile code calls `reenter` with the depth it runs at.
  std::function<void(int depth)> reenter;
  int depth = 0;
  // While true, hostile code does nothing unusual (used by the checks).
  bool quiet = false;
  // Runs a nested operation when the object's chance says so.
  void MaybeReenter(const HostileObject& who);

  // Nested code may drop a container: its record (whose index frames in
  // progress still use) keeps an empty `self`, and later operations leave
  // it alone. The container itself must outlive any operation in progress
  // on it and die when the outermost one returns. Once the top-level
  // operation has ended, this removes such records and makes new containers
  // (quietly, so that none is dropped at once) while fewer than `least` remain.
  template <typename Record, typename Make>
  void SweepDropped(std::vector<Record>& records, std::size_t least, Make make) {
    records.erase(std::remove_if(records.begin(), records.end(), [](const Record& r) { return !r.self; }),
                  records.end());
    const bool wasQuiet = quiet;
    quiet = true;
    while (records.size() < least) make();
    quiet = wasQuiet;
  }

  // Host-side objects; each comes with its own reference.
  ObjectRef NewValue();                     // an object with no methods; maybe a re-entering destructor
  ObjectRef NewKey(int64_t* rank);          // a Variant: an integer (its rank), or sometimes another kind
  ObjectRef NewComparer(bool variantKeys, CompareMode* mode);  // IVariantComparer or IComparer
  ObjectRef NewObjectIterator(const std::vector<REALobject>& items, bool* endless = nullptr);
  ObjectRef NewStringIterator(const std::vector<std::string>& texts, bool* endless = nullptr);
  ObjectRef NewSink(bool variant);          // IVariantAddable or IObjectAddable
  ObjectRef NewLacking();                   // no methods, or some of an iterator's only
  StringRef NewString(std::string* bytes = nullptr, bool* utf8 = nullptr);

  // What a sink made by NewSink was given so far (null for other objects).
  const std::vector<REALobject>* Given(REALobject sink) const;

  // Whether a host program could still hold the object: nil, or alive with
  // a reference (not one whose destructor is running).
  bool Reachable(REALobject object) const { return object == nullptr || host_->RefCount(object) > 0; }

  // The rank of an integer key made by NewKey (comparers order by it).
  bool RankOf(REALobject key, int64_t* rank) const;

  // Counts an operation of the target (nested when depth > 0); with
  // OSK_FUZZ_TRACE set, also prints it (to read a failing input).
  void Step(const char* what, int op, std::size_t at);

  [[noreturn]] void Fail(const std::string& what);
  void Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
  }

  // Valid UTF-8 (the host's character functions then agree with bytes).
  static bool IsUtf8(const std::string& bytes);

 private:
  HostileObject& StateOf(REALobject self);
  void DefineClasses();
  // One host per version (and plug-in list), kept for the whole run; the
  // current input's host is the active one.
  std::map<std::string, std::unique_ptr<Host>> hosts_;
  Host* host_ = nullptr;
  double version_ = 0;
  std::unique_ptr<Input> input_;
  std::map<const void*, std::unique_ptr<HostileObject>> objects_;
  std::map<const void*, int64_t> ranks_;
  int callbacks_ = 0;  // nested operations run for this input
  // Totals of the run, printed when the process ends.
  uint64_t inputs_ = 0, operations_ = 0, nestedOperations_ = 0;
  std::map<std::string, uint64_t> inputsByVersion_;
  static void Report();
};

// The number of operations one input may run at the top level.
constexpr int kMostOperations = 400;

}  // namespace oskfuzz

#endif  // OSK_FUZZ_HARNESS_H
