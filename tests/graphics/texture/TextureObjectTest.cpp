// Texture objects on the headless GL context: immediate and deferred builds from TID images, blank,
// compressed and external textures, names, filtering and addressing, and the compression job.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "../device/DeviceFixture.h"
#include "../gpu/GpuTestWindow.h"
#include "TextureFixtures.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/texture/DxtCodec.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TidDecode.h"
#include "graphics/gpu/LibWinState.h"

namespace {

using texturetest::paletteTid;
using texturetest::rampPalette;

// The open is checked with EXPECT because a fatal ASSERT cannot be used in a function that returns
// a value, so a caller goes on with the image even after a failed open. Callers keep the bytes in
// a named local for as long as they use the result.
TidImage openTid(const std::vector<uint8_t>& bytes) {
  TidImage tid;
  EXPECT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
  return tid;
}

// Reads back what GL holds, not the object's own texel pointers. An object without a GPU texture
// gives an empty vector, and two of those compare equal, so tests that compare two builds should
// first assert a size or a texture.
std::vector<uint8_t> pixelsOf(const TextureObject& object) {
  return object.gpu != nullptr ? gputest::readTexture(object.gpu->texture) : std::vector<uint8_t>{};
}

// Builds through the deferred path as the pool does: prepare, expand (here on this thread), upload.
bool buildDeferred(TextureObject& object, const TidImage& tid) {
  // A refused image stops here, so the expansion is not run on an object that was not prepared.
  if (grTextureFromTidAsync(&object, tid) != 0) return false;
  EXPECT_TRUE(grTextureExpandTid(&object));
  // More than a query: after the expansion this is the call that takes the mapped pixels over into
  // the texture, and the object's mapped pointer is null once it has succeeded. Reading the
  // texture before it would miss the pixels.
  return grTextureIsReady(&object) != nullptr;
}

// Moves the first stored byte to the end. Entry 200 of the ramp is stored as 200, 55, 100, 200 and
// becomes 55, 100, 200, 200.
std::vector<uint8_t> rotated(const uint8_t* entry) { return {entry[1], entry[2], entry[3], entry[0]}; }

// Gives each test two empty objects on a started device; where both builds are compared, a_ is
// built at once and b_ through the deferred path. Tests that loop destroy their objects at the end
// of a round, so the destroy in TearDown also has to accept objects that are already empty or were
// not built.
class TextureObjects : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
  }
  void TearDown() override {
    // The objects go before the device does, because deleting their textures needs the GL context
    // that the base class closes.
    grTextureDestroy(&a_);
    grTextureDestroy(&b_);
    DeviceTest::TearDown();
  }
  TextureObject a_, b_;
};

TEST_F(TextureObjects, PaletteImagesShowTheSamePixelsBuiltAtOnceOrDeferred) {
  // Entries of ARGB-ordered files are stored A, R, G, B and show as those colours; the others are
  // rotated by one byte. Both builds agree either way.
  const std::vector<uint8_t> palette = rampPalette(256);
  for (bool argb : {false, true}) {
    for (uint32_t bits : {4u, 8u}) {
      SCOPED_TRACE(testing::Message() << (argb ? "ARGB" : "RGBA") << " " << bits << "-bit");
      // Both rows give eight texels for the 4 x 2 image. The four 4-bit bytes unpack to the
      // indices 0, 1, 2, 15, 14, 3, 4, 5, so they include both ends of a 16-entry palette. The
      // palette is cut to match: 16 entries are 64 bytes, 256 entries are 1024.
      const std::vector<uint8_t> indices =
          bits == 8 ? std::vector<uint8_t>{0, 1, 2, 200, 255, 7, 9, 100} : std::vector<uint8_t>{0x01, 0x2F, 0xE3, 0x45};
      const std::vector<uint8_t> bytes =
          paletteTid(4, 2, bits, argb, indices, std::vector<uint8_t>(palette.begin(), palette.begin() + (bits == 8 ? 1024 : 64)));
      const TidImage tid = openTid(bytes);
      ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
      ASSERT_TRUE(buildDeferred(b_, tid));
      const std::vector<uint8_t> now = pixelsOf(a_), later = pixelsOf(b_);
      // 4 x 2 texels of four bytes. This stands before the comparison so that two failed
      // readbacks, both empty, cannot pass as equal.
      ASSERT_EQ(now.size(), 32u);
      EXPECT_EQ(now, later);
      for (uint32_t i = 0; i < 8; ++i) {
        // Even texels take the high nibble and odd ones the low: texel 3 reads byte 1, 0x2F, and
        // gets index 15.
        const uint32_t index = bits == 8 ? indices[i] : (i % 2 == 0 ? indices[i / 2] >> 4 : indices[i / 2] & 15);
        const uint8_t* entry = &palette[index * 4];
        std::vector<uint8_t> want;
        // For ARGB files the expected colour comes from the TID reader's own palette lookup, for
        // the others from the plain byte rotation.
        if (argb) {
          uint8_t r, g, b, al;
          tidGetPaletteColor(tid, index, &r, &g, &b, &al);
          want = {r, g, b, al};
        } else {
          want = rotated(entry);
        }
        EXPECT_EQ(std::vector<uint8_t>(now.begin() + i * 4, now.begin() + i * 4 + 4), want) << "texel " << i;
      }
      grTextureDestroy(&a_);
      grTextureDestroy(&b_);
    }
  }
}

TEST_F(TextureObjects, PaletteImagesGetTheirTexelsBuiltAtOnceAndDeferred) {
  // 700 rows of 99 texels span two bands of 661 rows, so the second band of the build at once starts
  // in the middle of a 4-bit index byte; 7 x 3 leaves the last 4-bit byte half used. The deferred
  // build makes its texture from the whole pixel buffer in one upload.
  const std::vector<uint8_t> palette = rampPalette(256);
  struct Size {
    uint32_t w, h;
  };
  // 661 rows of 99 texels are 65439, an odd number, so the second band begins with the low nibble
  // of byte 32719. A band that started on a whole byte would shift the rest of the image by one
  // texel.
  for (const Size size : {Size{99, 700}, Size{7, 3}}) {
    for (uint32_t bits : {4u, 8u}) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ", " << bits << "-bit");
      const uint32_t w = size.w, h = size.h;
      const size_t count = static_cast<size_t>(w) * h;
      // Rounded up for an odd texel count: 7 x 3 is 21 texels in 11 bytes, and the low nibble of
      // the last byte belongs to no texel.
      std::vector<uint8_t> indices(bits == 8 ? count : (count + 1) / 2);
      // With i * 7 alone the bytes would repeat after 256; the i / 5 term moves them on by 51 or
      // 52 each time, so data read from the wrong block of 256 does not look right by chance.
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 5);
      const std::vector<uint8_t> bytes = paletteTid(
          w, h, bits, false, indices, std::vector<uint8_t>(palette.begin(), palette.begin() + (bits == 8 ? 1024 : 64)));
      const TidImage tid = openTid(bytes);
      ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
      EXPECT_EQ(a_.texels, nullptr) << "the pixels are held once, in the texture";
      EXPECT_EQ(a_.gpu->texture->pixelBuffer, 0u);
      ASSERT_TRUE(buildDeferred(b_, tid));
      // Finishing the upload releases the pixel buffer, so the readback below sees the texture
      // after that buffer has gone.
      ASSERT_EQ(grTextureFinishUpload(&b_), 0);
      for (const TextureObject* object : {&a_, &b_}) {
        const std::vector<uint8_t> pixels = pixelsOf(*object);
        ASSERT_EQ(pixels.size(), count * 4);
        // The check is fatal, so a wrong build stops at its first bad texel and does not report up
        // to 69300 of them.
        for (size_t k = 0; k < count; ++k) {
          const uint8_t index = bits == 8 ? indices[k] : (k % 2 == 0 ? indices[k / 2] >> 4 : indices[k / 2] & 15);
          ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + k * 4, pixels.begin() + k * 4 + 4),
                    rotated(&palette[index * 4]))
              << (object == &a_ ? "at once" : "deferred") << ", texel " << k;
        }
      }
      grTextureDestroy(&a_);
      grTextureDestroy(&b_);
    }
  }
}

TEST_F(TextureObjects, AFinishedDeferredUploadKeepsItsPixelsOnlyInTheTexture) {
  const std::vector<uint8_t> palette = rampPalette(256);
  const std::vector<uint8_t> bytes = paletteTid(4, 2, 8, false, {0, 1, 2, 3, 4, 5, 6, 7}, palette);
  const TidImage tid = openTid(bytes);
  ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
  ASSERT_TRUE(buildDeferred(b_, tid));
  // The deferred build still owns its pixel buffer after becoming ready; only the finish call
  // below lets it go. Without this check the test could pass on an object that had no buffer to
  // release.
  ASSERT_NE(b_.gpu->texture->pixelBuffer, 0u);
  EXPECT_EQ(grTextureFinishUpload(&b_), 0);
  EXPECT_EQ(b_.gpu->texture->pixelBuffer, 0u);
  EXPECT_EQ(b_.texels, nullptr);
  EXPECT_EQ(pixelsOf(b_), pixelsOf(a_));
  // Pixels copied in later still reach the texture.
  const std::vector<uint8_t> next(32, 0x42);
  // The copy has to work without the released buffer. 32 bytes fill the 4 x 2 texture exactly.
  EXPECT_TRUE(grTextureCopyPixels(&b_, static_cast<uint32_t>(next.size()), next.data()));
  EXPECT_EQ(pixelsOf(b_), next);
}

TEST_F(TextureObjects, ADeferred256By256PaletteImageMapsItsExpandedSize) {
  std::vector<uint8_t> indices(256 * 256);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> palette = rampPalette(256);
  const std::vector<uint8_t> bytes = paletteTid(256, 256, 8, true, indices, palette);
  const TidImage tid = openTid(bytes);
  EXPECT_EQ(grTidSetupKind(tid), kTidSetupPalette);
  ASSERT_EQ(grTextureFromTidAsync(&a_, tid), 0);
  EXPECT_NE(a_.mapped, nullptr);
  // The file stores 65536 index bytes, but the buffer must hold the expanded texels: 256 x 256 x 4
  // = 262144. Sizing it from the stored data would let the expansion run past its end.
  EXPECT_EQ(a_.imageSize, 262144u);
  EXPECT_EQ(a_.dataSize, 262144u);
  EXPECT_EQ(grTextureIsReady(&a_), nullptr) << "nothing is drawn before the pixels are there";
  // 10000 stands for the whole job, so nothing has been expanded yet. The progress field counts
  // the other way and reaches 10000 at the end.
  EXPECT_EQ(grTextureGetRemaining(&a_), 10000);
  ASSERT_TRUE(grTextureExpandTid(&a_));
  ASSERT_NE(grTextureIsReady(&a_), nullptr);
  EXPECT_EQ(a_.mapped, nullptr);
  const std::vector<uint8_t> pixels = pixelsOf(a_);
  ASSERT_EQ(pixels.size(), 65536u * 4);
  // The first two texels, one in the second row and the last. Texel 300 has index 2100 mod 256 =
  // 52, whose entry is stored as 52, 203, 26, 202, so it shows red 203 and alpha 52.
  for (size_t i : {size_t{0}, size_t{1}, size_t{300}, size_t{65535}}) {
    const uint8_t* e = &palette[indices[i] * 4];
    EXPECT_EQ(pixels[i * 4 + 0], e[1]) << i;
    EXPECT_EQ(pixels[i * 4 + 3], e[0]) << i;
  }
}

// One byte, 0x12, holds both texels: index 1 with red 254, then index 2 with red 253. The two reds
// differ, so swapped nibbles fail on either build.
TEST_F(TextureObjects, AFourBitIndexByteExpandsHighNibbleFirst) {
  const std::vector<uint8_t> palette = rampPalette(16);
  const std::vector<uint8_t> bytes = paletteTid(2, 1, 4, true, {0x12}, palette);
  const TidImage tid = openTid(bytes);
  ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
  ASSERT_TRUE(buildDeferred(b_, tid));
  for (const TextureObject* o : {&a_, &b_}) {
    const std::vector<uint8_t> p = pixelsOf(*o);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0], palette[1 * 4 + 1]);  // entry 1's red (stored A, R, G, B)
    EXPECT_EQ(p[4], palette[2 * 4 + 1]);  // then entry 2's
  }
}

TEST_F(TextureObjects, AStoppedExpansionWritesNothingMoreYetCompletes) {
  const std::vector<uint8_t> bytes = paletteTid(8, 8, 8, true, std::vector<uint8_t>(64, 3), rampPalette(256));
  const TidImage tid = openTid(bytes);
  ASSERT_EQ(grTextureFromTidAsync(&a_, tid), 0);
  ASSERT_NE(a_.mapped, nullptr);
  // A marker that the expansion would overwrite: the image uses entry 3 throughout, stored as 3,
  // 252, 1, 203, and none of those bytes is 0xAB.
  std::memset(a_.mapped, 0xAB, 8 * 8 * 4);
  grTextureStopExpand(&a_);
  // A stopped expansion still reports success, full progress and an initialised object, so code
  // waiting for the end is released and does not wait for pixels that will not come.
  EXPECT_TRUE(grTextureExpandTid(&a_));
  EXPECT_EQ(a_.progress.load(), 10000);
  EXPECT_TRUE(a_.initialised.load());
  // Checked before grTextureIsReady, which takes the mapped buffer away. 256 bytes are the full 8
  // x 8 texels.
  EXPECT_EQ(std::vector<uint8_t>(a_.mapped, a_.mapped + 256), std::vector<uint8_t>(256, 0xAB));
  EXPECT_NE(grTextureIsReady(&a_), nullptr);
}

TEST_F(TextureObjects, ThirtyTwoBitArgbTexelsShowInTheirColoursOnBothPaths) {
  const std::vector<uint8_t> bytes =
      texturetest::directTid(2, 2, true, [](uint32_t x, uint32_t y) {
        // Stored as A, R, G, B with red following x and green following y, so swapped axes or
        // channels show up. Texel (1, 0) is stored as 255, 100, 0, 7 and must read back as 100, 0,
        // 7, 255.
        return std::vector<uint8_t>{0xFF, static_cast<uint8_t>(x * 100), static_cast<uint8_t>(y * 100), 7};
      });
  const TidImage tid = openTid(bytes);
  ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
  ASSERT_TRUE(buildDeferred(b_, tid));
  const std::vector<uint8_t> want = {0, 0, 7, 255, 100, 0, 7, 255, 0, 100, 7, 255, 100, 100, 7, 255};
  EXPECT_EQ(pixelsOf(a_), want);
  EXPECT_EQ(pixelsOf(b_), want);
}

TEST_F(TextureObjects, OddImagesBuildWithinTheirData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  qvtools::TidDocument swizzled;
  swizzled.swizzled = true;
  qvtools::TidWriterImage s3;
  s3.width = 3;
  s3.height = 3;
  s3.data.assign(36, 0x40);  // 3 x 3 texels stored, less than the 4 x 4 span they are read from
  swizzled.images.push_back(s3);
  qvtools::TidDocument rgb;
  qvtools::TidWriterImage r;
  r.width = 3;
  r.height = 2;
  r.bitDepth = 24;
  for (int i = 0; i < 6; ++i) r.data.insert(r.data.end(), {10, 20, 30});
  rgb.images.push_back(r);
  qvtools::TidDocument shortSize;
  shortSize.argb = true;
  qvtools::TidWriterImage sh;
  sh.width = 4;
  sh.height = 4;
  sh.bitDepth = 8;
  sh.data.assign(16, 1);
  sh.imageSize = 4;  // declares less than the level holds
  shortSize.images.push_back(sh);
  shortSize.palette = rampPalette(256);
  const Case cases[] = {
      {"swizzled 3 x 3", qvtools::writeTid(swizzled)},
      {"24-bit", qvtools::writeTid(rgb)},
      {"odd 4-bit", paletteTid(3, 1, 4, true, {0x12, 0x30}, rampPalette(16))},
      {"short image size", qvtools::writeTid(shortSize)},
  };
  // For most cases it is enough that the build succeeds and yields a texture; the 24-bit image
  // also has its colour checked, since its three bytes must widen to four with an alpha of 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TidImage tid = openTid(c.bytes);
    ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
    EXPECT_NE(a_.gpu, nullptr);
    if (std::string(c.name) == "24-bit") {
      const std::vector<uint8_t> p = pixelsOf(a_);
      ASSERT_EQ(p.size(), 24u);
      EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
    }
    grTextureDestroy(&a_);
  }
  // Sixteen bits per texel are not drawn.
  qvtools::TidDocument d16;
  qvtools::TidWriterImage i16;
  i16.width = i16.height = 2;
  i16.bitDepth = 16;
  i16.data.assign(8, 0);
  d16.images.push_back(i16);
  const std::vector<uint8_t> b16 = qvtools::writeTid(d16);
  const TidImage t16 = openTid(b16);
  // The kind is refused before any build, and the build then returns -1. An unknown format name
  // gets the same invalid kind.
  EXPECT_EQ(grTidSetupKind(t16), kTidSetupInvalid);
  EXPECT_EQ(grTextureFromTid(&a_, t16, false), -1);
  EXPECT_EQ(grTidSetupKindOf("XYZ", 3), kTidSetupInvalid);
}

TEST_F(TextureObjects, SwizzledPalettesShowAsTheToolsDecodeThem) {
  const std::vector<uint8_t> palette = rampPalette(256);
  for (uint32_t bits : {4u, 8u}) {
    for (const auto& size : {std::pair{4u, 4u}, std::pair{3u, 5u}}) {
      SCOPED_TRACE(testing::Message() << bits << "-bit " << size.first << " x " << size.second);
      std::vector<uint8_t> indices(size.first * size.second);
      // The step of 5 gives each texel of an image its own index, even modulo 16 where a 4 x 4
      // image uses all sixteen once. A texel put in the wrong place therefore shows a wrong
      // colour.
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 5 + 1) % (bits == 4 ? 16 : 256));
      qvtools::TidDocument d;
      d.argb = true;
      d.swizzled = true;
      qvtools::TidWriterImage image;
      image.width = size.first;
      image.height = size.second;
      image.bitDepth = bits;
      // Four-bit images need their own swizzle because two texels share a byte. The 3 x 5 size
      // covers sides that are not powers of two.
      image.data = bits == 4 ? qvtools::swizzleNibbles(indices.data(), size.first, size.second)
                             : qvtools::swizzleTexels(indices.data(), size.first, size.second, 1);
      d.images.push_back(image);
      d.palette.assign(palette.begin(), palette.begin() + (bits == 4 ? 64 : 1024));
      const std::vector<uint8_t> bytes = qvtools::writeTid(d);
      const TidImage tid = openTid(bytes);
      std::vector<uint8_t> decoded;
      // The reference picture comes from the CPU decoder, so the expected order of texels is not
      // worked out a second time in the test.
      ASSERT_TRUE(tidDecodeRgba(tid, decoded));
      ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
      EXPECT_EQ(pixelsOf(a_), decoded);
      grTextureDestroy(&a_);
    }
  }
}

TEST_F(TextureObjects, CompressedTexturesNeedPowerOfTwoSidesAndDxt1Or5) {
  const struct {
    int32_t width, height, format, result;
  } cases[] = {{256, 128, 7, 0}, {256, 128, 3, 0}, {250, 128, 7, -1}, {256, 100, 3, -1},
               {256, 128, 5, -1}, {0, 128, 7, -1}, {1, 1, 3, 0}};
  // A side of 1 counts as a power of two, while 0, 250 and 100 are refused, as is format 5 at a
  // good size. A refused creation must leave the object without a texture.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
    EXPECT_EQ(grTextureCreateCompressed(&a_, "dxt", c.width, c.height, c.format, nullptr), c.result);
    EXPECT_EQ(a_.gpu != nullptr, c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(a_.imageSize, static_cast<uint64_t>(tidDxtSize(c.width, c.height, c.format)));
    }
    grTextureDestroy(&a_);
  }
}

TEST_F(TextureObjects, NamesOfThirtyTwoBytesAreRefused) {
  // Creation cuts a long name to the 31 characters that fit with the terminator, whereas
  // grTextureSetName refuses it and keeps the old one. The name calls return true for failure.
  ASSERT_EQ(grTextureCreateRaw(&a_, "a name that is much longer than thirty-one", 2, 2, nullptr, kGrMemKindTexture), 0);
  EXPECT_STREQ(a_.name, "a name that is much longer than");  // cut to 31
  EXPECT_TRUE(grTextureSetName(&a_, "0123456789012345678901234567890X", 0));
  EXPECT_STREQ(a_.name, "a name that is much longer than");
  // A length takes just that many characters, here the first ten. The length 0 used above means
  // the whole string, which is why its 32 characters were refused.
  EXPECT_FALSE(grTextureSetName(&a_, "face01.tid and more", 10));
  char buffer[32];
  EXPECT_FALSE(grTextureGetName(&a_, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "face01.tid");
  char small[31];
  // The buffer must have 32 bytes whatever the name's length: 31 is refused although this name
  // needs 11.
  EXPECT_TRUE(grTextureGetName(&a_, small, sizeof small));
  EXPECT_TRUE(grTextureSetName(nullptr, "x", 0));
}

// Asks GL for the filter in force, not the field that records it. The direct bind goes round the
// layer's own record of the texture units, so that record has to be dropped before the layer binds
// again.
GLint filterOf(const TextureObject& object, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, object.gpu->texture->glName);
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  libWinForgetTextureUnits();  // bound past the layer
  return value;
}

TEST_F(TextureObjects, TheLinearFlagOfTheImageChoosesTheFilter) {
  for (bool linear : {false, true}) {
    const auto bytes = texturetest::directTid(4, 4, false, [](uint32_t, uint32_t) { return std::vector<uint8_t>{1, 2, 3, 4}; },
                                              "f", linear);
    const TidImage tid = openTid(bytes);
    ASSERT_EQ(grTextureFromTid(&a_, tid, false), 0);
    EXPECT_EQ(filterOf(a_, GL_TEXTURE_MIN_FILTER), linear ? GL_LINEAR : GL_NEAREST);
    EXPECT_EQ(filterOf(a_, GL_TEXTURE_MAG_FILTER), linear ? GL_LINEAR : GL_NEAREST);
    grTextureDestroy(&a_);
  }
}

TEST_F(TextureObjects, AddressingCodesMapBothWays) {
  const uint32_t gpuOf[] = {0, 2, 2, 1, 3, 2, 2, 2, 0, 0};
  // Several codes share one GPU mode, so the way back cannot be a plain inverse: 1, 2, 5, 6 and 7
  // all give mode 2, and setting mode 2 stores code 1.
  for (uint32_t code = 0; code < 10; ++code) EXPECT_EQ(tidWrapToGpu(code), gpuOf[code]) << code;
  ASSERT_EQ(grTextureCreateRaw(&a_, "w", 2, 2, nullptr, kGrMemKindTexture), 0);
  const struct {
    uint32_t gpu;
    uint8_t tid;
    GLint gl;
  } cases[] = {{0, 0, GL_REPEAT}, {1, 3, GL_MIRRORED_REPEAT}, {2, 1, GL_CLAMP_TO_EDGE}, {3, 4, GL_CLAMP_TO_EDGE}};
  // Modes 2 and 3 look alike to GL, both clamping to the edge, but keep separate stored codes 1
  // and 4.
  for (const auto& c : cases) {
    grTextureSetWrap(&a_, c.gpu, c.gpu);
    EXPECT_EQ(a_.wrapU, c.tid);
    EXPECT_EQ(a_.wrapV, c.tid);
    EXPECT_EQ(a_.gpu->texture->wrapU, c.gl);
  }
}

TEST_F(TextureObjects, RawTexturesTakeCopiedPixels) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(grTextureCreateRaw(&a_, "raw", 2, 2, pixels.data(), kGrMemKindTexture), 0);
  EXPECT_EQ(pixelsOf(a_), pixels);
  std::vector<uint8_t> next(100, 0x77);  // more than the texture holds: cut to its 16 bytes
  EXPECT_TRUE(grTextureCopyPixels(&a_, static_cast<uint32_t>(next.size()), next.data()));
  EXPECT_EQ(pixelsOf(a_), std::vector<uint8_t>(16, 0x77));
  EXPECT_FALSE(grTextureCopyPixels(nullptr, 4, next.data()));

  // Locked pixels reach the texture when it is unlocked.
  auto* mapped = static_cast<uint8_t*>(grTextureLock(&a_));
  ASSERT_NE(mapped, nullptr);
  // A lock is exclusive: a second one gets null and leaves the first pointer usable for the write
  // below.
  EXPECT_EQ(grTextureLock(&a_), nullptr) << "locked twice";
  std::memset(mapped, 0x11, 16);
  // False means success here, and the second call returns true because nothing is locked any more.
  EXPECT_FALSE(grTextureUnlock(&a_));
  EXPECT_TRUE(grTextureUnlock(&a_));
  EXPECT_EQ(pixelsOf(a_), std::vector<uint8_t>(16, 0x11));
}

TEST_F(TextureObjects, ExternalMemoryIsShownAsItIs) {
  std::vector<uint8_t> memory = {9, 8, 7, 6};
  ASSERT_EQ(grTextureCreateOver(&a_, "over", 1, 1, memory.data()), 0);
  EXPECT_EQ(pixelsOf(a_), memory);
  // Without memory the call reports the bytes it needs, 2 x 1 x 4 = 8; with memory it takes it and
  // returns 0.
  EXPECT_EQ(grTextureSetExternal(&a_, 2, 1, nullptr), 8);
  std::vector<uint8_t> wider = {1, 1, 1, 1, 2, 2, 2, 2};
  EXPECT_EQ(grTextureSetExternal(&a_, 2, 1, wider.data()), 0);
  EXPECT_EQ(pixelsOf(a_), wider);
}

TEST_F(TextureObjects, TheCompressionJobRunsOnItsOwnThread) {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 10;
    rgba[i + 3] = 255;
  }
  // DXT1 packs 4 x 4 texels into 8 bytes, so 8 x 8 texels make four blocks, 32 bytes. Source and
  // result are raw pointers used from the other thread, so both vectors must outlive the job.
  std::vector<uint8_t> blocks(32, 0);
  TextureCompressJob job;
  // A job that was not started does not count as done, so a poll cannot mistake it for a finished
  // one.
  EXPECT_FALSE(grCompressJobDone(&job));
  ASSERT_EQ(grTextureCompressAsync(&job, rgba.data(), blocks.data(), 8, 8, kTidDxt1), 0);
  for (int i = 0; i < 5000 && !grCompressJobDone(&job); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(grCompressJobDone(&job));
  EXPECT_TRUE(grCompressJobResult(&job));
  std::vector<uint8_t> bgra(8 * 8 * 4);
  ASSERT_TRUE(texDecodeDxt(blocks.data(), blocks.size(), kTidDxt1, 8, 8, bgra.data()));
  // DXT1 is lossy, its end colours having 5 or 6 bits per channel, hence the tolerance of 8.
  EXPECT_NEAR(bgra[2], 200, 8);  // red, decoded as B, G, R, A
  EXPECT_NEAR(bgra[1], 40, 8);

  // A format the compressor does not offer finishes with a failed result; a missing buffer starts nothing.
  TextureCompressJob bad;
  // The bad format is found by the job and not by the call, which still returns 0; callers must
  // read the result after waiting. A null source is refused at once with -1.
  ASSERT_EQ(grTextureCompressAsync(&bad, rgba.data(), blocks.data(), 8, 8, 9), 0);
  for (int i = 0; i < 5000 && !grCompressJobDone(&bad); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(grCompressJobResult(&bad));
  EXPECT_EQ(grTextureCompressAsync(&bad, nullptr, blocks.data(), 8, 8, 3), -1);
}

}  // namespace
