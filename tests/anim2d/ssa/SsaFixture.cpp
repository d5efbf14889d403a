/*
 * Runs the sprite-animation system on allocators that count and can refuse, and builds and parses
 * small documents for tests. The counters are shared by the whole file and reset by each
 * SsaRuntime constructor, so two runtimes must not overlap.
 */
#include "SsaFixture.h"

#include <cstdlib>
#include <string>

#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"

namespace ssatest {
namespace {

int64_t gLive = 0;
int64_t gKeys = 0;
// Allocations still allowed; negative means no limit. After failAfter(2), two succeed and the
// third returns null.
int64_t gBudget = -1;
int64_t gBase = 0;  // the context's own block

void* countedAlloc(size_t size) {
  if (gBudget == 0) return nullptr;
  if (gBudget > 0) --gBudget;
  // calloc(1, 0) may return null, which would look like a refusal, so at least one byte is
  // requested.
  void* p = std::calloc(1, size == 0 ? 1 : size);
  if (p != nullptr) ++gLive;
  return p;
}

void* keyAlloc(size_t size) {
  // Counted even if refused; key blocks also use up the shared budget.
  ++gKeys;
  return countedAlloc(size);
}

int32_t countedFree(void* block) {
  if (block != nullptr) --gLive;
  std::free(block);
  return 0;
}

}  // namespace

SsaRuntime::SsaRuntime(uint32_t workBytes) {
  gLive = 0;
  gBase = 0;
  gKeys = 0;
  gBudget = -1;
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  config.alloc = countedAlloc;
  config.keyAlloc = keyAlloc;
  config.free = countedFree;
  if (workBytes > 0 && ssaWorkBlockInit(workBytes, false)) ssaWorkBlockConfigure(&config);
  EXPECT_EQ(ssaSystemInit(&config), kSsaDone);
  // Taken after init, so liveBlocks() starts at 0.
  gBase = gLive;
}

SsaRuntime::~SsaRuntime() {
  gBudget = -1;
  ssaSystemTerm();
  ssaWorkBlockTerm();
  // Checks the raw count, so the context's own block must be freed too.
  EXPECT_EQ(gLive, 0) << "blocks of the runtime's allocator were not freed";
}

int64_t SsaRuntime::liveBlocks() { return gLive - gBase; }
int64_t SsaRuntime::keyAllocations() { return gKeys; }
void SsaRuntime::failAfter(int64_t n) { gBudget = n; }

SsaAnimData* parse(const std::vector<uint8_t>& bytes, int32_t* status) {
  int32_t s = 0;
  SsaAnimData* data = ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), &s);
  if (status != nullptr) *status = s;
  return data;
}

SsaAnimData* parse(const qvtools::SsaWriterDocument& document, int32_t* status) {
  return parse(qvtools::writeSsa(document), status);
}

qvtools::SsaWriterDocument flatDocument(int parts, uint32_t frameCount) {
  qvtools::SsaWriterDocument d;
  d.frameCount = frameCount;
  d.parts.push_back(qvtools::ssaWriterRoot());
  // The root holds index 0, so the part with id i is parts[i + 1].
  for (int i = 0; i < parts; ++i)
    d.parts.push_back(qvtools::ssaWriterPart("part" + std::to_string(i), i, -1, {0, 0, 16, 16}, 0, 0));
  return d;
}

}  // namespace ssatest
