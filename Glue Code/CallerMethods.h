// Methods that the containers call on a host program's objects, found by
// declaration with REALLoadObjectMethod: the rows of the collection
// interfaces that a container reads from (iterators), asks (comparers) or
// hands items to (addable containers). Each declaration is written here once,
// with the C shape the host calls it with; oskinterfaces registers the same
// texts as the interfaces' rows, so a consumer always asks for exactly what
// an implementer of the interface provides.
#ifndef OSK_CALLER_METHODS_H
#define OSK_CALLER_METHODS_H

#include "PluginMain.h"

namespace osk {

// A method of a caller's object: its declaration and its C shape.
template <typename Fn>
struct CallerMethod {
  const char* declaration;

  // The method of `object` with this declaration; null when it has none.
  Fn Find(REALobject object) const { return reinterpret_cast<Fn>(REALLoadObjectMethod(object, declaration)); }
};

// Every method is called with the object it belongs to first.
typedef RBBoolean (*HasNextProc)(REALobject iterator);
typedef REALobject (*GetNextObjectProc)(REALobject iterator);
typedef REALstring (*GetNextStringProc)(REALobject iterator);
typedef void (*MoveFirstProc)(REALobject iterator);
// Compare(a, b): -1 when a sorts before b, 1 when after, anything else equal.
typedef RBInteger (*CompareProc)(REALobject comparer, REALobject a, REALobject b);
typedef void (*AddProc)(REALobject container, REALobject item);

// IIterator and IStringIterator.
inline constexpr CallerMethod<HasNextProc> kHasNext{"HasNext() as Boolean"};
inline constexpr CallerMethod<GetNextObjectProc> kGetNextObject{"GetNext() as Object"};
inline constexpr CallerMethod<GetNextStringProc> kGetNextString{"GetNext() as String"};
inline constexpr CallerMethod<MoveFirstProc> kMoveFirst{"MoveFirst()"};
// IComparer and IVariantComparer.
inline constexpr CallerMethod<CompareProc> kCompareObjects{"Compare(a as Object,b as Object) as Integer"};
inline constexpr CallerMethod<CompareProc> kCompareVariants{"Compare(a as Variant,b as Variant) as Integer"};
// IObjectAddable and IVariantAddable.
inline constexpr CallerMethod<AddProc> kAddObject{"Add(item as Object)"};
inline constexpr CallerMethod<AddProc> kAddVariant{"Add(item as Variant)"};

}  // namespace osk

#endif  // OSK_CALLER_METHODS_H
