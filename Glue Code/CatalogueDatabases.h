// Catalogue table: databases (opaque handles; keys equal to the names).
// Strings and handles returned carry one reference for the caller.
OSK_FN(REALdbCursor, REALdbCursorFromDBCursor, pdbCursorFromDBCursor, "REALdbCursorFromDBCursor", nullptr, (void* cursor, REALdbCursorDefinition* definition), (cursor, definition))
OSK_FN(REALdbDatabase, REALdbDatabaseFromDBDatabase, pdbDatabaseFromDBDatabase, "REALdbDatabaseFromDBDatabase", nullptr, (void* database, REALdbEngineDefinition* definition), (database, definition))
OSK_FN(void*, REALGetCursorFromREALdbCursor, pGetCursorFromREALdbCursor, "REALGetCursorFromREALdbCursor", nullptr, (REALdbCursor cursor), (cursor))
OSK_FN(void*, REALGetDBFromREALdbDatabase, pGetDBFromREALdbDatabase, "REALGetDBFromREALdbDatabase", nullptr, (REALdbDatabase database), (database))
OSK_FN(REALdbDatabase, REALConstructDBDatabase, pConstructDBDatabase, "REALConstructDBDatabase", nullptr, (REALdbEngineDefinition* definition), (definition))
OSK_FN(REALstring, REALGetDBHost, pGetDBHost, "REALGetDBHost", nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, REALGetDBDatabaseName, pGetDBDatabaseName, "REALGetDBDatabaseName", nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, REALGetDBUserName, pGetDBUserName, "REALGetDBUserName", nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, REALGetDBPassword, pGetDBPassword, "REALGetDBPassword", nullptr, (REALdbDatabase database), (database))
OSK_FN(void, REALSetDBIsConnected, pSetDBIsConnected, "REALSetDBIsConnected", (void)0, (REALdbDatabase database, bool connected), (database, connected))
OSK_FN(REALdbConnectionDialog, REALDBConnectionDialogCreate, pDBConnectionDialogCreate, "REALDBConnectionDialogCreate", nullptr, (), ())
OSK_FN(void, REALDBConnectionDialogAddField, pDBConnectionDialogAddField, "REALDBConnectionDialogAddField", (void)0, (REALdbConnectionDialog dialog, REALstring label, REALstring defaultText, bool masked), (dialog, label, defaultText, masked))
// Shows the dialog; the answers joined into one string, or null when cancelled.
OSK_FN(REALstring, REALDBConnectionDialogShow, pDBConnectionDialogShow, "REALDBConnectionDialogShow", nullptr, (REALdbConnectionDialog dialog, REALstring title), (dialog, title))
OSK_FN(void, REALDBConnectionDialogDelete, pDBConnectionDialogDelete, "REALDBConnectionDialogDelete", (void)0, (REALdbConnectionDialog dialog), (dialog))
