// StringTokenizerArray: splits a string at every occurrence of a
// whole-string delimiter once, in the constructor, and keeps a table of
// token spans (start and length in host characters). Each token is cut out
// of the source with the host's Mid whenever it is asked for.
#include <cstdint>
#include <cstdlib>

#include "TokenizerHost.h"

using osktokenizer::kFirstPosition;
using osktokenizer::kNoPosition;

namespace {

// One token: 1-based start and length, in characters of the source.
struct TokenSpan {
  RBInteger start;
  RBInteger length;
};

// Instance data: one word per field.
struct StringTokenizerArrayData {
  REALstring source;     // locked while the instance holds it
  REALstring delimiter;  // locked while the instance holds it
  RBInteger position;    // scan position of the split; kNoPosition once it is done
  RBInteger delimLength; // characters of the delimiter
  TokenSpan* spans;      // malloc'ed table, owned by the instance
  RBInteger count;       // tokens in the table (TokenCount)
  RBInteger capacity;    // spans the growth rule counts as available
  RBInteger cursor;      // 0-based index of the token GetNext returns next
};
static_assert(sizeof(StringTokenizerArrayData) == 8 * sizeof(void*), "instance data: 8 words");

// The span table grows by this many entries at a time, never by doubling.
constexpr RBInteger kSpanGrowth = 40;

StringTokenizerArrayData* DataOf(REALobject instance) {
  return static_cast<StringTokenizerArrayData*>(REALGetClassData(instance, &StringTokenizerArrayClass));
}

// Room for kSpanGrowth more spans. False when the memory is not there; the
// table then stays as it was.
bool GrowSpans(StringTokenizerArrayData* data) {
  const RBInteger wanted = data->count + kSpanGrowth;
  if (static_cast<std::size_t>(wanted) > SIZE_MAX / sizeof(TokenSpan)) return false;
  void* grown = realloc(data->spans, static_cast<std::size_t>(wanted) * sizeof(TokenSpan));
  if (grown == nullptr) return false;
  data->spans = static_cast<TokenSpan*>(grown);
  data->capacity = wanted;
  return true;
}

// Records a span for every token: each delimiter occurrence ends one token,
// the search resumes right after it, and the last token runs to the end of
// the source. When the table cannot grow, the tokens found so far stay.
void Split(StringTokenizerArrayData* data) {
  data->position = kFirstPosition;
  while (data->position != kNoPosition) {
    if (data->count == data->capacity && !GrowSpans(data)) {
      data->position = kNoPosition;
      break;
    }
    TokenSpan& span = data->spans[data->count];
    span.start = data->position;
    const RBInteger found = OskInStr(data->position, data->source, data->delimiter);
    if (found <= 0) {
      span.length = OskLen(data->source) - data->position + 1;
      data->position = kNoPosition;
    } else {
      span.length = found - data->position;
      data->position = found + data->delimLength;
    }
    ++data->count;
  }
}

// Gives back the strings and the table the instance holds.
void ReleaseAll(StringTokenizerArrayData* data) {
  if (data->source != nullptr) REALUnlockString(data->source);
  if (data->delimiter != nullptr) REALUnlockString(data->delimiter);
  free(data->spans);
  *data = StringTokenizerArrayData();
}

// Token number `n` (1-based) as a new string owned by the caller; nil when
// there is no such token.
REALstring TokenNumber(const StringTokenizerArrayData* data, RBInteger n) {
  if (n < 1 || n > data->count) return nullptr;
  const TokenSpan& span = data->spans[n - 1];
  return OskMid(data->source, span.start, span.length);
}

// Constructor(str, delim): keeps both strings (nil counts as empty) and
// splits the source into the span table; an empty delimiter gives no tokens.
// Calling it again on a live instance releases what the first call kept.
void StringTokenizerArrayConstructor(REALobject instance, REALstring str, REALstring delim) {
  StringTokenizerArrayData* data = DataOf(instance);
  StringTokenizerArrayData previous = *data;
  *data = StringTokenizerArrayData();
  data->spans = static_cast<TokenSpan*>(malloc(sizeof(TokenSpan)));
  data->source = str;
  data->delimiter = delim;
  OskLockString(str);
  OskLockString(delim);
  ReleaseAll(&previous);
  data->delimLength = OskLen(delim);
  if (data->delimLength == 0) {
    data->position = kNoPosition;
  } else {
    Split(data);
  }
  data->cursor = 0;
}

// TokenAt(n) and Operator_Subscript(index): token `n` (1-based) as a new
// string owned by the caller; nil (the empty string) when out of range.
REALstring TokenAt(REALobject instance, RBInteger n) { return TokenNumber(DataOf(instance), n); }

// TokenCount getter: the number of tokens.
RBInteger TokenCount(REALobject instance, void*) { return DataOf(instance)->count; }

// HasNext(): true while a token stands at the cursor.
RBBoolean Iterator_HasNext(REALobject instance) {
  const StringTokenizerArrayData* data = DataOf(instance);
  return data->cursor < data->count;
}

// GetNext(): the token at the cursor, owned by the caller, and the cursor
// moves on; nil at the end, where the cursor stays.
REALstring Iterator_Next(REALobject instance) {
  StringTokenizerArrayData* data = DataOf(instance);
  if (data->cursor >= data->count) return nullptr;
  return TokenNumber(data, ++data->cursor);
}

// MoveFirst(): the cursor goes back to the first token.
void Iterator_MoveFirst(REALobject instance) { DataOf(instance)->cursor = 0; }

// PeekNext(): the token at the cursor, owned by the caller; the cursor
// stays. Nil at the end.
REALstring Iterator_PeekNext(REALobject instance) {
  const StringTokenizerArrayData* data = DataOf(instance);
  if (data->cursor >= data->count) return nullptr;
  return TokenNumber(data, data->cursor + 1);
}

// Iterator(): rewinds and hands out the instance itself as the host's
// iterator, with one new reference for the caller.
REALobject Iterable(REALobject instance) {
  Iterator_MoveFirst(instance);
  REALLockObject(instance);
  return instance;
}

// MoveNext(): true while a token remains; does not move (Value() does).
RBBoolean MoveNext(REALobject instance) { return Iterator_HasNext(instance); }

// Value(): the next token as a new Variant owned by the caller (empty at the end).
REALobject GetValue(REALobject instance) { return osktokenizer::TokenVariant(Iterator_Next(instance)); }

// Gives back both strings and the span table; copes with an instance no
// Constructor filled.
void StringTokenizerArrayDestructor(REALobject instance) { ReleaseAll(DataOf(instance)); }

REALproperty StringTokenizerArrayProperties[] = {
    OSK_PROPERTY("TokenCount", "Integer", TokenCount),
};

#define STRING_TOKENIZER_ARRAY_ROWS(METHOD, SETTER, ITERATION)                          \
  METHOD(StringTokenizerArrayConstructor, "Constructor(str as String,delim as String)") \
  METHOD(TokenAt, "TokenAt(n as Integer) as String")                                    \
  METHOD(Iterator_HasNext, "HasNext() as Boolean")                                      \
  METHOD(Iterator_Next, "GetNext() as String")                                          \
  METHOD(Iterator_MoveFirst, "MoveFirst()")                                             \
  METHOD(Iterator_PeekNext, "PeekNext() as String")                                     \
  METHOD(TokenAt, "Operator_Subscript(index as Integer) as String")                     \
  OSK_HOST_ITERATION_ROWS(ITERATION)
REALmethodDefinition StringTokenizerArrayMethods[] = OSK_METHOD_ROWS(STRING_TOKENIZER_ARRAY_ROWS);
OSK_CHECK_ROWS(STRING_TOKENIZER_ARRAY_ROWS);

}  // namespace

REALclassDefinition StringTokenizerArrayClass = {
    kRecordVersion, "StringTokenizerArray", nullptr, sizeof(StringTokenizerArrayData), 0, nullptr,
    StringTokenizerArrayDestructor, StringTokenizerArrayProperties, OSK_COUNT(StringTokenizerArrayProperties),
    StringTokenizerArrayMethods, OSK_COUNT(StringTokenizerArrayMethods), {}, osktokenizer::kInterfaces, {}, nullptr, 0, 0, {}};
