// What the three tokenizer classes share: the host entries bound once by
// PluginEntry (in the StringTokenizerList unit) and the class records that
// PluginEntry adapts to the host version and registers.
#ifndef OSK_TOKENIZER_HOST_H
#define OSK_TOKENIZER_HOST_H

#include "PluginMain.h"

// Host entries, set by PluginEntry before any class is registered and only
// read afterwards. A class is registered only when every entry it calls is bound.
extern OskStringProc OskLockString;
extern OskObjectProc OskLockObject;
extern OskObjectProc OskUnlockObject;
extern OskLenProc OskLen;        // characters of a string
extern OskInStrProc OskInStr;    // 1-based character position, 0 when absent
extern OskMidProc OskMid;        // new string: `length` characters from `start`
extern OskMid2Proc OskMid2;      // new string: the rest from `start`

extern REALclassDefinition StringTokenizerListClass;
extern REALclassDefinition StringTokenizerArrayClass;
extern REALclassDefinition StringMultiTokenizerListClass;

namespace osktokenizer {

// Scan position of a tokenizer that has no token left.
constexpr RBInteger kNoPosition = -1;
// Where every scan starts: the first character.
constexpr RBInteger kFirstPosition = 1;

// The rows that StringTokenizerList and StringMultiTokenizerList share after
// their Constructor row: the token walk, IStringIterator and the host's
// for-each rows. Each of the two units names its functions alike.
#define OSK_TOKEN_LIST_ROWS(METHOD, ITERATION)        \
  METHOD(NextToken, "NextToken() as String")          \
  METHOD(SkipTokens, "SkipTokens(count as Integer)")  \
  METHOD(IteratorHasNext, "HasNext() as Boolean")     \
  METHOD(NextToken, "GetNext() as String")            \
  METHOD(IteratorMoveFirst, "MoveFirst()")            \
  METHOD(IteratorPeekNext, "PeekNext() as String")    \
  OSK_HOST_ITERATION_ROWS(ITERATION)

constexpr const char* kInterfaces = "IStringIterator";
constexpr const char* kInterfacesWithIteration = "IStringIterator,Iterable,Iterator";

// What Value() hands the host's loop: a new Variant holding the token (the
// empty string for nil), owned by the caller. The token's reference is given up.
inline REALobject TokenVariant(REALstring token) {
  REALobject variant = REALNewVariantString(token);
  REALUnlockString(token);
  return variant;
}

}  // namespace osktokenizer

#endif  // OSK_TOKENIZER_HOST_H
