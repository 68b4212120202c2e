// Catalogue table: runtime state. (REALGetRBVersion: PluginMain.h.)
OSK_FN_BOOL(inRuntime, nullptr, (), ())
OSK_FN_BOOL(InDebugMode, nullptr, (), ())
OSK_FN(void, YieldToRB, (void)0, (), ())
