#pragma once
// What the face animation asks of the graphics layer: its two render surfaces, the readiness of a
// texture and the batcher calls of its draw. The defaults go to the texture pool and the primitive
// batcher; tests put a recording host in their place to see every call in order.

#include <cstdint>

struct PrimVertex;
struct TextureRecord;

struct FaceAnimeHost {
  TextureRecord* (*createSurface)(const char* name, int32_t size);  // linear filtering set
  void (*releaseSurface)(TextureRecord* surface);
  bool (*isReady)(const TextureRecord* texture);  // drawable now
  int32_t (*textureWidth)(const TextureRecord* texture);
  int32_t (*textureHeight)(const TextureRecord* texture);
  void (*flush)();
  bool (*pushTarget)(TextureRecord* surface, bool clear);  // colour buffer 0, clear mask 3
  void (*popTarget)();
  void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height);
  void (*setViewportOrtho)();
  void (*setScreenOrtho)();
  void (*setBlendMode)(int32_t mode);
  void (*setOutputMask)(int32_t mask);
  void (*setVertexVariant)(int32_t variant);
  void (*drawQuad)(const PrimVertex quad[4], TextureRecord* texture);  // a fan of two triangles
  int32_t (*screenWidth)();
  int32_t (*screenHeight)();
};

// The texture pool and the primitive batcher.
const FaceAnimeHost& faceAnimeDefaultHost();
// Null restores the defaults. The host must outlive every face made or drawn while it is set.
void faceAnimeSetHost(const FaceAnimeHost* host);
const FaceAnimeHost& faceAnimeHost();
