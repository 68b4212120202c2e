// Reads a fuzz input as a stream of decisions. Every read succeeds: past
// the end it answers 0, so any byte string is a valid program of operations.
#ifndef OSK_FUZZ_INPUT_H
#define OSK_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace oskfuzz {

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Bool() { return Byte() & 1; }
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) {
    uint32_t v = Byte();
    if (n > 256) v = v << 8 | Byte();
    return v % n;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
    return v;
  }

  // A signed count or index: mostly small, sometimes negative, sometimes a
  // limit of the 32- or 64-bit range.
  int64_t Count() {
    const uint8_t kind = Byte();
    if (kind < 200) return static_cast<int64_t>(Byte() % 64);
    if (kind < 215) return static_cast<int64_t>(Below(1000));
    if (kind < 225) return -static_cast<int64_t>(Byte() % 4) - 1;
    static const int64_t kLimits[] = {INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX, INT64_MIN + 1, INT64_MAX - 1,
                                      int64_t{UINT32_MAX}, int64_t{1} << 32, 0};
    return kLimits[Byte() % (sizeof kLimits / sizeof kLimits[0])];
  }
  // An unsigned position or count: mostly small, sometimes the top of the range.
  uint64_t Index() {
    const uint8_t kind = Byte();
    if (kind < 200) return Byte() % 64;
    if (kind < 220) return Below(2000);
    static const uint64_t kLimits[] = {UINT64_MAX, UINT64_MAX - 1, uint64_t{1} << 63, uint64_t{INT64_MAX},
                                       uint64_t{UINT32_MAX}, uint64_t{1} << 32, uint64_t{1} << 44};
    return kLimits[Byte() % (sizeof kLimits / sizeof kLimits[0])];
  }

  // Bytes for a host string: empty, a few letters and delimiters, input
  // bytes as they come (binary, NUL, invalid UTF-8), valid multi-byte UTF-8,
  // broken UTF-8, or a long repetition.
  std::string Text() {
    static const char* const kPieces[] = {"a", "b", ",", ";", "|", "--", " ", "\xC3\xA9", "\xF0\x9D\x84\x9E",
                                          "\xE2\x82\xAC", "A", "\x00", "\xFF", "\xC3", "\x80", "ab"};
    const uint8_t kind = Byte() % 8;
    std::string text;
    switch (kind) {
      case 0: return text;
      case 1:
      case 2:
      case 3: {
        const int n = 1 + Byte() % 12;
        for (int i = 0; i < n; ++i) {
          const uint8_t piece = Byte() % 16;
          text += piece == 11 ? std::string(1, '\0') : std::string(kPieces[piece]);
        }
        return text;
      }
      case 4: {
        const int n = Byte() % 24;
        for (int i = 0; i < n && !Empty(); ++i) text += static_cast<char>(Byte());
        return text;
      }
      case 5: {
        const std::string unit = Text1();
        const int n = 1 + Byte() % 200;
        for (int i = 0; i < n; ++i) text += unit;
        return text;
      }
      case 6: return std::string("a,b;c|d--e,,f;") + kPieces[Byte() % 16];
      default: return std::string(1, kPieces[Byte() % 16][0]);
    }
  }

 private:
  std::string Text1() {
    static const char* const kUnits[] = {"ab,", "x", ";;", "\xC3\xA9,", "\xFF\xFE", "a|b--"};
    return kUnits[Byte() % 6];
  }

  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace oskfuzz

#endif  // OSK_FUZZ_INPUT_H
