// A plain model of BitArray that works one bit at a time, the way the
// original class does: each following bit is copied to its neighbour on
// insert and remove, the searches test bit by bit and the sort is the
// partition-exchange quicksort on single bits. Bits that a growing Resize
// brings in read False.
#ifndef OSK_TESTS_BIT_MODEL_H
#define OSK_TESTS_BIT_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace osktest {

constexpr uint64_t kNotFound = UINT64_MAX;

struct BitModel {
  std::vector<bool> bits;

  uint64_t Count() const { return bits.size(); }

  void Append(bool v) { bits.push_back(v); }

  void Insert(uint64_t where, bool v) {
    const uint64_t count = bits.size();
    if (where >= count) return Append(v);
    bits.push_back(false);
    for (uint64_t i = count; i >= where + 1; --i) bits[i] = bits[i - 1];
    bits[where] = v;
  }

  void RemoveOne(uint64_t where) {
    const uint64_t count = bits.size();
    if (where >= count) return;
    for (uint64_t i = where + 1; i < count; ++i) bits[i - 1] = bits[i];
    bits.pop_back();
  }

  // Negative counts remove nothing; the range is clamped at the end.
  void Remove(uint64_t where, int64_t n) {
    const uint64_t count = bits.size();
    if (where >= count || n < 0) return;
    const uint64_t k = static_cast<uint64_t>(n) < count - where ? static_cast<uint64_t>(n) : count - where;
    for (uint64_t i = where + k; i < count; ++i) bits[i - k] = bits[i];
    bits.resize(count - k);
  }

  void Resize(uint64_t m) { bits.resize(m, false); }

  void Swap(uint64_t a, uint64_t b) {
    if (a >= bits.size() || b >= bits.size()) return;
    const bool x = bits[a], y = bits[b];
    bits[a] = y;
    bits[b] = x;
  }

  bool GetAt(uint64_t n) const { return n < bits.size() && bits[n]; }
  void SetAt(uint64_t n, bool v) {
    if (n < bits.size()) bits[n] = v;
  }

  uint64_t IndexOf(bool v) const {
    for (uint64_t i = 0; i < bits.size(); ++i) {
      if (bits[i] == v) return i;
    }
    return kNotFound;
  }

  uint64_t IndexOf2(uint64_t start, bool v) const {
    if (start >= bits.size()) return 0;
    for (uint64_t i = start; i < bits.size(); ++i) {
      if (bits[i] == v) return i;
    }
    return kNotFound;
  }

  void Sort(bool ascending) {
    if (bits.size() < 2) return;
    InternalSort(ascending ? -1 : 1, 0, static_cast<int64_t>(bits.size()) - 1);
  }

  // Bytes as GetBytes gives them: least significant bit first, unused high bits 0.
  std::string Bytes() const {
    std::string bytes((bits.size() + 7) / 8, '\0');
    for (uint64_t i = 0; i < bits.size(); ++i) {
      if (bits[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (1 << (i % 8)));
    }
    return bytes;
  }

 private:
  static int Compare(bool x, bool y) { return x == y ? 0 : (x ? 1 : -1); }

  void InternalSort(int direction, int64_t first, int64_t last) {
    while (first <= last) {
      const bool pivot = bits[static_cast<uint64_t>((first + last) / 2)];
      int64_t i = first, j = last;
      while (i <= j) {
        while (Compare(bits[static_cast<uint64_t>(i)], pivot) == direction) ++i;
        while (Compare(pivot, bits[static_cast<uint64_t>(j)]) == direction) --j;
        if (i <= j) {
          if (i != j) Swap(static_cast<uint64_t>(i), static_cast<uint64_t>(j));
          ++i;
          --j;
        }
      }
      if (first < j) InternalSort(direction, first, j);
      first = i;
      if (i >= last) return;
    }
  }
};

// "TFF" <-> bits.
inline std::vector<bool> ParseBits(const std::string& pattern) {
  std::vector<bool> bits;
  for (char c : pattern) bits.push_back(c == 'T');
  return bits;
}

inline std::string FormatBits(const std::vector<bool>& bits) {
  std::string text;
  for (bool b : bits) text += b ? 'T' : 'F';
  return text;
}

}  // namespace osktest

#endif  // OSK_TESTS_BIT_MODEL_H
