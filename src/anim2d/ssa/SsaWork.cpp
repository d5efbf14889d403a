#include "anim2d/ssa/SsaWork.h"

#include <vector>

#include "anim2d/ssa/SsaSystem.h"
#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinStreamBuffer.h"

namespace {

struct Flushed {
  uint32_t segment;
  uint32_t buffer;  // index into WorkBlock::buffers
};

struct WorkBlock {
  uint8_t* base = nullptr;
  int32_t blockId = -1;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t segment = 0;
  // Where the current frame's allocations began.
  uint32_t frameSegment = 0;
  uint32_t frameOffset = 0;
  bool gpu = false;
  std::vector<uint32_t> buffers;  // buffer objects; [current] mirrors the live segment this frame
  uint32_t current = 0;
  std::vector<Flushed> flushed;  // segments sent whole to a buffer at a wrap this frame
  // Buffer 0 took bytes since its storage was last renewed. A frame that draws no animation writes
  // nothing, and renewing the storage then would only make the driver allocate it afresh.
  bool firstWritten = false;
  // buffers[current] took bytes since its storage was last renewed.
  bool currentWritten = false;
  bool warnedThisFrame = false;
};

WorkBlock* gBlock = nullptr;

void warnOnce(WorkBlock& w, const char* what, size_t size) {
  if (w.warnedThisFrame) return;
  w.warnedThisFrame = true;
  QV_LOG_WARN("ssa: work memory: %s (%zu bytes asked); parts are left out this frame", what, size);
}

// The live segment holds bytes this frame allocated and may still draw.
bool liveSegmentHoldsThisFrame(const WorkBlock& w) {
  return w.frameSegment != w.segment || w.frameOffset < w.offset;
}

// The live segment goes to its buffer whole, and the next buffer takes over. False when no buffer
// object is left for the frame.
bool spill(WorkBlock& w) {
  const uint32_t next = w.current + 1;
  if (next >= kSsaWorkMaxBuffers) return false;
  if (next >= w.buffers.size()) {
    uint32_t name = 0;
    if (!libWinStreamBufferCreate(w.size, &name)) return false;
    w.buffers.push_back(name);
  } else {
    libWinStreamBufferOrphan(w.buffers[next], w.size);
  }
  libWinStreamBufferWrite(w.buffers[w.current], 0, w.base, w.offset);
  if (w.current == 0) w.firstWritten = true;
  w.flushed.push_back({w.segment, w.current});
  w.current = next;
  w.currentWritten = false;
  return true;
}

}  // namespace

bool ssaWorkBlockInit(uint32_t size, bool gpu) {
  if (gBlock != nullptr) {
    QV_LOG_WARN("ssa: the work memory exists already");
    return false;
  }
  auto* w = new WorkBlock();
  w->base = static_cast<uint8_t*>(grMemAllocBuffer(size, 1, &w->blockId));
  if (w->base == nullptr) {
    QV_LOG_ERROR("ssa: no graphics memory for the %u-byte work block", size);
    delete w;
    return false;
  }
  w->size = size;
  w->gpu = gpu;
  if (gpu) {
    uint32_t name = 0;
    if (!libWinStreamBufferCreate(size, &name)) {
      grMemFree(w->blockId);
      delete w;
      return false;
    }
    w->buffers.push_back(name);
  }
  gBlock = w;
  return true;
}

void ssaWorkBlockTerm() {
  if (gBlock == nullptr) return;
  for (uint32_t name : gBlock->buffers) libWinStreamBufferDelete(name);
  grMemFree(gBlock->blockId);
  delete gBlock;
  gBlock = nullptr;
}

bool ssaWorkBlockIsUp() { return gBlock != nullptr; }

void ssaWorkBlockConfigure(SsaSystemConfig* config) {
  if (config == nullptr) return;
  config->workAlloc = ssaWorkBlockAlloc;
  config->workFree = ssaWorkBlockFree;
  config->workGpu = SsaWorkGpu{};
  if (gBlock != nullptr && gBlock->gpu) {
    config->workGpu.segment = ssaWorkBlockSegment;
    config->workGpu.resolve = ssaWorkBlockResolve;
  }
}

void* ssaWorkBlockAlloc(size_t size) {
  if (gBlock == nullptr) return nullptr;
  WorkBlock& w = *gBlock;
  if (size > w.size) {
    warnOnce(w, "a request larger than the whole block", size);
    return nullptr;
  }
  const uint32_t n = static_cast<uint32_t>(size);
  if (n > w.size - w.offset) {
    // Reusing the block from its start would overwrite what this frame built and has not drawn yet.
    if (liveSegmentHoldsThisFrame(w) && (!w.gpu || !spill(w))) {
      warnOnce(w, w.gpu ? "the frame needs more than its buffers hold" : "the frame needs more than the block",
               size);
      return nullptr;
    }
    // Writes skip the driver's wait, so ranges this frame's draws read must not be written again in
    // the same storage: the block's start is about to be reused.
    if (w.gpu && w.currentWritten && w.current < w.buffers.size()) {
      libWinStreamBufferOrphan(w.buffers[w.current], w.size);
      w.currentWritten = false;
    }
    ++w.segment;
    w.offset = 0;
  }
  uint8_t* at = w.base + w.offset;
  w.offset += n;
  return at;
}

int32_t ssaWorkBlockFree(void*) { return 0; }

uint32_t ssaWorkBlockSegment() { return gBlock != nullptr ? gBlock->segment : 0; }

bool ssaWorkBlockResolve(uint32_t segment, const void* data, uint32_t bytes, uint32_t* buffer, uint32_t* offset) {
  if (gBlock == nullptr || !gBlock->gpu || data == nullptr || buffer == nullptr || offset == nullptr) return false;
  WorkBlock& w = *gBlock;
  const auto* p = static_cast<const uint8_t*>(data);
  if (p < w.base || p >= w.base + w.size || bytes > static_cast<uint32_t>(w.base + w.size - p)) return false;
  const uint32_t at = static_cast<uint32_t>(p - w.base);
  for (const Flushed& f : w.flushed) {
    if (f.segment == segment) {
      *buffer = w.buffers[f.buffer];
      *offset = at;
      return true;
    }
  }
  // Bytes of the live segment, or of the one before it that the live one has not reached yet.
  const bool intact = segment == w.segment || (segment + 1 == w.segment && at >= w.offset);
  if (!intact) return false;
  const uint32_t name = w.buffers[w.current];
  libWinStreamBufferWrite(name, at, data, bytes);
  if (w.current == 0) w.firstWritten = true;
  w.currentWritten = true;
  *buffer = name;
  *offset = at;
  return true;
}

void ssaWorkBlockNextFrame() {
  if (gBlock == nullptr) return;
  WorkBlock& w = *gBlock;
  w.flushed.clear();
  w.current = 0;
  if (w.gpu && !w.buffers.empty() && w.firstWritten) libWinStreamBufferOrphan(w.buffers[0], w.size);
  w.firstWritten = false;
  w.currentWritten = false;
  w.frameSegment = w.segment;
  w.frameOffset = w.offset;
  w.warnedThisFrame = false;
}

uint32_t ssaWorkBlockOffset() { return gBlock != nullptr ? gBlock->offset : 0; }

uint32_t ssaWorkBlockSize() { return gBlock != nullptr ? gBlock->size : 0; }

uint32_t ssaWorkBlockFrameBuffers() { return gBlock != nullptr ? gBlock->current + 1 : 0; }
