#pragma once
// A batcher that records what the 2D routines hand it, over a UI sprite table whose slot n carries
// uMin = n (so a recorded quad tells which sprite it came from) and the sizes of the real layout.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace spritetest {

struct Drawn {
  int32_t type = 0;
  int32_t count = 0;
  std::vector<PrimVertex> v;
  std::vector<PrimVertexEx> ex;
  TextureRecord* texture = nullptr;
  int32_t blend = -1;
  int32_t variant = 0;
  bool isSprite = false;
  PrimSprite sprite{};
  float x = 0, y = 0, z = 0;

  // The sprite number a quad or sprite record was built from (the table's uMin marker).
  int32_t slot() const;
  float left() const;
  float right() const;
  float top() const;
  float bottom() const;
};

class SpriteRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::vector<Drawn>& drawn();
  // Recorded quads and sprites of one sprite number.
  std::vector<Drawn> of(int32_t n) const;

  // A texture record of the given stored size that is never uploaded (the routines only read it).
  TextureRecord* fakeTexture(int32_t width, int32_t height);

  UiSpriteHost host_;
  std::vector<std::unique_ptr<TextureRecord>> textures_;
};

}  // namespace spritetest
