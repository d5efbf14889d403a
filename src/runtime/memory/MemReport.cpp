/*
 * Walks one allocator's own heap, sums its allocated blocks per name and logs the totals; blocks
 * in chained heaps are not counted.
 */
#include "runtime/memory/MemReport.h"

#include <algorithm>
#include <map>

#include "runtime/memory/LibKelt.h"

std::vector<MemTagUsage> memCollectLiveBlocks(CLibKelt& allocator) {
  std::vector<MemTagUsage> out;
  if (!allocator.heap()) return out;
  const size_t granule = allocator.GetGranuleSize();
  std::map<std::string, MemTagUsage> byName;
  uint32_t pos = 0;
  do {
    int kind = kKeltKindFree;
    uint32_t granules = 0;
    const char* name = nullptr;
    pos = allocator.WalkNamed(pos, &kind, nullptr, &granules, &name);
    // Here continue jumps to the pos test, so a free block at the end still ends the walk.
    if (kind == kKeltKindFree) continue;
    MemTagUsage& usage = byName[name];
    usage.blocks += 1;
    // Three granules of 16 bytes count as 48, name trailer included.
    usage.bytes += granules * granule;
  } while (pos != 0);
  for (auto& [name, usage] : byName) {
    usage.name = name;
    out.push_back(std::move(usage));
  }
  // The map delivers names in sorted order, and the stable sort keeps that order between equal
  // byte totals.
  std::stable_sort(out.begin(), out.end(),
                   [](const MemTagUsage& a, const MemTagUsage& b) { return a.bytes > b.bytes; });
  return out;
}

void memLogLiveBlocks(CLibKelt& allocator, const char* label, qv::LogLevel level) {
  const std::vector<MemTagUsage> usage = memCollectLiveBlocks(allocator);
  size_t blocks = 0, bytes = 0;
  for (const MemTagUsage& u : usage) {
    blocks += u.blocks;
    bytes += u.bytes;
  }
  qv::logWrite(level, "%s: %zu live blocks, %zu bytes", label ? label : "heap", blocks, bytes);
  for (const MemTagUsage& u : usage)
    qv::logWrite(level, "  %-40s %6u blocks %10zu bytes", u.name.c_str(), u.blocks, u.bytes);
}
