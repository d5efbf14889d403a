#pragma once
// Faces under test: a recording draw host that stands in for the texture pool and the batcher (every
// call kept in order, surfaces and textures as plain records), and small face files made by the
// project's writer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FaceAnimeWriter.h"
#include "anim2d/face/FaceAnime.h"
#include "graphics/prim/Prim.h"

struct TextureRecord;

namespace facetest {

struct HostCall {
  std::string what;  // "push", "pop", "flush", "viewport", "viewportOrtho", "screenOrtho", "blend", "mask",
                     // "variant", "draw"
  int32_t a = 0, b = 0, c = 0, d = 0;
  const TextureRecord* texture = nullptr;
  PrimVertex quad[4] = {};
};

// Installs itself as the face's draw host while it lives.
class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // A loaded texture of that name and size (an empty name: still loading), owned by the host.
  TextureRecord* texture(const char* name, int32_t width = 64, int32_t height = 64);
  void setReady(const TextureRecord* texture, bool ready);

  std::vector<HostCall>& calls() { return calls_; }
  std::vector<HostCall> callsNamed(const std::string& what) const;
  size_t count(const std::string& what) const;
  // Surfaces made and not yet released.
  int liveSurfaces() const { return liveSurfaces_; }

 private:
  static RecordingHost* self_;
  std::vector<std::unique_ptr<TextureRecord>> records_;
  std::vector<const TextureRecord*> notReady_;
  std::vector<HostCall> calls_;
  int liveSurfaces_ = 0;

  static TextureRecord* createSurface(const char* name, int32_t size);
  static void releaseSurface(TextureRecord* surface);
  static bool isReady(const TextureRecord* texture);
  static int32_t width(const TextureRecord* texture);
  static int32_t height(const TextureRecord* texture);
  static void flush();
  static bool push(TextureRecord* surface, bool clear);
  static void pop();
  static void viewport(int32_t x, int32_t y, int32_t w, int32_t h);
  static void viewportOrtho();
  static void screenOrtho();
  static void blend(int32_t mode);
  static void mask(int32_t mask);
  static void variant(int32_t variant);
  static void draw(const PrimVertex quad[4], TextureRecord* texture);
  static int32_t screenWidth();
  static int32_t screenHeight();
  static void note(const char* what, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
};

using FaceDoc = qvtools::FaceAnimeDocument;

// A part of `kind` with a 1 x 1 grid at (x, y), size w x h, on texture 0.
FaceAnimePart part(int32_t kind, float x, float y, float w, float h, int32_t texture = 0);
FaceAnimeOverlay overlay(int32_t slot, int32_t first, int32_t last, float frameTime, bool loop, int32_t texture = 0);

// Eight parts (slot i takes part i) on one texture named "t0": base, pupils of kind 1 and 2, blinking
// eyes (2 x 4 grids, animated), brows, mouth (4 x 4 grid, base cell 0). Mouth cells 10..14 low and
// 20..24 high; blink step 3, interval 120.
FaceDoc standardFace();

// Writes and creates; the test fails when it cannot.
FaceAnime* makeFace(const FaceDoc& doc);

struct FaceDeleter {
  void operator()(FaceAnime* face) const { faceAnimeRelease(face); }
};
using FacePtr = std::unique_ptr<FaceAnime, FaceDeleter>;

}  // namespace facetest
