// StringMultiTokenizerList: the lazy tokenizer with a set of delimiters read
// from the caller's IStringIterator. Each token ends at the delimiter that
// occurs earliest after its start (the first one delivered wins a tie), and
// a delimiter that no longer occurs is dropped until the next rebuild.
#include <cstdlib>

#include "CallerMethods.h"
#include "DeferredRelease.h"
#include "GuardedOperation.h"
#include "TokenizerHost.h"

using osktokenizer::kFirstPosition;
using osktokenizer::kNoPosition;
using osk::GuardedOperation;

namespace {

// One delimiter of the list, in the order the caller's iterator gave them.
struct DelimNode {
  REALstring delim;  // never empty; the node holds the reference GetNext handed over
  RBInteger length;  // characters of delim, at least 1
  DelimNode* next;
  // Where delim occurs next, as the last search found it; 0 before the
  // first search. The source never changes and the position only moves
  // forward, so while the position has not passed it, it is what a new
  // search from the position would find.
  RBInteger nextAt;
};

// Instance data: one word per field.
struct StringMultiTokenizerListData {
  REALstring source;         // locked while the instance holds it
  RBInteger position;        // where the next token starts, or kNoPosition
  DelimNode* delimList;      // first node, nil when the list is empty
  RBInteger delimCount;      // nodes in the list
  REALobject delimIterator;  // the caller's IStringIterator, locked while held
};
static_assert(sizeof(StringMultiTokenizerListData) == 5 * sizeof(void*), "instance data: 5 words");

StringMultiTokenizerListData* DataOf(REALobject instance) {
  return static_cast<StringMultiTokenizerListData*>(REALGetClassData(instance, &StringMultiTokenizerListClass));
}

// True while a token remains. The position is kNoPosition at the end and 0
// only in an instance that no Constructor filled, which has no token either.
bool HasToken(const StringMultiTokenizerListData* data) { return data->position > 0; }

// Frees every node and releases its string; the list is empty afterwards.
// Runs no host code: releasing a string calls no destructor.
void FreeNodes(DelimNode* node) {
  while (node != nullptr) {
    DelimNode* next = node->next;
    REALUnlockString(node->delim);
    free(node);
    node = next;
  }
}

void DeleteDelims(StringMultiTokenizerListData* data) {
  DelimNode* list = data->delimList;
  data->delimList = nullptr;
  data->delimCount = 0;
  FreeNodes(list);
}

// ---------------------------------------------------------------------------
// Work in progress. Reading the delimiters calls the caller's iterator, and
// the Constructor and destructor release host objects whose destructors run
// host code. That code may call back into this very instance, directly or
// through other tokenizers (two lists reading their delimiters from each
// other), or drop the program's last reference to it. Each such piece of
// work takes a GuardedOperation: the instance is held meanwhile, and a
// rebuild (MoveFirst, Iterator()) or a Constructor requested for it is
// ignored. The instance stands at the end meanwhile (no token, empty list),
// so NextToken, SkipTokens and PeekNext change nothing and give nothing.
// Nested rebuilds of one instance therefore never recurse, whatever the
// iterators do.

// Reads the delimiters from `iterator` into a new list: rewinds it and
// appends every non-empty string it gives, in its order. A nil iterator, or
// one whose HasNext, GetNext or MoveFirst cannot be found, is an empty set.
// The iterator is held meanwhile, so nothing it does can destroy it before
// its last call. Returns false, with no list, when a node cannot be
// allocated; the reading stops there.
bool ReadList(REALobject iterator, DelimNode** list, RBInteger* count) {
  *list = nullptr;
  *count = 0;
  if (iterator == nullptr) return true;
  const osk::HasNextProc hasNext = osk::kHasNext.Find(iterator);
  const osk::GetNextStringProc getNext = osk::kGetNextString.Find(iterator);
  const osk::MoveFirstProc moveFirst = osk::kMoveFirst.Find(iterator);
  if (hasNext == nullptr || getNext == nullptr || moveFirst == nullptr) return true;

  OskLockObject(iterator);
  DelimNode* head = nullptr;
  DelimNode** tail = &head;
  RBInteger nodes = 0;
  bool complete = true;
  moveFirst(iterator);
  while (hasNext(iterator)) {
    REALstring delim = getNext(iterator);
    const RBInteger length = OskLen(delim);
    if (length <= 0) {
      REALUnlockString(delim);  // empty strings are no delimiters
      continue;
    }
    DelimNode* node = static_cast<DelimNode*>(malloc(sizeof(DelimNode)));
    if (node == nullptr) {
      REALUnlockString(delim);
      complete = false;
      break;
    }
    node->delim = delim;
    node->length = length;
    node->next = nullptr;
    node->nextAt = 0;
    *tail = node;
    tail = &node->next;
    ++nodes;
  }
  OskUnlockObject(iterator);
  if (!complete) {
    FreeNodes(head);
    return false;
  }
  *list = head;
  *count = nodes;
  return true;
}

// Puts a list read by ReadList in place and stands at the first token, or
// at the end when the list is empty.
void Install(StringMultiTokenizerListData* data, DelimNode* list, RBInteger count) {
  DeleteDelims(data);  // nothing can have been linked meanwhile; kept sound regardless
  data->delimList = list;
  data->delimCount = count;
  data->position = count > 0 ? kFirstPosition : kNoPosition;
}

// The delimiters and position an instance had, set aside while a new list
// is read: the instance has no token meanwhile. PutBack restores them when
// the new list cannot be built; Discard frees them once it has been.
struct SetAsideList {
  DelimNode* list;
  RBInteger count;
  RBInteger position;
};

SetAsideList SetAside(StringMultiTokenizerListData* data) {
  const SetAsideList saved{data->delimList, data->delimCount, data->position};
  data->delimList = nullptr;
  data->delimCount = 0;
  data->position = kNoPosition;
  return saved;
}

void PutBack(StringMultiTokenizerListData* data, const SetAsideList& saved) {
  DeleteDelims(data);  // nothing can have been linked meanwhile; kept sound regardless
  data->delimList = saved.list;
  data->delimCount = saved.count;
  data->position = saved.position;
}

void Discard(const SetAsideList& saved) { FreeNodes(saved.list); }

// Reads the delimiters afresh from the instance's iterator. The caller holds
// a GuardedOperation on the instance that found no other work in progress.
// The new list is built aside and put in place once the iterator is done,
// so nothing the iterator does to this instance can free a node being
// linked. Meanwhile the instance has no token. When a node cannot be
// allocated the list and position the instance had before are put back,
// so a rebuild works with all delimiters or none of the new ones.
void ReadDelimiters(StringMultiTokenizerListData* data) {
  const SetAsideList previous = SetAside(data);
  DelimNode* list = nullptr;
  RBInteger count = 0;
  if (ReadList(data->delimIterator, &list, &count)) {
    Discard(previous);
    Install(data, list, count);
  } else {
    PutBack(data, previous);
  }
}

// A rebuild asked for by MoveFirst or Iterator(); ignored while the
// instance is busy (see above).
void Rebuild(REALobject instance) {
  const GuardedOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  ReadDelimiters(DataOf(instance));
}

// Where the token at `position` ends: the earliest occurrence of any
// delimiter at or after it (the earlier node wins a tie), with that
// delimiter's length. A delimiter is searched for again only once the
// position has passed where it last occurred, so a rare one costs one search
// per occurrence rather than one per token. With `prune`, nodes whose
// delimiter no longer occurs are unlinked and freed. Returns 0 when no
// delimiter occurs.
RBInteger FindTokenEnd(StringMultiTokenizerListData* data, RBInteger position, bool prune, RBInteger* bestLength) {
  RBInteger best = 0;
  *bestLength = 0;
  DelimNode** link = &data->delimList;
  while (*link != nullptr) {
    DelimNode* node = *link;
    if (node->nextAt < position) node->nextAt = OskInStr(position, data->source, node->delim);
    const RBInteger found = node->nextAt;
    if (found > 0) {
      if (best == 0 || found < best) {
        best = found;
        *bestLength = node->length;
      }
      link = &node->next;
    } else if (prune) {
      *link = node->next;
      REALUnlockString(node->delim);
      free(node);
      --data->delimCount;
    } else {
      link = &node->next;
    }
  }
  return best;
}

// Constructor(str, delims): keeps the source (nil counts as empty) and the
// caller's delimiter iterator, and reads the delimiters (see Rebuild).
// Calling it again on a live instance releases what the first call kept;
// a call from code that runs inside work on this instance is ignored.
// When the delimiter list cannot be built for want of memory, the call
// changes nothing: the instance keeps its source, iterator, delimiters and
// position, and gives back what it was handed.
void StringTokenizerListConstructor(REALobject instance, REALstring str, REALobject delims) {
  const GuardedOperation operation(instance);
  if (operation.ChangesIgnored()) return;
  StringMultiTokenizerListData* data = DataOf(instance);
  if (delims != nullptr) OskLockObject(delims);
  OskLockString(str);
  // While the delimiters are read, the instance has the new source and
  // iterator and no token; what it had stays aside until the outcome is known.
  REALstring previousSource = data->source;
  REALobject previousIterator = data->delimIterator;
  const SetAsideList previous = SetAside(data);
  data->source = str;
  data->delimIterator = delims;
  DelimNode* list = nullptr;
  RBInteger count = 0;
  const bool read = ReadList(delims, &list, &count);
  if (read) {
    Discard(previous);
  } else {
    // Nothing changes: the new source and iterator are given back instead.
    data->source = previousSource;
    data->delimIterator = previousIterator;
    previousSource = str;
    previousIterator = delims;
  }
  // Releasing runs host code (an iterator's destructor) while the instance
  // still has no token, as during the reading.
  if (previousSource != nullptr) REALUnlockString(previousSource);
  if (previousIterator != nullptr) OskUnlockObject(previousIterator);
  if (read) {
    Install(data, list, count);
  } else {
    PutBack(data, previous);
  }
}

// NextToken()/GetNext(): the next token, a new string owned by the caller;
// nil (the empty string) once every token has been taken.
REALstring NextToken(REALobject instance) {
  StringMultiTokenizerListData* data = DataOf(instance);
  const RBInteger start = data->position;
  if (start <= 0) return nullptr;
  RBInteger bestLength = 0;
  const RBInteger best = FindTokenEnd(data, start, true, &bestLength);
  if (best > 0) {
    data->position = best + bestLength;
    return OskMid(data->source, start, best - start);
  }
  data->position = kNoPosition;
  return OskMid2(data->source, start);
}

// SkipTokens(count): takes and releases up to `count` tokens, stopping at
// the end; a count of zero or less does nothing.
void SkipTokens(REALobject instance, RBInteger count) {
  StringMultiTokenizerListData* data = DataOf(instance);
  for (RBInteger skipped = 0; skipped < count && HasToken(data); ++skipped) {
    REALUnlockString(NextToken(instance));
  }
}

// HasMoreTokens getter: true while a token remains.
RBBoolean HasMoreTokens(REALobject instance, void*) { return HasToken(DataOf(instance)); }

// HasNext(): true while a token remains; the position does not move.
RBBoolean IteratorHasNext(REALobject instance) { return HasToken(DataOf(instance)); }

// MoveFirst(): reads the caller's delimiters again and goes back to the
// first token; delimiters dropped on the way come back.
void IteratorMoveFirst(REALobject instance) { Rebuild(instance); }

// PeekNext(): the token NextToken would return, owned by the caller; neither
// the position nor the delimiter list changes. Nil at the end.
REALstring IteratorPeekNext(REALobject instance) {
  StringMultiTokenizerListData* data = DataOf(instance);
  const RBInteger start = data->position;
  if (start <= 0) return nullptr;
  RBInteger bestLength = 0;
  const RBInteger best = FindTokenEnd(data, start, false, &bestLength);
  return best > 0 ? OskMid(data->source, start, best - start) : OskMid2(data->source, start);
}

// Iterator(): rebuilds and hands out the instance itself as the host's
// iterator, with one new reference for the caller, taken first: the rebuild
// runs the caller's iterator, which may drop every other reference.
REALobject Iterable(REALobject instance) {
  REALLockObject(instance);
  IteratorMoveFirst(instance);
  return instance;
}

// MoveNext(): true while a token remains; does not move (Value() does).
RBBoolean MoveNext(REALobject instance) { return HasToken(DataOf(instance)); }

// Value(): the next token as a new Variant owned by the caller (empty at the end).
REALobject GetValue(REALobject instance) { return osktokenizer::TokenVariant(NextToken(instance)); }

// Gives back the source, the delimiter list and the caller's iterator;
// copes with an instance no Constructor filled. The fields are cleared
// before anything is released, so code run by the iterator's destructor
// finds an empty instance, and its changes are ignored. A list that dies
// inside the destructor of another list releases its iterator after it
// has returned.
void StringTokenizerListDestructor(REALobject instance) {
  const GuardedOperation operation(GuardedOperation::DyingInstance(), instance);
  StringMultiTokenizerListData* data = DataOf(instance);
  osk::DestructorScope nesting;
  REALstring source = data->source;
  REALobject iterator = data->delimIterator;
  data->source = nullptr;
  data->delimIterator = nullptr;
  data->position = kNoPosition;
  DeleteDelims(data);
  if (source != nullptr) REALUnlockString(source);
  osk::ReleaseStored(iterator);
}

REALproperty StringMultiTokenizerListProperties[] = {
    OSK_PROPERTY("HasMoreTokens", "Boolean", HasMoreTokens),
};

#define STRING_MULTI_TOKENIZER_LIST_ROWS(METHOD, SETTER, ITERATION)                              \
  METHOD(StringTokenizerListConstructor, "Constructor(str as String,delims as IStringIterator)") \
  OSK_TOKEN_LIST_ROWS(METHOD, ITERATION)
REALmethodDefinition StringMultiTokenizerListMethods[] = OSK_METHOD_ROWS(STRING_MULTI_TOKENIZER_LIST_ROWS);
OSK_CHECK_ROWS(STRING_MULTI_TOKENIZER_LIST_ROWS);

}  // namespace

REALclassDefinition StringMultiTokenizerListClass = {
    kRecordVersion, "StringMultiTokenizerList", nullptr, sizeof(StringMultiTokenizerListData), 0, nullptr,
    StringTokenizerListDestructor, StringMultiTokenizerListProperties,
    OSK_COUNT(StringMultiTokenizerListProperties), StringMultiTokenizerListMethods, OSK_COUNT(StringMultiTokenizerListMethods), {},
    osktokenizer::kInterfaces, {}, nullptr, 0, 0, {}};
