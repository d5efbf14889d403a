#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelInternal.h"

namespace {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct MemBlock {
  int32_t size = 0;
  std::unique_ptr<uint8_t, FreeBytes> data;
  int32_t id = 0;
  std::string name;
};

struct MemBlockTable {
  std::vector<std::unique_ptr<MemBlock>> blocks;  // a freed id leaves a null entry
  std::vector<int32_t> freeIds;                   // reused last in, first out
};

MemBlockTable& memBlocks() {
  static auto* table = new MemBlockTable();
  return *table;
}

}  // namespace

int32_t kernelAllocMemBlock(const char* name, uint32_t type, uint32_t size, const void* options) {
  (void)type;  // the console's memory-kind code
  if (options != nullptr) {
    QV_LOG_ERROR("kernelAllocMemBlock: options must be null (block \"%s\")", name != nullptr ? name : "");
    return -1;
  }
  if (size > 0x7FFFFFFFu) {
    QV_LOG_ERROR("kernelAllocMemBlock: %u bytes is too large (block \"%s\")", size,
                 name != nullptr ? name : "");
    return -1;
  }
  auto block = std::make_unique<MemBlock>();
  // A block reads zero. A large one is a fresh mapping that calloc need not write, and the heaps'
  // zero fill then leaves its untouched pages out of the resident set.
  block->data.reset(static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1)));
  if (block->data == nullptr) {
    QV_LOG_ERROR("kernelAllocMemBlock: no memory for %u bytes (block \"%s\")", size,
                 name != nullptr ? name : "");
    return -1;
  }
  block->size = static_cast<int32_t>(size);
  block->name = name != nullptr ? name : "";

  KernelLockGuard guard(KernelLock::MemBlock);
  MemBlockTable& table = memBlocks();
  int32_t id;
  if (table.freeIds.empty()) {
    id = static_cast<int32_t>(table.blocks.size());
    table.blocks.push_back(nullptr);
  } else {
    id = table.freeIds.back();
    table.freeIds.pop_back();
  }
  block->id = id;
  QV_LOG_DEBUG("MemBlockList[%d]%s (%d) FREE LIST OFFS %d:", id, block->name.c_str(), block->size,
               static_cast<int>(table.freeIds.size()) - 1);
  table.blocks[id] = std::move(block);
  return id;
}

int32_t kernelGetMemBlockBase(int32_t blockId, void** baseOut) {
  KernelLockGuard guard(KernelLock::MemBlock);
  const MemBlockTable& table = memBlocks();
  if (baseOut == nullptr || blockId < 0 || static_cast<size_t>(blockId) >= table.blocks.size() ||
      table.blocks[blockId] == nullptr) {
    return -1;
  }
  *baseOut = table.blocks[blockId]->data.get();
  return 0;
}

int32_t kernelFreeMemBlock(int32_t blockId) {
  KernelLockGuard guard(KernelLock::MemBlock);
  MemBlockTable& table = memBlocks();
  if (blockId < 0 || static_cast<size_t>(blockId) >= table.blocks.size()) {
    QV_LOG_WARN("kernelFreeMemBlock: no block %d", blockId);
    return -1;
  }
  // Freeing twice would put the id on the free stack twice and hand it to two owners.
  if (table.blocks[blockId] == nullptr) return 0;
  table.blocks[blockId].reset();
  table.freeIds.push_back(blockId);
  return 0;
}

void kernelFreeAllMemBlocks() {
  KernelLockGuard guard(KernelLock::MemBlock);
  MemBlockTable& table = memBlocks();
  // Ids start again from 0 after a restart of the kernel.
  table.blocks.clear();
  table.freeIds.clear();
}
