/*
 * Adapts the face functions to the untyped operations that model objects call. Each adapter casts
 * the void pointer back to FaceAnime and forwards to the matching function. Registration fills one
 * IsmFaceOps and hands it over whole.
 */
#include "anim2d/face/FaceAnimeModel.h"

#include "anim2d/face/FaceAnime.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "model/object/IsmObjectHooks.h"

namespace {

// The cast is unchecked, so the pointer must be one that create returned.
FaceAnime* as(void* face) { return static_cast<FaceAnime*>(face); }
const FaceAnime* as(const void* face) { return static_cast<const FaceAnime*>(face); }

void* create(const void* data, size_t size) { return faceAnimeCreate(data, size); }
void release(void* face) { faceAnimeRelease(as(face)); }
void update(void* face, float frameRate) { faceAnimeUpdate(as(face), frameRate); }
void draw(void* face) { faceAnimeDraw(as(face)); }
int32_t textureCount(const void* face) { return faceAnimeGetTextureCount(as(face)); }
const char* textureName(const void* face, int32_t i) { return faceAnimeGetTextureName(as(face), i); }
bool setTexture(void* face, int32_t i, TextureRecord* texture) { return faceAnimeSetTexture(as(face), i, texture); }
// Any non-zero result counts as success.
bool setPattern(void* face, int32_t pattern) { return faceAnimeSetPattern(as(face), pattern) != 0; }
TextureRecord* surface(const void* face) { return faceAnimeGetSurface(as(face)); }
TextureRecord* blowSurface(const void* face) { return faceAnimeGetBlowSurface(as(face)); }

}  // namespace

void faceAnimeRegisterModelFace() {
  IsmFaceOps ops;
  ops.create = create;
  ops.release = release;
  ops.update = update;
  ops.draw = draw;
  ops.textureCount = textureCount;
  ops.textureName = textureName;
  ops.setTexture = setTexture;
  ops.setPattern = setPattern;
  ops.surface = surface;
  ops.blowSurface = blowSurface;
  // The two task adders take no face pointer, so they are registered directly without an adapter.
  ops.addStartTask = faceAnimeAddStartTask;
  ops.addEndTask = faceAnimeAddEndTask;
  ism2SetFaceOps(ops);
}
