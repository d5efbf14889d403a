/*
 * Assembles small MA documents and sets up a play work over them for the tests. A Work writes its
 * document to bytes, or takes finished bytes, then asks for the work size, allocates that much and
 * runs the setup. The image is kept beside the storage because the work is set up over a pointer
 * to it. Both therefore live exactly as long as the Work object.
 */
#include "MaFixture.h"

#include <gtest/gtest.h>

namespace matest {

qvtools::MaWriterDocument oneLayer(const qvtools::MaWriterLayer& layer) {
  qvtools::MaWriterDocument d;
  d.textures.push_back({"face.png", 256, 256});
  qvtools::MaWriterGroup g;
  g.layers.push_back(layer);
  d.groups.push_back(g);
  return d;
}

qvtools::MaWriterMotionSet motionSet(const std::vector<std::vector<qvtools::MaWriterKey>>& tracks, int32_t channels,
                                     int32_t motions) {
  qvtools::MaWriterMotionSet set;
  for (int32_t c = 0; c < channels; ++c) set.channels.push_back({0, c == 0 || c == 2 ? 1.0f : 0.0f});
  for (int32_t m = 0; m < motions; ++m) {
    qvtools::MaWriterMotion motion;
    // Each motion gets its own copy of the tracks, so a test can clear those of one motion without
    // changing the others.
    motion.tracks = tracks;
    set.motions.push_back(motion);
  }
  return set;
}

qvtools::MaWriterKey key(int32_t frame, float x, float y, float z, uint32_t flags) {
  qvtools::MaWriterKey k;
  k.frame = frame;
  k.value = {x, y, z, 0};
  k.flags = flags;
  return k;
}

Work::Work(const qvtools::MaWriterDocument& document, int32_t forcePoints)
    : Work(qvtools::writeMa(document), forcePoints) {}

Work::Work(std::vector<uint8_t> image, int32_t forcePoints) : image_(std::move(image)) {
  const auto size = static_cast<uint32_t>(image_.size());
  const uint32_t bytes = mawGetWorkSize(image_.data(), size, nullptr, 0, forcePoints);
  EXPECT_GT(bytes, 0u);
  // ASSERT macros cannot be used in a constructor. A failed setup is recorded and leaves work_
  // null, which callers can test through get().
  if (bytes == 0) return;
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 112. The
  // setup is still told the size that was asked for.
  storage_.reset(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
  work_ = mawSetup(image_.data(), size, storage_.get(), bytes, 0, forcePoints);
  EXPECT_NE(work_, nullptr);
}

}  // namespace matest
