// Feeds arbitrary bytes to the face-animation reader and, when it accepts them, builds a face on a
// draw host that only counts, binds every pattern with textures stored, and runs updates (at several
// frame rates, with lip shapes and look offsets) and repaints.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "anim2d/face/FaceAnimeHost.h"
#include "base/Log.h"
#include "graphics/texture/TexturePool.h"

namespace {

// Drives a face built from the raw input through a stub host, so no graphics device is needed.
// setUp() runs once to install kHost and size the three textures; each input then creates a face,
// binds them, steps through up to eight patterns and releases it. The surfaces, textures and
// surface counter are globals shared by all inputs.
void quiet(qv::LogLevel, const char*, void*) {}

TextureRecord gSurfaces[2];
int gNextSurface = 0;
TextureRecord gTextures[3];
volatile float gSink = 0;

// Hands out two static records in turn: the low bit of the counter gives 0, 1, 0, so a third call
// reuses and resizes the first.
TextureRecord* createSurface(const char*, int32_t size) {
  TextureRecord* r = &gSurfaces[gNextSurface++ & 1];
  r->texture.width = r->texture.height = size;
  return r;
}
void releaseSurface(TextureRecord*) {}
bool isReady(const TextureRecord*) { return true; }
int32_t width(const TextureRecord* t) { return t->texture.width; }
int32_t height(const TextureRecord* t) { return t->texture.height; }
void nothing() {}
bool push(TextureRecord*, bool) { return true; }
void viewport(int32_t, int32_t, int32_t, int32_t) {}
void one(int32_t) {}
// Reading all four corners into a volatile keeps the vertex values in use.
void draw(const PrimVertex quad[4], TextureRecord*) {
  for (int k = 0; k < 4; ++k) gSink = gSink + quad[k].x + quad[k].v;
}
int32_t screen() { return 720; }

// Entries match the host's fields by position, so their order must follow its declaration.
const FaceAnimeHost kHost = {createSurface, releaseSurface, isReady, width, height, nothing, push,   nothing, viewport,
                             nothing,       nothing,        one,     one,   one,    draw,    screen, screen};

bool setUp() {
  qv::logSetSink(quiet, nullptr);
  faceAnimeSetHost(&kHost);
  // An ordinary size, a tiny uneven one and an empty one.
  const int32_t sizes[3][2] = {{64, 64}, {1, 3}, {0, 0}};
  for (int i = 0; i < 3; ++i) {
    std::strcpy(gTextures[i].texture.name, "t");
    gTextures[i].texture.width = sizes[i][0];
    gTextures[i].texture.height = sizes[i][1];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  if (!ready) return 0;
  FaceAnime* face = faceAnimeCreate(data, size);
  if (face == nullptr) return 0;
  // Texture 3 gets the first record again, as 3 % 3 is 0.
  for (int32_t i = 0; i < faceAnimeGetTextureCount(face) && i < kFaceAnimeMaxTextures; ++i)
    faceAnimeSetTexture(face, i, &gTextures[i % 3]);
  const int32_t patterns = faceAnimeGetPatternCount(face);
  const float rates[4] = {60.0f, 30.0f, 0.0f, 7.5f};
  for (int32_t n = 0; n < patterns && n < 8; ++n) {
    faceAnimeSetPattern(face, n);
    // The first pattern passes -1, the next 0, and so on.
    faceAnimeSetLipShape(face, n - 1);
    faceAnimeSetLipValue(face, n * 150);
    faceAnimeSetEyeOffset(face, n % 2 == 0 ? -1.5f : 0.75f, n % 3 == 0 ? 2.0f : -0.5f);
    // The modulo keeps the slot number below kFaceAnimeSlotCount.
    faceAnimeSetPartControl(face, (n + 3) % kFaceAnimeSlotCount, n % 2 == 0);
    // Added once, at the third pattern, so earlier patterns run without it.
    if (n == 2) faceAnimeAddSkipCell(face, face->slots[5].cell);
    for (float rate : rates) {
      faceAnimeUpdate(face, rate);
      faceAnimeDraw(face);
    }
  }
  faceAnimeRelease(face);
  return 0;
}
