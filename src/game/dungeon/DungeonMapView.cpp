/*
 * Does the calculations behind the full map and the mini map, apart from drawing.
 * rdFullMapMarkExplored sets bits in the dungeon state's explored bitmap; a builder thread turns
 * those bits into fog alpha and, once given a locked texture's pixels, into texels. The thread and
 * its owner meet through the atomic flags and pixel pointer in RdFogBuilder, and
 * rdFullMapStopBuilder must join the thread before the record is reused. The remaining functions
 * are small helpers for zoom, panning, icons, links and projections, which keep no state here.
 */
#include "game/dungeon/DungeonMapView.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbDungeon.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgWorld.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Tween.h"
#include "sources/kernel/Kernel.h"

namespace mapview {

constexpr uint8_t kKernel[64] = {
    0x00, 0x33, 0x50, 0x66, 0x66, 0x50, 0x33, 0x00,  //
    0x33, 0x68, 0x9c, 0xdb, 0xdb, 0x9c, 0x68, 0x33,  //
    0x50, 0x9c, 0xdb, 0xef, 0xef, 0xdb, 0x9c, 0x50,  //
    0x66, 0xdb, 0xef, 0xff, 0xff, 0xef, 0xdb, 0x66,  //
    0x66, 0xdb, 0xef, 0xff, 0xff, 0xef, 0xdb, 0x66,  //
    0x50, 0x9c, 0xdb, 0xef, 0xef, 0xdb, 0x9c, 0x50,  //
    0x33, 0x68, 0x9c, 0xdb, 0xdb, 0x9c, 0x68, 0x33,  //
    0x00, 0x33, 0x50, 0x66, 0x66, 0x50, 0x33, 0x00,  //
};

int32_t builderMain(uint32_t argSize, void* argBlock) {
  if (argSize != sizeof(RdFogBuilder*) || argBlock == nullptr) return 1;
  rdFullMapBuilderRun(*static_cast<RdFogBuilder**>(argBlock));
  return 0;
}

}  // namespace mapview

// A cell is 2 units wide and position 0 falls in cell 128, so 10 gives 133. Values that are not
// finite or are too large to convert give -1, which callers reject with their range tests.
int32_t rdFullMapCellOf(float v) {
  const float c = v * 0.5f + 128.0f;
  return std::isfinite(c) && std::fabs(c) < 1.0e6f ? static_cast<int32_t>(c) : -1;
}

// Marks a rectangle centred at (px - 5, pz + 5). With w / h = 2 and s = 12 it is 44 by 20 units;
// around the origin that is columns 117 to 138 and rows 123 to 132. The negated comparisons also
// refuse NaN sizes, and the 4096 limit bounds the loops.
void rdFullMapMarkExplored(uint8_t* explored, float px, float pz, float w, float h, float s) {
  if (explored == nullptr || !(h > 0.0f)) return;
  const float cx = px - 5.0f, cz = pz + 5.0f;
  const float W = (w / h * s - 2.0f) * 2.0f;
  const float H = (s - 2.0f) * 2.0f;
  if (!(W > 0.0f) || !(H > 0.0f) || W > 4096.0f || H > 4096.0f) return;
  const float z0 = cz - H * 0.5f, x0 = cx - W * 0.5f;
  for (float z = z0; z < z0 + H; z += 2.0f) {
    const int32_t row = rdFullMapCellOf(z);
    if (row < 0 || row >= kMapExploredCells) continue;
    for (float x = x0; x < x0 + W; x += 2.0f) {
      // A column past either edge would land in the neighbouring row: not marked.
      const int32_t column = rdFullMapCellOf(x);
      if (column < 0 || column >= kMapExploredCells) continue;
      // A row takes 32 bytes, lowest bit first: column 10 of row 3 is bit 2 of byte 97.
      explored[row * 32 + column / 8] |= static_cast<uint8_t>(1u << (column % 8));
    }
  }
}

bool rdFullMapIsExplored(const uint8_t* explored, int32_t column, int32_t row) {
  if (explored == nullptr || column < 0 || row < 0 || column >= kMapExploredCells || row >= kMapExploredCells)
    return false;
  return (explored[row * 32 + column / 8] & (1u << (column % 8))) != 0;
}

void rdFullMapBuildKernel(uint8_t kernel[64]) {
  // Quartering the weights means one explored cell removes at most 63 of the 255 alpha. Stamps are
  // 8 texels wide but 2 apart, so up to 16 of them overlap on a texel and together clear it.
  for (int32_t i = 0; i < 64; ++i) kernel[i] = static_cast<uint8_t>(mapview::kKernel[i] >> 2);
}

void rdFullMapBuildAlpha(const uint8_t* explored, const uint8_t kernel[64], int32_t* alpha) {
  if (explored == nullptr || kernel == nullptr || alpha == nullptr) return;
  for (int32_t i = 0; i < kMapFogSize * kMapFogSize; ++i) alpha[i] = 255;
  for (int32_t r = 0; r < kMapExploredCells; ++r) {
    for (int32_t b = 0; b < 32; ++b) {
      const uint8_t bits = explored[r * 32 + b];
      if (bits == 0) continue;
      for (int32_t j = 0; j < 8; ++j) {
        if ((bits & (1u << j)) == 0) continue;
        // A cell covers 2 texels each way and its stamp starts 4 before it: column 10 gives X = 20
        // and texels 16 to 23. Parts of a stamp beyond the texture are skipped.
        const int32_t X = 2 * (8 * b + j), Y = 2 * r;
        for (int32_t i = 0; i < 8; ++i) {
          const int32_t row = Y - 4 + i;
          if (row < 0 || row >= kMapFogSize) continue;
          for (int32_t k = 0; k < 8; ++k) {
            const int32_t col = X - 4 + k;
            if (col < 0 || col >= kMapFogSize) continue;
            alpha[row * kMapFogSize + col] -= kernel[i * 8 + k];
          }
        }
      }
    }
  }
  // Overlapping stamps can push a sum below 0. Without this clamp, the cast to a byte in
  // rdFullMapFillTexels would turn -1 into 255, full fog.
  for (int32_t i = 0; i < kMapFogSize * kMapFogSize; ++i)
    if (alpha[i] < 0) alpha[i] = 0;
}

void rdFullMapFillTexels(const int32_t* alpha, uint8_t* pixels) {
  if (alpha == nullptr || pixels == nullptr) return;
  for (int32_t i = 0; i < kMapFogSize * kMapFogSize; ++i) {
    pixels[i * 4 + 0] = 0x20;
    pixels[i * 4 + 1] = 0x2D;
    pixels[i * 4 + 2] = 0x81;
    pixels[i * 4 + 3] = static_cast<uint8_t>(alpha[i]);
  }
}

// The thread's work: alpha first, then a wait for pixels that a cancel can end. kFogFinished is
// set after a cancel too, so it means that the thread is done with the record, not that texels
// were written.
void rdFullMapBuilderRun(RdFogBuilder* b) {
  if (b == nullptr) return;
  rdFullMapBuildAlpha(b->explored, b->kernel, b->alpha);
  uint8_t* pixels = nullptr;
  // The task hands the pixels over once the texture is locked.
  while ((pixels = b->pixels.load(std::memory_order_acquire)) == nullptr) {
    if ((b->flags.load(std::memory_order_acquire) & kFogCancelled) != 0) break;
    kernelDelayThread(10000);
  }
  if (pixels != nullptr) rdFullMapFillTexels(b->alpha, pixels);
  b->flags.fetch_or(kFogFinished, std::memory_order_release);
}

bool rdFullMapStartBuilder(RdFogBuilder* b) {
  if (b == nullptr || (b->flags.load(std::memory_order_acquire) & kFogStarted) != 0) return false;
  const int32_t id = kernelCreateThread("RD_FullMapDataMakeThread", mapview::builderMain, 166, 0, 0, 0x70000, nullptr);
  RdFogBuilder* arg = b;
  if (id < 0 || kernelStartThread(id, sizeof arg, &arg) < 0) {
    QV_LOG_WARN("dungeon map: the fog builder thread cannot start; the map stays closed");
    return false;
  }
  b->thread = id;
  b->flags.fetch_or(kFogStarted, std::memory_order_release);
  return true;
}

void rdFullMapStopBuilder(RdFogBuilder* b) {
  if (b == nullptr) return;
  // Only a started builder has a thread: a zeroed record's id 0 would name another thread.
  if ((b->flags.load(std::memory_order_acquire) & kFogStarted) != 0 && b->thread >= 0) {
    // The cancel has to come before the join, or a thread still waiting for pixels would not end
    // and the join would block.
    b->flags.fetch_or(kFogCancelled, std::memory_order_release);
    kernelJoinThread(b->thread, nullptr);
    b->thread = -1;
  }
  b->flags.store(0, std::memory_order_release);
  b->pixels.store(nullptr, std::memory_order_release);
}

RdMapBounds rdFullMapComputeBounds(const CollisionTriangle* ground, int32_t count) {
  // Starting at 0 keeps the origin inside the bounds: ground spanning x from 10 to 20 gives 0 to
  // 20. rdFullMapClampTarget relies on this when it replaces a non-finite target with 0.
  RdMapBounds b{0.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; ground != nullptr && i < count; ++i) {
    for (const Vector3* v : {&ground[i].a, &ground[i].b, &ground[i].c}) {
      b.minX = std::fmin(b.minX, v->x);
      b.maxX = std::fmax(b.maxX, v->x);
      b.minZ = std::fmin(b.minZ, v->z);
      b.maxZ = std::fmax(b.maxZ, v->z);
    }
  }
  return b;
}

// The stick takes precedence over the wheel, and a positive value lowers the zoom: 2 with step 1
// and stick 1 becomes 1.925. The result stays within 1 to 8.
float rdFullMapZoomStep(float zoom, float stickV, float wheel, float step) {
  const float v = std::fabs(stickV) > 0.0001f ? stickV : wheel;
  float z = zoom - step * 0.075f * v;
  if (!std::isfinite(z)) z = zoom;
  return z < 1.0f ? 1.0f : (z > 8.0f ? 8.0f : z);
}

float rdFullMapPanSpeed(float zoom) {
  const float z = zoom < 1.0f ? 1.0f : (zoom > 8.0f ? 8.0f : zoom);
  return 4.0f - 3.0f * (z - 1.0f) / 7.0f;
}

void rdFullMapClampTarget(const RdMapBounds& b, float* x, float* z) {
  if (x != nullptr) *x = std::isfinite(*x) ? std::fmin(std::fmax(*x, b.minX), b.maxX) : 0.0f;
  if (z != nullptr) *z = std::isfinite(*z) ? std::fmin(std::fmax(*z, b.minZ), b.maxZ) : 0.0f;
}

bool rdFullMapTapCloses(float x, float y) { return x >= 64.0f && x <= 896.0f && y >= 64.0f && y <= 480.0f; }

void rdFullMapStartClose(TweenCurve* panel, TweenCurve* content) {
  if (panel == nullptr || content == nullptr) return;
  // Has to be read before the loop resets both curves, which start again from their current values
  // so that nothing jumps.
  const bool bothDone = panel->time >= panel->duration && content->time >= content->duration;
  for (TweenCurve* c : {panel, content}) {
    const float from = tweenGetValue(*c);
    c->start = from;
    c->end = 0.0f;
    c->time = 0.0f;
    c->duration = 10.0f;
  }
  // When both curves had finished, the panel starts 10 below zero and has 20 to go against the
  // content's 10; if interrupted midway, they close together.
  if (bothDone) panel->time = -10.0f;
}

// Lines keep fixed map coordinates while their ends follow the target. A full grid takes 166
// entries, 69 along x and 97 along z; a smaller max cuts it short.
int32_t rdFullMapGridLines(float targetX, float targetZ, RdMapLine* lines, int32_t max) {
  if (lines == nullptr) return 0;
  int32_t n = 0;
  for (int32_t z = -548; z <= 548 && n < max; z += 16)
    lines[n++] = {targetX - 528.0f, static_cast<float>(z), targetX + 528.0f, static_cast<float>(z)};
  for (int32_t x = -768; x <= 768 && n < max; x += 16)
    lines[n++] = {static_cast<float>(x), targetZ - 308.0f, static_cast<float>(x), targetZ + 308.0f};
  return n;
}

const int32_t kFullMapLegendKinds[kFullMapLegendLines] = {0, 1, 2, 5, 8, 11, 12, 13};

int32_t rdFullMapLegendLabel(int32_t kind) {
  static constexpr int32_t kLabels[15] = {18, 20, 19, 21, 33, 23, 24, 29, 25, 30, 31, 26, 27, 28, 32};
  return kind >= 0 && kind < 15 ? kLabels[kind] : 0;
}

// Sprite -1 means no icon. Kinds 9 and 10, which rdMapObjectIconKind gives for object kind 4, fall
// in that case.
RdMapIcon rdMapIconSprite(int32_t kind) {
  switch (kind) {
    case 0: return {291, {1, 1, 1}};
    case 1: return {292, {1.0f, 0.25f, 0.1f}};
    case 2: return {293, {1.0f, 0.45f, 0.1f}};
    case 5: return {295, {1, 1, 1}};
    case 8: return {294, {1, 1, 1}};
    case 11: return {296, {1, 1, 1}};
    case 12: return {297, {1, 1, 1}};
    case 13: return {298, {1, 1, 1}};
    case 16: return {299, {1, 1, 1}};
    default: return {-1, {1, 1, 1}};
  }
}

int32_t rdMapObjectIconKind(int32_t objectKind, float warpMode) {
  switch (objectKind) {
    case 0: return 8;
    case 2: return 5;
    case 4: return warpMode > 0.5f ? 9 : 10;
    case 6: return 13;
    case 7: return 12;
    case 8: return 11;
    default: return -1;
  }
}

bool rdMapShowsSightCone(bool hasSight, bool plan12Done, bool fullMapShown) {
  return hasSight && plan12Done && !fullMapShown;
}

bool rdMapShowsViewCone(bool mapRotate, bool fullMapShown) { return !mapRotate && !fullMapShown; }

int32_t rdMapWarpLinks(const int32_t* source, const int32_t* destination, const bool* active, int32_t count,
                       int32_t* drawn) {
  int32_t seen[11];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < 11; ++i) {
    if (destination[i] < 0 || !active[i]) continue;
    bool again = false;
    // A link is dropped if it starts where a drawn one ends, so 1 to 2 followed by 2 to 1 is drawn
    // once. seen therefore holds destinations but is compared with sources.
    for (int32_t k = 0; k < n; ++k) again = again || seen[k] == source[i];
    if (again) continue;
    seen[n] = destination[i];
    if (drawn != nullptr) drawn[n] = i;
    ++n;
  }
  return n;
}

RdMapProjection rdMiniMapProjection(float x, float y, float w, float h, float scale) {
  return rdMapPassProjection(x, y, w, h, scale, 960.0f, 544.0f);
}

// A size that is not positive returns all zeros and avoids the division by w. For x = y = 0, a 960
// by 544 area and screen, and scale 35, k is 1 and the edges are -480, 480, -272 and 272.
RdMapProjection rdMapPassProjection(float x, float y, float w, float h, float scale, float screenW, float screenH) {
  RdMapProjection p{};
  if (!(w > 0.0f) || !(h > 0.0f)) return p;
  p.scaleU = (1.0f - 133.0f / w) / 0.4f * 1.5f + 1.5f;
  const float v = -(w * 0.5f + x);
  const float a = -(h * 0.5f + y);
  const float k = scale / 35.0f;
  p.left = v * k;
  p.right = (v + screenW) * k;
  p.bottom = (a + screenH) * k;
  p.top = a * k;
  return p;
}

uint8_t* rdFullMapExplored() {
  const RpgWorld* w = rpgCoreGetWorld();
  DungeonState* s = w != nullptr ? dbGetDungeonState(w->dungeonId) : nullptr;
  return s != nullptr ? s->raw + kMapExploredOffset : nullptr;
}

