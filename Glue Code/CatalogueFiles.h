// Catalogue table: memory blocks and files (opaque handles; those returned
// carry one reference for the caller).
OSK_FN_KEY(REALmemoryBlock, NewMemoryBlock, "newMemoryBlock", nullptr, (RBInteger size), (size))
OSK_FN_KEY(void*, MemoryBlockGetPtr, "memoryBlockGetPtr", nullptr, (REALmemoryBlock block), (block))
OSK_FN_KEY(RBInteger, MemoryBlockGetSize, "memoryBlockGetSize", 0, (REALmemoryBlock block), (block))
OSK_FN_KEY(REALmemoryBlock, PtrToMemoryBlock, "PtrToMemoryBlock", nullptr, (void* data), (data))
OSK_FN_KEY(REALfolderItem, FolderItemFromPath, "FolderItemFromPath", nullptr, (REALstring path, uint32_t pathFormat), (path, pathFormat))
OSK_FN(REALstring, pathFromFolderItem, nullptr, (REALfolderItem item, uint32_t pathFormat), (item, pathFormat))
OSK_FN(REALfolderItem, GetProjectFolder, nullptr, (), ())
