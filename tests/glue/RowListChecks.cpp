// Row lists that the method-table check must refuse, one per ROW_CASE, and
// one that it must let through. Compiled by the glue tests only, each case
// on its own; the build of a case is expected to stop with the check's
// message naming that list.
#include "PluginMain.h"

static void Fn(REALobject) {}

#define GOOD_ROWS(METHOD, SETTER, ITERATION)                        \
  METHOD(Fn, "Count() as Integer")                                  \
  SETTER(Fn, Fn, "Item(n as Integer) as Object")                    \
  METHOD(Fn, "Operator_Subscript(index as Integer) as Object")      \
  ITERATION(Fn, "Iterator() as Iterator")                           \
  ITERATION(Fn, "MoveNext() as Boolean")                            \
  ITERATION(Fn, "Value() as Variant")
REALmethodDefinition GoodMethods[] = OSK_METHOD_ROWS(GOOD_ROWS);
OSK_CHECK_ROWS(GOOD_ROWS);
// The counts follow from the list alone.
constexpr osk::RowShape kGoodShape[] = {GOOD_ROWS(OSK_SHAPE, OSK_SHAPE_SETTER, OSK_SHAPE_ITERATION)};
static_assert(osk::RowsForVersion(kGoodShape, 0.0) == 2 && osk::RowsForVersion(kGoodShape, 2010.04) == 3 &&
                  osk::RowsForVersion(kGoodShape, 2019.02) == 6 && osk::RowsForVersion(kGoodShape, 100.0) == 6,
              "GOOD_ROWS counts");

#if ROW_CASE == 1
#define ROW_AFTER_ITERATION_ROWS(METHOD, SETTER, ITERATION) \
  METHOD(Fn, "Count() as Integer")                          \
  ITERATION(Fn, "Iterator() as Iterator")                   \
  ITERATION(Fn, "MoveNext() as Boolean")                    \
  ITERATION(Fn, "Value() as Variant")                       \
  METHOD(Fn, "Clear()")
OSK_CHECK_ROWS(ROW_AFTER_ITERATION_ROWS);
#elif ROW_CASE == 2
#define ORDINARY_AFTER_OPERATOR_ROWS(METHOD, SETTER, ITERATION)  \
  METHOD(Fn, "Operator_Subscript(index as Integer) as Object") \
  METHOD(Fn, "Count() as Integer")
OSK_CHECK_ROWS(ORDINARY_AFTER_OPERATOR_ROWS);
#elif ROW_CASE == 3
#define MISSING_ITERATION_ROW_ROWS(METHOD, SETTER, ITERATION) \
  METHOD(Fn, "Count() as Integer")                            \
  ITERATION(Fn, "Iterator() as Iterator")                     \
  ITERATION(Fn, "Value() as Variant")
OSK_CHECK_ROWS(MISSING_ITERATION_ROW_ROWS);
#elif ROW_CASE == 4
#define OPERATOR_AFTER_ITERATION_ROWS(METHOD, SETTER, ITERATION) \
  ITERATION(Fn, "Iterator() as Iterator")                         \
  ITERATION(Fn, "MoveNext() as Boolean")                          \
  ITERATION(Fn, "Value() as Variant")                             \
  METHOD(Fn, "Operator_Redim(newSize as Integer)")
OSK_CHECK_ROWS(OPERATOR_AFTER_ITERATION_ROWS);
#endif
