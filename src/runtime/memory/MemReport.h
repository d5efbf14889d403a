#pragma once
// Live blocks of a heap grouped by their name tag, for leak hunting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"

class CLibKelt;

struct MemTagUsage {
  std::string name;  // "unknown" for blocks without a name tag
  uint32_t blocks = 0;
  size_t bytes = 0;  // whole blocks, as the heap counts them
};

// Allocated blocks of the allocator's own heap per name, largest byte total first.
std::vector<MemTagUsage> memCollectLiveBlocks(CLibKelt& allocator);
// One log line per name, headed by the heap's label and totals.
void memLogLiveBlocks(CLibKelt& allocator, const char* label, qv::LogLevel level = qv::LogLevel::Info);
