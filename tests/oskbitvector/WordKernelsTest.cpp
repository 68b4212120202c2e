// The bit array's word kernels against plain one-word-at-a-time loops: every
// set that the processor runs, the plain one included, on word ranges that
// start and end anywhere around the vector blocks and at every alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "WordKernels.h"

namespace {

// Three hundred words leave room for the farthest word a shift reads: shiftDown's source index
// reaches 256 + 9 + 1 = 266 words past the offset, which stays inside the buffer even at the
// largest offset.
constexpr uint64_t kWords = 300;  // room for ranges across several 64-byte blocks
// Offsets of 0 to 7 words put the start of a range at each of the eight word positions of a
// 64-byte block.
constexpr uint64_t kAlignments = 8;

// Random words at a chosen offset into a buffer, so that a range starts at
// every position relative to a vector block.
class Words {
 public:
  // Every word, including those before the offset and after any range, starts random, so a kernel
  // that writes outside its range shows up in the comparison of whole buffers.
  Words(std::mt19937_64& rng, uint64_t offset) : buffer_(kWords + kAlignments), offset_(offset) {
    for (uint64_t& w : buffer_) w = rng();
  }
  uint64_t* data() { return buffer_.data() + offset_; }
  // The snapshot copies the whole buffer from its first word, not from the offset.
  std::vector<uint64_t> Snapshot() const { return std::vector<uint64_t>(buffer_.begin(), buffer_.end()); }

 private:
  std::vector<uint64_t> buffer_;
  uint64_t offset_;
};

// Null sets, the levels this processor cannot run, are skipped; the rest stay in level order,
// starting with the plain level.
std::vector<const WordKernels*> Sets() {
  std::vector<const WordKernels*> sets;
  for (int level = kPlainLevel; level < kKernelLevels; ++level) {
    if (const WordKernels* set = KernelSet(level)) sets.push_back(set);
  }
  return sets;
}

// Word counts and indices at and next to 8, 16, 32 and 64 words, plus two longer runs, so ranges
// begin and end on both sides of block edges.
const std::vector<uint64_t> kEnds = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 130, 257};

TEST(WordKernels, ThePlainSetAlwaysRunsAndTheChosenSetIsOneOfThem) {
  const std::vector<const WordKernels*> sets = Sets();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), KernelSet(kPlainLevel));
  bool chosen = false;
  // Compared by address: the chosen set must be one of the listed set objects, not a copy of one.
  for (const WordKernels* set : sets) chosen = chosen || set == &Kernels();
  EXPECT_TRUE(chosen);
}

TEST(WordKernels, EverySetShiftsUpAsTheWordLoopDoes) {
  std::mt19937_64 rng(1);
  for (const WordKernels* set : Sets()) {
    for (uint64_t offset = 0; offset < kAlignments; ++offset) {
      for (uint64_t first : kEnds) {
        for (uint64_t last : kEnds) {
          if (last < first) continue;
          SCOPED_TRACE("offset " + std::to_string(offset) + " first " + std::to_string(first) + " last " +
                       std::to_string(last));
          Words words(rng, offset);
          std::vector<uint64_t> expected = words.Snapshot();
          uint64_t* e = expected.data() + offset;
          // The reference goes from the top word down, so each word takes its carry bit from the
          // word below before that word is shifted; word `first` is left as it is, and first ==
          // last changes nothing.
          for (uint64_t i = last; i > first; --i) e[i] = (e[i] << 1) | (e[i - 1] >> 63);
          set->shiftUp(words.data(), first, last);
          ASSERT_EQ(words.Snapshot(), expected);
        }
      }
    }
  }
}

// Shifts of 1, 7 and 63 keep 64 - shift between 1 and 63, so the reference never shifts a word by
// 0 or 64 bits.
TEST(WordKernels, EverySetShiftsDownAsTheWordLoopDoes) {
  std::mt19937_64 rng(2);
  for (const WordKernels* set : Sets()) {
    for (uint64_t offset = 0; offset < kAlignments; ++offset) {
      for (uint64_t from : {0u, 1u, 5u, 8u, 17u}) {
        for (uint64_t to : kEnds) {
          if (to < from) continue;
          for (uint64_t skip : {0u, 1u, 3u, 8u, 9u}) {
            for (unsigned shift : {1u, 7u, 63u}) {
              SCOPED_TRACE("offset " + std::to_string(offset) + " from " + std::to_string(from) + " to " +
                           std::to_string(to) + " skip " + std::to_string(skip) + " shift " + std::to_string(shift));
              Words words(rng, offset);
              std::vector<uint64_t> expected = words.Snapshot();
              uint64_t* e = expected.data() + offset;
              // Going upward is safe because word i reads only words i + skip and i + skip + 1,
              // which this loop has not written yet.
              for (uint64_t i = from; i < to; ++i) e[i] = (e[i + skip] >> shift) | (e[i + skip + 1] << (64 - shift));
              set->shiftDown(words.data(), from, to, skip, shift);
              ASSERT_EQ(words.Snapshot(), expected);
            }
          }
        }
      }
    }
  }
}

// All words hold `flip`, and exactly one is changed by a single bit and then restored, so findWord
// must return that index, or n when no word differs.
TEST(WordKernels, EverySetFindsTheFirstWordThatDiffers) {
  for (const WordKernels* set : Sets()) {
    for (uint64_t flip : {uint64_t{0}, ~uint64_t{0}}) {
      for (uint64_t offset = 0; offset < kAlignments; ++offset) {
        std::vector<uint64_t> buffer(kWords + kAlignments, flip);
        uint64_t* w = buffer.data() + offset;
        for (uint64_t n : kEnds) {
          EXPECT_EQ(set->findWord(w, n, flip), n) << "nothing differs in " << n;
          for (uint64_t at : kEnds) {
            if (at >= n) continue;
            w[at] = flip ^ (uint64_t{1} << (at % 64));
            EXPECT_EQ(set->findWord(w, n, flip), at) << "n " << n << " at " << at << " offset " << offset;
            w[at] = flip;
          }
        }
      }
    }
  }
}

TEST(WordKernels, EverySetCountsWhileItFills) {
  std::mt19937_64 rng(3);
  for (const WordKernels* set : Sets()) {
    for (uint64_t offset = 0; offset < kAlignments; ++offset) {
      for (uint64_t n : kEnds) {
        for (uint64_t fillWords : {0u, 1u, 9u, 64u, 130u}) {
          std::vector<uint64_t> source(kWords + kAlignments);
          for (uint64_t& w : source) w = rng();
          std::vector<uint64_t> fill(kWords + kAlignments, 0x5a5a5a5a5a5a5a5aULL);
          uint64_t ones = 0;
          // The expected count is taken once from the source, and both fill values must give it,
          // so filling cannot alter the counted words.
          for (uint64_t i = 0; i < n; ++i) ones += static_cast<uint64_t>(__builtin_popcountll(source[offset + i]));
          for (uint64_t value : {uint64_t{0}, ~uint64_t{0}}) {
            EXPECT_EQ(set->countOnesFilling(source.data() + offset, n, fill.data() + offset, fillWords, value), ones);
            for (uint64_t i = 0; i < fill.size(); ++i) {
              const bool filled = i >= offset && i < offset + fillWords;
              // The 0x5a pattern marks words the call must not touch: only the fillWords words
              // from the offset may hold the fill value.
              ASSERT_EQ(fill[i], filled ? value : 0x5a5a5a5a5a5a5a5aULL) << "word " << i;
            }
          }
        }
      }
    }
  }
}

}  // namespace
