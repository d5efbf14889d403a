#pragma once
// The sprite-animation runtime for tests: CPU only (no GPU programs; the work block refuses what would
// overwrite the frame's own buffers) with counting allocators, so a test sees what stays allocated;
// and helpers that parse writer-made documents.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SsaWriter.h"

struct SsaAnimData;

namespace ssatest {

class SsaRuntime {
 public:
  // `workBytes` 0: no work allocator at all.
  explicit SsaRuntime(uint32_t workBytes = 0x80000);
  ~SsaRuntime();
  SsaRuntime(const SsaRuntime&) = delete;
  SsaRuntime& operator=(const SsaRuntime&) = delete;

  // Blocks handed out by the general and key allocators and not freed yet, the context's own not
  // counted.
  static int64_t liveBlocks();
  static int64_t keyAllocations();
  // Refuse every general allocation after the next `n` (-1: never).
  static void failAfter(int64_t n);
};

// Parses the writer's bytes; status through `status` when given.
SsaAnimData* parse(const std::vector<uint8_t>& bytes, int32_t* status = nullptr);
SsaAnimData* parse(const qvtools::SsaWriterDocument& document, int32_t* status = nullptr);

// A document of a root and `parts` ordinary parts with ids 0.. under the root, each 16 x 16 from
// texture 0, visible from frame 0.
qvtools::SsaWriterDocument flatDocument(int parts, uint32_t frameCount = 10);

}  // namespace ssatest
