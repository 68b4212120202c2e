// Unicode case folding through utf8proc.
#include "CaseFolding.h"
#include "oskhost/Host.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace oskhost {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx. Masking with 0xC0 leaves 0x80 only for
// those bytes, never for ASCII or lead bytes.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// End of the character that starts at `at`.
std::size_t CharEnd(std::string_view text, std::size_t at) {
  // The end always moves at least one byte past `at`, so a stray continuation byte or an invalid
  // byte still forms a character and every loop over the text ends. For "é" (0xC3 0xA9) at 0, the
  // end is 2.
  std::size_t end = at + 1;
  while (end < text.size() && IsContinuation(static_cast<unsigned char>(text[end]))) ++end;
  return end;
}

// One character case-folded: up to a few code points. Bytes that are not a
// valid character stand for themselves, above every code point.
struct Folded {
  // Holds up to 8 code points. `count` says how many are in use, so equality looks only at the
  // first `count` entries.
  std::array<int32_t, 8> units{};
  std::size_t count = 0;
  bool operator==(const Folded& other) const {
    if (count != other.count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (units[i] != other.units[i]) return false;
    }
    return true;
  }
};

// An invalid byte b becomes kRawByteBase + b. For example, 0xFF becomes 0x1100FF, so it can never
// equal a decoded character.
constexpr int32_t kRawByteBase = 0x110000;

Folded Fold(std::string_view character) {
  Folded folded;
  utf8proc_int32_t codepoint = -1;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(character.data());
  const auto length = static_cast<utf8proc_ssize_t>(character.size());
  // utf8proc_iterate returns the number of bytes it consumed. Only when that covers the whole
  // slice and yields a non-negative code point is the slice one valid character. Truncated or
  // malformed sequences take the raw-byte path below.
  if (utf8proc_iterate(bytes, length, &codepoint) == length && codepoint >= 0) {
    const utf8proc_ssize_t n = utf8proc_decompose_char(codepoint, folded.units.data(),
                                                       static_cast<utf8proc_ssize_t>(folded.units.size()),
                                                       UTF8PROC_CASEFOLD, nullptr);
    // A non-positive result is an error, and a result above 8 means the buffer was too small.
    // Either way, the unfolded code point stands alone.
    if (n > 0 && static_cast<std::size_t>(n) <= folded.units.size()) {
      folded.count = static_cast<std::size_t>(n);
      return folded;
    }
    folded.units[0] = codepoint;
    folded.count = 1;
    return folded;
  }
  // Each byte becomes its own unit, up to the 8 slots. Any bytes past that are not represented.
  for (unsigned char c : character) {
    if (folded.count == folded.units.size()) break;
    folded.units[folded.count++] = kRawByteBase + c;
  }
  return folded;
}

// Splits with CharEnd, the same boundaries FindIgnoringCase uses on the source, so needle and
// source characters line up.
std::vector<Folded> FoldAll(std::string_view text) {
  std::vector<Folded> all;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = CharEnd(text, at);
    all.push_back(Fold(text.substr(at, end - at)));
    at = end;
  }
  return all;
}

}  // namespace

std::size_t FindIgnoringCase(std::string_view source, std::size_t fromByte, std::string_view find) {
  // An empty needle matches at fromByte, including at the very end of source, as long as fromByte
  // is not past the end.
  if (find.empty()) return fromByte <= source.size() ? fromByte : std::string_view::npos;
  const std::vector<Folded> needle = FoldAll(find);
  // Candidate starts advance one whole character at a time, so fromByte must itself be a character
  // start for the matches to line up.
  for (std::size_t start = fromByte; start < source.size(); start = CharEnd(source, start)) {
    std::size_t at = start;
    std::size_t matched = 0;
    while (matched < needle.size() && at < source.size()) {
      const std::size_t end = CharEnd(source, at);
      // Characters are matched one to one. A character that folds to several code points (ß folds
      // to ss) therefore never matches two separate characters such as "SS".
      if (!(Fold(source.substr(at, end - at)) == needle[matched])) break;
      ++matched;
      at = end;
    }
    if (matched == needle.size()) return start;
  }
  return std::string_view::npos;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  // Unlike FindIgnoringCase, this compares the flattened units. So "ß" and "SS" compare equal
  // here.
  const std::vector<Folded> fa = FoldAll(a);
  const std::vector<Folded> fb = FoldAll(b);
  // Compare the folded code point sequences as one run each.
  std::size_t ia = 0, ib = 0, ua = 0, ub = 0;
  for (;;) {
    // Moves to the next folded character once all units of the current one have been consumed.
    while (ia < fa.size() && ua == fa[ia].count) {
      ++ia;
      ua = 0;
    }
    while (ib < fb.size() && ub == fb[ib].count) {
      ++ib;
      ub = 0;
    }
    const bool endA = ia == fa.size(), endB = ib == fb.size();
    // If one run ends first, it orders first. For example, "ab" against "abc" gives -1.
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    const int32_t ca = fa[ia].units[ua++];
    const int32_t cb = fb[ib].units[ub++];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

bool HostProfile::FoldCaseByDefault() {
  const char* value = std::getenv("OSK_HOST_FOLD_CASE");
  // Folding is on only when the variable is set, non-empty, and not exactly "0".
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace oskhost
