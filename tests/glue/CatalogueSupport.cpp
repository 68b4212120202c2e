#include "CatalogueSupport.h"

#include <map>

// The binding layer is linked into the test executable; it needs a
// registration of its own.
void PluginEntry(void) {}

namespace osktest {
namespace catalogue {

EntryLog gLog;
bool gAnswerZero = false;

// The new host becomes the resolver the binding layer asks through gResolver, and gAnswerZero is
// cleared so fakes answer their markers.
std::unique_ptr<Host> StartHost(const HostProfile& profile) {
  auto host = std::make_unique<Host>(profile);
  gResolver = Host::Resolver();
  gAnswerZero = false;
  return host;
}

void ExpectAbsent(const std::vector<Row>& rows) {
  HostProfile profile;
  for (const Row& row : rows) {
    profile.missingKeys.insert(row.key);
    if (row.secondKey != nullptr) profile.missingKeys.insert(row.secondKey);
  }
  auto host = StartHost(profile);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint64_t asked = host->ResolverAsks(row.key);
    const uint64_t askedSecond = row.secondKey ? host->ResolverAsks(row.secondKey) : 0;
    const int calls = gLog.calls;
    // Two runs: a missing entry is not cached, so each run asks again (2 questions) and no fake is
    // called.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Outcome outcome = row.run();
      if (outcome.hasResult) {
        EXPECT_EQ(outcome.bits, row.neutralBits(row.neutral));
      }
    }
    EXPECT_EQ(gLog.calls, calls);
    EXPECT_EQ(host->ResolverAsks(row.key) - asked, 2u);
    if (row.secondKey != nullptr) {
      // The second key is tried only on 32-bit targets.
      EXPECT_EQ(host->ResolverAsks(row.secondKey) - askedSecond, kThirtyTwoBit ? 2u : 0u);
    }
  }
  EXPECT_THAT(host->LedgerProblems(), ::testing::IsEmpty());
}

std::set<std::string> ExpectSecondKeys(const std::vector<Row>& rows) {
  std::set<std::string> bound;
  HostProfile profile;
  for (const Row& row : rows) {
    // Only the first key is withheld, and only for rows that have a second key.
    if (row.secondKey != nullptr) profile.missingKeys.insert(row.key);
  }
  auto host = StartHost(profile);
  for (const Row& row : rows) {
    if (row.secondKey == nullptr) continue;
    SCOPED_TRACE(row.name);
    host->OfferEntry(row.secondKey, row.fake);
    const uint64_t askedSecond = host->ResolverAsks(row.secondKey);
    const int calls = gLog.calls;
    const Outcome outcome = row.run();
    if (kThirtyTwoBit) {
      EXPECT_EQ(gLog.calls, calls + 1);
      EXPECT_EQ(gLog.entry, row.fake);
      EXPECT_EQ(gLog.args, row.expectedArgs());
      if (outcome.hasResult) {
        EXPECT_EQ(outcome.bits, row.markerBits());
      }
      // Exactly one question; after it the row's slot holds its fake.
      EXPECT_EQ(host->ResolverAsks(row.secondKey) - askedSecond, 1u);
      bound.insert(row.name);
    } else {
      // 64-bit targets never ask for the 32-bit key.
      EXPECT_EQ(gLog.calls, calls);
      if (outcome.hasResult) {
        EXPECT_EQ(outcome.bits, row.neutralBits(row.neutral));
      }
      EXPECT_EQ(host->ResolverAsks(row.secondKey), 0u);
    }
  }
  return bound;
}

void ExpectForwarded(const std::vector<Row>& rows, const std::set<std::string>& bound) {
  auto host = StartHost();
  // The fake that a key's slot holds: the one offered for the row that owns it.
  std::map<std::string, void*> slotEntry;
  std::map<std::string, uint64_t> expectedAsks;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.sharesSlot) {
      // Rows that share a slot offer nothing and reuse the fake of the row above with the same
      // key; expectedAsks adds one question only for the slot's owner, and none if that row is
      // already bound.
      host->OfferEntry(row.key, row.fake);
      slotEntry[row.key] = row.fake;
      expectedAsks[row.key] += bound.count(row.name) ? 0 : 1;
    }
    void* const expectedEntry = slotEntry[row.key];
    ASSERT_NE(expectedEntry, nullptr) << "an overload needs the row of its slot above it";
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Entry and args are cleared but the call count is kept, so a log left by an earlier row
      // can't pass the check.
      gLog = EntryLog{nullptr, {}, gLog.calls};
      const Outcome outcome = row.run();
      EXPECT_EQ(gLog.entry, expectedEntry);
      EXPECT_EQ(gLog.args, row.expectedArgs());
      if (outcome.hasResult) {
        EXPECT_EQ(outcome.bits, row.markerBits());
      }
    }
    // The entry's answer comes back as it is: zero (and a Boolean by its low byte).
    gAnswerZero = true;
    const Outcome zero = row.run();
    gAnswerZero = false;
    if (zero.hasResult) {
        EXPECT_EQ(zero.bits, 0u);
      }
    // A null out pointer must give false without calling the entry.
    if (row.nullOutGivesFalse) {
      const int calls = gLog.calls;
      const Outcome nullOut = row.runNullOut();
      EXPECT_TRUE(nullOut.hasResult);
      EXPECT_EQ(nullOut.bits, 0u);
      EXPECT_EQ(gLog.calls, calls);
    }
  }
  for (const auto& [key, asks] : expectedAsks) {
    EXPECT_EQ(host->ResolverAsks(key), asks) << key;
  }
  EXPECT_THAT(host->LedgerProblems(), ::testing::IsEmpty());
}

void ExpectFamily(const std::vector<Row>& rows) {
  ExpectAbsent(rows);
  const std::set<std::string> bound = ExpectSecondKeys(rows);
  ExpectForwarded(rows, bound);
}

}  // namespace catalogue
}  // namespace osktest
