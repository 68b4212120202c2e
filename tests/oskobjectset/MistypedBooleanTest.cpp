// A plug-in that reads a Boolean wider than declared must misbehave under
// the stand-in host, as it would under a real one: the host leaves junk in
// the register bits above every narrow argument and every narrow result of
// a host-side method. Each case runs the real ObjectSet beside a copy with
// one Boolean mistyped as RBInteger; the real one must behave, the copy must
// not.
#include <map>

#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fixtures = oskhost::fixtures;

const char kRealSet[] = OSK_PLUGIN_DIR "/oskobjectset.so";
const char kWideSort[] = OSK_TEST_PLUGIN_DIR "/objectset_wide_sort.so";
const char kWideHasNext[] = OSK_TEST_PLUGIN_DIR "/objectset_wide_hasnext.so";

// The host leaves junk above narrow values on x86-64 and i386 only.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kJunkAboveNarrowValues = true;
#else
constexpr bool kJunkAboveNarrowValues = false;
#endif

// One host with oskinterfaces and the given ObjectSet library.
class SetHost {
 public:
  explicit SetHost(const char* setLibrary) : host_(HostProfile::Version(2019.02)) {
    EXPECT_TRUE(host_.Load(Host::PluginFolder() + "/oskinterfaces.so"));
    EXPECT_TRUE(host_.Load(setLibrary));
    host_.CheckReferences();
    EXPECT_THAT(host_.errors(), IsEmpty());
  }
  Host& host() { return host_; }

 private:
  Host host_;
};

// Members in the set's order, as positions in `items`.
std::vector<int> Order(Host& host, REALobject set, const std::vector<ObjectRef>& items) {
  std::vector<int> order;
  const int64_t count = host.Call(set, "Count() as Integer").AsInteger();
  for (int64_t i = 0; i < count; ++i) {
    Value member = host.Call(set, "GetAt(n as Integer) as Object", static_cast<RBInteger>(i));
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (items[k].get() == member.Object()) order.push_back(static_cast<int>(k));
    }
  }
  return order;
}

// Sort(False, comparer) on four members added in a mixed order.
std::vector<int> SortedDescending(const char* setLibrary) {
  SetHost setHost(setLibrary);
  Host& host = setHost.host();
  std::vector<int> order;
  {
    std::vector<ObjectRef> items;
    std::map<REALobject, int> key;
    for (int i = 0; i < 4; ++i) {
      items.push_back(fixtures::PlainObject(host));
      key[items.back().get()] = i;
    }
    ObjectRef set = host.New("ObjectSet");
    for (int i : {2, 0, 3, 1}) host.Call(set, "Add(item as Object)", items[static_cast<std::size_t>(i)]);
    ObjectRef comparer = fixtures::ObjectComparer(host, [&key](REALobject a, REALobject b) -> RBInteger {
      return key[a] < key[b] ? -1 : key[a] > key[b] ? 1 : 0;
    });
    host.Call(set, "Sort(ascending as Boolean,comparer as IComparer)", false, comparer);
    order = Order(host, set, items);
  }
  EXPECT_THAT(host.LedgerProblems(), IsEmpty());
  return order;
}

TEST(MistypedBooleanTest, SortDirectionReadAsIntegerSeesJunk) {
  EXPECT_EQ(SortedDescending(kRealSet), (std::vector<int>{3, 2, 1, 0}));
  if (!kJunkAboveNarrowValues) GTEST_SKIP() << "this target passes narrow values clean";
  // False with junk above the byte reads as a nonzero RBInteger: ascending.
  EXPECT_NE(SortedDescending(kWideSort), (std::vector<int>{3, 2, 1, 0}));
}

// AddItems over an iterator of three objects: the count reached and what the
// host reported.
struct AddItemsOutcome {
  int64_t count = 0;
  std::vector<std::string> problems;
};

AddItemsOutcome AddItemsThroughIterator(const char* setLibrary) {
  SetHost setHost(setLibrary);
  Host& host = setHost.host();
  AddItemsOutcome outcome;
  {
    std::vector<ObjectRef> items;
    for (int i = 0; i < 3; ++i) items.push_back(fixtures::PlainObject(host));
    ObjectRef iterator = fixtures::ObjectIterator(host, {items[0].get(), items[1].get(), items[2].get()});
    ObjectRef set = host.New("ObjectSet");
    host.Call(set, "AddItems(iter as IIterator)", iterator);
    outcome.count = host.Call(set, "Count() as Integer").AsInteger();
  }
  outcome.problems = host.LedgerProblems();
  return outcome;
}

TEST(MistypedBooleanTest, HasNextResultReadAsIntegerSeesJunk) {
  const AddItemsOutcome real = AddItemsThroughIterator(kRealSet);
  EXPECT_EQ(real.count, 3);
  EXPECT_THAT(real.problems, IsEmpty());
  if (!kJunkAboveNarrowValues) GTEST_SKIP() << "this target passes narrow values clean";
  // False with junk above the byte reads as True, so the copy keeps asking
  // past the end until the iterator reports it.
  const AddItemsOutcome wide = AddItemsThroughIterator(kWideHasNext);
  EXPECT_THAT(wide.problems, Contains(HasSubstr("answered False 100 times in a row")));
}

}  // namespace
}  // namespace osktest
