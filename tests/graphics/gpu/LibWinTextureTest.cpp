// Textures and render targets of the GPU interface layer on the headless Mesa context.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GpuTestWindow.h"
#include "LogCapture.h"
#include "TidWriter.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/LibWinState.h"
#include "platform/gpu/GlCallCounts.h"

namespace {

using gputest::GpuTest;
using gputest::readTexture;

GLint levelParameter(const LibWinTexture* t, GLint level, GLenum name) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, t->glName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  libWinForgetTextureUnits();  // bound past the layer
  return v;
}

GLint textureParameter(const LibWinTexture* t, GLenum name) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, t->glName);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  libWinForgetTextureUnits();  // bound past the layer
  return v;
}

// A DXT1 block of one colour (RGB565) with every index 0.
std::vector<uint8_t> solidDxt1(uint16_t rgb565) {
  return {static_cast<uint8_t>(rgb565),
          static_cast<uint8_t>(rgb565 >> 8),
          static_cast<uint8_t>(rgb565),
          static_cast<uint8_t>(rgb565 >> 8),
          0,
          0,
          0,
          0};
}

using TextureKinds = GpuTest;

TEST_F(TextureKinds, PixelsLandAsTheKindSays) {
  const uint8_t texel[4] = {0x80, 0x10, 0x20, 0x30};
  struct Case {
    uint32_t kind;
    uint8_t want[4];
  };
  const Case cases[] = {
      {kLibWinKindArgb, {0x10, 0x20, 0x30, 0x80}},  // A, R, G, B turned into R, G, B, A
      {kLibWinKindRgba, {0x80, 0x10, 0x20, 0x30}},
      {kLibWinKindRgbaB, {0x80, 0x10, 0x20, 0x30}},
      {kLibWinKindTarget, {0, 0, 0, 0}},  // targets ignore the data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    GpuTexture slot{nullptr};
    EXPECT_EQ(libWinTextureInit(&slot, texel, c.kind, 1, 1, 1), 0);
    ASSERT_NE(slot.texture, nullptr);
    EXPECT_EQ(slot.texture->glName, libWinGetBoundTexture());
    const std::vector<uint8_t> back = readTexture(slot.texture);
    EXPECT_EQ(0, std::memcmp(back.data(), c.want, 4));
    libWinReleaseTextureEntry(&slot);
    EXPECT_EQ(slot.texture, nullptr);
  }

  GpuTexture floatSlot{nullptr};
  libWinTextureInit(&floatSlot, texel, kLibWinKindFloat, 2, 2, 1);
  ASSERT_NE(floatSlot.texture, nullptr);
  ASSERT_TRUE(libWinTextureEnsureStorage(floatSlot.texture));  // made on first use: read through the GL name
  EXPECT_EQ(levelParameter(floatSlot.texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
  libWinReleaseTextureEntry(&floatSlot);
}

TEST_F(TextureKinds, UnsupportedKindsMakeNothingAndUnknownOnesFallBackWithAnError) {
  qvtest::LogCapture log;
  LibWinTexture sentinel;
  for (uint32_t kind : {kLibWinKindDepth16, kLibWinKindDepth32F, kLibWinKindDepthStencil}) {
    GpuTexture slot{&sentinel};
    EXPECT_EQ(libWinTextureInit(&slot, nullptr, kind, 4, 4, 1), 0);
    EXPECT_EQ(slot.texture, &sentinel);  // untouched
  }
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);

  const uint8_t texel[4] = {1, 2, 3, 4};
  GpuTexture slot{nullptr};
  libWinTextureInit(&slot, texel, 0x12345678, 1, 1, 1);
  EXPECT_TRUE(log.contains("gpu caller error: texture kind 0x12345678", qv::LogLevel::Error));
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_EQ(readTexture(slot.texture), std::vector<uint8_t>({1, 2, 3, 4}));
  libWinReleaseTextureEntry(&slot);
}

TEST_F(TextureKinds, SwizzledDataIsUnswizzledAndRotatedPerKind) {
  const uint32_t w = 4, h = 2;
  std::vector<uint8_t> rows(w * h * 4);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> swizzled = qvtools::swizzleTexels(rows.data(), w, h, 4);

  GpuTexture plain{nullptr};
  sceGxmTextureInitSwizzled(&plain, swizzled.data(), kLibWinKindRgba, w, h, 1);
  ASSERT_NE(plain.texture, nullptr);
  EXPECT_EQ(readTexture(plain.texture), rows);

  GpuTexture rotated{nullptr};
  sceGxmTextureInitDXT(&rotated, swizzled.data(), kLibWinKindArgb, w, h, 1, false);
  ASSERT_NE(rotated.texture, nullptr);
  const std::vector<uint8_t> back = readTexture(rotated.texture);
  EXPECT_EQ(back[0], rows[1]);
  EXPECT_EQ(back[3], rows[0]);
  EXPECT_EQ(back[31], rows[28]);
  libWinReleaseTextureEntry(&plain);
  libWinReleaseTextureEntry(&rotated);
}

TEST_F(TextureKinds, TextureBeyondTheDriverLimitLeavesTheSlotEmptyWithAReason) {
  qvtest::LogCapture log;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  GpuTexture slot{nullptr};
  libWinTextureInit(&slot, nullptr, kLibWinKindRgba, static_cast<uint32_t>(limit) + 1, 4, 1);
  EXPECT_EQ(slot.texture, nullptr);
  EXPECT_TRUE(log.contains("beyond the driver's limit", qv::LogLevel::Error));
}

using DxtTextures = GpuTest;

TEST_F(DxtTextures, HardwarePathUploadsEveryLevelWithItsBlockSize) {
  // 256 x 256 DXT5 with 9 levels: 65,536, 16,384, ... bytes; the last three levels one block each.
  size_t total = 0;
  for (uint32_t i = 0; i < 9; ++i) {
    const uint32_t s = std::max<uint32_t>(256 >> i, 1);
    total += ((s + 3) / 4) * ((s + 3) / 4) * 16;
  }
  std::vector<uint8_t> data(total, 0);
  GpuTexture slot{nullptr};
  sceGxmTextureInitDXT(&slot, data.data(), kLibWinKindDxt5, 256, 256, 9, false);
  ASSERT_NE(slot.texture, nullptr);
  const GLint want[9] = {65536, 16384, 4096, 1024, 256, 64, 16, 16, 16};
  for (GLint level = 0; level < 9; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(levelParameter(slot.texture, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), want[level]);
    EXPECT_EQ(levelParameter(slot.texture, level, GL_TEXTURE_WIDTH), std::max(256 >> level, 1));
  }
  EXPECT_EQ(levelParameter(slot.texture, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(kLibWinGlDxt5));
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MAX_LEVEL), 8);
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(slot.texture->mipCount, 9u);

  // Minifying nearest on a mipmapped texture filters between levels too.
  libWinTextureSetMinFilter(&slot, 0);
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
  libWinReleaseTextureEntry(&slot);

  GpuTexture single{nullptr};
  sceGxmTextureInitDXT(&single, data.data(), kLibWinKindDxt1, 8, 8, 0, false);
  ASSERT_NE(single.texture, nullptr);
  EXPECT_EQ(textureParameter(single.texture, GL_TEXTURE_MAX_LEVEL), 0);
  EXPECT_EQ(textureParameter(single.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  libWinReleaseTextureEntry(&single);
}

TEST_F(DxtTextures, LevelsPastTheOneTexelLevelAreNotRead) {
  // 8 x 8 has a chain of 4 levels (8, 4, 2, 1); a count of 12 from damaged data must not read on.
  const std::vector<uint8_t> block = solidDxt1(0xF800);
  std::vector<uint8_t> data;
  for (int i = 0; i < 4 + 3; ++i) data.insert(data.end(), block.begin(), block.end());  // exactly the chain
  qvtest::LogCapture log;
  GpuTexture slot{nullptr};
  sceGxmTextureInitDXT(&slot, data.data(), kLibWinKindDxt1, 8, 8, 12, false);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_EQ(slot.texture->mipCount, 4u);
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MAX_LEVEL), 3);
  EXPECT_TRUE(log.contains("DXT levels asked"));
  libWinReleaseTextureEntry(&slot);
}

TEST_F(DxtTextures, NonSquareChainsKeepEveryLevelAtLeastOneTexel) {
  // 8 x 2 DXT1 with 3 levels: 8 x 2, 4 x 1, 2 x 1 (a chain that halved to zero rows would be
  // incomplete and the data would fall out of step with the file's levels).
  std::vector<uint8_t> data;
  for (uint16_t c : {0xF800, 0xF800, 0x07E0, 0x001F}) {
    const std::vector<uint8_t> b = solidDxt1(c);
    data.insert(data.end(), b.begin(), b.end());
  }
  GpuTexture slot{nullptr};
  sceGxmTextureInitDXT(&slot, data.data(), kLibWinKindDxt1, 8, 2, 3, false);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_EQ(levelParameter(slot.texture, 2, GL_TEXTURE_WIDTH), 2);
  EXPECT_EQ(levelParameter(slot.texture, 2, GL_TEXTURE_HEIGHT), 1);
  std::vector<uint8_t> level2(2 * 1 * 4);
  glBindTexture(GL_TEXTURE_2D, slot.texture->glName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  libWinForgetTextureUnits();  // bound past the layer
  EXPECT_EQ(level2[2], 255);  // the fourth block: blue
  EXPECT_EQ(level2[0], 0);
  libWinReleaseTextureEntry(&slot);
}

TEST_F(DxtTextures, SoftwarePathDecodesBlocksInMortonOrder) {
  // 8 x 8 DXT1: four blocks, red, green, blue, white in row order; the file keeps them in Morton
  // order of the block grid.
  std::vector<uint8_t> rowBlocks;
  for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    const std::vector<uint8_t> b = solidDxt1(c);
    rowBlocks.insert(rowBlocks.end(), b.begin(), b.end());
  }
  const std::vector<uint8_t> morton = qvtools::mortonBlocks(rowBlocks, 8, 8, 8);
  GpuTexture slot{nullptr};
  sceGxmTextureInitSwizzled(&slot, morton.data(), kLibWinKindDxt1, 8, 8, 1);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_EQ(levelParameter(slot.texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
  const std::vector<uint8_t> back = readTexture(slot.texture);
  auto texel = [&](int x, int y) {
    const uint8_t* p = &back[(static_cast<size_t>(y) * 8 + x) * 4];
    return gputest::Rgba{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(texel(1, 1), (gputest::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(texel(6, 2), (gputest::Rgba{0, 255, 0, 255}));
  EXPECT_EQ(texel(2, 6), (gputest::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(texel(7, 7), (gputest::Rgba{255, 255, 255, 255}));
  libWinReleaseTextureEntry(&slot);
}

using TextureState = GpuTest;

TEST_F(TextureState, TexturesMadeWithoutPixelsStartAllZero) {
  for (uint32_t kind : {kLibWinKindTarget, kLibWinKindTargetB, kLibWinKindRgba, kLibWinKindFloat}) {
    SCOPED_TRACE(kind);
    GpuTexture slot{nullptr};
    libWinTextureInit(&slot, nullptr, kind, 16, 8, 0);
    ASSERT_NE(slot.texture, nullptr);
    // Level 0 is made on first use; reading through the GL name counts as one only when asked for.
    EXPECT_FALSE(libWinTextureHasStorage(slot.texture));
    EXPECT_EQ(levelParameter(slot.texture, 0, GL_TEXTURE_WIDTH), 0);
    ASSERT_TRUE(libWinTextureEnsureStorage(slot.texture));
    EXPECT_TRUE(libWinTextureHasStorage(slot.texture));
    EXPECT_EQ(levelParameter(slot.texture, 0, GL_TEXTURE_WIDTH), 16);
    glBindTexture(GL_TEXTURE_2D, slot.texture->glName);
    std::vector<float> texels(16 * 8 * 4, -1.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    libWinForgetTextureUnits();  // bound past the layer
    for (float v : texels) ASSERT_EQ(v, 0.0f);
    libWinReleaseTextureEntry(&slot);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture asked to start opaque black is so at its first use, its level 0 still made only then; one
// that has its level already is made black at once.
TEST_F(TextureState, TexturesAskedToStartOpaqueBlackAreSoFromTheirFirstUse) {
  auto expectOpaqueBlack = [](const LibWinTexture* texture) {
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    std::vector<float> texels(16 * 8 * 4, -1.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    libWinForgetTextureUnits();
    for (size_t i = 0; i < texels.size(); ++i) {
      ASSERT_EQ(texels[i], i % 4 == 3 ? 1.0f : 0.0f) << "value " << i;
    }
  };
  for (uint32_t kind : {kLibWinKindTarget, kLibWinKindFloat}) {
    for (const bool usedFirst : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << (usedFirst ? ", used first" : ", asked first"));
      GpuTexture slot{nullptr};
      libWinTextureInit(&slot, nullptr, kind, 16, 8, 0);
      ASSERT_NE(slot.texture, nullptr);
      if (usedFirst) {
        ASSERT_TRUE(libWinTextureEnsureStorage(slot.texture));
      }
      libWinTextureStartOpaqueBlack(&slot);
      EXPECT_EQ(libWinTextureHasStorage(slot.texture), usedFirst) << "asking makes no storage";
      ASSERT_TRUE(libWinTextureEnsureStorage(slot.texture));
      expectOpaqueBlack(slot.texture);
      libWinReleaseTextureEntry(&slot);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Making a texture switches the active unit's fixed texturing on and off around the upload; the
// layer's record of that unit must follow, or its next "on" is skipped and a fixed-pipeline draw
// (the picture's copy to the window) comes out untextured.
TEST_F(TextureState, MakingATextureKeepsTheActiveUnitsTexturingRecordTrue) {
  libWinSelectUnit(0);
  libWinSetTexturing2D(0, true);
  const uint8_t texel[4] = {1, 2, 3, 4};
  GpuTexture slot{nullptr};
  ASSERT_EQ(libWinTextureInit(&slot, texel, kLibWinKindRgba, 1, 1, 1), 0);
  libWinSetTexturing2D(0, true);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  libWinSetTexturing2D(0, false);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  libWinReleaseTextureEntry(&slot);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureState, LockedPixelsReachLevelZeroOnUnlock) {
  GpuTexture slot{nullptr};
  libWinTextureInit(&slot, nullptr, kLibWinKindRgba, 4, 4, 1);
  ASSERT_NE(slot.texture, nullptr);
  auto* p = static_cast<uint8_t*>(libWinTextureLock(&slot));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(libWinTextureLock(&slot), p);  // locking again gives the same memory
  std::vector<uint8_t> pattern(64);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 3);
  std::memcpy(p, pattern.data(), pattern.size());
  EXPECT_EQ(libWinTextureUnlock(&slot), 0);
  EXPECT_EQ(readTexture(slot.texture), pattern);
  libWinTextureUnlock(&slot);  // nothing mapped: nothing happens
  EXPECT_EQ(libWinTextureLock(nullptr), nullptr);
  EXPECT_EQ(libWinTextureLockBuffer(nullptr), nullptr);
  libWinReleaseTextureEntry(&slot);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureState, AGivenBackLockBufferReturnsHoldingTheTexturesPixels) {
  GpuTexture slot{nullptr};
  libWinTextureInit(&slot, nullptr, kLibWinKindRgba, 4, 4, 1);
  ASSERT_NE(slot.texture, nullptr);
  std::vector<uint8_t> pattern(64);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 5 + 1);
  std::memcpy(libWinTextureLock(&slot), pattern.data(), pattern.size());
  // Still mapped: the buffer stays.
  libWinTextureReleaseLockBuffer(&slot);
  EXPECT_NE(slot.texture->pixelBuffer, 0u);
  libWinTextureUnlock(&slot);
  libWinTextureReleaseLockBuffer(&slot);
  EXPECT_EQ(slot.texture->pixelBuffer, 0u);
  EXPECT_EQ(readTexture(slot.texture), pattern);

  // A later lock sees the uploaded pixels, so a partial write keeps the rest.
  auto* p = static_cast<uint8_t*>(libWinTextureLock(&slot));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + pattern.size()), pattern);
  std::memset(p, 0xEE, 4);
  libWinTextureUnlock(&slot);
  std::fill(pattern.begin(), pattern.begin() + 4, 0xEE);
  EXPECT_EQ(readTexture(slot.texture), pattern);
  libWinTextureReleaseLockBuffer(nullptr);
  libWinReleaseTextureEntry(&slot);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureState, AddressingCodesMapToGlWrapModes) {
  qvtest::LogCapture log;
  GpuTexture slot{nullptr};
  libWinTextureInit(&slot, nullptr, kLibWinKindRgba, 2, 2, 1);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_EQ(slot.texture->wrapU, GL_CLAMP);  // linear creation starts with the legacy clamp
  struct Case {
    uint32_t code;
    GLint wrap;
    bool callerError;
  };
  const Case cases[] = {{0, GL_REPEAT, false},          {1, GL_MIRRORED_REPEAT, false},
                        {2, GL_CLAMP_TO_EDGE, false},   {3, GL_CLAMP_TO_EDGE, false},
                        {5, GL_CLAMP_TO_BORDER, false}, {4, GL_REPEAT, true},
                        {7, GL_REPEAT, true},           {9, GL_REPEAT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    log.clear();
    libWinTextureSetUAddrMode(&slot, c.code);
    libWinTextureSetVAddrMode(&slot, c.code);
    EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(slot.texture->wrapU, c.wrap);
    EXPECT_EQ(log.contains("caller error", qv::LogLevel::Error), c.callerError);
  }
  libWinTextureSetMagFilter(&slot, 0);
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  libWinTextureSetMinFilter(&slot, 7);
  EXPECT_EQ(textureParameter(slot.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  // Null slots and textures are accepted.
  EXPECT_EQ(libWinTextureSetMinFilter(nullptr, 1), 0);
  GpuTexture empty{nullptr};
  EXPECT_EQ(libWinTextureSetUAddrMode(&empty, 1), 0);
  libWinReleaseTexture(nullptr);
  libWinReleaseTextureEntry(&slot);
}

// Materials name their addressing and filters at every draw. Setting what a texture holds leaves the
// units alone (a bind there would change the next draw's fragment state); a change reaches the texture
// and counts as a fragment-state change.
TEST_F(TextureState, SamplingParametersReachGlOnlyWhenTheyChange) {
  GpuTexture slot{nullptr}, other{nullptr};
  libWinTextureInit(&slot, nullptr, kLibWinKindRgba, 2, 2, 1);
  libWinTextureInit(&other, nullptr, kLibWinKindRgba, 2, 2, 1);
  ASSERT_NE(slot.texture, nullptr);
  ASSERT_NE(other.texture, nullptr);
  libWinSelectUnit(0);
  libWinBindTexture2D(other.texture->glName);
  platform::gpu::GlCallCounts& calls = platform::gpu::glCalls();
  struct Case {
    const char* what;
    int32_t (*set)(GpuTexture*, uint32_t);
    uint32_t code;
    GLenum name;
    GLint value;
  };
  const Case cases[] = {{"wrap u", libWinTextureSetUAddrMode, 0, GL_TEXTURE_WRAP_S, GL_REPEAT},
                        {"wrap v", libWinTextureSetVAddrMode, 1, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT},
                        {"min filter", libWinTextureSetMinFilter, 0, GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                        {"mag filter", libWinTextureSetMagFilter, 0, GL_TEXTURE_MAG_FILTER, GL_NEAREST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(&slot, c.code);
    ASSERT_EQ(textureParameter(slot.texture, c.name), c.value);
    libWinBindTexture2D(other.texture->glName);  // the helper bound past the layer
    calls.fragmentDirty = false;
    calls.fragmentCauses = 0;
    const uint64_t binds = calls.textureBinds;
    c.set(&slot, c.code);
    EXPECT_EQ(calls.textureBinds, binds);
    EXPECT_FALSE(calls.fragmentDirty);
    EXPECT_EQ(libWinBoundTexture2D(), other.texture->glName);
    c.set(&slot, c.code + 2);  // a change
    EXPECT_NE(textureParameter(slot.texture, c.name), c.value);
    EXPECT_TRUE(calls.fragmentDirty);
    EXPECT_NE(calls.fragmentCauses & platform::gpu::kGlFragmentTexture, 0u);
  }
  libWinReleaseTextureEntry(&slot);
  libWinReleaseTextureEntry(&other);
}

using RenderTargets = GpuTest;

TEST_F(RenderTargets, BoundTextureReceivesDrawingAndSharesTheDepthBuffer) {
  LibWinRenderTargetDesc desc{0, 16, 8, 1, 0, -1};
  LibWinRenderTarget* target = nullptr;
  EXPECT_EQ(libWinCreateRenderTargetDesc(&desc, &target), 0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->desc[1], 16u);
  EXPECT_EQ(target->desc[2], 8u);
  EXPECT_EQ(target->desc[5], 0xFFFFFFFFu);
  EXPECT_NE(target->framebuffer, 0u);

  LibWinColorSurface surface;
  libWinColorSurfaceInit(&surface, 0x200000, 1, 0, 0, 16, 8, 16, nullptr);
  ASSERT_NE(surface.texture.texture, nullptr);
  EXPECT_EQ(surface.texture.texture->width, 16u);
  LibWinColorSurface none;
  libWinColorSurfaceInit(&none, 0x80800000, 1, 0, 0, 16, 8, 16, nullptr);
  EXPECT_EQ(none.texture.texture, nullptr);

  LibWinContext* ctx = context();
  EXPECT_EQ(libWinBeginScene(ctx, 0, target, nullptr, nullptr, nullptr, &surface, nullptr), 0);
  libWinApplyRenderTarget(ctx);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_TRUE(surface.texture.texture->renderTarget);
  EXPECT_EQ(libWinGetRenderTargetTexture(ctx), surface.texture.texture);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A draw testing stencil gets the target its 8 stencil bits.
  glEnable(GL_STENCIL_TEST);
  libWinPrepareDepthDraw(ctx);
  glDisable(GL_STENCIL_TEST);
  GLint stencilBits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  EXPECT_EQ(stencilBits, 8);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(libWinEndScene(ctx), 0);
  libWinApplyRenderTarget(ctx);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(ctx->renderTarget, nullptr);
  EXPECT_EQ(readTexture(surface.texture.texture)[1], 255);

  // A texture without a GL name, or a missing argument, binds nothing.
  LibWinTexture unnamed;
  libWinBindRenderTarget(ctx, target, &unnamed);
  libWinBindRenderTarget(ctx, nullptr, surface.texture.texture);
  EXPECT_EQ(ctx->renderTarget, nullptr);

  // Destroying what is bound leaves the context without it: no draw or query reaches freed records.
  libWinBeginScene(ctx, 0, target, nullptr, nullptr, nullptr, &surface, nullptr);
  libWinReleaseTextureEntry(&surface.texture);
  EXPECT_EQ(libWinGetRenderTargetTexture(ctx), nullptr);
  libWinDestroyRenderTargetDesc(target);
  EXPECT_EQ(ctx->renderTarget, nullptr);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  libWinDestroyRenderTarget(nullptr);
  LibWinRenderTarget* untouched = nullptr;
  libWinCreateRenderTarget(&untouched, nullptr);
  EXPECT_EQ(untouched, nullptr);
}

// A render target and the colour texture drawn into it cost the driver nothing until first bound: then
// the texture gets storage, and the depth/stencil buffer with the first draw that tests either; both
// read zero wherever nothing was drawn or cleared, and both go when released.
TEST_F(RenderTargets, StorageComesWithTheFirstBindOrDepthDrawAndStartsAtZero) {
  LibWinRenderTargetDesc desc{0, 16, 8, 1, 0, -1};
  LibWinRenderTarget* target = nullptr;
  libWinCreateRenderTargetDesc(&desc, &target);
  ASSERT_NE(target, nullptr);
  LibWinColorSurface color;
  libWinColorSurfaceInit(&color, 0x200000, 1, 0, 0, 16, 8, 16, nullptr);
  ASSERT_NE(color.texture.texture, nullptr);
  EXPECT_FALSE(libWinRenderTargetHasDepthStorage(target));
  EXPECT_FALSE(libWinTextureHasStorage(color.texture.texture));

  LibWinContext* ctx = context();
  libWinBeginScene(ctx, 0, target, nullptr, nullptr, nullptr, &color, nullptr);
  libWinApplyRenderTarget(ctx);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_FALSE(libWinRenderTargetHasDepthStorage(target));
  EXPECT_TRUE(libWinTextureHasStorage(color.texture.texture));
  // Only the left half is drawn.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 8, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  libWinPrepareDepthDraw(ctx);
  glDisable(GL_DEPTH_TEST);
  EXPECT_TRUE(libWinRenderTargetHasDepthStorage(target));
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  float depthValue = -1.0f;
  GLubyte stencilValue = 0xFF;
  glReadPixels(12, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthValue);
  glReadPixels(12, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencilValue);
  EXPECT_EQ(depthValue, 0.0f);
  EXPECT_EQ(stencilValue, 0);
  libWinEndScene(ctx);
  const std::vector<uint8_t> pixels = readTexture(color.texture.texture);
  for (int x : {0, 7, 8, 15}) {
    SCOPED_TRACE(x);
    const uint8_t* p = &pixels[(static_cast<size_t>(3) * 16 + static_cast<size_t>(x)) * 4];
    const std::vector<uint8_t> got(p, p + 4);
    EXPECT_EQ(got, x < 8 ? (std::vector<uint8_t>{255, 0, 0, 255}) : (std::vector<uint8_t>{0, 0, 0, 0}));
  }

  const GLuint depth = target->depthStencil, texture = color.texture.texture->glName;
  libWinEndScene(ctx);
  libWinReleaseTextureEntry(&color.texture);
  EXPECT_TRUE(glIsTexture(texture));

  // The released texture keeps its storage for the next target of its size and format, which takes
  // it and still starts at zero; another size or format gets a texture of its own.
  struct Case {
    uint32_t width, height;
    uint32_t kind;
    bool reused;
  };
  for (const Case& c : {Case{16, 8, kLibWinKindFloat, false}, Case{8, 16, kLibWinKindTarget, false},
                        Case{16, 8, kLibWinKindTarget, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " kind " << c.kind);
    GpuTexture next{nullptr};
    libWinTextureInit(&next, nullptr, c.kind, c.width, c.height, 1);
    ASSERT_NE(next.texture, nullptr);
    EXPECT_EQ(next.texture->glName == texture, c.reused);
    if (c.reused) {
      libWinBindRenderTarget(ctx, target, next.texture);
      libWinEndScene(ctx);
      const std::vector<uint8_t> again = readTexture(next.texture);
      EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(textureParameter(next.texture, GL_TEXTURE_WRAP_S), GL_CLAMP);
    }
    next.texture->renderTarget = false;  // the others go for good
    libWinReleaseTextureEntry(&next);
  }
  EXPECT_FALSE(glIsTexture(texture));

  // A texture released while its target is bound is not kept.
  LibWinColorSurface bound;
  libWinColorSurfaceInit(&bound, 0x200000, 1, 0, 0, 16, 8, 16, nullptr);
  libWinBeginScene(ctx, 0, target, nullptr, nullptr, nullptr, &bound, nullptr);
  const GLuint boundName = bound.texture.texture->glName;
  libWinReleaseTextureEntry(&bound.texture);
  EXPECT_FALSE(glIsTexture(boundName));
  libWinDestroyRenderTarget(target);
  EXPECT_FALSE(glIsRenderbuffer(depth));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Targets sharing one depth/stencil buffer: depth written through one is seen through the other, the
// buffer outlives whichever target goes first and goes with the last; a target of another size gets
// a buffer of its own.
TEST_F(RenderTargets, SharedDepthBufferIsSeenByBothAndGoesWithTheLastTarget) {
  LibWinRenderTargetDesc desc{0, 16, 8, 1, 0, -1};
  qvtest::LogCapture log;
  LibWinRenderTarget *first = nullptr, *second = nullptr, *other = nullptr;
  ASSERT_EQ(libWinCreateRenderTargetSharingDepth(&desc, nullptr, &first), 0);
  ASSERT_NE(first, nullptr);
  libWinCreateRenderTargetSharingDepth(&desc, first, &second);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->depthStencil, first->depthStencil);
  EXPECT_NE(second->framebuffer, first->framebuffer);
  LibWinRenderTargetDesc larger{0, 32, 8, 1, 0, -1};
  libWinCreateRenderTargetSharingDepth(&larger, first, &other);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->depthStencil, first->depthStencil);
  EXPECT_TRUE(log.contains("cannot share the depth buffer"));

  LibWinColorSurface a, b;
  libWinColorSurfaceInit(&a, 0x200000, 1, 0, 0, 16, 8, 16, nullptr);
  libWinColorSurfaceInit(&b, 0x200000, 1, 0, 0, 16, 8, 16, nullptr);
  LibWinContext* ctx = context();
  // A whole-buffer clear through one before the buffer has storage is made when a draw through the
  // other needs it; the first sees it with its next bind.
  libWinBeginScene(ctx, 0, first, nullptr, nullptr, nullptr, &a, nullptr);
  libWinApplyRenderTarget(ctx);
  const int32_t whole[4] = {0, 0, 16, 8};
  EXPECT_EQ(libWinTakeDepthClear(first, GL_DEPTH_BUFFER_BIT, 0.25f, 0, whole), 0u);
  libWinEndScene(ctx);
  libWinBeginScene(ctx, 0, second, nullptr, nullptr, nullptr, &b, nullptr);
  libWinApplyRenderTarget(ctx);
  glEnable(GL_DEPTH_TEST);
  libWinPrepareDepthDraw(ctx);
  glDisable(GL_DEPTH_TEST);
  EXPECT_TRUE(libWinRenderTargetHasDepthStorage(first));
  for (LibWinRenderTarget* t : {second, first}) {
    libWinBeginScene(ctx, 0, t, nullptr, nullptr, nullptr, t == first ? &a : &b, nullptr);
    libWinApplyRenderTarget(ctx);
    float depth = 0;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3f) << (t == first ? "first" : "second");
    libWinEndScene(ctx);
  }

  const GLuint shared = first->depthStencil;
  libWinDestroyRenderTarget(first);
  EXPECT_TRUE(glIsRenderbuffer(shared));
  libWinBeginScene(ctx, 0, second, nullptr, nullptr, nullptr, &b, nullptr);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  libWinEndScene(ctx);
  libWinDestroyRenderTarget(second);
  EXPECT_FALSE(glIsRenderbuffer(shared));
  libWinDestroyRenderTarget(other);
  libWinReleaseTextureEntry(&a.texture);
  libWinReleaseTextureEntry(&b.texture);
}

}  // namespace
