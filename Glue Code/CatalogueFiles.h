// Catalogue table: memory blocks and files (opaque handles; those returned
// carry one reference for the caller).
OSK_FN(REALmemoryBlock, REALNewMemoryBlock, pNewMemoryBlock, "newMemoryBlock", nullptr, (RBInteger size), (size))
OSK_FN(void*, REALMemoryBlockGetPtr, pMemoryBlockGetPtr, "memoryBlockGetPtr", nullptr, (REALmemoryBlock block), (block))
OSK_FN(RBInteger, REALMemoryBlockGetSize, pMemoryBlockGetSize, "memoryBlockGetSize", 0, (REALmemoryBlock block), (block))
OSK_FN(REALmemoryBlock, REALPtrToMemoryBlock, pPtrToMemoryBlock, "PtrToMemoryBlock", nullptr, (void* data), (data))
OSK_FN(REALfolderItem, REALFolderItemFromPath, pFolderItemFromPath, "FolderItemFromPath", nullptr, (REALstring path, uint32_t pathFormat), (path, pathFormat))
OSK_FN(REALstring, REALpathFromFolderItem, ppathFromFolderItem, "REALpathFromFolderItem", nullptr, (REALfolderItem item, uint32_t pathFormat), (item, pathFormat))
OSK_FN(REALfolderItem, REALGetProjectFolder, pGetProjectFolder, "REALGetProjectFolder", nullptr, (), ())
