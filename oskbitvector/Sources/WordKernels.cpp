// The word kernels of BitArray and the choice of the set that runs (see
// WordKernels.h).
#include "WordKernels.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

// The loops are written in blocks of words for the vectoriser: SSE2 on
// x86-64, NEON on arm64, plain word operations where the target has no
// vector unit; the x86 builds add AVX2, AVX-512 and the AVX-512 double shifts.

// A block of four words (32 bytes), and of eight (64 bytes) for the AVX-512
// build.
typedef uint64_t WordBlock __attribute__((vector_size(32)));
typedef uint64_t WideWordBlock __attribute__((vector_size(64)));

template <typename Block>
constexpr uint64_t kWordsIn = sizeof(Block) / kWordBytes;

// Unaligned block access. The blocks go by reference: a vector passed by
// value would take a different calling convention in each target build.
template <typename Block>
static inline __attribute__((always_inline)) void LoadBlock(Block& block, const uint64_t* p) {
  std::memcpy(&block, p, sizeof block);
}

template <typename Block>
static inline __attribute__((always_inline)) void StoreBlock(uint64_t* p, const Block& block) {
  std::memcpy(p, &block, sizeof block);
}

template <typename Block>
static inline __attribute__((always_inline)) bool IsBlockAligned(const uint64_t* p) {
  return reinterpret_cast<uintptr_t>(p) % sizeof(Block) == 0;
}

// The block of words that starts one word below `block` (the last word of
// `lower` and the first words of `block`), and the one that starts one word
// above it (the last words of `block` and the first word of `upper`). The
// wide forms serve the AVX-512 builds, which only GCC makes.
static inline __attribute__((always_inline)) void OneWordBelow(WordBlock& out, const WordBlock& lower,
                                                               const WordBlock& block) {
  out = __builtin_shufflevector(lower, block, 3, 4, 5, 6);
}
[[maybe_unused]] static inline __attribute__((always_inline)) void OneWordBelow(WideWordBlock& out, const WideWordBlock& lower,
                                                               const WideWordBlock& block) {
  out = __builtin_shufflevector(lower, block, 7, 8, 9, 10, 11, 12, 13, 14);
}
static inline __attribute__((always_inline)) void OneWordAbove(WordBlock& out, const WordBlock& block,
                                                               const WordBlock& upper) {
  out = __builtin_shufflevector(block, upper, 1, 2, 3, 4);
}
[[maybe_unused]] static inline __attribute__((always_inline)) void OneWordAbove(WideWordBlock& out, const WideWordBlock& block,
                                                               const WideWordBlock& upper) {
  out = __builtin_shufflevector(block, upper, 1, 2, 3, 4, 5, 6, 7, 8);
}

// w[i] = w[i] << 1 | w[i - 1] >> 63 for i from last down to first + 1: the
// bits of words first..last move up by one, the top bit of `last` drops out.
// The main loop reads and writes whole aligned blocks, from the top down:
// each block is read before the block above it is written, and every block is
// written after it was read.
template <typename Block>
static inline __attribute__((always_inline)) void ShiftUpWordsBody(uint64_t* w, uint64_t first, uint64_t last) {
  constexpr uint64_t kStep = kWordsIn<Block>;
  uint64_t i = last;  // the highest word still to shift
  // Single words until the words at or below i end a block.
  for (; i > first && !IsBlockAligned<Block>(w + i + 1); --i) w[i] = (w[i] << 1) | (w[i - 1] >> (kWordBits - 1));
  if (i >= first + 2 * kStep) {
    Block block;
    LoadBlock(block, w + i + 1 - kStep);
    for (; i >= first + 2 * kStep; i -= kStep) {
      Block lower;
      LoadBlock(lower, w + i + 1 - 2 * kStep);
      Block below;
      OneWordBelow(below, lower, block);
      const Block shifted = (block << 1) | (below >> (kWordBits - 1));
      StoreBlock(w + i + 1 - kStep, shifted);
      block = lower;
    }
  }
  for (; i > first; --i) w[i] = (w[i] << 1) | (w[i - 1] >> (kWordBits - 1));
}

// w[i] = w[i + skip] >> shift | w[i + skip + 1] << (64 - shift) for i from
// `from` up to `to` - 1, with 0 < shift < 64; reads up to w[to + skip]. The
// main loop reads whole aligned blocks from the bottom up, each before any
// word at or above it is written.
template <typename Block>
static inline __attribute__((always_inline)) void ShiftDownWordsBody(uint64_t* w, uint64_t from, uint64_t to,
                                                                    uint64_t skip, unsigned shift) {
  constexpr uint64_t kStep = kWordsIn<Block>;
  uint64_t i = from;
  const uint64_t* source = w + skip;
  for (; i < to && !IsBlockAligned<Block>(source + i); ++i) {
    w[i] = (source[i] >> shift) | (source[i + 1] << (kWordBits - shift));
  }
  // The block above the last one read must lie within w[.. to + skip].
  if (i + 2 * kStep <= to + 1) {
    Block block;
    LoadBlock(block, source + i);
    for (; i + 2 * kStep <= to + 1; i += kStep) {
      Block upper;
      LoadBlock(upper, source + i + kStep);
      Block above;
      OneWordAbove(above, block, upper);
      const Block shifted = (block >> shift) | (above << (kWordBits - shift));
      StoreBlock(w + i, shifted);
      block = upper;
    }
  }
  for (; i < to; ++i) w[i] = (source[i] >> shift) | (source[i + 1] << (kWordBits - shift));
}

// The first of the n words at w that is not equal to `flip`, or n.
template <typename Block>
static inline __attribute__((always_inline)) uint64_t FindWordBody(const uint64_t* w, uint64_t n, uint64_t flip) {
  constexpr uint64_t kStep = kWordsIn<Block>;
  constexpr uint64_t kScan = 32;  // words tested together while nothing matches
  uint64_t i = 0;
  Block flips;
  for (uint64_t j = 0; j < kStep; ++j) flips[j] = flip;
  for (; i + kScan <= n; i += kScan) {
    Block any = flips ^ flips;
    for (uint64_t j = 0; j < kScan; j += kStep) {
      Block block;
      LoadBlock(block, w + i + j);
      any |= block ^ flips;
    }
    uint64_t found = 0;
    for (uint64_t j = 0; j < kStep; ++j) found |= any[j];
    if (found != 0) break;
  }
  for (; i < n; ++i) {
    if (w[i] != flip) return i;
  }
  return n;
}

// Number of set bits in the n words at w, while the fillWords words at
// `fill` (a range apart from w's) are set to `value`: the sort counts one
// stretch of words and fills one that it counted before in the same loop.
static inline __attribute__((always_inline)) uint64_t CountOnesFillingBody(const uint64_t* __restrict w, uint64_t n,
                                                                          uint64_t* __restrict fill,
                                                                          uint64_t fillWords, uint64_t value) {
  uint64_t ones = 0;
  const uint64_t both = n < fillWords ? n : fillWords;
  uint64_t i = 0;
  for (; i < both; ++i) {
    ones += static_cast<uint64_t>(__builtin_popcountll(w[i]));
    fill[i] = value;
  }
  for (uint64_t j = i; j < n; ++j) ones += static_cast<uint64_t>(__builtin_popcountll(w[j]));
  for (uint64_t j = i; j < fillWords; ++j) fill[j] = value;
  return ones;
}


#define OSK_WORD_KERNELS(name, Block, attributes)                                                       \
  attributes static void ShiftUpWords##name(uint64_t* w, uint64_t first, uint64_t last) {               \
    ShiftUpWordsBody<Block>(w, first, last);                                                            \
  }                                                                                                     \
  attributes static void ShiftDownWords##name(uint64_t* w, uint64_t from, uint64_t to, uint64_t skip,   \
                                              unsigned shift) {                                         \
    ShiftDownWordsBody<Block>(w, from, to, skip, shift);                                                \
  }                                                                                                     \
  attributes static uint64_t FindWord##name(const uint64_t* w, uint64_t n, uint64_t flip) {             \
    return FindWordBody<Block>(w, n, flip);                                                             \
  }                                                                                                     \
  attributes static uint64_t CountOnesFilling##name(const uint64_t* w, uint64_t n, uint64_t* fill,        \
                                                    uint64_t fillWords, uint64_t value) {               \
    return CountOnesFillingBody(w, n, fill, fillWords, value);                                          \
  }

OSK_WORD_KERNELS(Plain, WordBlock, )
static const WordKernels kPlainKernels = {ShiftUpWordsPlain, ShiftDownWordsPlain, FindWordPlain,
                                          CountOnesFillingPlain};

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define OSK_X86_KERNELS 1
#define OSK_AVX2 __attribute__((target("avx2,popcnt")))
#define OSK_AVX512 __attribute__((target("avx512f,popcnt")))
#define OSK_AVX512_POPCOUNT __attribute__((target("avx512f,avx512vpopcntdq,popcnt")))
#define OSK_AVX512_SHIFTS __attribute__((target("avx512f,avx512vbmi2,popcnt")))
OSK_WORD_KERNELS(Avx2, WordBlock, OSK_AVX2)
OSK_WORD_KERNELS(Avx512, WideWordBlock, OSK_AVX512)
OSK_AVX512_POPCOUNT static uint64_t CountOnesFillingAvx512Popcount(const uint64_t* w, uint64_t n, uint64_t* fill,
                                                                    uint64_t fillWords, uint64_t value) {
  return CountOnesFillingBody(w, n, fill, fillWords, value);
}

// With the AVX-512 double shifts, one instruction joins each word with its
// neighbour: the same loops as ShiftUpWordsBody and ShiftDownWordsBody.
OSK_AVX512_SHIFTS static void ShiftUpWordsAvx512Shifts(uint64_t* w, uint64_t first, uint64_t last) {
  constexpr uint64_t kStep = 8;
  uint64_t i = last;
  for (; i > first && !IsBlockAligned<WideWordBlock>(w + i + 1); --i) {
    w[i] = (w[i] << 1) | (w[i - 1] >> (kWordBits - 1));
  }
  if (i >= first + 2 * kStep) {
    __m512i block = _mm512_load_si512(w + i + 1 - kStep);
    for (; i >= first + 3 * kStep; i -= 2 * kStep) {
      const __m512i lower = _mm512_load_si512(w + i + 1 - 2 * kStep);
      const __m512i lowest = _mm512_load_si512(w + i + 1 - 3 * kStep);
      _mm512_store_si512(w + i + 1 - kStep,
                         _mm512_shldi_epi64(block, _mm512_maskz_alignr_epi64(0xFF, block, lower, 7), 1));
      _mm512_store_si512(w + i + 1 - 2 * kStep,
                         _mm512_shldi_epi64(lower, _mm512_maskz_alignr_epi64(0xFF, lower, lowest, 7), 1));
      block = lowest;
    }
    for (; i >= first + 2 * kStep; i -= kStep) {
      const __m512i lower = _mm512_load_si512(w + i + 1 - 2 * kStep);
      const __m512i below = _mm512_maskz_alignr_epi64(0xFF, block, lower, 7);
      _mm512_store_si512(w + i + 1 - kStep, _mm512_shldi_epi64(block, below, 1));
      block = lower;
    }
  }
  for (; i > first; --i) w[i] = (w[i] << 1) | (w[i - 1] >> (kWordBits - 1));
}

OSK_AVX512_SHIFTS static void ShiftDownWordsAvx512Shifts(uint64_t* w, uint64_t from, uint64_t to, uint64_t skip,
                                                        unsigned shift) {
  constexpr uint64_t kStep = 8;
  uint64_t i = from;
  const uint64_t* source = w + skip;
  for (; i < to && !IsBlockAligned<WideWordBlock>(source + i); ++i) {
    w[i] = (source[i] >> shift) | (source[i + 1] << (kWordBits - shift));
  }
  if (i + 2 * kStep <= to + 1) {
    const __m512i counts = _mm512_set1_epi64(static_cast<long long>(shift));
    __m512i block = _mm512_load_si512(source + i);
    for (; i + 3 * kStep <= to + 1; i += 2 * kStep) {
      const __m512i upper = _mm512_load_si512(source + i + kStep);
      const __m512i highest = _mm512_load_si512(source + i + 2 * kStep);
      _mm512_storeu_si512(w + i,
                          _mm512_shrdv_epi64(block, _mm512_maskz_alignr_epi64(0xFF, upper, block, 1), counts));
      _mm512_storeu_si512(w + i + kStep,
                          _mm512_shrdv_epi64(upper, _mm512_maskz_alignr_epi64(0xFF, highest, upper, 1), counts));
      block = highest;
    }
    for (; i + 2 * kStep <= to + 1; i += kStep) {
      const __m512i upper = _mm512_load_si512(source + i + kStep);
      const __m512i above = _mm512_maskz_alignr_epi64(0xFF, upper, block, 1);
      _mm512_storeu_si512(w + i, _mm512_shrdv_epi64(block, above, counts));
      block = upper;
    }
  }
  for (; i < to; ++i) w[i] = (source[i] >> shift) | (source[i + 1] << (kWordBits - shift));
}

// The search tests four aligned 64-byte blocks at a time against a mask.
OSK_AVX512 static uint64_t FindWordAvx512Masks(const uint64_t* w, uint64_t n, uint64_t flip) {
  constexpr uint64_t kStep = 8;
  uint64_t i = 0;
  for (; i < n && !IsBlockAligned<WideWordBlock>(w + i); ++i) {
    if (w[i] != flip) return i;
  }
  const __m512i flips = _mm512_set1_epi64(static_cast<long long>(flip));
  for (; i + 4 * kStep <= n; i += 4 * kStep) {
    const __m512i a = _mm512_xor_si512(_mm512_load_si512(w + i), flips);
    const __m512i b = _mm512_xor_si512(_mm512_load_si512(w + i + kStep), flips);
    const __m512i c = _mm512_xor_si512(_mm512_load_si512(w + i + 2 * kStep), flips);
    const __m512i d = _mm512_xor_si512(_mm512_load_si512(w + i + 3 * kStep), flips);
    const __m512i any = _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d));
    if (_mm512_test_epi64_mask(any, any) != 0) break;
  }
  for (; i < n; ++i) {
    if (w[i] != flip) return i;
  }
  return n;
}
#endif


const WordKernels* KernelSet(int level) {
  if (level == kPlainLevel) return &kPlainKernels;
#ifdef OSK_X86_KERNELS
  __builtin_cpu_init();
  const bool popcount = __builtin_cpu_supports("avx512vpopcntdq");
  if (level == kAvx2Level && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    static const WordKernels avx2 = {ShiftUpWordsAvx2, ShiftDownWordsAvx2, FindWordAvx2, CountOnesFillingAvx2};
    return &avx2;
  }
  if (level == kAvx512Level && __builtin_cpu_supports("avx512f")) {
    static const WordKernels avx512 = {ShiftUpWordsAvx512, ShiftDownWordsAvx512, FindWordAvx512,
                                       popcount ? CountOnesFillingAvx512Popcount : CountOnesFillingAvx512};
    return &avx512;
  }
  if (level == kAvx512ShiftsLevel && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vbmi2")) {
    static const WordKernels shifts = {ShiftUpWordsAvx512Shifts, ShiftDownWordsAvx512Shifts, FindWordAvx512Masks,
                                       popcount ? CountOnesFillingAvx512Popcount : CountOnesFillingAvx512};
    return &shifts;
  }
#endif
  return nullptr;
}

// The kernels in use: the widest set that the processor runs, chosen at the
// first call.
static const WordKernels* gKernels = nullptr;

static const WordKernels& ChooseKernels() {
  for (int level = kKernelLevels - 1; level > kPlainLevel; --level) {
    if (const WordKernels* set = KernelSet(level)) return *set;
  }
  return kPlainKernels;
}

const WordKernels& Kernels() {
  if (gKernels == nullptr) gKernels = &ChooseKernels();
  return *gKernels;
}
