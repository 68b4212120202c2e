// Text comparison that ignores letter case by Unicode case folding, for the
// host profile whose InStr and StrComp mode 1 fold case.
#ifndef OSKHOST_CASE_FOLDING_H
#define OSKHOST_CASE_FOLDING_H

#include <cstddef>
#include <string_view>

namespace oskhost {

// Byte offset of the first character at or after `fromByte` (a character
// start) where `find` follows, character by character, each pair equal once
// case-folded; npos when there is none. Characters are those the host counts:
// a lead byte with the continuation bytes after it. A character that is not
// valid UTF-8 matches only the same bytes.
std::size_t FindIgnoringCase(std::string_view source, std::size_t fromByte, std::string_view find);

// -1, 0 or 1: the order of the two texts once case-folded, by code point.
int CompareIgnoringCase(std::string_view a, std::string_view b);

}  // namespace oskhost

#endif  // OSKHOST_CASE_FOLDING_H
