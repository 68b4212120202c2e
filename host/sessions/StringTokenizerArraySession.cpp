// A short StringTokenizerArray session: split once, read by index, then
// walk the tokens with GetNext and, where the host offers it, For Each.
#include <string>
#include <vector>

#include "oskhost/Session.h"

namespace {

// Joined quotes each token, so that an empty one shows as ''.
std::string Joined(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += (text.empty() ? "'" : ", '") + token + "'";
  return "[" + text + "]";
}

}  // namespace

OSKHOST_SESSION(StringTokenizerArray, "osktokenizer") {
  using oskhost::ObjectRef;
  // The empty token between the two commas counts, and the last token is several bytes long, so
  // four tokens are expected.
  const std::vector<std::string> expected = {"x", "y", "", "\xE2\x82\xAC"};
  ObjectRef array = host.New("StringTokenizerArray", "Constructor(str as String,delim as String)",
                             host.NewString("x,y,,\xE2\x82\xAC"), host.NewString(","));
  const int64_t count = host.Get(array, "TokenCount").AsInteger();
  out << "  split 'x,y,,\xE2\x82\xAC' at ',': TokenCount " << count << "\n";
  std::vector<std::string> byIndex;
  // TokenAt counts from 1 up to TokenCount.
  for (int64_t n = 1; n <= count; ++n) {
    byIndex.push_back(host.Call(array, "TokenAt(n as Integer) as String", static_cast<RBInteger>(n)).Text());
  }
  out << "  TokenAt(1.." << count << "): " << Joined(byIndex) << "\n";
  // Index 0 lies outside that range and must give an empty string.
  const std::string outside = host.Call(array, "TokenAt(n as Integer) as String", RBInteger{0}).Text();
  out << "  TokenAt(0): '" << outside << "'\n";

  std::vector<std::string> walked;
  // Reading by index must not move the GetNext cursor: the walk expects all four tokens from the
  // first one.
  while (host.Call(array, "HasNext() as Boolean").AsBool()) {
    walked.push_back(host.Call(array, "GetNext() as String").Text());
  }
  out << "  GetNext while HasNext: " << Joined(walked) << "\n";
  int status = (byIndex == expected && walked == expected && outside.empty()) ? 0 : 1;

  if (host.FindClass("StringTokenizerArray")->FindMethod("Iterator() as Iterator") != nullptr) {
    std::vector<std::string> looped;
    // Each value of the host loop is a Variant, and its text is compared with the same four
    // tokens.
    for (const oskhost::Value& value : host.ForEach(array)) looped.push_back(host.VariantText(value.Object()));
    out << "  For Each: " << Joined(looped) << "\n";
    if (looped != expected) status = 1;
  } else {
    out << "  For Each: not offered by this host version\n";
  }
  return status;
}
