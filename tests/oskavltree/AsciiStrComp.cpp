// StrComp by bytes with ASCII letters folded to lower case.
#include <string_view>

#include "AsciiStrComp.h"

namespace {

// Returns an empty view when REALGetStringContents gives no pointer, so a nil string compares like
// a zero-length one. Otherwise the view spans exactly the length that the call reports.
std::string_view Bytes(REALstring string) {
  RBInteger length = 0;
  const void* bytes = REALGetStringContents(string, &length);
  return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(length))
               : std::string_view();
}

// Only 'A' to 'Z' are folded, by adding 32. Every other byte, including those of 128 and above, is
// returned unchanged as an unsigned value, so non-ASCII bytes sort after all ASCII ones.
unsigned char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

}  // namespace

// The mode argument is ignored. The result is -1, 0 or 1: the first differing folded byte decides,
// and when one string is a prefix of the other the shorter one comes first. For example, "abc"
// against "ABCD" gives -1, and "Z" against "a" gives 1 because 122 > 97.
RBInteger AsciiStrComp(REALstring a, REALstring b, RBInteger) {
  const std::string_view x = Bytes(a), y = Bytes(b);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (Lower(x[i]) != Lower(y[i])) return Lower(x[i]) < Lower(y[i]) ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}
