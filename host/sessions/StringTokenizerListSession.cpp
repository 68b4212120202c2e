// A short StringTokenizerList session: read tokens lazily, peek, skip,
// rewind, and loop with For Each where the host offers it.
#include <string>
#include <vector>

#include "oskhost/Session.h"

OSKHOST_SESSION(StringTokenizerList, "osktokenizer") {
  using oskhost::ObjectRef;
  // The doubled "<>" after "two" leaves an empty field, so the tokens expected in order are "one",
  // "two", "" and "four".
  ObjectRef list = host.New("StringTokenizerList", "Constructor(str as String,delim as String)",
                            host.NewString("one<>two<><>four"), host.NewString("<>"));
  out << "  split 'one<>two<><>four' at '<>'\n";
  int status = 0;
  // Every check is printed whatever its outcome; any mismatch only sets status to 1, so the
  // session goes on and still reports the later checks.
  auto expect = [&](const std::string& what, const std::string& got, const std::string& want) {
    out << "  " << what << ": '" << got << "'" << (got == want ? "" : "  (expected '" + want + "')") << "\n";
    if (got != want) status = 1;
  };
  // PeekNext must not advance: the NextToken right after it expects the same "one".
  expect("PeekNext", host.Call(list, "PeekNext() as String").Text(), "one");
  expect("NextToken", host.Call(list, "NextToken() as String").Text(), "one");
  // Skipping one token passes over "two", so the next NextToken should yield the empty token
  // between the doubled delimiters.
  host.Call(list, "SkipTokens(count as Integer)", RBInteger{1});
  out << "  SkipTokens(1)\n";
  expect("NextToken", host.Call(list, "NextToken() as String").Text(), "");
  expect("NextToken", host.Call(list, "NextToken() as String").Text(), "four");
  // Four tokens have been consumed, so True here counts as a failure.
  const bool more = host.Get(list, "HasMoreTokens").AsBool();
  out << "  HasMoreTokens: " << (more ? "True" : "False") << "\n";
  if (more) status = 1;
  host.Call(list, "MoveFirst()");
  expect("after MoveFirst, NextToken", host.Call(list, "NextToken() as String").Text(), "one");

  if (host.FindClass("StringTokenizerList")->FindMethod("Iterator() as Iterator") != nullptr) {
    std::string looped;
    // Each value is bracketed, so the empty token shows as "[]" and stays visible in the joined
    // text.
    for (const oskhost::Value& value : host.ForEach(list)) looped += "[" + host.VariantText(value.Object()) + "]";
    expect("For Each", looped, "[one][two][][four]");
  } else {
    out << "  For Each: not offered by this host version\n";
  }
  return status;
}
