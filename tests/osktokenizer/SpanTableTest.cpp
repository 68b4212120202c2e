// The span table of StringTokenizerArray, seen from inside its unit: it
// grows by 40 entries at a time, and when growing fails it keeps the
// tokens found so far. The unit is compiled into this test with plain
// ASCII string functions standing in for the host's and a realloc that
// can be told to fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "PluginMain.h"

namespace {
// Number of realloc calls that succeed before one fails; negative: never fail.
int gReallocsBeforeFailure = -1;
int gReallocCalls = 0;
}  // namespace

void* FailingRealloc(void* block, std::size_t size) {
  ++gReallocCalls;
  if (gReallocsBeforeFailure == 0) return nullptr;
  if (gReallocsBeforeFailure > 0) --gReallocsBeforeFailure;
  return std::realloc(block, size);
}

#define realloc FailingRealloc
#include "StringTokenizerArray.cpp"
#undef realloc

// Host strings here are C strings; nil is the empty string.
namespace {
const char* TextOf(REALstring s) { return s ? reinterpret_cast<const char*>(s) : ""; }
REALstring AsString(const char* text) { return reinterpret_cast<REALstring>(const_cast<char*>(text)); }

void NoLock(REALstring) {}
void NoObject(REALobject) {}
RBInteger AsciiLen(REALstring s) { return static_cast<RBInteger>(std::strlen(TextOf(s))); }
RBInteger AsciiInStr(RBInteger start, REALstring source, REALstring find) {
  const std::string text = TextOf(source);
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > text.size() + 1) return 0;
  const std::size_t at = text.find(TextOf(find), static_cast<std::size_t>(start - 1));
  return at == std::string::npos ? 0 : static_cast<RBInteger>(at + 1);
}
REALstring NoMid(REALstring, RBInteger, RBInteger) { return nullptr; }
REALstring NoMid2(REALstring, RBInteger) { return nullptr; }

// The binding layer's wrappers find no host entries.
void* NoEntries(const char*) { return nullptr; }
}  // namespace

OskStringProc OskLockString = NoLock;
OskObjectProc OskLockObject = NoObject;
OskObjectProc OskUnlockObject = NoObject;
OskLenProc OskLen = AsciiLen;
OskInStrProc OskInStr = AsciiInStr;
OskMidProc OskMid = NoMid;
OskMid2Proc OskMid2 = NoMid2;

void PluginEntry(void) {}

namespace {

class SpanTable : public ::testing::Test {
 protected:
  void SetUp() override {
    gResolver = NoEntries;
    gReallocsBeforeFailure = -1;
    gReallocCalls = 0;
  }
  void TearDown() override {
    StringTokenizerArrayDestructor(instance());
    gReallocsBeforeFailure = -1;
  }
  // The instance handle: its data sits at offset 0 while the class is unregistered.
  REALobject instance() { return reinterpret_cast<REALobject>(&data_); }
  void Split(const std::string& text, const char* delim) {
    source_ = text;
    StringTokenizerArrayConstructor(instance(), AsString(source_.c_str()), AsString(delim));
  }
  // `count` tokens of one letter each, separated by commas.
  static std::string Tokens(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(i ? "," : "") + static_cast<char>('a' + i % 26);
    return text;
  }

  StringTokenizerArrayData data_{};
  std::string source_;
};

TEST_F(SpanTable, GrowsByFortyEntries) {
  const struct {
    int tokens;
    RBInteger capacity;
    int reallocs;
  } cases[] = {{1, 40, 1}, {40, 40, 1}, {41, 80, 2}, {80, 80, 2}, {81, 120, 3}, {200, 200, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens);
    gReallocCalls = 0;
    Split(Tokens(c.tokens), ",");
    EXPECT_EQ(data_.count, c.tokens);
    EXPECT_EQ(data_.capacity, c.capacity);
    EXPECT_EQ(gReallocCalls, c.reallocs);
    EXPECT_EQ(data_.position, kNoPosition);
    EXPECT_EQ(data_.cursor, 0);
    for (int i = 0; i < c.tokens; ++i) {
      EXPECT_EQ(data_.spans[i].start, 2 * i + 1);
      EXPECT_EQ(data_.spans[i].length, 1);
    }
  }
}

TEST_F(SpanTable, EmptyDelimiterNeverGrowsTheTable) {
  Split("abc", "");
  EXPECT_EQ(data_.count, 0);
  EXPECT_EQ(data_.capacity, 0);
  EXPECT_EQ(gReallocCalls, 0);
  EXPECT_EQ(data_.position, kNoPosition);
}

TEST_F(SpanTable, FailedGrowthKeepsTheTokensFoundSoFar) {
  const struct {
    int reallocsBeforeFailure;
    RBInteger count;
  } cases[] = {{0, 0}, {1, 40}, {2, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reallocsBeforeFailure);
    gReallocsBeforeFailure = c.reallocsBeforeFailure;
    Split(Tokens(100), ",");
    gReallocsBeforeFailure = -1;
    EXPECT_EQ(data_.count, c.count);
    EXPECT_EQ(data_.capacity, c.count);
    EXPECT_EQ(data_.position, kNoPosition);
    for (RBInteger i = 0; i < c.count; ++i) EXPECT_EQ(data_.spans[i].start, 2 * i + 1);
    EXPECT_EQ(TokenCount(instance(), nullptr), c.count);
    EXPECT_EQ(Iterator_HasNext(instance()) != 0, c.count > 0);
  }
}

}  // namespace
