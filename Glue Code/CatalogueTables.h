// The family tables of the host wrapper catalogue, in the order the families
// are listed. No include guard: HostCatalogue.h expands the tables into
// declarations and HostCatalogue.cpp into wrappers, each with its own
// definitions of the row macros:
//   OSK_FN(result, name, slot, key, neutral result, (parameters), (arguments))
//   OSK_FN_BOOL(name, slot, key, second key, (parameters), (arguments))
//   OSK_FN_GETTER(name, slot, key, second key, (parameters), (arguments), out)
//   OSK_ARRAY_GET(name, element type, slot, key, second key)
//   OSK_ARRAY_SET(name, element type, slot, key, second key)
// The wrappers that the containers use are in PluginMain.h and not repeated.
// The macOS and iOS families are left out (see HostCatalogue.h).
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
