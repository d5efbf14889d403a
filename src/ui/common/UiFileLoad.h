#pragma once
// Loading a whole file from an archive into a block of the resource heap named after the file, for
// owners that take the data in a completion of their own (an animation bank, a table).

#include <cstdint>

struct FileLoadParams;
struct FileLoadRequest;

// The new block, with the file's data on the way (the completion in `params` runs on the main thread).
// Null when the file is missing or empty, the block cannot be had, or the request is refused (the
// block is then freed). `request` (may be null) receives the request.
void* uiLoadFileBlock(FileLoadRequest** request, const FileLoadParams* params, int32_t archive, const char* path,
                      int32_t priority);
void* uiLoadFileBlockDefault(FileLoadRequest** request, const FileLoadParams* params, int32_t archive,
                             const char* path);
// Gives a block of uiLoadFileBlock back.
void uiFreeFileBlock(void* block);
