/*
 * Turns an evaluated animation frame into textured quads and draws them. ssaDrawBuild sorts the
 * parts by priority, makes a quad for each part that shows, and packs runs of equal texture and
 * blend type into batches whose vertices and indices live in work memory. ssaDraw then uploads the
 * object's transform and colour and issues the batches, so moving or tinting an object needs no
 * rebuild. ssaDrawBegin has to run before batches are drawn, either inside ssaDraw or by the
 * caller, and ssaDrawRelease gives all the memory back.
 */
#include "anim2d/ssa/SsaDraw.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaEval.h"
#include "anim2d/ssa/SsaSystem.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/math/VectorMath.h"
#include "graphics/matrix/MatrixStack.h"

namespace {

constexpr uint32_t kDepthLessEqual = 0xC00000;

bool hasSample(const SsaPart& p, int32_t track) { return p.tracks[track].count > 0 && p.tracks[track].keys != nullptr; }

// Reads the second int32 of the first key, which is the value in both SsaValueKey and SsaFlagKey
// but not in the other key layouts. A missing track reads as 0, so callers needing another
// default, such as a scale of 1, test hasSample first.
int32_t sampleOf(const SsaPart& p, int32_t track) {
  return hasSample(p, track) ? *(static_cast<const int32_t*>(p.tracks[track].keys) + 1) : 0;
}

// Appends in draw order and counts the runs as it goes: textures A, A, B, A with one blend type
// give a batchCount of 3. Only neighbours are compared, so equal quads further apart stay in
// separate batches and the drawing order is kept.
void appendQuad(SsaDrawObject* object, SsaQuad* quad) {
  if (object->last == nullptr) {
    object->first = object->last = quad;
    object->batchCount = 1;
    return;
  }
  if (object->last->texture != quad->texture || object->last->blendType != quad->blendType) ++object->batchCount;
  object->last->next = quad;
  object->last = quad;
}

// One part of the frame as a quad; nothing for a part that shows nothing.
void buildQuad(SsaDrawObject* object, const SsaAnimData& f, const SsaPart& p, const SsaTexture& texture,
               float spread) {
  const float s = static_cast<float>(f.scale);
  const int32_t scale = f.scale;
  const float x = sampleOf(p, kSsaPosX) / s, y = sampleOf(p, kSsaPosY) / s, angle = sampleOf(p, kSsaAngl) / s;
  const float sx = hasSample(p, kSsaScaX) ? sampleOf(p, kSsaScaX) / s : 1.0f;
  const float sy = hasSample(p, kSsaScaY) ? sampleOf(p, kSsaScaY) / s : 1.0f;
  float opacity = hasSample(p, kSsaTran) ? sampleOf(p, kSsaTran) / s : 1.0f;
  if (opacity > 1.0f) opacity = 1.0f;
  // Tested before anything is allocated, so a part that shows nothing adds no quad and cannot
  // split a batch.
  if (sx == 0.0f || sy == 0.0f || !(opacity > 0.0f) || sampleOf(p, kSsaHide) != 0) return;
  const bool flipH = sampleOf(p, kSsaFlph) != 0, flipV = sampleOf(p, kSsaFlpv) != 0;
  const int32_t ix = sampleOf(p, kSsaImgX) / scale, iy = sampleOf(p, kSsaImgY) / scale;
  const int32_t iw = sampleOf(p, kSsaImgW) / scale, ih = sampleOf(p, kSsaImgH) / scale;
  const int32_t fx = sampleOf(p, kSsaOrfX) / scale, fy = sampleOf(p, kSsaOrfY) / scale;

  auto* quad = static_cast<SsaQuad*>(ssaAllocMem(sizeof(SsaQuad)));
  if (quad == nullptr) return;
  std::memset(static_cast<void*>(quad), 0, sizeof(SsaQuad));
  quad->texture = texture.handle;
  quad->blendType = p.blendType;
  // The texture and blend type have to be set by now, because appendQuad compares them with the
  // previous quad to count batches; the geometry can follow later.
  appendQuad(object, quad);

  // Corners are relative to the part's origin, in the units of the source rectangle. With area
  // left 32 and right 96, originX 32 and no IMG or ORF samples, left is -32 and right is 96 - 32 -
  // 32 = 32. IMGW and IMGH move only the right and bottom edges.
  const int64_t left = -(static_cast<int64_t>(fx) + p.originX), top = -(static_cast<int64_t>(fy) + p.originY);
  const int64_t right = static_cast<int64_t>(p.area[2]) - p.area[0] + iw - fx - p.originX;
  const int64_t bottom = static_cast<int64_t>(p.area[3]) - p.area[1] + ih - fy - p.originY;
  // 0.0078125 is 1/128, so a priority of 64 with a spread of 1 gives z = 0.5, and a spread of 0
  // puts the parts at one depth.
  const float z = hasSample(p, kSsaPrio) ? static_cast<float>(sampleOf(p, kSsaPrio)) * 0.0078125f * spread : 0.0f;
  const float corners[4][2] = {{static_cast<float>(left), static_cast<float>(top)},
                               {static_cast<float>(right), static_cast<float>(top)},
                               {static_cast<float>(left), static_cast<float>(bottom)},
                               {static_cast<float>(right), static_cast<float>(bottom)}};
  for (int v = 0; v < 4; ++v) {
    quad->position[v][0] = corners[v][0];
    quad->position[v][1] = corners[v][1];
    quad->position[v][2] = z;
  }
  if (hasSample(p, kSsaVert)) {
    const SsaVertexKey& vert = *ssaVertexKeys(p.tracks[kSsaVert]);
    // The key's pairs go top-left, top-right, bottom-right, bottom-left; the quad's corners run
    // top-left, top-right, bottom-left, bottom-right.
    static constexpr int kCornerOfPair[4] = {0, 1, 3, 2};
    for (int pair = 0; pair < 4; ++pair) {
      // Offsets are added to the unscaled corners, so the part's scale and rotation in
      // writeVertices act on them too.
      quad->position[kCornerOfPair[pair]][0] += static_cast<float>(vert.offsets[2 * pair]);
      quad->position[kCornerOfPair[pair]][1] += static_cast<float>(vert.offsets[2 * pair + 1]);
    }
  }

  float rgb[4][3];
  for (auto& c : rgb) c[0] = c[1] = c[2] = 1.0f;
  if (hasSample(p, kSsaPcol)) {
    const SsaColorKey& col = *ssaColorKeys(p.tracks[kSsaPcol]);
    if (col.kind == 1 || col.kind == 2) {
      static constexpr int kColorOfCorner[4] = {0, 1, 3, 2};
      for (int v = 0; v < 4; ++v) {
        const uint32_t word = col.colors[col.kind == 2 ? kColorOfCorner[v] : 0];
        // The colour is applied to white, not to the texture's own colour. Multiply with the word
        // 0xFF0000FF keeps red at 255 and takes green and blue to 0, so the corner becomes 1, 0,
        // 0.
        const uint32_t applied = ssaColorApply(0xFFFFFFu, word, col.operation);
        for (int ch = 0; ch < 3; ++ch) rgb[v][ch] = static_cast<float>((applied >> (8 * ch)) & 0xFF) / 255.0f;
      }
    }
  }
  for (int v = 0; v < 4; ++v) {
    quad->color[v][0] = rgb[v][0];
    quad->color[v][1] = rgb[v][1];
    quad->color[v][2] = rgb[v][2];
    quad->color[v][3] = opacity;
  }

  // Source rectangles count in units of two texels. A texture entry narrower than two texels (an
  // entry never set) maps as if two wide rather than dividing by zero.
  const float halfW = static_cast<float>(texture.width / 2 > 0 ? texture.width / 2 : 1);
  const float halfH = static_cast<float>(texture.height / 2 > 0 ? texture.height / 2 : 1);
  // With a texture 256 wide, halfW is 128, and area left 32 and right 96 map to u 0.25 and 0.75.
  // IMGX and IMGY slide both edges, IMGW and IMGH only the far one.
  float ua = static_cast<float>(ix + p.area[0]) / halfW, va = static_cast<float>(iy + p.area[1]) / halfH;
  float ub = static_cast<float>(static_cast<int64_t>(iw) + p.area[2] + ix) / halfW;
  float vb = static_cast<float>(static_cast<int64_t>(ih) + p.area[3] + iy) / halfH;
  if (flipH) std::swap(ua, ub);
  if (flipV) std::swap(va, vb);
  const float uv[4][2] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
  std::memcpy(quad->uv, uv, sizeof uv);
  quad->x = x;
  quad->y = y;
  quad->scaleX = sx;
  quad->scaleY = sy;
  quad->angle = angle;
}

// Writes nine floats a vertex: position, colour, texture coordinates. Each corner is scaled,
// rotated, then moved to the part's position, while z passes through. The angle is negated: at a
// quarter turn (cosine 0, sine -1) and scale 1, the corner (10, 0) lands at (x, y - 10).
void writeVertices(const SsaQuad* quad, float* out) {
  const float c = std::cos(-quad->angle), s = std::sin(-quad->angle);
  for (int v = 0; v < 4; ++v, out += 9) {
    const float cx = quad->position[v][0], cy = quad->position[v][1];
    out[0] = quad->x + c * quad->scaleX * cx - s * quad->scaleY * cy;
    out[1] = quad->y + s * quad->scaleX * cx + c * quad->scaleY * cy;
    out[2] = quad->position[v][2];
    std::memcpy(out + 3, quad->color[v], 4 * sizeof(float));
    std::memcpy(out + 7, quad->uv[v], 2 * sizeof(float));
  }
}

// Groups the quad list into the batch array: runs of equal texture and blend type.
void buildBatches(SsaDrawObject* object) {
  if (object->batchCount <= 0) return;
  const size_t bytes = sizeof(SsaBatch) * static_cast<size_t>(object->batchCount);
  object->batches = static_cast<SsaBatch*>(ssaAllocMem(bytes));
  if (object->batches == nullptr) {
    object->batchCount = 0;
    return;
  }
  std::memset(static_cast<void*>(object->batches), 0, bytes);
  int32_t b = 0;
  for (const SsaQuad* q = object->first; q != nullptr && b < object->batchCount; ++b) {
    SsaBatch& batch = object->batches[b];
    batch.texture = q->texture;
    batch.blendType = q->blendType;
    int32_t quads = 0;
    const SsaQuad* end = q;
    while (end != nullptr && end->texture == q->texture && end->blendType == q->blendType) {
      ++quads;
      end = end->next;
    }
    void* vertices = ssaWorkAlloc(static_cast<size_t>(quads) * 4 * kSsaVertexBytes);
    const uint32_t vertexSegment = ssaWorkSegment();
    auto* indices = static_cast<uint16_t*>(ssaWorkAlloc(static_cast<size_t>(quads) * 6 * sizeof(uint16_t)));
    const uint32_t indexSegment = ssaWorkSegment();
    // A run without memory stays in the array with null pointers, which ssaDrawBatch skips; moving
    // q to the end of the run keeps the later batches matched to their quads.
    if (vertices == nullptr || indices == nullptr) {
      ssaWorkFree(vertices);
      ssaWorkFree(indices);
      q = end;
      continue;
    }
    batch.vertices = vertices;
    batch.indices = indices;
    batch.vertexSegment = vertexSegment;
    batch.indexSegment = indexSegment;
    batch.vertexCount = quads * 4;
    batch.indexCount = quads * 6;
    auto* out = static_cast<float*>(vertices);
    for (int32_t n = 0; n < quads; ++n, q = q->next) {
      writeVertices(q, out + n * 36);
      const uint16_t base = static_cast<uint16_t>(n * 4);
      // Two triangles over corners 0, 1, 2 and 1, 2, 3, so the second quad of a batch gets 4, 5,
      // 6, 5, 6, 7. They wind in opposite directions, so culling either facing would lose half of
      // the quad. With 999 parts, the root undrawn, the highest index is 998 * 4 - 1 = 3991, well
      // inside 16 bits.
      const uint16_t strip[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 3)};
      std::memcpy(indices + n * 6, strip, sizeof strip);
    }
  }
}

}  // namespace

// Sorts ids and priorities together, lowest priority first, so higher ones are drawn later. Entry
// 0 belongs to the root and is left untouched. The swaps can reorder equal priorities: 5, 5, 3
// becomes 3 followed by the two fives exchanged, so a different sort could change which of them is
// drawn last.
void ssaSortParts(const SsaAnimData* frame, int32_t* ids, int32_t* priorities, int32_t frameIndex) {
  if (frame == nullptr || frame->parts == nullptr || ids == nullptr || priorities == nullptr) return;
  const uint32_t count = frame->partCount;
  for (uint32_t i = 1; i < count; ++i) {
    const SsaPart& p = frame->parts[i];
    ids[i] = p.id;
    const SsaTrack& prio = p.tracks[kSsaPrio];
    if (p.type == kSsaPartTop) {
      priorities[i] = 128;
    } else if (prio.count <= 0 || prio.keys == nullptr) {
      priorities[i] = 0;
    } else if (static_cast<uint32_t>(prio.count) == frame->frameCount + 1 && frameIndex >= 0 &&
               frameIndex < prio.count) {
      // A track with one key for each frame from 0 to frameCount is read by index. An evaluated
      // frame fits this too: its frameCount is 0, the track holds one sample and the index is 0.
      priorities[i] = ssaValueKeys(prio)[frameIndex].value;
    } else {
      priorities[i] = ssaEvalValueTrack(prio, kSsaPrio, frameIndex, frame->scale);
    }
  }
  if (count <= 2) return;
  for (uint32_t i = 1; i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      if (priorities[j] < priorities[i]) {
        std::swap(priorities[i], priorities[j]);
        std::swap(ids[i], ids[j]);
      }
    }
  }
}

// Room for n frames, each as partCount ids followed by partCount priorities. It is zeroed because
// ssaSortParts does not write entry 0 of either.
int32_t* ssaAllocIdPrioArrays(int32_t n, uint32_t partCount) {
  if (n <= 0 || partCount == 0) return nullptr;
  const size_t bytes = sizeof(int32_t) * 2 * static_cast<size_t>(n) * partCount;
  auto* arrays = static_cast<int32_t*>(ssaAllocMem(bytes));
  if (arrays != nullptr) std::memset(arrays, 0, bytes);
  return arrays;
}

void ssaFreeIdPrioArrays(int32_t* arrays) {
  if (arrays != nullptr) ssaFreeMem(arrays);
}

// Draw orders for frames 0 to frameCount in one block, to be given back with ssaFreeIdPrioArrays.
// With 5 parts, frame 2 has its ids in entries 20 to 24 and its priorities in 25 to 29. A frame
// count of INT32_MAX is refused because adding one would overflow.
int32_t* ssaDataEvalDrawOrders(const SsaAnimData* all) {
  if (all == nullptr || all->parts == nullptr || all->partCount == 0 || all->frameCount >= INT32_MAX) return nullptr;
  const int32_t frames = static_cast<int32_t>(all->frameCount) + 1;
  int32_t* arrays = ssaAllocIdPrioArrays(frames, all->partCount);
  if (arrays == nullptr) return nullptr;
  for (int32_t k = 0; k < frames; ++k) {
    int32_t* ids = arrays + 2 * static_cast<size_t>(k) * all->partCount;
    ssaSortParts(all, ids, ids + all->partCount, k);
  }
  return arrays;
}

SsaDrawObject* ssaDrawBuild(const SsaAnimData* frame, float partSpread, const SsaTexture* textures,
                            uint32_t textureCount) {
  if (frame == nullptr || frame->parts == nullptr || frame->partCount == 0) return nullptr;
  const SsaPart& root = frame->parts[0];
  if (root.type == kSsaPartRoot && sampleOf(root, kSsaHide) != 0) return nullptr;
  float rootOpacity = hasSample(root, kSsaTran) ? sampleOf(root, kSsaTran) / static_cast<float>(frame->scale) : 1.0f;
  if (rootOpacity > 1.0f) rootOpacity = 1.0f;

  const uint32_t count = frame->partCount;
  int32_t* arrays = ssaAllocIdPrioArrays(1, count);
  int32_t* ids = arrays;
  int32_t* priorities = arrays != nullptr ? arrays + count : nullptr;
  // Does nothing when the arrays could not be allocated; the loop below then takes the parts in
  // table order.
  ssaSortParts(frame, ids, priorities, 0);
  if (!(rootOpacity > 0.0f)) {
    ssaFreeIdPrioArrays(arrays);
    return nullptr;
  }
  auto* object = static_cast<SsaDrawObject*>(ssaAllocMem(sizeof(SsaDrawObject)));
  if (object == nullptr) {
    ssaFreeIdPrioArrays(arrays);
    return nullptr;
  }
  std::memset(static_cast<void*>(object), 0, sizeof(SsaDrawObject));
  object->scaleX = object->scaleY = 1.0f;
  object->r = object->g = object->b = object->a = 1.0f;

  // Starts at 1 because the root is not drawn. The sorted list holds part ids, not indices, so
  // each is looked up in the table, and the first part with that id is taken.
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t j = i;
    if (ids != nullptr) {
      for (uint32_t k = 1; k < count; ++k) {
        if (frame->parts[k].id == ids[i]) {
          j = k;
          break;
        }
      }
    }
    const SsaPart& p = frame->parts[j];
    if (sampleOf(p, kSsaHide) != 0) continue;
    if (p.texture < 0 || textures == nullptr || static_cast<uint32_t>(p.texture) >= textureCount) continue;
    buildQuad(object, *frame, p, textures[p.texture], partSpread);
  }
  buildBatches(object);
  ssaFreeIdPrioArrays(arrays);
  return object;
}

// Batches go before their array, since the work memory pointers are stored in it, and each quad's
// next is read before the quad is freed. The result is true in every case, null included.
bool ssaDrawRelease(SsaDrawObject* object) {
  if (object == nullptr) return true;
  for (int32_t b = 0; object->batches != nullptr && b < object->batchCount; ++b) ssaDrawFreeBatch(&object->batches[b]);
  if (object->batches != nullptr) ssaFreeMem(object->batches);
  for (SsaQuad* q = object->first; q != nullptr;) {
    SsaQuad* next = q->next;
    ssaFreeMem(q);
    q = next;
  }
  ssaFreeMem(object);
  return true;
}

void ssaDrawSetTransform(SsaDrawObject* object, float x, float y, float z, float rotationX, float rotationY,
                         float rotationZ, float scaleX, float scaleY) {
  if (object == nullptr) return;
  ssaDrawSetPosition(object, x, y, z);
  ssaDrawSetRotation(object, rotationX, rotationY, rotationZ);
  ssaDrawSetScale(object, scaleX, scaleY);
}

void ssaDrawSetColor(SsaDrawObject* object, float r, float g, float b, float a) {
  if (object == nullptr) return;
  object->r = r;
  object->g = g;
  object->b = b;
  object->a = a;
}

void ssaDrawSetRotation(SsaDrawObject* object, float x, float y, float z) {
  if (object == nullptr) return;
  object->rotationX = x;
  object->rotationY = y;
  object->rotationZ = z;
}

void ssaDrawSetPosition(SsaDrawObject* object, float x, float y, float z) {
  if (object == nullptr) return;
  object->x = x;
  object->y = y;
  object->z = z;
}

void ssaDrawSetScale(SsaDrawObject* object, float x, float y) {
  if (object == nullptr) return;
  object->scaleX = x;
  object->scaleY = y;
}

// Sets the state that the batches share. A caller drawing many objects can call this once, pass
// kSsaDrawCallerBegins to each ssaDraw and finish with ssaDrawEnd.
void ssaDrawBegin() {
  SsaSystem* system = ssaGetSystem();
  if (system == nullptr || system->gpuContext == nullptr) return;
  LibWinContext* context = system->gpuContext;
  libWinSetCullMode(context, 0);
  libWinSetFrontDepthFunc(context, kDepthLessEqual);
  libWinSetBackDepthFunc(context, kDepthLessEqual);
  libWinSetVertexProgram(context, system->vertexProgram);
}

void ssaDrawEnd() {
  SsaSystem* system = ssaGetSystem();
  if (system == nullptr || system->gpuContext == nullptr) return;
  libWinSetVertexProgram(system->gpuContext, nullptr);
  libWinSetFragmentProgram(system->gpuContext, nullptr);
}

bool ssaDraw(const SsaDrawObject* object, uint32_t flags) {
  if (object == nullptr || object->batchCount == 0) return true;
  SsaSystem* system = ssaGetSystem();
  if (system == nullptr || system->gpuContext == nullptr || system->vertexProgram == nullptr) return true;
  const bool own = (flags & kSsaDrawCallerBegins) == 0;
  if (own) ssaDrawBegin();

  grMatrixMode(kGrMatrixModelView);
  grMatrixPush();
  // Row vectors: a corner is scaled, rotated about Z, X and Y, then moved.
  Matrix44 model;
  if (object->scaleX == 1.0f && object->scaleY == 1.0f)
    mtxIdentity(&model);
  else
    mtxScaling(&model, Vector3{object->scaleX, object->scaleY, 1.0f});
  if (object->rotationX != 0.0f || object->rotationY != 0.0f || object->rotationZ != 0.0f) {
    Matrix44 r;
    // Each product is written back into model, so the order of these lines is the order of the
    // turns, and changing it gives another pose once two angles are non-zero.
    mtxRotationZ(&r, object->rotationZ)->Multiply(&model, model);
    mtxRotationX(&r, object->rotationX)->Multiply(&model, model);
    mtxRotationY(&r, object->rotationY)->Multiply(&model, model);
  }
  Matrix44 move;
  move.SetTranslation(Vector3{object->x, object->y, object->z})->Multiply(&model, model);
  grMatrixMultiply(model);

  Matrix44 mvp;
  grMatrixGetMVP(&mvp);
  const float color[4] = {object->r, object->g, object->b, object->a};
  void* uniforms = nullptr;
  // Written once for all the batches below, which change only the fragment program, texture and
  // vertex stream.
  libWinGetVertexUniformBuffer(system->gpuContext, &uniforms);
  libWinSetUniformData(uniforms, system->modelViewProj, 0, 16, &mvp.m[0][0]);
  libWinSetUniformData(uniforms, system->modelColor, 0, 4, color);
  for (int32_t b = 0; object->batches != nullptr && b < object->batchCount; ++b) ssaDrawBatch(&object->batches[b], false);

  grMatrixPop();
  if (own) ssaDrawEnd();
  return true;
}

// With keepBlend the fragment program already bound stays in use, and the batch's blend type only
// has to be in range.
void ssaDrawBatch(const SsaBatch* batch, bool keepBlend) {
  SsaSystem* system = ssaGetSystem();
  if (batch == nullptr || system == nullptr || system->gpuContext == nullptr) return;
  if (batch->vertices == nullptr || batch->indices == nullptr || batch->texture == nullptr || batch->indexCount <= 0)
    return;
  // A blend type without a program draws nothing.
  if (batch->blendType < 0 || batch->blendType >= kSsaBlendTypes) return;
  LibWinContext* context = system->gpuContext;
  if (!keepBlend) libWinSetFragmentProgram(context, system->fragmentPrograms[batch->blendType]);
  libWinSetFragmentTexture(context, 0, batch->texture);
  const uint32_t vertexBytes = static_cast<uint32_t>(batch->vertexCount) * kSsaVertexBytes;
  const uint32_t indexBytes = static_cast<uint32_t>(batch->indexCount) * sizeof(uint16_t);
  if (system->workGpu.resolve == nullptr) {
    libWinSetVertexStream(context, 0, batch->vertices);
    libWinDraw(context, kLibWinPrimTriangles, kLibWinIndex16, batch->indices, static_cast<uint32_t>(batch->indexCount));
    return;
  }
  uint32_t vertexBuffer = 0, vertexOffset = 0, indexBuffer = 0, indexOffset = 0;
  // Bytes the work memory no longer holds (overwritten since the batch was built) are not drawn.
  if (!ssaWorkResolve(batch->vertexSegment, batch->vertices, vertexBytes, &vertexBuffer, &vertexOffset) ||
      !ssaWorkResolve(batch->indexSegment, batch->indices, indexBytes, &indexBuffer, &indexOffset))
    return;
  libWinSetVertexStreamAt(context, 0, vertexBuffer, vertexOffset);
  libWinDrawIndicesAt(context, kLibWinPrimTriangles, kLibWinIndex16, indexBuffer, indexOffset,
                      static_cast<uint32_t>(batch->indexCount));
}

// Clears the pointers and counts so that the batch can stay in its array: ssaDrawBatch skips it,
// and ssaDrawRelease may pass over it again. That needs ssaWorkFree to accept null.
void ssaDrawFreeBatch(SsaBatch* batch) {
  if (batch == nullptr) return;
  ssaWorkFree(batch->vertices);
  ssaWorkFree(batch->indices);
  batch->vertices = nullptr;
  batch->indices = nullptr;
  batch->vertexCount = 0;
  batch->indexCount = 0;
}

// Works on the low three bytes; the top byte of color is the strength, from 0 to 1, and an unknown
// operation returns base unchanged. For example, subtracting 0xFF000040 from 0xFFFFFF takes red
// from 255 to 191 and leaves green and blue, giving 0xFFFFBF.
uint32_t ssaColorApply(uint32_t base, uint32_t color, int32_t operation) {
  if (operation < 0 || operation > 3) return base;
  const float strength = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const float b = static_cast<float>((base >> (8 * ch)) & 0xFF);
    const float c = static_cast<float>((color >> (8 * ch)) & 0xFF);
    float v;
    switch (operation) {
      case 0:
        v = b * (1.0f - strength) + c * strength;
        break;
      case 1:
        v = c * strength * b / 255.0f;
        break;
      case 2:
        v = b + c * strength;
        break;
      default:
        v = b - c * strength;
        break;
    }
    // Truncates, then clamps, since add can pass 255 and subtract can fall below 0: 200 + 100 at
    // full strength ends at 255.
    const int32_t i = static_cast<int32_t>(v);
    out |= static_cast<uint32_t>(i < 0 ? 0 : i > 255 ? 255 : i) << (8 * ch);
  }
  return out;
}
