// Catalogue table: runtime state. (REALGetRBVersion: PluginMain.h.)
OSK_FN_BOOL(REALinRuntime, pinRuntime, "REALinRuntime", nullptr, (), ())
OSK_FN_BOOL(REALInDebugMode, pInDebugMode, "REALInDebugMode", nullptr, (), ())
OSK_FN(void, REALYieldToRB, pYieldToRB, "REALYieldToRB", (void)0, (), ())
