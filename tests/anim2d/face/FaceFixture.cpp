/*
 * Replaces the face code's drawing host with one that records each call, and builds the sample
 * faces the tests draw. Constructing a RecordingHost installs a table of static callbacks; they
 * find the object through self_, so one host at a time can be active and it must exist before a
 * face is created. Drawing calls go through note into calls_, which tests search by name, while
 * surfaces are only counted. The builders start from standardFace, which tests alter before
 * makeFace turns it into bytes and loads it.
 */
#include "FaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "anim2d/face/FaceAnimeHost.h"
#include "graphics/texture/TexturePool.h"

namespace facetest {

RecordingHost* RecordingHost::self_ = nullptr;

RecordingHost::RecordingHost() {
  self_ = this;
  // Static, so the pointer handed to faceAnimeSetHost stays valid after the constructor returns.
  // Entries are matched by position, so their order must follow the fields of FaceAnimeHost.
  static const FaceAnimeHost kHost = {
      createSurface, releaseSurface, isReady, width, height,  flush, push,        pop,          viewport,
      viewportOrtho, screenOrtho,    blend,   mask,  variant, draw,  screenWidth, screenHeight,
  };
  faceAnimeSetHost(&kHost);
}

RecordingHost::~RecordingHost() {
  // The table is withdrawn before self_ is cleared, since its callbacks dereference self_.
  faceAnimeSetHost(nullptr);
  self_ = nullptr;
}

TextureRecord* RecordingHost::texture(const char* name, int32_t w, int32_t h) {
  // Each record has its own allocation, so pointers already given out stay valid when the vector
  // grows.
  records_.push_back(std::make_unique<TextureRecord>());
  TextureRecord* r = records_.back().get();
  std::strncpy(r->texture.name, name, sizeof r->texture.name - 1);
  r->texture.width = w;
  r->texture.height = h;
  return r;
}

void RecordingHost::setReady(const TextureRecord* texture, bool ready) {
  // Removing the texture first keeps it listed at most once, however often it is marked as not
  // ready.
  notReady_.erase(std::remove(notReady_.begin(), notReady_.end(), texture), notReady_.end());
  if (!ready) notReady_.push_back(texture);
}

std::vector<HostCall> RecordingHost::callsNamed(const std::string& what) const {
  std::vector<HostCall> out;
  for (const HostCall& c : calls_)
    if (c.what == what) out.push_back(c);
  return out;
}

size_t RecordingHost::count(const std::string& what) const { return callsNamed(what).size(); }

TextureRecord* RecordingHost::createSurface(const char* name, int32_t size) {
  TextureRecord* r = self_->texture(name, size, size);
  ++self_->liveSurfaces_;
  return r;
}

// Only the count drops; the record stays in records_, so a recorded call can still be compared
// with its pointer.
void RecordingHost::releaseSurface(TextureRecord*) { --self_->liveSurfaces_; }

bool RecordingHost::isReady(const TextureRecord* texture) {
  const auto& n = self_->notReady_;
  return texture != nullptr && std::find(n.begin(), n.end(), texture) == n.end();
}

int32_t RecordingHost::width(const TextureRecord* texture) { return texture != nullptr ? texture->texture.width : 0; }
int32_t RecordingHost::height(const TextureRecord* texture) { return texture != nullptr ? texture->texture.height : 0; }

void RecordingHost::note(const char* what, int32_t a, int32_t b, int32_t c, int32_t d) {
  HostCall call;
  call.what = what;
  call.a = a, call.b = b, call.c = c, call.d = d;
  self_->calls_.push_back(call);
}

void RecordingHost::flush() { note("flush"); }
bool RecordingHost::push(TextureRecord* surface, bool clear) {
  note("push", clear ? 1 : 0);
  // note has just appended the call, so back() is this one; the surface is filled in afterwards
  // because note takes only numbers.
  self_->calls_.back().texture = surface;
  return true;
}
void RecordingHost::pop() { note("pop"); }
void RecordingHost::viewport(int32_t x, int32_t y, int32_t w, int32_t h) { note("viewport", x, y, w, h); }
void RecordingHost::viewportOrtho() { note("viewportOrtho"); }
void RecordingHost::screenOrtho() { note("screenOrtho"); }
void RecordingHost::blend(int32_t mode) { note("blend", mode); }
void RecordingHost::mask(int32_t m) { note("mask", m); }
void RecordingHost::variant(int32_t v) { note("variant", v); }
void RecordingHost::draw(const PrimVertex quad[4], TextureRecord* texture) {
  note("draw");
  self_->calls_.back().texture = texture;
  // Copied, because the caller's array need not outlive the call.
  std::memcpy(self_->calls_.back().quad, quad, sizeof(PrimVertex) * 4);
}
int32_t RecordingHost::screenWidth() { return 1280; }
int32_t RecordingHost::screenHeight() { return 720; }

FaceAnimePart part(int32_t kind, float x, float y, float w, float h, int32_t texture) {
  FaceAnimePart p{};
  p.textureIndex = texture;
  p.kind = kind;
  p.columns = 1;
  p.rows = 1;
  p.centerX = x, p.centerY = y, p.width = w, p.height = h;
  return p;
}

FaceAnimeOverlay overlay(int32_t slot, int32_t first, int32_t last, float frameTime, bool loop, int32_t texture) {
  FaceAnimeOverlay o{};
  o.textureIndex = texture;
  o.slotIndex = slot;
  o.columns = 4;
  o.rows = 4;
  o.firstCell = first;
  o.lastCell = last;
  o.frameTime = frameTime;
  o.loop = loop ? 1 : 0;
  o.x = 128, o.y = 128, o.width = 32, o.height = 32;
  return o;
}

// The order of the parts is part of the fixture: the pattern assigns part i to slot i, so
// inserting one in the middle would shift all later slots.
FaceDoc standardFace() {
  FaceDoc d;
  d.textureNames = {"t0"};
  d.parts.push_back(part(0, 128, 128, 200, 200));
  d.parts.push_back(part(1, 160, 110, 20, 20));
  d.parts.push_back(part(2, 96, 110, 20, 20));
  for (float x : {160.0f, 96.0f}) {
    FaceAnimePart eye = part(0, x, 110, 48, 28);
    eye.columns = 2;
    eye.rows = 4;
    // The part at x = 160 starts from cell 1 and the one at 96 from cell 0.
    eye.baseCell = x > 128 ? 1 : 0;
    eye.animated = 1;
    d.parts.push_back(eye);
  }
  d.parts.push_back(part(0, 160, 84, 44, 12));
  d.parts.push_back(part(0, 96, 84, 44, 12));
  FaceAnimePart mouth = part(0, 128, 172, 56, 32);
  mouth.columns = 4;
  mouth.rows = 8;
  d.parts.push_back(mouth);
  FaceAnimePattern p = qvtools::faceAnimeEmptyPattern();
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) p.parts[i] = i;
  // Low cells start at 10 and high cells at 20. The mouth grid has 4 x 8 = 32 cells, so 24, the
  // highest used, still fits.
  for (int32_t k = 0; k < kFaceAnimeLipShapes; ++k) p.mouthLow[k] = 10 + k, p.mouthHigh[k] = 20 + k;
  d.patterns.push_back(p);
  return d;
}

FaceAnime* makeFace(const FaceDoc& doc) {
  const std::vector<uint8_t> bytes = qvtools::writeFaceAnime(doc);
  FaceAnime* face = faceAnimeCreate(bytes.data(), bytes.size());
  // An ASSERT cannot be used in a function that returns a value, so a failed load is reported and
  // null still reaches the caller.
  EXPECT_NE(face, nullptr);
  return face;
}

}  // namespace facetest
