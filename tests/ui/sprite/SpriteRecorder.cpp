/*
 * Captures draw calls as data that tests can inspect. SetUp installs plain function hooks and a
 * generated sprite table; each draw hook then appends a copied record, stamped with the blend mode
 * last set, to one global list. The list, the current blend and variant, and the table outlive a
 * single test, so SetUp resets them and TearDown takes the hooks out again.
 */
#include "SpriteRecorder.h"

#include <algorithm>
#include <memory>

namespace spritetest {
namespace {

std::vector<Drawn> gDrawn;
int32_t gBlend = -1;
int32_t gVariant = 0;
UiSpriteSlot gSlots[kUiSpriteCount];

bool recordDraw(int32_t type, const PrimVertex* v, int32_t count, TextureRecord* t) {
  Drawn d;
  d.type = type;
  d.count = count;
  // Four vertices are copied whatever count says, so callers must pass at least four. A quad drawn
  // as a fan has a count of 2, its triangles.
  d.v.assign(v, v + 4);
  d.texture = t;
  d.blend = gBlend;
  d.variant = gVariant;
  gDrawn.push_back(d);
  return true;
}
bool recordDrawEx(int32_t type, const PrimVertexEx* v, int32_t count, TextureRecord* t) {
  Drawn d;
  d.type = type;
  d.count = count;
  d.ex.assign(v, v + 4);
  d.texture = t;
  d.blend = gBlend;
  d.variant = gVariant;
  gDrawn.push_back(d);
  return true;
}
int32_t recordSprite(const PrimSprite* s, float x, float y, float z) {
  Drawn d;
  d.isSprite = true;
  d.sprite = *s;
  d.texture = s->texture;
  d.x = x;
  d.y = y;
  d.z = z;
  d.blend = gBlend;
  gDrawn.push_back(d);
  return 1;
}
void recordBlend(int32_t mode) { gBlend = mode; }
void recordCull(int32_t) {}
void recordVariant(int32_t v) { gVariant = v; }

UiSpriteSlot* testSlot(int32_t n) { return n >= 0 && n <= kUiSpriteLast ? &gSlots[n] : nullptr; }

}  // namespace

int32_t Drawn::slot() const {
  if (isSprite) return static_cast<int32_t>(sprite.texcoord[0]);
  float u = v.empty() ? 0 : v[0].u;
  // The smallest u is needed because turned or mirrored quads do not start at the left edge:
  // sprite 262 turned has v[0].u = 262.5, which alone would round to 263.
  for (const PrimVertex& p : v) u = std::min(u, p.u);
  return static_cast<int32_t>(u + 0.5f);
}
// The four edge methods need a record from recordDraw, as the other two draw hooks leave v empty.
float Drawn::left() const {
  float r = v[0].x;
  for (const PrimVertex& p : v) r = std::min(r, p.x);
  return r;
}
float Drawn::right() const {
  float r = v[0].x;
  for (const PrimVertex& p : v) r = std::max(r, p.x);
  return r;
}
float Drawn::top() const {
  float r = v[0].y;
  for (const PrimVertex& p : v) r = std::min(r, p.y);
  return r;
}
float Drawn::bottom() const {
  float r = v[0].y;
  for (const PrimVertex& p : v) r = std::max(r, p.y);
  return r;
}

void SpriteRecorderTest::SetUp() {
  gDrawn.clear();
  gBlend = -1;
  gVariant = 0;
  const UiPrimOps ops{recordDraw, recordDrawEx, recordSprite, recordBlend, recordCull, recordVariant};
  uiSetPrimOps(&ops);
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    // A fatal failure in SetUp keeps gtest from running the test body, so no test sees a
    // half-filled table.
    ASSERT_TRUE(uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h)) << n;
    // uMin marks the sprite; uMax - uMin = 1 keeps u growing left to right.
    gSlots[n] = UiSpriteSlot{nullptr, static_cast<float>(n), 0, static_cast<float>(n) + 0.5f, 1, w, h, 0, 0};
  }
  host_ = UiSpriteHost{};
  host_.slot = testSlot;
  uiSpriteSetHost(host_);
}

void SpriteRecorderTest::TearDown() {
  uiSetPrimOps(nullptr);
  uiSpriteSetHost(UiSpriteHost{});
}

std::vector<Drawn>& SpriteRecorderTest::drawn() { return gDrawn; }

// Returns copies in draw order, which stay valid after further draws or a clear.
std::vector<Drawn> SpriteRecorderTest::of(int32_t n) const {
  std::vector<Drawn> out;
  for (const Drawn& d : gDrawn)
    if (d.slot() == n) out.push_back(d);
  return out;
}

TextureRecord* SpriteRecorderTest::fakeTexture(int32_t width, int32_t height) {
  // Separate allocation keeps the returned pointer valid while the vector grows; the fixture owns
  // the record.
  textures_.push_back(std::make_unique<TextureRecord>());
  textures_.back()->texture.width = width;
  textures_.back()->texture.height = height;
  return textures_.back().get();
}

}  // namespace spritetest
