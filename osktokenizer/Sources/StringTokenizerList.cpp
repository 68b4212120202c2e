// StringTokenizerList: splits a string at a whole-string delimiter lazily,
// one token per call, keeping only the position where the next token
// starts. Positions and lengths are host characters (Len, InStr, Mid).
// This unit also holds the plug-in's entry and its bound host entries.
#include <initializer_list>
#include <utility>

#include "TokenizerHost.h"

using osktokenizer::kFirstPosition;
using osktokenizer::kNoPosition;

OskStringProc OskLockString = nullptr;
OskObjectProc OskLockObject = nullptr;
OskObjectProc OskUnlockObject = nullptr;
OskLenProc OskLen = nullptr;
OskInStrProc OskInStr = nullptr;
OskMidProc OskMid = nullptr;
OskMid2Proc OskMid2 = nullptr;

namespace {

// Instance data: one word per field.
struct StringTokenizerListData {
  REALstring source;     // locked while the instance holds it
  REALstring delimiter;  // locked while the instance holds it
  RBInteger position;    // where the next token starts, or kNoPosition
  RBInteger delimLength; // characters of the delimiter
};
static_assert(sizeof(StringTokenizerListData) == 4 * sizeof(void*), "instance data: 4 words");

StringTokenizerListData* DataOf(REALobject instance) {
  return static_cast<StringTokenizerListData*>(REALGetClassData(instance, &StringTokenizerListClass));
}

// True while a token remains. The position is kNoPosition at the end and 0
// only in an instance that no Constructor filled, which has no token either.
bool HasToken(const StringTokenizerListData* data) { return data->position > 0; }

// Where a rewound scan starts: nowhere for an empty delimiter.
RBInteger FirstPosition(const StringTokenizerListData* data) {
  return data->delimLength != 0 ? kFirstPosition : kNoPosition;
}

// The token starting at *position, moving *position past the delimiter that
// ends it (or to kNoPosition after the last token). Nil when no token is left.
// The caller owns the returned string.
REALstring TokenStep(const StringTokenizerListData* data, RBInteger* position) {
  const RBInteger start = *position;
  if (start <= 0) return nullptr;
  const RBInteger found = OskInStr(start, data->source, data->delimiter);
  if (found <= 0) {
    *position = kNoPosition;
    return OskMid2(data->source, start);
  }
  *position = found + data->delimLength;
  return OskMid(data->source, start, found - start);
}

// Releases the two strings the instance holds (nil holds nothing).
void ReleaseStrings(StringTokenizerListData* data) {
  if (data->source != nullptr) REALUnlockString(data->source);
  if (data->delimiter != nullptr) REALUnlockString(data->delimiter);
  data->source = nullptr;
  data->delimiter = nullptr;
}

// Constructor(str, delim): keeps both strings (nil counts as empty) and
// stands at the first token; an empty delimiter leaves no token at all.
// Calling it again on a live instance releases what the first call kept.
void StringTokenizerListConstructor(REALobject instance, REALstring str, REALstring delim) {
  StringTokenizerListData* data = DataOf(instance);
  StringTokenizerListData previous = *data;
  data->source = str;
  data->delimiter = delim;
  OskLockString(str);
  OskLockString(delim);
  ReleaseStrings(&previous);
  data->delimLength = OskLen(delim);
  data->position = FirstPosition(data);
}

// NextToken()/GetNext(): the next token, a new string owned by the caller;
// nil (the empty string) once every token has been taken.
REALstring NextToken(REALobject instance) {
  StringTokenizerListData* data = DataOf(instance);
  return TokenStep(data, &data->position);
}

// SkipTokens(count): takes and releases up to `count` tokens, stopping at
// the end; a count of zero or less does nothing.
void SkipTokens(REALobject instance, RBInteger count) {
  StringTokenizerListData* data = DataOf(instance);
  for (RBInteger skipped = 0; skipped < count && HasToken(data); ++skipped) {
    REALUnlockString(TokenStep(data, &data->position));
  }
}

// HasMoreTokens getter: true while a token remains.
RBBoolean HasMoreTokens(REALobject instance, void*) { return HasToken(DataOf(instance)); }

// HasNext(): true while a token remains; the position does not move.
RBBoolean IteratorHasNext(REALobject instance) { return HasToken(DataOf(instance)); }

// MoveFirst(): back to the first token.
void IteratorMoveFirst(REALobject instance) {
  StringTokenizerListData* data = DataOf(instance);
  data->position = FirstPosition(data);
}

// PeekNext(): the token NextToken would return, owned by the caller; the
// position stays. Nil at the end.
REALstring IteratorPeekNext(REALobject instance) {
  const StringTokenizerListData* data = DataOf(instance);
  RBInteger position = data->position;
  return TokenStep(data, &position);
}

// Iterator(): rewinds and hands out the instance itself as the host's
// iterator, with one new reference for the caller.
REALobject Iterable(REALobject instance) {
  IteratorMoveFirst(instance);
  REALLockObject(instance);
  return instance;
}

// MoveNext(): true while a token remains; does not move (Value() does).
RBBoolean MoveNext(REALobject instance) { return HasToken(DataOf(instance)); }

// Value(): the next token as a new Variant owned by the caller (empty at the end).
REALobject GetValue(REALobject instance) { return osktokenizer::TokenVariant(NextToken(instance)); }

// Gives back both strings; copes with an instance no Constructor filled.
void StringTokenizerListDestructor(REALobject instance) { ReleaseStrings(DataOf(instance)); }

REALproperty StringTokenizerListProperties[] = {
    OSK_PROPERTY("HasMoreTokens", "Boolean", HasMoreTokens),
};

#define STRING_TOKENIZER_LIST_ROWS(METHOD, SETTER, ITERATION)                          \
  METHOD(StringTokenizerListConstructor, "Constructor(str as String,delim as String)") \
  OSK_TOKEN_LIST_ROWS(METHOD, ITERATION)
REALmethodDefinition StringTokenizerListMethods[] = OSK_METHOD_ROWS(STRING_TOKENIZER_LIST_ROWS);
OSK_CHECK_ROWS(STRING_TOKENIZER_LIST_ROWS);

}  // namespace

REALclassDefinition StringTokenizerListClass = {
    kRecordVersion, "StringTokenizerList", nullptr, sizeof(StringTokenizerListData), 0, nullptr,
    StringTokenizerListDestructor, StringTokenizerListProperties, OSK_COUNT(StringTokenizerListProperties),
    StringTokenizerListMethods, OSK_COUNT(StringTokenizerListMethods), {}, osktokenizer::kInterfaces, {}, nullptr, 0, 0, {}};

namespace {

const char kLenDeclaration[] = "Len(str as String) as Integer";
const char kInStrDeclaration[] = "InStr(start as Integer,source as String,find as String) as Integer";
const char kMidDeclaration[] = "Mid(source as String,start as Integer,length as Integer) as String";
const char kMid2Declaration[] = "Mid(source as String,start as Integer) as String";

void Register(REALclassDefinition* definition) {
  SetClassConsoleSafe(definition);
  REALRegisterClass(definition);
}

}  // namespace

// Binds the host entries (the framework string functions from 2010.04, the
// older string entries before), adapts the three records to the version and
// registers List, Array and Multi in that order. A class whose entries the
// host lacks is left out, so nothing ever calls through a null entry.
void PluginEntry(void) {
  const bool lockString = osk::BindEntry(OskLockString, "REALLockString");
  const bool unlockObject = osk::BindEntry(OskUnlockObject, "REALUnlockObject");
  const bool lockObject = osk::BindEntry(OskLockObject, "REALLockObject");

  const double version = REALGetRBVersion();
  const bool framework = osk::HasFrameworkFeatures(version);
  bool len, inStr, mid, mid2;
  if (framework) {
    len = osk::BindFrameworkMethod(OskLen, kLenDeclaration);
    inStr = osk::BindFrameworkMethod(OskInStr, kInStrDeclaration);
    mid = osk::BindFrameworkMethod(OskMid, kMidDeclaration);
    mid2 = osk::BindFrameworkMethod(OskMid2, kMid2Declaration);
  } else {
    len = osk::BindEntry(OskLen, "StringDBCSLen");
    inStr = osk::BindEntry(OskInStr, "StringDBCSInStr");
    mid = osk::BindEntry(OskMid, "StringDBCSMid3");
    mid2 = osk::BindEntry(OskMid2, "StringDBCSMid2");
  }

  const char* interfaces =
      osk::HasHostIteration(version) ? osktokenizer::kInterfacesWithIteration : osktokenizer::kInterfaces;
  // Each record starts out counting its whole table; a host reads as many
  // rows as its version knows: the subscript row of the array from 2010.04,
  // the three host iteration rows of every class from 2019.02.
  for (REALclassDefinition* definition :
       {&StringTokenizerListClass, &StringTokenizerArrayClass, &StringMultiTokenizerListClass}) {
    definition->interfaces = interfaces;
    definition->methodCount = osk::RowsForVersion(definition->methods, definition->methodCount, version);
  }

  const bool arrayEntries = lockString && len && inStr && mid;
  const bool listEntries = arrayEntries && mid2;
  const bool multiEntries = listEntries && lockObject && unlockObject;
  if (listEntries) Register(&StringTokenizerListClass);
  if (arrayEntries) Register(&StringTokenizerArrayClass);
  if (multiEntries) Register(&StringMultiTokenizerListClass);
}
