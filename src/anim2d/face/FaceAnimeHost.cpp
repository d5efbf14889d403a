/*
 * Holds the table of graphics calls that the face animation draws through. The default table joins
 * small adapters, which fix the surface format and clear mask, with direct pointers to pool,
 * batcher and screen functions. faceAnimeHost returns whichever table is current.
 */
#include "anim2d/face/FaceAnimeHost.h"

#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"

namespace {

// Colour format 1 with one colour buffer and no depth, as every face surface is made.
constexpr uint8_t kSurfaceColorFormat = 1;
constexpr uint8_t kSurfaceType = 1;
constexpr uint8_t kSurfaceLayout = 2;
constexpr uint8_t kSurfaceDepthMode = 0;
constexpr uint32_t kClearColorAndDepth = 3;

TextureRecord* createSurface(const char* name, int32_t size) {
  TextureRecord* record =
      gptCreateRenderTarget(name, kSurfaceColorFormat, kSurfaceType, kSurfaceLayout, kSurfaceDepthMode, size, size, 1);
  if (record != nullptr) texPoolSetLinearFilter(record, true);
  return record;
}

void releaseSurface(TextureRecord* surface) { gptRelease(surface); }
bool isReady(const TextureRecord* texture) { return texPoolGetState(texture) == 2; }
// False means that no target was pushed, so the caller must not pop.
bool pushTarget(TextureRecord* surface, bool clear) {
  return gptPushRenderTarget(surface, 0, clear, kClearColorAndDepth) != nullptr;
}
void popTarget() { gptPopRenderTarget(); }
void drawQuad(const PrimVertex quad[4], TextureRecord* texture) { primDraw(kPrimTriangleFan, quad, 2, texture); }

// Entries follow the field order of FaceAnimeHost. Neighbours with the same signature, such as
// width and height, would swap without a compile error.
const FaceAnimeHost kDefault = {
    createSurface,      releaseSurface,    isReady,           gptGetWidth,          gptGetHeight,
    primFlush,          pushTarget,        popTarget,         primSetViewport,      primSetViewportOrtho,
    primSetScreenOrtho, primSetBlendMode,  primSetOutputMask, primSetVertexVariant, drawQuad,
    grGetScreenWidth,   grGetScreenHeight,
};

// Never null: it starts at the defaults and the setter replaces null with them. Only the pointer
// is kept.
const FaceAnimeHost* gHost = &kDefault;

}  // namespace

const FaceAnimeHost& faceAnimeDefaultHost() { return kDefault; }

void faceAnimeSetHost(const FaceAnimeHost* host) { gHost = host != nullptr ? host : &kDefault; }

const FaceAnimeHost& faceAnimeHost() { return *gHost; }
