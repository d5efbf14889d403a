/*
 * Draws prepared models and keeps what that needs from frame to frame: a queue of pose updates, a
 * grid of visible floor cells and the shader container, all in one static renderer. Initialize
 * comes first; then, in a frame, queued poses are run by BeginFrame, which also moves on the
 * palette slot, and FrustumTest lists the cells the camera sees. Ism2DrawModel locks a handle and
 * walks its instances, geometries and shapes, reading that slot and that list. Skinning is done by
 * the shader's joint matrices or, under the software flag, on a copy of the vertices.
 */
#include "model/render/Ism2Draw.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinState.h"
#include "model/anim/Ism2Sampler.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Params.h"
#include "model/render/Ism2Shader.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMaterialParams.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "script/work/UtyUlthread.h"

namespace {

constexpr float kIsm2DrawPi = 3.14159265f;
// Bytes copied beyond the vertex data when the software copy is refreshed, so both buffers must be
// at least this much longer than vertexBytes.
constexpr uint32_t kVertexSlack = 4096;
// Bytes per vertex in the software copy: three position floats at 0, three half-float normal
// components at 12, and the rest left untouched by skinning.
constexpr uint32_t kSoftwareStride = 32;
constexpr float kMinAlpha = 0.000039215687f;  // 0.01 / 255

// A flat grid centred on the world origin: 896 units over 32 cells gives 28 per cell in x and z,
// with a single layer in y. A cell's index is x * 32 + z, and visible holds the indices of the set
// flags in ascending order.
struct Grid {
  float origin[3] = {-448.0f, -256.0f, -448.0f};
  float extent[3] = {448.0f, 256.0f, 448.0f};
  int32_t cells[3] = {32, 1, 32};
  float size[3] = {896.0f, 512.0f, 896.0f};
  float cellSize[3] = {28.0f, 512.0f, 28.0f};
  uint8_t flags[kIsm2GridCellCount] = {};
  int32_t visibleCount = 0;
  uint16_t visible[kIsm2GridCellCount] = {};
};

// The axes are up, view and side, in that order. tanHalf belongs to the up axis and tanHalfAspect
// to the side axis; diagonal is a cell's diagonal in the xz plane and serves as slack in every
// frustum comparison.
struct FrustumCamera {
  Vector3 position{0, 0, 0};
  Vector3 axes[3] = {};
  float nearZ = 0, farZ = 0, fov = 0, aspect = 0;
  float tanHalf = 0, tanHalfAspect = 0, diagonal = 0;
};

// Owns the draw order and the shader container. The batch holds borrowed handles only.
struct Renderer {
  bool initialized = false;
  CIsm2DrawOrder* order = nullptr;
  CIsm2ShaderContainer* container = nullptr;
  Grid grid;
  FrustumCamera camera;
  Matrix44 palette[kIsm2MaxSoftwareJoints];
  std::vector<CIsm2RuntimeDB*> batch;
  Ism2DrawStats stats;
  uint32_t clampLogged = 0;  // the joint count last warned about
};

Renderer gR;

Matrix44 identity() {
  Matrix44 m;
  std::memset(&m, 0, sizeof m);
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

void freeDrawOrder() {
  if (gR.order == nullptr) return;
  // Each of the entry arrays is a separate allocation and has to go before the struct that points
  // to them.
  for (Ism2DrawOrderEntry*& e : gR.order->entries) {
    delete[] e;
    e = nullptr;
  }
  delete gR.order;
  gR.order = nullptr;
}

void resetGrid() {
  // The visible list becomes empty again, so shapes split into cells draw nothing until
  // FrustumTest has run.
  gR.grid = Grid{};
  ism2Globals().distanceMode = 0;
}

// Frustum ------------------------------------------------------------------------------------------------

float dot(const Vector3& a, float x, float y, float z) { return a.x * x + a.y * y + a.z * z; }

// Tests the cells of one x row against the camera and flags those in view. Rows may run as
// separate threads and flag cells of neighbouring rows, but they only ever write 1, so the order
// in which they finish does not matter.
void frustumRow(int32_t j) {
  const FrustumCamera& c = gR.camera;
  Grid& g = gR.grid;
  const Vector3& view = c.axes[1];
  // The same for every cell: kept out of the loop, as the frame pays a tangent per cell otherwise.
  const float slope = std::tan(1.0f - std::sqrt(view.x * view.x + view.z * view.z));
  for (int32_t i = 0; i < g.cells[2]; ++i) {
    // Cell centre relative to the camera: for row 0 the world x is 0 * 28 + 14 - 448 = -434, from
    // which the camera's x is taken.
    const float cx = (static_cast<float>(j) * g.cellSize[0] + g.cellSize[0] * 0.5f + g.origin[0]) - c.position.x;
    const float cz = (static_cast<float>(i) * g.cellSize[2] + g.cellSize[2] * 0.5f + g.origin[2]) - c.position.z;
    // Gives the flat cell a height relative to the camera that follows the pitch. A level unit
    // view has a horizontal length of 1, so the slope is tan(0) = 0; the steeper the view, the
    // further the point is moved up or down with it.
    float y = slope * std::sqrt(cx * cx + cz * cz);
    if (view.y < 0) y = -y;
    const float depth = dot(view, cx, y, cz);
    // Only the cell's centre is tested, so each limit is widened by the cell diagonal, about 39.6
    // units for 28 by 28 cells; otherwise a cell whose centre is just outside would be lost.
    if (depth < c.nearZ - c.diagonal || depth > c.farZ + c.diagonal) continue;
    if (std::fabs(dot(c.axes[2], cx, y, cz)) > c.tanHalfAspect * depth + c.diagonal) continue;
    if (std::fabs(dot(c.axes[0], cx, y, cz)) > c.tanHalf * depth + c.diagonal) continue;
    // The two-cell margin keeps cells whose triangles reach into the view from popping.
    for (int32_t x = j - 2; x <= j + 2; ++x) {
      if (x < 0 || x >= g.cells[0]) continue;
      for (int32_t z = i - 2; z <= i + 2; ++z)
        if (z >= 0 && z < g.cells[2]) g.flags[x * 32 + z] = 1;
    }
  }
}

int32_t frustumJob(void* argument) {
  // The row number travels in the pointer value itself, so no argument storage has to outlive the
  // thread's start.
  frustumRow(static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)));
  return 0;
}

// Drawing ----------------------------------------------------------------------------------------------

bool hasSkinStream(const ISM2RUNTIMEGEOMETRY* geometry) {
  // The second stream holds the joint indices and weights; a geometry without it is drawn rigid.
  const ISM2RUNTIMEVERTEXSTREAM* vs = geometry->ptVertexStream_;
  return vs != nullptr && vs->secondCopy != nullptr;
}

bool shapeHasVisibleCell(const ISM2RUNTIMESHAPE* shape) {
  for (int32_t k = 0; k < gR.grid.visibleCount; ++k) {
    const uint32_t cell = gR.grid.visible[k];
    // The bound check comes first because a shape may have fewer cells than the grid. A cell
    // without indices does not count as visible.
    if (cell < shape->cellCount && shape->m_pFrustumInfo[cell].indexCount != 0) return true;
  }
  return false;
}

uint32_t vertexCountOf(const ISM2RUNTIMEGEOMETRY* geometry) {
  // The count is read at byte 16 of the stream record; a geometry without a stream counts as
  // having no vertices.
  const ISM2RUNTIMEVERTEXSTREAM* vs = geometry->ptVertexStream_;
  return vs != nullptr && vs->vertexStream ? vs->vertexStream.u32(16) : 0;
}

// Indices were checked against the vertex count when the model was prepared.
void assertIndices(const void* indices, uint32_t count, uint32_t size, uint32_t vertices) {
#ifndef NDEBUG
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    // Copying the bytes out avoids any demand on the alignment of the index data.
    if (size == 4) std::memcpy(&v, static_cast<const uint8_t*>(indices) + 4ull * i, 4);
    else {
      uint16_t h = 0;
      std::memcpy(&h, static_cast<const uint8_t*>(indices) + 2ull * i, 2);
      v = h;
    }
    assert(v < vertices);
  }
#else
  (void)indices, (void)count, (void)size, (void)vertices;
#endif
}

// Chooses the shader set kind. In passes 0 and 2 the first instance's power-up wins over
// everything, then a non-zero value28 of the shape, then the pass number. In pass 3 either value49
// or the highlight gives 7; other passes use their own number.
int32_t setKindOf(uint32_t pass, const ISM2RUNTIME* first, const ISM2RUNTIMESHAPE* shape) {
  if (pass == 0 || pass == 2) {
    if (first->powerUpOn) return 15;
    return shape->values.value28 != 0 ? static_cast<int32_t>(shape->values.value28) : static_cast<int32_t>(pass);
  }
  if (pass == 3) return shape->values.value49 != 0 || ism2Globals().highlight ? 7 : 3;
  return static_cast<int32_t>(pass);
}

// What one Ism2DrawModel call shares between the main instance and its attached ones.
// worldConsumed is never cleared during the call: once set, later shapes are given an identity
// world matrix.
struct DrawState {
  const ISM2RUNTIME* first = nullptr;
  float colour[4] = {};
  float storedColour[4] = {};
  bool software = false;
  bool maskDraw = false;
  int32_t blendMode = 0;
  const Matrix44* mvp = nullptr;
  const Matrix44* mv = nullptr;
  const Matrix44* mw = nullptr;
  const Matrix44* root = nullptr;
  bool worldConsumed = false;  // the joints took the world matrix
};

// Draws one shape or counts it as skipped. The set must be bound before any value, texture or
// matrix is written to it, and the early returns all come before that binding succeeds, so they
// leave nothing to unbind.
void drawShape(DrawState& d, ISM2RUNTIME* inst, ISM2RUNTIMEGEOMETRY* geo, ISM2RUNTIMESHAPE* shape, uint32_t pass,
               int32_t maskMode, float fade, float distance, float fov, uint32_t toonShadow) {
  const Ism2RenderGlobals& g = ism2Globals();
  const Ism2DrawGpu& gpu = ism2GetDrawGpu();
  Ism2DrawStats& stats = gR.stats;

  const float g29 = shape->values.value29;
  float t = g29, a = g29;
  // Small values are raised to a width of 2 and pay for it in opacity: 1.5 gives 1 - 0.5 * 0.5 =
  // 0.75, and 1 gives 0.5, which is also the floor. A value of 3 keeps its width at full opacity;
  // 0 stays 0 and yields no thickness.
  if (g29 > 0.0001f && g29 <= 2.0f) t = a = 2.0f;
  float opacity = 1.0f - (a - g29) * 0.5f;
  opacity = opacity < 0.5f ? 0.5f : (opacity > 1.0f ? 1.0f : opacity);
  const float k = std::sin(fov * 0.5f);
  const float extent = k * distance;
  // Close up, where the view extent is under 0.25, the edge gets a little more base width. With t
  // = 2 and k = 0.5 the thickness is 0.00575 there and 0.004 further away.
  const float w = extent > 0.0f && extent < 0.25f ? 0.00175f : 0.0f;
  float thickness = (w + 0.004f) * t * k;
  if (g.highlight) {
    opacity = 1.0f;
    thickness *= 2.0f;
  }

  const bool cells = shape->m_pFrustumInfo != nullptr && shape->cellCount != 0;
  // A shape without triangles draws nothing, yet binding it would cost a program, its textures and
  // its values; the toon pass still binds one on a model with a face, to learn which shape wears it.
  const bool empty = shape->indexCount == 0 && !(pass == 2 && inst->faceTexture != 0);
  // A shape split into cells is dropped here when none of its filled cells is in view, before the
  // cost of binding a shader set.
  if (shape->values.shapeFlag == 0 || empty || (cells && !shapeHasVisibleCell(shape))) {
    ++stats.shapesSkipped;
    return;
  }
  const bool skinned = hasSkinStream(geo);
  CIsm2ShaderSet* set = gpu.bindSet(gR.container, setKindOf(pass, d.first, shape), skinned ? 1 : 0, maskMode,
                                    d.blendMode);
  if (set == nullptr) {
    ++stats.shapesSkipped;
    return;
  }

  // Defaults go in first so that the material's binders can overwrite them. The last bound texture
  // is reset in between, so that what is read back afterwards comes from this shape's material.
  ism2WriteShapeDefaults(set);
  ism2ResetLastBoundTexture();
  Ism2ApplyEffectBinders(shape->material, set);
  const uint32_t lastBound = ism2LastBoundTexture();
  // Remembers which shape wears the face. The mask draw later draws this shape alone, so it needs
  // an earlier toon pass over the same instance to have found it.
  if (pass == 2 && inst->faceTexture != 0 && inst->faceTexture == lastBound) {
    inst->faceInstance = inst;
    inst->faceGeometry = geo;
    inst->faceShape = shape;
  }

  // Ordinary shapes write 0 to the stencil and hair writes the instance's reference, but only with
  // mask mode 0. The mask draw then passes only where that reference stands, which confines the
  // second face to pixels covered by hair, so the hair must be drawn before it.
  gpu.stencil(0, kLibWinStencilAlways, kLibWinStencilReplace);
  if (d.maskDraw) {
    gpu.stencil(inst->stencilReference & 0xFFu, kIsm2StencilEqual, kIsm2StencilKeep);
  } else if (maskMode == 0 && inst->hairTexture != 0 && inst->hairTexture == lastBound) {
    gpu.stencil(inst->stencilReference & 0xFFu, kLibWinStencilAlways, kLibWinStencilReplace);
  }

  Ism2ShapeParamInput in;
  in.set = set;
  in.first = d.first;
  in.instance = inst;
  in.shape = shape;
  in.pass = pass;
  in.maskMode = maskMode;
  in.maskDraw = d.maskDraw;
  in.software = d.software;
  in.toonShadow = toonShadow;
  // Pass 3 receives the colour as stored on the instance, while the others receive the one scaled
  // for the current path.
  std::memcpy(in.colour, pass == 3 ? d.storedColour : d.colour, sizeof in.colour);
  in.edgeOpacity = opacity;
  in.edgeThickness = thickness;
  in.fade = fade;
  in.viewExtent = extent;
  ism2WriteShapeValues(in);

  const int32_t slot = Ism2GetFrameSlot();
  // A geometry's own joints take precedence over those of its instance.
  ISM2RUNTIMEJOINT* joints = geo->joints != nullptr ? geo->joints : inst->joints;
  const bool hasPalette = joints != nullptr && joints->palette[slot] != nullptr && joints->nodeCount != 0;
  if (!d.software && skinned && hasPalette) {
    Matrix44* palette = joints->palette[slot];
    // The world matrix is multiplied into the palette in place, and the ready flag keeps that to
    // once per slot; a second draw from the same slot would otherwise apply it twice.
    if (!joints->paletteReady[slot]) {
      if (d.mw != nullptr && !d.worldConsumed) {
        for (uint32_t i = joints->nodeCount; i-- > 0;) {
          // Copied first because the product is written over the very element it reads.
          const Matrix44 skin = palette[i];
          d.mw->Multiply(&palette[i], skin);
        }
      }
      joints->paletteReady[slot] = 1;
    }
    gpu.vertexMatrices(set, 4, "mtxJoint", &palette[0].m[0][0], static_cast<int32_t>(joints->nodeCount));
    // The joints now carry the world transform, so the shader's world matrix has to be identity or
    // the vertices would be moved twice.
    d.worldConsumed = true;
  }

  // Stands in for any matrix the caller left null.
  const Matrix44 one = identity();
  gpu.vertexMatrices(set, 0, "mtxModelViewProjection", &(d.mvp != nullptr ? *d.mvp : one).m[0][0], 1);
  gpu.vertexMatrices(set, 1, "mtxModelView", &(d.mv != nullptr ? *d.mv : one).m[0][0], 1);
  const Matrix44* world = d.mw != nullptr && !d.worldConsumed ? d.mw : &one;
  gpu.vertexMatrices(set, 2, "mtxModelWorld", &world->m[0][0], 1);
  // Shapes with value53 set show both faces, except in pass 3. Culling is switched on again after
  // the draw so the next shape starts from the usual state.
  const bool cullOff = shape->values.value53 != 0 && pass != 3;
  if (cullOff) gpu.cull(0);

  ISM2RUNTIMEVERTEXSTREAM* vs = geo->ptVertexStream_;
  // Skinning overwrites the copy, so it must start from the unskinned vertices each time; skinning
  // an already skinned copy would add one pose to another. The skinned flag lets the geometry's
  // other shapes reuse the result.
  if (d.software && skinned && vs->vertexCopy != nullptr && vs->softwareCopy != nullptr && !vs->skinned) {
    std::memcpy(vs->softwareCopy, vs->vertexCopy, static_cast<size_t>(vs->vertexBytes) + kVertexSlack);
    if (hasPalette) {
      Ism2SoftwareSkin(geo, joints->palette[slot], joints->nodeCount);
      stats.skinnedVertices += vertexCountOf(geo);
    }
    // Set even without a palette: the plain copy made above is then drawn as it is.
    vs->skinned = 1;
  }

  if (shape->indexCount != 0) {
    // Geometry is drawn from its buffer objects, made once at load: from client memory a driver
    // copies every vertex and index at every draw. Only the software-skinned copy, rewritten by the
    // frame's pose, is given from memory.
    if (d.software && skinned && !cells) gpu.vertexStream(0, vs->softwareCopy, 0);
    else gpu.vertexStream(0, vs->vertexCopy, vs->vertexBuffer);
    // Only shader skinning needs the indices and weights as a second stream; the software path has
    // already used them.
    if (!d.software && skinned) gpu.vertexStream(1, vs->secondCopy, vs->secondBuffer);
    const uint32_t vertices = vertexCountOf(geo);
    // Visits the grid's visible cells that this shape has and that hold triangles, in ascending
    // cell order. Both ways of drawing cells below go through it.
    const auto forEachVisibleCell = [&](auto&& drawCell) {
      for (int32_t n = 0; n < gR.grid.visibleCount; ++n) {
        const uint32_t c = gR.grid.visible[n];
        if (c >= shape->cellCount) continue;
        const Ism2RtCell& cell = shape->m_pFrustumInfo[c];
        if (cell.indexCount == 0) continue;
        assertIndices(cell.indices, cell.indexCount, 4, vertices);
        drawCell(cell);
      }
    };
    if (cells && shape->cellIndexBuffer != 0) {
      // Visible cells come in ascending order, as the buffer holds them: a cell that starts where the
      // run ends extends it (only empty cells lie between), and the triangles keep their order.
      uint32_t runFirst = 0, runCount = 0;
      // For example, cells at 0 with 30 indices and at 30 with 12 become one draw of 42; a next
      // visible cell at 60 leaves a gap, so the run is drawn and a new one starts there.
      forEachVisibleCell([&](const Ism2RtCell& cell) {
        if (runCount != 0 && cell.first == runFirst + runCount) {
          runCount += cell.indexCount;
          return;
        }
        if (runCount != 0) {
          gpu.drawIndexBuffer32(shape->cellIndexBuffer, runFirst, nullptr, runCount);
          ++stats.drawCalls;
        }
        runFirst = cell.first;
        runCount = cell.indexCount;
      });
      // The last run has no following cell to push it out, so it is drawn here. With no visible
      // cell the count is still 0.
      if (runCount != 0) {
        gpu.drawIndexBuffer32(shape->cellIndexBuffer, runFirst, nullptr, runCount);
        ++stats.drawCalls;
      }
    } else if (cells) {
      // Without a shared cell buffer each cell has its own index memory, so runs cannot be joined.
      forEachVisibleCell([&](const Ism2RtCell& cell) {
        gpu.drawIndexBuffer32(0, 0, cell.indices, cell.indexCount);
        ++stats.drawCalls;
      });
    } else if (shape->indexCopy != nullptr) {
      const uint32_t size = shape->indexSize == 4 ? 4 : 2;
      assertIndices(shape->indexCopy, shape->indexCount, size, vertices);
      gpu.drawIndices(shape->indexBufferObject, shape->indexCopy, shape->indexCount, size);
      ++stats.drawCalls;
    }
  }
  if (cullOff) gpu.cull(1);
  gpu.unbindSet(gR.container);
  ++stats.shapesDrawn;
}

// Works out what the shapes of a geometry have in common, namely distance, mask mode and fade, and
// then draws them.
void drawGeometry(DrawState& d, ISM2RUNTIME* inst, ISM2RUNTIMEGEOMETRY* geo) {
  const Ism2RenderGlobals& g = ism2Globals();
  const uint32_t pass = geo->drawPass;

  Vector3 position = inst->position;
  // The distance is measured from the translation row of the best matrix at hand: the root if
  // given, then the world matrix while the joints have not taken it, then the model-view. The
  // instance's position is used only when there is none.
  const Matrix44* source = d.root != nullptr ? d.root
                           : d.mw != nullptr && !d.worldConsumed ? d.mw
                                                                  : d.mv;
  if (source != nullptr) position.Set(source->m[3][0], source->m[3][1], source->m[3][2]);
  const float dx = position.x - g.eyePos.x, dy = position.y - g.eyePos.y, dz = position.z - g.eyePos.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float fov = g.fieldOfView * kIsm2DrawPi / 180.0f;

  // Mode 0 decides by distance and mode 1 forces the mask; any other mode leaves it at 0. The
  // highlight overrides all of these except in pass 3.
  int32_t maskMode = 0;
  if (g.distanceMode == 0) maskMode = distance > kIsm2MaskDistance ? 1 : 0;
  else if (g.distanceMode == 1) maskMode = 1;
  if (g.highlight && pass != 3) maskMode = 2;

  float fade = 1.0f;
  if (pass == 3 && !g.highlight) {
    // The fade falls linearly with the view extent: 2.5 gives 0.5 * 0.925 = 0.4625, and from 5 on
    // it is 0, where the whole geometry is skipped and its shapes are counted as such. The
    // highlight turns the fade off.
    float e = std::sin(fov * 0.5f) * distance;
    if (e > 5.0f) e = 5.0f;
    fade = (1.0f - e / 5.0f) * 0.925f;
    if (fade < 0.0001f) {
      gR.stats.shapesSkipped += geo->shapeCount;
      return;
    }
  }
  const uint32_t toonShadow = ism2RtTextureOfRecord(ism2FileFindTextureByName(inst->model, "toon_shadow"));

  // Shapes are drawn from last to first, as are geometries in drawInstance. Testing before the
  // decrement lets the unsigned counter reach 0 and stop.
  for (uint32_t s = geo->shapeCount; s-- > 0;) {
    ISM2RUNTIMESHAPE* shape = &geo->ptShapes_[s];
    if (d.maskDraw && inst->faceShape != shape) continue;
    drawShape(d, inst, geo, shape, pass, maskMode, fade, distance, fov, toonShadow);
  }
}

void drawInstance(DrawState& d, ISM2RUNTIME* inst) {
  if (!ism2RtIsReady(inst) || inst->geometries == nullptr || inst->geometries->count == 0) return;
  // With the face tests on geometry and shape further down, this narrows a mask draw to the single
  // shape recorded in the toon pass.
  if (d.maskDraw && inst->faceInstance != inst) return;
  for (uint32_t i = inst->geometries->count; i-- > 0;) {
    ISM2RUNTIMEGEOMETRY* geo = &inst->geometries->ptGeometry_[i];
    if (d.maskDraw && inst->faceGeometry != geo) continue;
    drawGeometry(d, inst, geo);
  }
}

// Weighted sum of the first count matrices. The weights are used as given, without normalising,
// and out must not be one of the inputs because it is written before the later ones are read.
void blend(Matrix44* out, const Matrix44* const* m, const float* w, int count) {
  Ism2ScaleMatrix(out, *m[0], w[0]);
  for (int i = 1; i < count; ++i) {
    Matrix44 part;
    Ism2ScaleMatrix(&part, *m[i], w[i]);
    Ism2AddMatrices(out, *out, part);
  }
}

}  // namespace

// Life ---------------------------------------------------------------------------------------------------

bool CIsm2Runtime::CreateDrawOrder(int32_t capacity) {
  // The old queue goes first, so a failed call leaves none at all rather than the previous one.
  freeDrawOrder();
  if (capacity <= 0) return false;
  gR.order = new CIsm2DrawOrder();
  gR.order->capacity = capacity;
  for (Ism2DrawOrderEntry*& e : gR.order->entries) e = new Ism2DrawOrderEntry[static_cast<size_t>(capacity)]();
  // A batch never exceeds the capacity, so filling it in BeginFrame needs no allocation.
  gR.batch.reserve(static_cast<size_t>(capacity));
  return true;
}

bool CIsm2Runtime::CreateShaderContainer() {
  delete gR.container;
  gR.container = new CIsm2ShaderContainer();
  return true;
}

CIsm2ShaderContainer* CIsm2Runtime::GetShaderContainer() { return gR.container; }
CIsm2DrawOrder* CIsm2Runtime::GetDrawOrder() { return gR.order; }

bool CIsm2Runtime::InitializeWithoutShaders(int32_t capacity) {
  // Starting from a torn-down state lets this be called again, for instance with another capacity.
  Finalize();
  resetGrid();
  if (!CreateDrawOrder(capacity)) {
    QV_LOG_ERROR("model renderer: the draw order of %d entries cannot be made", capacity);
    return false;
  }
  CreateShaderContainer();
  gR.initialized = true;
  return true;
}

bool CIsm2Runtime::Initialize(int32_t capacity) {
  if (!InitializeWithoutShaders(capacity)) return false;
  gR.container->BuildOnDemand(libWinHostSoftwareFlag());
  return true;
}

void CIsm2Runtime::Finalize() {
  delete gR.container;
  gR.container = nullptr;
  freeDrawOrder();
  gR.batch.clear();
  gR.initialized = false;
}

bool CIsm2Runtime::IsInitialized() { return gR.initialized; }

// The caller owns the returned handle and gives it back through Ism2ReleaseRuntimeDB. Null means
// the model could not be bound.
CIsm2RuntimeDB* CIsm2Runtime::CreateRuntimeDB(Ism2Image model, uint32_t layers, bool grid) {
  auto* handle = new CIsm2RuntimeDB();
  if (!handle->Bind(model, layers, grid)) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void Ism2ReleaseRuntimeDB(CIsm2RuntimeDB** handle) {
  // Takes the address of the caller's pointer so that it can be cleared; a second release then
  // does nothing.
  if (handle == nullptr || *handle == nullptr) return;
  (*handle)->Unbind();
  delete *handle;
  *handle = nullptr;
}

// Pose updates -------------------------------------------------------------------------------------------

int32_t Ism2QueuePoseUpdate(CIsm2RuntimeDB* handle) {
  CIsm2DrawOrder* o = gR.order;
  // Returns -1 when there is no queue, the instance is not ready or the queue is full, and the
  // update is then not queued. Duplicates are not looked for: a handle queued twice takes two
  // entries.
  if (o == nullptr || handle == nullptr || handle->instance == nullptr || !ism2RtIsReady(handle->instance)) return -1;
  const int32_t b = o->current;
  if (o->counts[b] >= o->capacity) return -1;
  Ism2DrawOrderEntry& e = o->entries[b][o->counts[b]++];
  e = Ism2DrawOrderEntry{};
  e.position[0] = handle->instance->position.x;
  e.position[1] = handle->instance->position.y;
  e.position[2] = handle->instance->position.z;
  // Only the pointer is kept, so the handle must stay alive until BeginFrame has run the batch.
  e.handle = handle;
  return 0;
}

void Ism2ClearDrawOrder() {
  if (gR.order != nullptr) gR.order->counts[gR.order->current] = 0;
}

int32_t Ism2GetFrameSlot() { return gR.order != nullptr ? gR.order->frameSlot : 0; }

// Runs the queued pose updates into the next palette slot and swaps the two queues.
void CIsm2Runtime::BeginFrame() {
  CIsm2DrawOrder* o = gR.order;
  if (o == nullptr) return;
  const int32_t queued = o->current;
  // With nothing queued the slot does not advance either, so drawing goes on reading the palettes
  // of the last pose.
  if (o->counts[queued] == 0) return;
  o->current = static_cast<int16_t>(queued ^ 1);
  o->frameSlot = static_cast<int16_t>((o->frameSlot + 1) % kIsm2PaletteSlots);
  gR.batch.clear();
  for (int32_t i = 0; i < o->counts[queued]; ++i) gR.batch.push_back(o->entries[queued][i].handle);
  ism2RtRunUpdates(gR.batch.data(), static_cast<uint32_t>(gR.batch.size()), o->frameSlot);
  // The queue now current still has the count of its previous batch, which has to be cleared
  // before new entries go in.
  o->counts[o->current] = 0;
}

// Frustum test ---------------------------------------------------------------------------------------------

void CIsm2Runtime::FrustumTest(const Vector3& position, const Vector3& axisUp, const Vector3& axisView,
                               const Vector3& axisSide, float nearZ, float farZ, float fov, float aspect,
                               const Vector3& offset) {
  // The camera must be filled in completely before any row starts, since the rows read it from the
  // shared renderer. The field of view is in radians here, unlike the degrees that SetFieldOfView
  // takes.
  Grid& g = gR.grid;
  FrustumCamera& c = gR.camera;
  std::memset(g.flags, 0, sizeof g.flags);
  c.position.Set(position.x + offset.x, position.y + offset.y, position.z + offset.z);
  c.axes[0] = axisUp;
  c.axes[1] = axisView;
  c.axes[2] = axisSide;
  c.nearZ = nearZ;
  c.farZ = farZ;
  c.fov = fov;
  c.aspect = aspect;
  c.tanHalf = std::tan(fov * 0.5f);
  c.tanHalfAspect = c.tanHalf * aspect;
  c.diagonal = std::sqrt(g.cellSize[0] * g.cellSize[0] + g.cellSize[2] * g.cellSize[2]);
  if (ism2Globals().culling) {
    int32_t ids[32];
    bool started[32] = {};
    for (int32_t j = 0; j < 32; ++j) {
      void* argument = reinterpret_cast<void*>(static_cast<intptr_t>(j));
      started[j] = UtyUlthreadRuntime::CreateThread(&ids[j], "frustum test", frustumJob, argument);
      // Without the runtime (tools, tests) the row runs here, as a user-level thread would have.
      if (!started[j]) frustumJob(argument);
    }
    // Every started row is joined before the flags are read; a row still running could otherwise
    // add cells after the list was built.
    for (int32_t j = 0; j < 32; ++j)
      if (started[j]) UtyUlthreadRuntime::JoinThread(ids[j], nullptr);
  } else {
    // Without culling every cell is flagged, so drawing needs no separate path for it.
    std::memset(g.flags, 1, sizeof g.flags);
  }
  g.visibleCount = 0;
  // Walking the flags upwards yields the ascending list on which the joining of cell runs in
  // drawShape depends.
  for (int32_t i = 0; i < kIsm2GridCellCount; ++i)
    if (g.flags[i] != 0) g.visible[g.visibleCount++] = static_cast<uint16_t>(i);
}

uint8_t Ism2IsCellVisible(int32_t x, int32_t y, int32_t z) {
  if (!ism2Globals().culling) return 1;
  // With the single layer y is 0, so cell (3, 0, 5) is 3 * 32 + 5 = 101, the same index frustumRow
  // writes. An index outside the grid counts as not visible.
  const int32_t i = (x + y) * 32 + z;
  return i >= 0 && i < kIsm2GridCellCount ? gR.grid.flags[i] : 0;
}

int32_t Ism2GetVisibleCellCount() { return gR.grid.visibleCount; }
const uint16_t* Ism2GetVisibleCells() { return gR.grid.visible; }

// Model draw ---------------------------------------------------------------------------------------------

void Ism2DrawModel(CIsm2RuntimeDB* handle, int32_t blendMode, const Matrix44* modelViewProjection,
                   const Matrix44* modelView, const Matrix44* modelWorld, const Matrix44* root) {
  // The counters restart with each call, so Ism2GetDrawStats tells about the latest model only.
  gR.stats = Ism2DrawStats{};
  if (handle == nullptr) return;
  // From here on every return has to unlock the handle first.
  ISM2RUNTIME* r = handle->Lock();
  if (r == nullptr) return;
  if (!ism2RtIsReady(r)) {
    handle->Unlock();
    return;
  }
  const Ism2DrawGpu& gpu = ism2GetDrawGpu();
  DrawState d;
  d.first = r;
  d.software = libWinHostSoftwareFlag();
  d.blendMode = blendMode;
  d.mvp = modelViewProjection;
  d.mv = modelView;
  d.mw = modelWorld;
  d.root = root;
  for (int i = 0; i < 4; ++i) {
    d.storedColour[i] = r->colour[i];
    // The software path keeps the stored scale, while the other one divides by 255. There, a
    // stored alpha below 0.01 ends the draw just after this loop.
    d.colour[i] = d.software ? r->colour[i] : r->colour[i] / 255.0f;
  }
  if (d.colour[3] < kMinAlpha) {
    handle->Unlock();
    return;
  }

  const ISM2RUNTIMEGEOMETRY* firstGeometry = ism2RtGetGeometry(r, 0);
  Ism2Block faceRecord;
  // Pass 4 on the first geometry asks for the mask draw: the face is drawn again with its second
  // texture over the hair that marked the stencil. Unless the stencil mask is on and the record
  // and both textures exist, nothing is drawn.
  if (firstGeometry != nullptr && firstGeometry->drawPass == 4) {
    const Ism2RenderGlobals& g = ism2Globals();
    faceRecord = ism2BlockAt(r->model, r->faceTextureRecord);
    if (!g.stencilMask || !faceRecord || r->faceTexture == 0 || r->secondFaceTexture == 0) {
      handle->Unlock();
      return;
    }
    // The second texture is put into the model's own record, where the material binders find it,
    // so it must be put back after the draw or the normal face would keep it.
    ism2FileSetTextureHandle(faceRecord, r->secondFaceTexture);
    // Depth is ignored so that the hair in front does not hide the face; the stencil alone limits
    // where it appears.
    gpu.depth(kLibWinDepthAlways, kLibWinDepthWriteDisabled);
    // The geometry is drawn as an ordinary toon pass from here on, so a later mask draw needs pass
    // 4 to be set again.
    ism2RtSetDrawPass(r, 2, true);
    d.maskDraw = true;
  }

  drawInstance(d, r);
  // Attached instances share the main one's matrices and colour through the same state. The list
  // ends at the first null.
  for (uint32_t n = 0; ISM2RUNTIME* attached = ism2RtGetAttached(r, n); ++n) drawInstance(d, attached);

  if (d.maskDraw) {
    ism2FileSetTextureHandle(faceRecord, r->faceTexture);
    gpu.stencil(0, kLibWinStencilAlways, kLibWinStencilReplace);
  }
  handle->Unlock();
}

const Ism2DrawStats& Ism2GetDrawStats() { return gR.stats; }

// Software skinning ------------------------------------------------------------------------------------------

bool Ism2SoftwareSkin(ISM2RUNTIMEGEOMETRY* geometry, const Matrix44* joints, uint32_t jointCount) {
  // Skins the software copy in place, so the caller must have refreshed it with unskinned
  // vertices. False means it was left as it was.
  if (geometry == nullptr || geometry->ptVertexStream_ == nullptr) return false;
  ISM2RUNTIMEVERTEXSTREAM* vs = geometry->ptVertexStream_;
  if (vs->secondCopy == nullptr || vs->softwareCopy == nullptr || !vs->vertexStream || !vs->secondStream)
    return false;
  // Filling the whole palette with identity first keeps joints beyond the given ones from taking
  // matrices of the model skinned before.
  for (Matrix44& m : gR.palette) m = identity();
  uint32_t n = jointCount;
  if (n > kIsm2MaxSoftwareJoints) {
    // The palette has room for 170 matrices; the joints past it keep their rest pose. Logged once for
    // each joint count rather than every frame.
    if (gR.clampLogged != jointCount)
      QV_LOG_WARN("!!!!!!!!!! warning !!!!!!!!!! nJointLoop>MAX_ISN2_MODEL_BONE (%u joints, skinned with the first %u)",
                  jointCount, kIsm2MaxSoftwareJoints);
    gR.clampLogged = jointCount;
    n = kIsm2MaxSoftwareJoints;
  }
  if (joints != nullptr && n != 0) std::memcpy(gR.palette, joints, sizeof(Matrix44) * n);

  const Matrix44 rest = identity();
  const uint32_t skinStride = vs->secondStream.u32(20);
  // Uses the smaller of the two streams' vertex counts: 3200 bytes make 100 vertices, but with
  // only 90 skin records 90 are skinned.
  uint32_t vertices = vs->vertexBytes / kSoftwareStride;
  if (vs->secondStream.u32(16) < vertices) vertices = vs->secondStream.u32(16);
  // A skin record is four index bytes followed by four float weights, 20 bytes in all; a shorter
  // stride would read into the next record.
  if (skinStride < 20) return false;
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint8_t* skin = vs->secondCopy + static_cast<size_t>(v) * skinStride;
    float w[4];
    std::memcpy(w, skin + 4, sizeof w);
    const Matrix44* m[4];
    // An index past the palette is taken as a joint in its rest pose.
    for (int i = 0; i < 4; ++i) m[i] = skin[i] < kIsm2MaxSoftwareJoints ? &gR.palette[skin[i]] : &rest;
    Matrix44 blended;
    // The first weight near zero ends the list, so used weights must be packed to the front. A
    // vertex with one joint takes its matrix whole, whatever the first weight says.
    if (w[1] <= 1e-7f) blended = *m[0];
    else if (w[2] <= 1e-7f) blend(&blended, m, w, 2);
    else if (w[3] <= 1e-7f) blend(&blended, m, w, 3);
    else blend(&blended, m, w, 4);

    uint8_t* vertex = vs->softwareCopy + static_cast<size_t>(v) * kSoftwareStride;
    float p[3];
    std::memcpy(p, vertex, sizeof p);
    float out[3];
    for (int c = 0; c < 3; ++c)
      out[c] = p[0] * blended.m[0][c] + p[1] * blended.m[1][c] + p[2] * blended.m[2][c] + blended.m[3][c];
    std::memcpy(vertex, out, sizeof out);
    uint16_t h[3];
    std::memcpy(h, vertex + 12, sizeof h);
    // The normal is turned by the upper 3 by 3 part only, without the translation row, and is not
    // brought back to unit length.
    const float nIn[3] = {ism2HalfToFloat(h[0]), ism2HalfToFloat(h[1]), ism2HalfToFloat(h[2])};
    for (int c = 0; c < 3; ++c)
      h[c] = ism2FloatToHalf(nIn[0] * blended.m[0][c] + nIn[1] * blended.m[1][c] + nIn[2] * blended.m[2][c]);
    std::memcpy(vertex + 12, h, sizeof h);
  }
  return true;
}

// Holds the matrices of the geometry skinned last, with identity in the places it did not use.
const Matrix44* Ism2SoftwarePalette() { return gR.palette; }

// Setters --------------------------------------------------------------------------------------------------

void CIsm2Runtime::SetOverrideTextures(uint32_t albedo, uint32_t normal) {
  ism2Globals().overrideAlbedo = albedo;
  ism2Globals().overrideNormal = normal;
}
void CIsm2Runtime::SetEyePos(float x, float y, float z) { ism2Globals().eyePos.Set(x, y, z); }
void CIsm2Runtime::SetEyeDir(float x, float y, float z) { ism2Globals().eyeDir.Set(x, y, z); }
// Kept in degrees; drawGeometry converts it to radians when it draws.
void CIsm2Runtime::SetFieldOfView(float degrees) { ism2Globals().fieldOfView = degrees; }
void CIsm2Runtime::SetCameraLightFactor(float f) {
  float* c = ism2Globals().cameraLight;
  c[0] = c[1] = c[2] = f;
  c[3] = 0;
}
void CIsm2Runtime::SetLights(const float ambient[3], const float direction[3], const float colour[3]) {
  Ism2RenderGlobals& g = ism2Globals();
  g.ambient.Set(ambient[0], ambient[1], ambient[2]);
  g.lightDirection.Set(direction[0], direction[1], direction[2]);
  g.lightColour.Set(colour[0], colour[1], colour[2]);
}
// The light 0 setters pass through the shader container instead of the globals, so they belong
// after initialization.
void CIsm2Runtime::SetLight0Position(float x, float y, float z) { Ism2SetLight0Position(gR.container, x, y, z); }
void CIsm2Runtime::SetLight0Color(float r, float g, float b) { Ism2SetLight0Color(gR.container, r, g, b); }
void CIsm2Runtime::SetCulling(bool on) { ism2Globals().culling = on ? 1 : 0; }
void CIsm2Runtime::SetStencilMask(bool on) { ism2Globals().stencilMask = on ? 1 : 0; }
void CIsm2Runtime::SetHighlight(bool on) { ism2Globals().highlight = on ? 1 : 0; }
void CIsm2Runtime::SetDistanceMode(uint32_t mode) { ism2Globals().distanceMode = mode; }

void Ism2SetFogParams(float start, float end) {
  ism2Globals().fogStart = start;
  ism2Globals().fogEnd = end;
}
void Ism2SetFogColour(float r, float g, float b) { ism2Globals().fogColour.Set(r, g, b); }
void Ism2ResetDistanceMode() { ism2Globals().distanceMode = 0; }

// Works element by element, so out may be the input itself; blend relies on the same property when
// it adds into its own result with Ism2AddMatrices.
void Ism2ScaleMatrix(Matrix44* out, const Matrix44& m, float s) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = m.m[i][j] * s;
}
void Ism2ScaleVector4(float out[4], const float v[4], float s) {
  for (int i = 0; i < 4; ++i) out[i] = v[i] * s;
}
void Ism2AddMatrices(Matrix44* out, const Matrix44& a, const Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = a.m[i][j] + b.m[i][j];
}
void Ism2AddVectors(float out[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] + b[i];
}
