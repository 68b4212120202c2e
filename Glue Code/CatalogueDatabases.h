// Catalogue table: databases (opaque handles; keys equal to the names).
// Strings and handles returned carry one reference for the caller.
OSK_FN(REALdbCursor, dbCursorFromDBCursor, nullptr, (void* cursor, REALdbCursorDefinition* definition), (cursor, definition))
OSK_FN(REALdbDatabase, dbDatabaseFromDBDatabase, nullptr, (void* database, REALdbEngineDefinition* definition), (database, definition))
OSK_FN(void*, GetCursorFromREALdbCursor, nullptr, (REALdbCursor cursor), (cursor))
OSK_FN(void*, GetDBFromREALdbDatabase, nullptr, (REALdbDatabase database), (database))
OSK_FN(REALdbDatabase, ConstructDBDatabase, nullptr, (REALdbEngineDefinition* definition), (definition))
OSK_FN(REALstring, GetDBHost, nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, GetDBDatabaseName, nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, GetDBUserName, nullptr, (REALdbDatabase database), (database))
OSK_FN(REALstring, GetDBPassword, nullptr, (REALdbDatabase database), (database))
OSK_FN(void, SetDBIsConnected, (void)0, (REALdbDatabase database, bool connected), (database, connected))
OSK_FN(REALdbConnectionDialog, DBConnectionDialogCreate, nullptr, (), ())
OSK_FN(void, DBConnectionDialogAddField, (void)0, (REALdbConnectionDialog dialog, REALstring label, REALstring defaultText, bool masked), (dialog, label, defaultText, masked))
// Shows the dialog; the answers joined into one string, or null when cancelled.
OSK_FN(REALstring, DBConnectionDialogShow, nullptr, (REALdbConnectionDialog dialog, REALstring title), (dialog, title))
OSK_FN(void, DBConnectionDialogDelete, (void)0, (REALdbConnectionDialog dialog), (dialog))
