// The family tables of the host wrapper catalogue, in the order the families
// are listed. No include guard: HostCatalogue.h expands the tables into
// declarations and HostCatalogue.cpp into wrappers, each with its own
// definitions of the row macros that name a key:
//   OSK_FN_KEY(result, X, key, neutral result, (parameters), (arguments))
//   OSK_FN_BOOL_KEY(X, key, second key, (parameters), (arguments))
//   OSK_FN_GETTER_KEY(X, key, second key, (parameters), (arguments), out)
//   OSK_ARRAY_GET(X, element type, key, second key)
//   OSK_ARRAY_SET(X, element type, key, second key)
// X is the wrapper's token: the wrapper REAL<X> keeps its entry in the slot
// p<X>. A row writes its key out only where it is not "REAL<X>"; the rows
// below without _KEY ask for "REAL<X>", each OSK_REGISTRATION row asks for
// "Plugin<X>", and each OSK_ARRAY_ACCESS row makes the three typed array
// wrappers of one element type, whose keys follow the family's rule. The wrappers that the containers use are in PluginMain.h
// and not repeated. The macOS and iOS families are left out (see
// HostCatalogue.h).
#define OSK_FN(Ret, X, Neutral, Params, Args) OSK_FN_KEY(Ret, X, OSK_OWN_KEY(X), Neutral, Params, Args)
#define OSK_FN_BOOL(X, SecondKey, Params, Args) OSK_FN_BOOL_KEY(X, OSK_OWN_KEY(X), SecondKey, Params, Args)
#define OSK_FN_GETTER(X, SecondKey, Params, Args, Out) \
  OSK_FN_GETTER_KEY(X, OSK_OWN_KEY(X), SecondKey, Params, Args, Out)
#define OSK_ARRAY_ACCESS(Type, T)                                                                          \
  OSK_ARRAY_GET(GetArrayValue##Type, T, "Plugin" #Type "ArrayGetProc",                                    \
                osk::kOnlyOn32Bit("RuntimeArrayDirectGetGetProc"))                                        \
  OSK_ARRAY_SET(SetArrayValue##Type, T, "Plugin" #Type "ArraySetProc",                                    \
                osk::kOnlyOn32Bit("RuntimeArrayDirectGetSetProc"))                                        \
  OSK_ARRAY_SET(InsertArrayValue##Type, T, "Plugin" #Type "ArrayInsertProc",                              \
                osk::kOnlyOn32Bit("RuntimeArrayDirectGetInsertProc"))
// A registration that hands the host one definition record, under the key "Plugin<X>".
#define OSK_REGISTRATION(X, Record) OSK_FN_KEY(void, X, "Plugin" #X, (void)0, (Record * definition), (definition))
#include "CatalogueRegistration.h"
#include "CatalogueObjects.h"
#include "CatalogueStrings.h"
#include "CatalogueText.h"
#include "CatalogueVariants.h"
#include "CatalogueProperties.h"
#include "CatalogueArrays.h"
#include "CatalogueGraphics.h"
#include "CatalogueControls.h"
#include "CatalogueDatabases.h"
#include "CatalogueSockets.h"
#include "CatalogueFiles.h"
#include "CatalogueRuntime.h"
#undef OSK_FN
#undef OSK_FN_BOOL
#undef OSK_FN_GETTER
#undef OSK_ARRAY_ACCESS
#undef OSK_REGISTRATION
