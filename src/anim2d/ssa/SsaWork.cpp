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

// The buffer objects one frame fills. Frames take turns over the sets; a set is filled again only once
// the GPU has passed the fence placed after its frame, so its storage is reused, not renewed.
struct FrameSet {
  std::vector<uint32_t> buffers;
  LibWinFence* fence = nullptr;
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
  FrameSet sets[kSsaWorkFrameSets];
  uint32_t set = 0;  // the current frame's set
  // The driver gives no fences: the current frame's set is the first, renewed each frame instead.
  bool noFences = false;
  uint32_t current = 0;          // sets[set].buffers[current] mirrors the live segment this frame
  std::vector<Flushed> flushed;  // segments sent whole to a buffer at a wrap this frame
  // Some buffer of the frame took bytes. A frame that draws no animation writes nothing, and needs
  // neither a fence nor fresh storage.
  bool frameWritten = false;
  // The current buffer took bytes since the frame began or its storage was last renewed.
  bool currentWritten = false;
  bool warnedThisFrame = false;

  std::vector<uint32_t>& buffers() { return sets[set].buffers; }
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

// The next buffer of the frame's set takes over from the current one; false when the frame has no
// buffer object left. A buffer of the set has been read by no draw since its set's fence was passed.
bool advance(WorkBlock& w) {
  const uint32_t next = w.current + 1;
  if (next >= kSsaWorkMaxBuffers) return false;
  std::vector<uint32_t>& buffers = w.buffers();
  if (next >= buffers.size()) {
    uint32_t name = 0;
    if (!libWinStreamBufferCreate(w.size, &name)) return false;
    buffers.push_back(name);
  } else if (w.noFences) {
    libWinStreamBufferOrphan(buffers[next], w.size);
  }
  w.current = next;
  w.currentWritten = false;
  return true;
}

// The live segment goes to its buffer whole, and the next buffer takes over. False when no buffer
// object is left for the frame.
bool spill(WorkBlock& w) {
  const uint32_t from = w.current;
  if (!advance(w)) return false;
  libWinStreamBufferWrite(w.buffers()[from], 0, w.base, w.offset);
  w.frameWritten = true;
  w.flushed.push_back({w.segment, from});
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
    w->sets[0].buffers.push_back(name);
    w->noFences = !libWinFencesAvailable();
  }
  gBlock = w;
  return true;
}

void ssaWorkBlockTerm() {
  if (gBlock == nullptr) return;
  for (FrameSet& set : gBlock->sets) {
    libWinFenceDelete(set.fence);
    for (uint32_t name : set.buffers) libWinStreamBufferDelete(name);
  }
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
    // the same storage: the block's start is about to be reused, from the next buffer on.
    if (w.gpu && w.currentWritten && !advance(w)) {
      libWinStreamBufferOrphan(w.buffers()[w.current], w.size);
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
      *buffer = w.buffers()[f.buffer];
      *offset = at;
      return true;
    }
  }
  // Bytes of the live segment, or of the one before it that the live one has not reached yet.
  const bool intact = segment == w.segment || (segment + 1 == w.segment && at >= w.offset);
  if (!intact) return false;
  const uint32_t name = w.buffers()[w.current];
  libWinStreamBufferWrite(name, at, data, bytes);
  w.frameWritten = true;
  w.currentWritten = true;
  *buffer = name;
  *offset = at;
  return true;
}

void ssaWorkBlockNextFrame() {
  if (gBlock == nullptr) return;
  WorkBlock& w = *gBlock;
  w.flushed.clear();
  if (w.gpu && w.frameWritten) {
    if (w.noFences) {
      libWinStreamBufferOrphan(w.buffers()[0], w.size);
    } else if (LibWinFence* fence = libWinFenceInsert(); fence == nullptr) {
      // A fence refused: the frames stay on this set, renewed each frame.
      w.noFences = true;
      libWinStreamBufferOrphan(w.buffers()[0], w.size);
    } else {
      w.sets[w.set].fence = fence;
      w.set = (w.set + 1) % kSsaWorkFrameSets;
      FrameSet& next = w.sets[w.set];
      // Two frames back: the GPU is through with it unless it lags a whole frame behind.
      libWinFenceFinish(next.fence);
      next.fence = nullptr;
      if (next.buffers.empty()) {
        uint32_t name = 0;
        if (libWinStreamBufferCreate(w.size, &name)) {
          next.buffers.push_back(name);
        } else {
          // No storage for this set: the frames stay on the first, renewed each frame.
          w.set = 0;
          w.noFences = true;
          libWinFenceDelete(w.sets[0].fence);
          w.sets[0].fence = nullptr;
          libWinStreamBufferOrphan(w.buffers()[0], w.size);
        }
      }
    }
  }
  w.current = 0;
  w.frameWritten = false;
  w.currentWritten = false;
  w.frameSegment = w.segment;
  w.frameOffset = w.offset;
  w.warnedThisFrame = false;
}

uint32_t ssaWorkBlockOffset() { return gBlock != nullptr ? gBlock->offset : 0; }

uint32_t ssaWorkBlockSize() { return gBlock != nullptr ? gBlock->size : 0; }

uint32_t ssaWorkBlockFrameBuffers() { return gBlock != nullptr ? gBlock->current + 1 : 0; }
