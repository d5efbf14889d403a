#pragma once
// Writer-made MA pictures and a play work over them in test-owned memory.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MaWriter.h"
#include "anim2d/ma/MawPlay.h"

namespace matest {

// One texture of 256 x 256 and one group holding `layer`.
qvtools::MaWriterDocument oneLayer(const qvtools::MaWriterLayer& layer);
// A single-channel motion set of `motions` motions (each keyed from `keys`) and `channels` channels
// whose defaults are 1 for channels 0 and 2 and 0 otherwise.
qvtools::MaWriterMotionSet motionSet(const std::vector<std::vector<qvtools::MaWriterKey>>& tracks,
                                     int32_t channels = 6, int32_t motions = 1);
qvtools::MaWriterKey key(int32_t frame, float x, float y = 0, float z = 0, uint32_t flags = 0);

// The image and its play work (n force points).
class Work {
 public:
  explicit Work(const qvtools::MaWriterDocument& document, int32_t forcePoints = 1);
  explicit Work(std::vector<uint8_t> image, int32_t forcePoints = 1);
  MawPlayWork* get() const { return work_; }
  MawPlayWork* operator->() const { return work_; }
  const std::vector<uint8_t>& image() const { return image_; }
  MawLayerState& layer(int32_t i) const { return work_->layers[i]; }
  const MawVertex& out(int32_t layer, int32_t v) const {
    return work_->vertices[work_->layers[layer].vertexStart + v];
  }
  void update(int32_t times = 1) const {
    for (int32_t i = 0; i < times; ++i) mawUpdate(work_);
  }

 private:
  std::vector<uint8_t> image_;
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> storage_;
  MawPlayWork* work_ = nullptr;
};

}  // namespace matest
