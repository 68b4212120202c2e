// Word kernels of BitArray: the loops that touch every word of a long array
// (shifting the tail by bits, finding the first word that differs, counting
// set bits while filling). Each is a plain loop over 64-bit words, written in
// blocks of words so that the compiler turns it into vector code on any
// target; on x86 the same loops are also built for AVX2 and AVX-512, and the
// widest set that the processor runs is chosen once. Every set gives the
// same bits.
#ifndef OSK_WORD_KERNELS_H
#define OSK_WORD_KERNELS_H

#include <cstdint>

constexpr uint64_t kWordBits = 64;
constexpr uint64_t kWordBytes = 8;

// One set of kernels:
// - shiftUp(w, first, last): w[i] = w[i] << 1 | w[i - 1] >> 63 for i from
//   last down to first + 1 (the top bit of `last` drops out);
// - shiftDown(w, from, to, skip, shift): w[i] = w[i + skip] >> shift |
//   w[i + skip + 1] << (64 - shift) for i from `from` up to `to` - 1, with
//   0 < shift < 64; reads up to w[to + skip];
// - findWord(w, n, flip): the first of the n words at w not equal to flip, or n;
// - countOnesFilling(w, n, fill, fillWords, value): the set bits of the n
//   words at w, while the fillWords words at `fill` (apart from w's) become value.
struct WordKernels {
  void (*shiftUp)(uint64_t*, uint64_t, uint64_t);
  void (*shiftDown)(uint64_t*, uint64_t, uint64_t, uint64_t, unsigned);
  uint64_t (*findWord)(const uint64_t*, uint64_t, uint64_t);
  uint64_t (*countOnesFilling)(const uint64_t*, uint64_t, uint64_t*, uint64_t, uint64_t);
};

// The kernel sets, plainest first.
enum KernelLevel { kPlainLevel, kAvx2Level, kAvx512Level, kAvx512ShiftsLevel, kKernelLevels };

// The set of a level; null for a level that the processor cannot run.
const WordKernels* KernelSet(int level);

// The set in use: the widest that the processor runs, chosen at the first call.
const WordKernels& Kernels();

#endif  // OSK_WORD_KERNELS_H
