// The per-frame work of a face: slot rules, blink timers, overlay cells and fades, quad rebuilds, and
// the repaint of both surfaces.

#include <cmath>
#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "anim2d/face/FaceAnimeHost.h"
#include "runtime/util/Random.h"

namespace {

constexpr int32_t kBlinkSteps = 4;  // open, then three closing, closed and opening rows
constexpr int32_t kDoubleBlinkHold = 2;
// Degrees to radians in single precision, as the faces were tuned with.
constexpr float kFacePi = 3.1415927f;
constexpr float kDegree = 0.0055555557f;
constexpr float kSurfaceSize = static_cast<float>(kFaceAnimeSurfaceSize);

bool faceAnimeUpdateBelow(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Grid sizes below 1 count as 1, which keeps the divisions in cellRect away from zero.
uint32_t columnsOf(uint32_t columns) { return columns < 1 ? 1u : columns; }
uint32_t rowsOf(int32_t rows) { return rows < 1 ? 1u : static_cast<uint32_t>(rows); }

// Cell arithmetic wraps as 32-bit words do; the grid reads it back unsigned.
int32_t cellAt(int32_t base, uint32_t columns, int32_t step) {
  // The sum is made in 64 bits and then narrowed, so no signed overflow can occur on the way.
  return static_cast<int32_t>(static_cast<int64_t>(base) + static_cast<int64_t>(columns) * step);
}

// The sign of the input picks the factor for each axis. An inputX of -0.5 with a factorNegX of 4
// shifts by -2 face units, which is 8 surface pixels to the left; zero input gives no shift.
void offsetRule(FaceAnimeSlot& s) {
  const FaceAnimePart& p = *s.part;
  s.shiftX = s.inputX * (s.inputX < 0 ? p.factorNegX : p.factorPosX);
  s.shiftY = s.inputY * (s.inputY < 0 ? p.factorNegY : p.factorPosY);
}

// Counts down and moves one step each time the timer runs out. With a step time of 2 and an
// interval of 100, step 0 lasts 100 frames, then steps 1, 2 and 3 last 2 frames each. The timer is
// reloaded, not added to, so one call advances a single step however long the frame was. Without a
// pattern both times are 0.
void blinkTimer(FaceAnimeSlot& s, const FaceAnimePattern* pattern, float frameStep) {
  const float stepTime = pattern != nullptr ? pattern->blinkStepTime : 0.0f;
  const float interval = pattern != nullptr ? pattern->blinkInterval : 0.0f;
  s.timer -= frameStep;
  if (s.timer > 0.0f) return;
  s.step += 1;
  if (s.step < kBlinkSteps) {
    s.timer = stepTime;
  } else if (s.doubleBlinkHold <= 0 && (randLook() & 3u) == 1u) {
    // Open for one step and blink again; not again before two plain blinks have ended.
    s.step = 0;
    s.timer = stepTime;
    s.doubleBlinkHold = kDoubleBlinkHold;
  } else {
    s.step = 0;
    s.timer = interval;
    // After a double blink the hold goes from 2 to 1 to 0 as blinks end, and only the blink after
    // that may double again.
    if (s.doubleBlinkHold > 0) s.doubleBlinkHold -= 1;
  }
  // Steps go down one column of the grid: base cell 1 with 4 columns gives cells 1, 5, 9 and 13.
  s.cell = cellAt(s.part->baseCell, s.part->columns, s.step);
}

// Cells are numbered along the rows. In a grid of 4 columns and 2 rows, cell 6 is column 2 of row
// 1, so u and v are 0.5, du is 0.25 and dv is 0.5. Zero and negative cells give the first cell.
void cellRect(int32_t cell, uint32_t columns, int32_t rows, float& u, float& v, float& du, float& dv) {
  const uint32_t c = columnsOf(columns);
  du = 1.0f / static_cast<float>(c);
  dv = 1.0f / static_cast<float>(rowsOf(rows));
  u = v = 0.0f;
  if (cell > 0) {
    const auto n = static_cast<uint32_t>(cell);
    u = static_cast<float>(n % c) * du;
    v = static_cast<float>(n / c) * dv;
  }
}

// The corners about the centre, rotated, placed y-up on the surface, with the cell's coordinates.
void writeQuad(PrimVertex quad[4], float cx, float cy, float halfW, float halfH, float degrees, float u, float v,
               float du, float dv, float r, float g, float b, float a) {
  // Clears the vertex fields that the loop does not set.
  std::memset(quad, 0, sizeof(PrimVertex) * 4);
  const float angle = degrees * kFacePi * kDegree;
  const float cs = std::cos(angle), sn = std::sin(angle);
  // The corners go round the rectangle, as the triangle fan needs; crossing two of them would fold
  // the quad.
  const float corners[4][4] = {
      {-halfW, -halfH, u, v}, {halfW, -halfH, u + du, v}, {halfW, halfH, u + du, v + dv}, {-halfW, halfH, u, v + dv}};
  for (int k = 0; k < 4; ++k) {
    const float x = corners[k][0], y = corners[k][1];
    PrimVertex& q = quad[k];
    q.x = cx + (x * cs - y * sn);
    // The flip comes after the rotation. Flipping the corners first would turn the part the other
    // way.
    q.y = kSurfaceSize - (cy + (x * sn + y * cs));
    q.z = 0.0f;
    q.w = 1.0f;
    q.r = r, q.g = g, q.b = b, q.a = a;
    q.u = corners[k][2];
    q.v = corners[k][3];
  }
}

void rebuildSlot(FaceAnime* face, int32_t i) {
  FaceAnimeSlot& s = face->slots[i];
  const FaceAnimePart& p = *s.part;
  float cx = kFaceAnimeUnitPixels * (p.centerX + s.shiftX);
  float cy = kFaceAnimeUnitPixels * (p.centerY + s.shiftY);
  float w = kFaceAnimeUnitPixels * p.width;
  float h = kFaceAnimeUnitPixels * p.height;
  float u, v, du, dv;
  cellRect(s.cell, p.columns, p.rows, u, v, du, dv);

  // One texel in from each edge keeps filtering from pulling in the neighbouring cell; the base is
  // drawn whole.
  const TextureRecord* texture =
      faceAnimeUpdateBelow(p.textureIndex, face->textures.size()) ? face->textures[static_cast<size_t>(p.textureIndex)] : nullptr;
  if (i >= 1 && texture != nullptr) {
    const FaceAnimeHost& host = faceAnimeHost();
    const int32_t tw = host.textureWidth(texture), th = host.textureHeight(texture);
    // Sizes of zero would divide by zero below, so the cell is then left whole. For a texture 256
    // wide with 4 columns, du goes from 0.25 to 0.2421875, which is 62 of the cell's 64 texels.
    // The quad loses 2 pixels as well, so a cell drawn one texel to a pixel keeps its scale.
    if (tw > 0 && th > 0) {
      w -= 2.0f;
      h -= 2.0f;
      u += 1.0f / static_cast<float>(tw);
      v += 1.0f / static_cast<float>(th);
      du -= 2.0f / static_cast<float>(tw);
      dv -= 2.0f / static_cast<float>(th);
    }
  }

  float halfW = w / 2.0f, halfH = h / 2.0f;
  // Kinds other than 1 and 2 are not clipped, and neither is a part whose region slot is empty.
  const int32_t clipSlot = p.kind == 1 ? 3 : p.kind == 2 ? 4 : -1;
  const FaceAnimeSlot* region = clipSlot >= 0 ? &face->slots[clipSlot] : nullptr;
  if (region != nullptr && region->part != nullptr) {
    // Pupils stay inside their eye: the quad and its texture coordinates are cut alike, so the
    // visible part of the picture does not stretch.
    const FaceAnimePart& q = *region->part;
    const float rw = std::fabs(kFaceAnimeUnitPixels * q.width);
    const float rh = std::fabs(kFaceAnimeUnitPixels * q.height);
    const float rl = kFaceAnimeUnitPixels * (q.centerX + region->shiftX) - rw / 2.0f;
    const float rt = kFaceAnimeUnitPixels * (q.centerY + region->shiftY) - rh / 2.0f;
    float left = cx - std::fabs(w) / 2.0f, top = cy - std::fabs(h) / 2.0f;
    float cw = w, ch = h;
    const float umax = u + du, vmax = v + dv;
    // With w 40, du 0.25, left 90 and the region starting at 100, d is 10 and k is 0.0625: u moves
    // by 0.0625, du becomes 0.1875 and the width 30. The limits make a quad wholly outside the
    // region collapse to zero width instead of turning inside out.
    if (left < rl) {
      const float d = rl - left;
      const float k = w != 0.0f ? d / w * du : 0.0f;
      u = std::fmin(u + k, umax);
      du = std::fmax(du - k, 0.0f);
      cw = std::fmax(w - d, 0.0f);
      left = rl;
    }
    if (top < rt) {
      const float d = rt - top;
      const float k = h != 0.0f ? d / h * dv : 0.0f;
      v = std::fmin(v + k, vmax);
      dv = std::fmax(dv - k, 0.0f);
      ch = std::fmax(h - d, 0.0f);
      top = rt;
    }
    // Works on the width and du that the left cut has already reduced. If the region ends at 120
    // in the same example, d is 10 of 30, so du falls to 0.125 and the width to 20. Here u stays,
    // since the left edge does not move.
    if (left + cw > rl + rw) {
      const float d = left + cw - (rl + rw);
      du = std::fmax(du - (cw != 0.0f ? d / cw * du : 0.0f), 0.0f);
      cw = std::fmax(cw - d, 0.0f);
    }
    if (top + ch > rt + rh) {
      const float d = top + ch - (rt + rh);
      dv = std::fmax(dv - (ch != 0.0f ? d / ch * dv : 0.0f), 0.0f);
      ch = std::fmax(ch - d, 0.0f);
    }
    // writeQuad takes a centre, so it is derived again from the cut rectangle. The cut is made
    // before the rotation, which then turns about this new centre.
    cx = left + cw / 2.0f;
    cy = top + ch / 2.0f;
    halfW = cw / 2.0f;
    halfH = ch / 2.0f;
  }
  writeQuad(s.quad, cx, cy, halfW, halfH, p.angle, u, v, du, dv, s.r, s.g, s.b, s.a);
}

// Overlays get neither the texel inset nor the clipping of parts, and their colour is white with
// only the fade in the alpha.
void rebuildOverlay(FaceAnimeOverlaySlot& o) {
  const FaceAnimeOverlay& ov = *o.overlay;
  float u, v, du, dv;
  cellRect(o.cell, ov.columns, ov.rows, u, v, du, dv);
  writeQuad(o.quad, kFaceAnimeUnitPixels * (ov.x + o.shiftX), kFaceAnimeUnitPixels * (ov.y + o.shiftY),
            kFaceAnimeUnitPixels * ov.width / 2.0f, kFaceAnimeUnitPixels * ov.height / 2.0f, ov.angle, u, v, du, dv,
            1.0f, 1.0f, 1.0f, o.alpha);
}

// Applies the rule of the slot and marks it dirty only when its cell or shift changed. A change of
// colour alone is not noticed here.
void updateSlot(FaceAnime* face, int32_t i, float frameStep) {
  FaceAnimeSlot& s = face->slots[i];
  const FaceAnimePart& p = *s.part;
  const int32_t oldCell = s.cell;
  const float oldX = s.shiftX, oldY = s.shiftY;
  const auto animatedCell = [&](const FaceAnimeSlot& slot) {
    return slot.part->animated != 0 ? cellAt(slot.part->baseCell, slot.part->columns, slot.step) : slot.part->baseCell;
  };
  switch (i) {
    case 0:
      s.cell = p.baseCell;
      break;
    case 1:
    case 2:
      // Slots 1 and 2 return to the centre once the caller lets go, while the later slots keep
      // their last shift.
      if (s.callerControl != 0)
        offsetRule(s);
      else
        s.shiftX = s.shiftY = 0.0f;
      s.cell = p.baseCell;
      break;
    case 3:
    case 4: {
      if (s.callerControl != 0) {
        offsetRule(s);
        s.cell = animatedCell(s);
        break;
      }
      // Slot 3 has already been updated in this pass, so slot 4 copies this frame's timer and
      // step. When slot 3 is under caller control, empty or not animated, slot 4 follows its own
      // rule below.
      const FaceAnimeSlot& leader = face->slots[3];
      if (i == 4 && leader.callerControl == 0 && leader.part != nullptr && leader.part->animated != 0) {
        // The second eye closes with the first, in the same frame.
        s.timer = leader.timer;
        s.step = leader.step;
        s.cell = animatedCell(s);
      } else if (p.animated != 0) {
        // The cell is written only when a step ends; in between it keeps its value.
        blinkTimer(s, face->pattern, frameStep);
      } else {
        s.cell = p.baseCell;
      }
      break;
    }
    case 5:
    case 6:
      if (s.callerControl != 0) offsetRule(s);
      s.cell = p.baseCell;
      break;
    // Reached by slot 7 alone, the mouth.
    default: {
      if (s.callerControl != 0) {
        offsetRule(s);
        s.cell = p.baseCell;
        break;
      }
      // Shapes out of range become the rest shape, which shows the base cell and never indexes the
      // mouth tables. The table entries are cell numbers in their own right, not offsets from the
      // base cell.
      const int32_t shape =
          face->lipShape < 0 || face->lipShape > kFaceAnimeLipRest ? kFaceAnimeLipRest : face->lipShape;
      if (shape == kFaceAnimeLipRest || face->pattern == nullptr)
        s.cell = p.baseCell;
      else
        s.cell =
            face->lipLevel > kFaceAnimeLipHighLevel ? face->pattern->mouthHigh[shape] : face->pattern->mouthLow[shape];
      break;
    }
  }
  if (s.cell != oldCell || s.shiftX != oldX || s.shiftY != oldY) s.dirty = 1;
}

void updateOverlay(FaceAnime* face, FaceAnimeOverlaySlot& o, float frameStep) {
  const FaceAnimeOverlay& ov = *o.overlay;
  const int32_t oldCell = o.cell;
  const float oldX = o.shiftX, oldY = o.shiftY, oldAlpha = o.alpha;
  // Slots are updated before overlays, so the shift followed is this frame's. An index outside the
  // slots reads slot 0, whose shift the update never changes.
  const FaceAnimeSlot& followed = face->slots[faceAnimeUpdateBelow(ov.slotIndex, kFaceAnimeSlotCount) ? ov.slotIndex : 0];
  if (ov.followX == 1) o.shiftX = followed.shiftX;
  if (ov.followY == 1) o.shiftY = followed.shiftY;
  // With a fade time of 10, a frame step of 1 adds 0.1 per update. A fade time of 0 goes to opaque
  // at once without dividing, and a frame step of 0 holds the fade.
  if (o.alpha >= 1.0f)
    o.alpha = 1.0f;
  else if (frameStep != 0.0f)
    o.alpha = ov.fadeInTime == 0.0f ? 1.0f : o.alpha + frameStep / ov.fadeInTime;
  // Cells 4 to 7 give a span of 3, so the counter runs from 0 to 3. The next step goes back to 0
  // when looping; otherwise the counter stays at 3 and the finished pass stops the timer. If the
  // last cell lies below the first, an overlay that does not loop jumps straight to the last cell.
  const int64_t span = static_cast<int64_t>(ov.lastCell) - ov.firstCell;
  if (ov.firstCell != ov.lastCell && o.finishedPasses < 1) {
    o.timer -= frameStep;
    if (o.timer <= 0.0f) {
      const int64_t next = static_cast<int64_t>(o.cellCounter) + 1;
      if (next > span) {
        if (ov.loop == 1) {
          o.cellCounter = 0;
        } else {
          o.cellCounter = static_cast<int32_t>(span);
          o.finishedPasses += 1;
        }
      } else {
        o.cellCounter = static_cast<int32_t>(next);
      }
      o.timer = ov.frameTime;
    }
  }
  o.cell = static_cast<int32_t>(static_cast<int64_t>(ov.firstCell) + o.cellCounter);
  if (o.cell != oldCell || o.shiftX != oldX || o.shiftY != oldY || o.alpha != oldAlpha) o.dirty = 1;
}

bool drawable(const FaceAnimeHost& host, const TextureRecord* texture) {
  return texture != nullptr && host.isReady(texture);
}

}  // namespace

bool faceAnimeUpdate(FaceAnime* face, float frameRate) {
  if (face == nullptr) return false;
  // A frozen face reports success, but its timers stop and dirty quads stay unbuilt until it is
  // released.
  if (face->freeze == 1) return true;
  // Times count in sixtieths of a second: at 30 frames per second each update advances by 2. A
  // rate of zero or less advances nothing.
  const float frameStep = frameRate > 0.0f ? 60.0f / frameRate : 0.0f;
  const size_t textureCount = face->tables.names.size();
  bool rebuilt = false;
  // Index order matters, since slot 4 copies the blink of slot 3 and the overlays below read
  // finished shifts.
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) {
    FaceAnimeSlot& s = face->slots[i];
    if (s.part == nullptr) continue;
    updateSlot(face, i, frameStep);
    // A part whose texture index lies outside the table waits, dirty, for one that fits.
    if (s.dirty != 0 && faceAnimeUpdateBelow(s.part->textureIndex, textureCount)) {
      rebuildSlot(face, i);
      s.dirty = 0;
      rebuilt = true;
    }
  }
  for (FaceAnimeOverlaySlot& o : face->overlaySlots) {
    if (o.enabled == 0 || o.overlay == nullptr) continue;
    updateOverlay(face, o, frameStep);
    if (o.dirty != 0 && faceAnimeUpdateBelow(o.overlay->textureIndex, textureCount)) {
      rebuildOverlay(o);
      o.dirty = 0;
      rebuilt = true;
    }
  }
  // Set here and cleared only after painting, so several updates before one paint lead to a single
  // repaint.
  if (rebuilt) face->changed = 1;
  return true;
}

bool faceAnimeDraw(FaceAnime* face) {
  if (face == nullptr) return false;
  const FaceAnimeHost& host = faceAnimeHost();
  // While the surface is not ready the changed flag stays set, so a later call paints the face.
  if (face->surface == nullptr || !host.isReady(face->surface) || face->changed != 1) return true;
  const int32_t width = host.textureWidth(face->surface);
  const int32_t height = host.textureHeight(face->surface);
  const size_t textureCount = face->tables.names.size();

  // Primitives already queued belong to the previous target and must go out before it is switched.
  host.flush();
  // The surface is not cleared, so pixels that nothing covers keep what an earlier paint left
  // there.
  if (host.pushTarget(face->surface, false)) {
    host.setViewport(0, 0, width, height);
    host.setViewportOrtho();
    host.setBlendMode(0);
    for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) {
      const FaceAnimeSlot& s = face->slots[i];
      if (s.part == nullptr || !faceAnimeUpdateBelow(s.part->textureIndex, textureCount)) continue;
      // Parts over the base keep the surface's alpha, so the model sees the base's outline.
      host.setOutputMask(s.part->kind != 0 ? 1 : 0);
      if (drawable(host, s.texture)) host.drawQuad(s.quad, s.texture);
      // Overlays go right after the slot they name, so parts of later slots can cover them. A slot
      // without a usable part skips its overlays too.
      for (const FaceAnimeOverlaySlot& o : face->overlaySlots) {
        if (o.enabled == 0 || o.overlay == nullptr || o.overlay->slotIndex != i) continue;
        host.setOutputMask(1);
        if (faceAnimeUpdateBelow(o.overlay->textureIndex, textureCount) && drawable(host, o.texture)) host.drawQuad(o.quad, o.texture);
      }
    }
    // The queued quads must be drawn while this surface is still the target.
    host.flush();
    host.popTarget();
  }

  // This surface is cleared first and takes its viewport from the size of the face surface.
  if (face->blowSurface != nullptr && host.pushTarget(face->blowSurface, true)) {
    host.setViewport(0, 0, width, height);
    host.setViewportOrtho();
    host.setBlendMode(0);
    for (int32_t i : {3, 4, 5, 6}) {
      const FaceAnimeSlot& s = face->slots[i];
      // Skip cells apply to slots 5 and 6 only; the eye slots are not tested against the list.
      if (i >= 5) {
        bool skip = false;
        for (int32_t k = 0; k < face->skipCellCount && k < kFaceAnimeSkipCellMax; ++k)
          skip = skip || face->skipCells[k] == s.cell;
        if (skip) continue;
      }
      if (s.part == nullptr || !faceAnimeUpdateBelow(s.part->textureIndex, textureCount) || !drawable(host, s.texture)) continue;
      if (i <= 4) {
        // The eyes leave only their darker texels, faintly.
        host.setVertexVariant(1);
        host.setOutputMask(0);
        host.drawQuad(s.quad, s.texture);
        continue;
      }
      host.setVertexVariant(0);
      host.setOutputMask(1);
      static constexpr float kOutline[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      // Four copies, each moved by one pixel, write colour but keep the alpha. The unmoved quad
      // then writes both, so colour reaches one pixel beyond the shape's own alpha.
      for (const auto& d : kOutline) {
        PrimVertex moved[4];
        // Works on a copy, because the stored quad is drawn unmoved below and stays valid until
        // the next rebuild.
        std::memcpy(moved, s.quad, sizeof moved);
        for (PrimVertex& m : moved) m.x += d[0], m.y += d[1];
        host.drawQuad(moved, s.texture);
      }
      host.setOutputMask(0);
      host.drawQuad(s.quad, s.texture);
    }
    host.flush();
    host.popTarget();
  }
  // Mask, vertex variant, viewport and projection are shared batcher state, so they are put back
  // for whatever draws next.
  host.setOutputMask(0);
  host.setVertexVariant(0);
  host.setViewport(0, 0, host.screenWidth(), host.screenHeight());
  host.setScreenOrtho();
  face->changed = 0;
  return true;
}
