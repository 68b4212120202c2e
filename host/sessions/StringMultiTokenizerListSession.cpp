// A short StringMultiTokenizerList session: delimiters taken from another
// tokenizer, the earliest occurrence ending each token, and a rebuild after
// the delimiter collection changed.
#include <memory>
#include <string>
#include <vector>

#include "oskhost/Session.h"

OSKHOST_SESSION(StringMultiTokenizerList, "osktokenizer") {
  using oskhost::ObjectRef;
  int status = 0;
  auto drain = [&](REALobject tokenizer) {
    std::string tokens;
    while (host.Get(tokenizer, "HasMoreTokens").AsBool()) {
      tokens += "[" + host.Call(tokenizer, "NextToken() as String").Text() + "]";
    }
    return tokens;
  };
  auto expect = [&](const std::string& what, const std::string& got, const std::string& want) {
    out << "  " << what << ": " << got << (got == want ? "" : "  (expected " + want + ")") << "\n";
    if (got != want) status = 1;
  };

  // The delimiters ";" and "," come from a StringTokenizerArray.
  ObjectRef delims = host.New("StringTokenizerArray", "Constructor(str as String,delim as String)",
                              host.NewString("; ,"), host.NewString(" "));
  ObjectRef multi = host.New("StringMultiTokenizerList", "Constructor(str as String,delims as IStringIterator)",
                             host.NewString("a,b;c,,d"), delims);
  out << "  'a,b;c,,d' with delimiters from a StringTokenizerArray of ';' and ','\n";
  expect("tokens", drain(multi), "[a][b][c][][d]");

  // A delimiter collection of the program that changes between rebuilds.
  auto texts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{",,", ","});
  ObjectRef iterator = oskhost::fixtures::StringIterator(host, texts);
  ObjectRef second = host.New("StringMultiTokenizerList", "Constructor(str as String,delims as IStringIterator)",
                              host.NewString("x,,y,z"), iterator);
  out << "  'x,,y,z' with delimiters ',,' then ','\n";
  expect("tokens", drain(second), "[x][y][z]");
  texts->assign({","});
  host.Call(second, "MoveFirst()");
  out << "  the collection becomes ',' alone; MoveFirst\n";
  expect("tokens", drain(second), "[x][][y][z]");
  return status;
}
