// Catalogue table: registration. Each registration hands the host one
// definition record, which must stay valid for the life of the process.
// (REALRegisterClass, REALRegisterInterface: PluginMain.h.)
OSK_FN_KEY(void, RegisterModule, "PluginRegisterModule", (void)0, (REALmoduleDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterMethod, "PluginRegisterMethod", (void)0, (REALmethodDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterClassExtension, "PluginRegisterClassExtension", (void)0, (REALclassDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterStructure, "PluginRegisterStructure", (void)0, (REALstructureDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterEnum, "PluginRegisterEnum", (void)0, (REALenumDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterControl, "PluginRegisterControl", (void)0, (REALcontrol* definition), (definition))
OSK_FN_KEY(void, RegisterDBEngine, "PluginRegisterDBEngine", (void)0, (REALdbEngineDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterDBTable, "PluginRegisterDBTable", (void)0, (REALdbTableDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterDBCursor, "PluginRegisterDBCursor", (void)0, (REALdbCursorDefinition* definition), (definition))
OSK_FN_KEY(void, RegisterDataSourceInterface, "RegisterDataSourceInterface", (void)0, (REALdataSourceInterface* definition), (definition))
OSK_FN_KEY(void, RegisterDataSource, "RegisterDataSource", (void)0, (REALdataSource* definition), (definition))
OSK_FN_KEY(void, RegisterDatabaseConnection, "RegisterDatabaseConnection", (void)0, (REALdatabaseConnectionDefinition* definition), (definition))
OSK_FN_KEY(void, DesignAddDataSource, "DesignAddDataSource", (void)0, (const char* name, REALpicture icon, REALdataSource* definition), (name, icon, definition))
// Returns the task's id, -1 when the host cannot run background tasks.
OSK_FN_KEY(RBInteger, RegisterBackgroundTask, "PluginRegisterBackgroundTask", -1, (REALbackgroundTaskProc task, uint32_t period, void* data), (task, period, data))
OSK_FN_KEY(void, UnregisterBackgroundTask, "PluginUnregisterBackgroundTask", (void)0, (RBInteger taskId), (taskId))
