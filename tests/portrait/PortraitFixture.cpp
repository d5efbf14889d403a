/*
 * Opens and closes the portrait runtime around a test and accounts for its memory. SetUp resets
 * one shared log, installs the counting callbacks and only then opens the runtime, so blocks it
 * takes through them show in the live count. TearDown closes the runtime before it expects that
 * count to be zero. Test faces are written to bytes from a document and loaded from those.
 */
#include "PortraitFixture.h"

#include <cstdlib>
#include <map>

#include "runtime/memory/MlMemory.h"

namespace portraittest {

AllocationLog& allocations() {
  static AllocationLog log;
  return log;
}

void* countingAlloc(int32_t size) {
  AllocationLog& log = allocations();
  log.requests.push_back(size);
  // The request is logged before this test, so with refuseFrom 3 the first three are served and
  // the fourth, which makes the list 4 long, gets null.
  if (log.refuse || (log.refuseFrom >= 0 && static_cast<int64_t>(log.requests.size()) > log.refuseFrom)) return nullptr;
  void* block = std::malloc(static_cast<size_t>(size));
  if (block != nullptr) ++log.live;
  return block;
}

void countingFree(void* block) {
  if (block == nullptr) return;
  --allocations().live;
  std::free(block);
}

void RuntimeTest::SetUp() {
  // Host meshes of the render set-up come from the resource heap.
  ownHeaps_ = !mlMemory::IsSetUp();
  if (ownHeaps_) {
    ASSERT_EQ(mlMemory::Setup(1u << 20, 256, 16u << 20, 256), 0);
  }
  allocations() = AllocationLog{};
  mpSetAllocator(countingAlloc, countingFree);
  const MpOpenConfig config{20, 20, 0};
  ASSERT_EQ(mpOpen(nullptr, &config), 1);
}

void RuntimeTest::TearDown() {
  mpClose();
  EXPECT_EQ(allocations().live, 0) << "blocks the runtime did not give back";
  mpSetAllocator(nullptr, nullptr);
  mpSetMemoryCallback(nullptr);
  mpGetError();
  if (ownHeaps_) mlMemory::Release();
}

MpFace* RuntimeTest::make(const PortraitFaceDocument& document) { return make(qvtools::writePortraitFace(document)); }

MpFace* RuntimeTest::make(const std::vector<uint8_t>& bytes) {
  return mpCreateFace(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

PortraitFaceDocument documentOf(int32_t version, qv::Endian endian) {
  PortraitFaceDocument d = qvtools::portraitFaceExample(endian);
  d.version = version;
  if (version < 2) d.parts.clear();
  // Before the settings block held setting 20 apart it repeated setting 16.
  if (version < 36) d.settings.idleBreathOn = d.settings.idleOn;
  // Only the low byte of the id is kept: 330 becomes 74, while 201 stays as it is.
  if (version < 18)
    for (MpTexRect& t : d.texRects) t.id &= 0xFF;
  return d;
}

}  // namespace portraittest
