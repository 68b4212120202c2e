// InStr by bytes, counting characters as the host does (a lead byte and its
// continuation bytes), but never ignoring case.
#include <string_view>

#include "BytewiseInStr.h"

namespace {

// A byte starts a character unless its top two bits are 10, so ASCII and lead bytes count as
// characters and continuation bytes do not.
bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// When the host gives no contents, an empty view is returned, so a nil string searches like an
// empty one.
std::string_view Bytes(REALstring string) {
  RBInteger length = 0;
  const void* bytes = REALGetStringContents(string, &length);
  return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(length))
               : std::string_view();
}

}  // namespace

RBInteger BytewiseInStr(RBInteger start, REALstring source, REALstring find) {
  const std::string_view text = Bytes(source);
  const std::string_view needle = Bytes(find);
  if (start < 1) start = 1;
  std::size_t from = 0;
  RBInteger chars = 0;
  // Skips start - 1 characters, each being one byte plus its continuation bytes; for start 3 on
  // "éa" (C3 A9 61), from ends at 3 with chars 2.
  while (from < text.size() && chars < start - 1) {
    ++from;
    while (from < text.size() && !IsLead(text[from])) ++from;
    ++chars;
  }
  // Runs out of text before reaching start, so there is nothing to search.
  if (chars < start - 1) return 0;
  if (needle.empty()) return start;
  const std::size_t at = text.find(needle, from);
  if (at == std::string_view::npos) return 0;
  RBInteger position = 0;
  // Turns the byte offset into a 1-based character position by counting lead bytes up to and
  // including the match's first byte; a match at byte 2 of "éa" gives 2.
  for (std::size_t i = 0; i <= at; ++i) position += IsLead(text[i]) ? 1 : 0;
  return position;
}
