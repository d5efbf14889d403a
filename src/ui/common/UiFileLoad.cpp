/*
 * Loads a whole archive file into a block sized from the archive's own figure, and frees such
 * blocks. The block is returned while its data may still be arriving, so owners read it only after
 * the completion.
 */
#include "ui/common/UiFileLoad.h"

#include <cstdlib>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

void* uiLoadFileBlock(FileLoadRequest** request, const FileLoadParams* params, int32_t archive, const char* path,
                      int32_t priority) {
  if (path == nullptr) return nullptr;
  const uint64_t size = fsoGetFileSize(archive, path);
  if (size == 0 || size > UINT32_MAX) return nullptr;
  // Without the game's heaps (tools, tests) the C heap stands in.
  void* block = mlMemory::IsSetUp() ? mlMemory::AllocResourceHigh(static_cast<size_t>(size), path)
                                    : std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) {
    QV_LOG_WARN("file load: no memory for \"%s\" (%llu bytes)", path, static_cast<unsigned long long>(size));
    return nullptr;
  }
  FileLoadParams p;
  if (params != nullptr) p = *params;
  // A capacity set by the caller is kept, and 0 becomes the file size. Working on a copy leaves
  // the caller's parameters unchanged.
  if (p.capacity == 0) p.capacity = size;
  if (!fsoLoad(request, archive, path, block, &p, priority)) {
    // No load was started, so the block still belongs to this function.
    uiFreeFileBlock(block);
    return nullptr;
  }
  return block;
}

void* uiLoadFileBlockDefault(FileLoadRequest** request, const FileLoadParams* params, int32_t archive,
                             const char* path) {
  return uiLoadFileBlock(request, params, archive, path, 2);
}

void uiFreeFileBlock(void* block) {
  if (block == nullptr) return;
  // A block made before the heaps were set up came from the C heap.
  if (!mlMemory::IsSetUp() || mlMemory::FreeResource(block) != 0) std::free(block);
}
