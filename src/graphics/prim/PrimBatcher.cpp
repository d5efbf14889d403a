#include "graphics/prim/PrimBatcher.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinStreamBuffer.h"
#include "graphics/math/HalfFloat.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimInternal.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/system/EngineConfig.h"

namespace {

PrimContext* gContext = nullptr;

constexpr uint32_t kKindTriangles = kLibWinPrimTriangles;
constexpr uint32_t kKindLines = kLibWinPrimLines;
constexpr uint32_t kKindPoints = kLibWinPrimPoints;
// One entry for each 32-byte vertex the frame's vertex space holds.
constexpr int32_t kPrimUnitRingBytes = kPrimVertexBufferBytes / 32 * 4;

// Vertices, indices and GPU kind of one draw call.
struct Shape {
  int64_t vertices;
  int64_t indices;
  uint32_t kind;
};

bool shapeOf(int32_t type, int32_t n, Shape* out) {
  const int64_t c = n;
  switch (type) {
    case kPrimTriangles:
      *out = {3 * c, 3 * c, kKindTriangles};
      return true;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
      *out = {c + 2, 3 * c, kKindTriangles};
      return true;
    case kPrimLines:
      *out = {2 * c, 2 * c, kKindLines};
      return true;
    case kPrimLineStrip:
      *out = {c + 1, 2 * c, kKindLines};
      return true;
    case kPrimLineLoop:
      *out = {c, 2 * c, kKindLines};
      return true;
    case kPrimPoints:
      *out = {c, c, kKindPoints};
      return true;
    default:
      return false;
  }
}

uint32_t depthCode(int32_t compare) {
  static constexpr uint32_t kCodes[9] = {0x1C00000, 0,        0x400000,  0x800000, 0xC00000,
                                         0x1000000, 0x1400000, 0x1800000, 0x1C00000};
  return kCodes[compare];
}

void resetBatch(PrimContext& c) {
  c.batchFirstIndex = c.frameIndexCount;
  c.batchStart = c.write;
  c.batchIndexCount = 0;
  c.batchVertexCount = 0;
  c.texture = nullptr;
  c.texture2 = nullptr;
  c.unitCount = 0;
  c.unit = 0;
  c.batchFirstUnit = c.unitWrite;
  c.unitRuns.clear();
}

// What a driver that builds fragment code per sampler state keys that code on, for one texture:
// format, mip chain, filters, wrap modes and whether each side is a power of two.
uint64_t samplingClass(const GpuTexture* texture) {
  const LibWinTexture* t = texture != nullptr ? texture->texture : nullptr;
  if (t == nullptr) return 0;
  const auto pot = [](uint32_t n) { return n != 0 && (n & (n - 1)) == 0 ? 1u : 0u; };
  const uint64_t sampler = static_cast<uint64_t>(t->minFilter & 0xFFFF) << 48 |
                           static_cast<uint64_t>(t->magFilter & 0xFFFF) << 32 |
                           static_cast<uint64_t>(t->wrapU & 0xFFFF) << 16 | static_cast<uint64_t>(t->wrapV & 0xFFFF);
  const uint64_t image = static_cast<uint64_t>(t->format) << 3 | (t->mipCount > 1 ? 4u : 0u) | pot(t->width) << 1 |
                         pot(t->height);
  return sampler * 0x9E3779B97F4A7C15ull ^ image;
}

// The units a batch of several textures binds, in a layout that depends only on the set of textures:
// ordered by sampling class (then by GL name), every unit past the last filled with the last texture.
// A driver that compiles fragment code per combination of the bound textures' sampler states then
// sees one combination per set of classes, whatever order the textures came in and whatever the
// units held before; `remap` takes each unit the vertices name to its unit in the layout.
void unitLayout(const PrimContext& c, const GpuTexture* bound[kPrimTextureUnits], uint32_t remap[kPrimTextureUnits]) {
  int32_t order[kPrimTextureUnits];
  uint64_t classes[kPrimTextureUnits];
  uint32_t names[kPrimTextureUnits];
  // Bounded here too: the sort's unrolled paths for longer ranges would otherwise be compiled (and
  // warned about) as if they could run past the arrays.
  const int32_t count = std::min(c.unitCount, kPrimTextureUnits);
  for (int32_t i = 0; i < count; ++i) {
    order[i] = i;
    classes[i] = samplingClass(c.units[i]);
    names[i] = c.units[i] != nullptr && c.units[i]->texture != nullptr ? c.units[i]->texture->glName : 0;
  }
  std::sort(order, order + count, [&](int32_t a, int32_t b) {
    return classes[a] != classes[b] ? classes[a] < classes[b] : names[a] < names[b];
  });
  for (int32_t k = 0; k < kPrimTextureUnits; ++k) {
    const int32_t from = order[std::min(k, c.unitCount - 1)];
    bound[k] = c.units[from];
    if (k < c.unitCount) remap[from] = static_cast<uint32_t>(k);
  }
}

int32_t strideSlot(int32_t stride) { return stride == 24 ? 0 : stride == 32 ? 1 : 2; }

void applyDepthAndCull(const PrimContext& c) {
  if (grGetDepthStencil() != nullptr) {
    if (c.depthCompare >= 0 && c.depthCompare <= 8) {
      grSetDepthFunc(depthCode(c.depthCompare));
      grSetDepthWrite(c.depthWrite ? 1 : 0);
    }
  } else {
    grSetDepthFunc(depthCode(8));
    grSetDepthWrite(0);
  }
  if (c.cull == 1 || c.cull == 2)
    grSetCullMode(static_cast<uint32_t>(c.cull));
  else if (c.cull == 0 || c.cull == 3)
    grSetCullMode(0);
}

void flush(PrimContext& c) {
  if (c.batchIndexCount == 0) return;
  LibWinContext* context = grGetContext();
  grSetViewport(c.viewportX, c.viewportY, static_cast<int32_t>(c.viewportWidth),
                static_cast<int32_t>(c.viewportHeight));
  applyDepthAndCull(c);
  const uint32_t polygonMode = c.batchKind == kKindLines ? 0x8000 : c.batchKind == kKindPoints ? 0x18000 : 0;
  if (polygonMode != 0) libWinStateNoOp(context, polygonMode);

  const int32_t target = grGetTargetKind() == 1 || grGetTargetKind() == 2 ? grGetTargetKind() : 0;
  (void)target;  // one instance serves every target kind (PrimShaderSet)
  const int32_t mask = c.outputMask >= 0 && c.outputMask < kPrimOutputMasks ? c.outputMask : 0;
  const int32_t blend = c.blend >= 0 && c.blend < kPrimBlendModes ? c.blend : 0;
  PrimShaderSet& s = c.shaders;
  const int32_t strideIndex = strideSlot(c.batchStride);
  if (c.unitCount > 1) {
    const GpuTexture* bound[kPrimTextureUnits];
    uint32_t remap[kPrimTextureUnits];
    unitLayout(c, bound, remap);
    uint32_t* entry = c.unitRing[c.slot] + c.batchFirstUnit;
    for (const PrimContext::UnitRun& run : c.unitRuns) entry = std::fill_n(entry, run.vertices, remap[run.unit]);
    libWinSetVertexProgram(context, s.unitsVertex);
    libWinSetFragmentProgram(context, s.unitsFragments[mask][blend]);
    for (int32_t unit = 0; unit < kPrimTextureUnits; ++unit) libWinSetFragmentTexture(context, unit, bound[unit]);
    libWinSetUniformData(nullptr, s.unitsMvp, 0, 16, c.mvpData);
  } else if (c.drawMode != 0 || c.texture == nullptr) {
    libWinSetVertexProgram(context, s.untextured[strideIndex]);
    libWinSetFragmentProgram(context, s.fragments[kPrimFragUntextured][mask][blend]);
    libWinSetUniformData(nullptr, s.untexturedMvp, 0, 16, c.mvpData);
  } else {
    int32_t variant = c.variant >= 0 && c.variant < kPrimVariants ? c.variant : 0;
    if (variant >= 2 && c.batchStride != 40) {
      QV_LOG_WARN("prim: vertex variant %d needs extended vertices; drawn as variant 0", variant);
      variant = 0;
    }
    const int32_t program = variant == 0 ? (c.alphaRender ? kPrimFragAlphaRender : kPrimFragTextured)
                                         : kPrimFragEx0 + variant - 1;
    if (!primShaderEnsureVariant(s, variant) || !primShaderEnsureFragment(s, program)) {
      resetBatch(c);  // nothing to draw it with (logged once)
      return;
    }
    libWinSetVertexProgram(context, s.textured[variant][c.batchStride == 40 ? 1 : 0]);
    libWinSetFragmentProgram(context, s.fragments[program][mask][blend]);
    libWinSetFragmentTexture(context, 0, c.texture);
    if (variant == 3) libWinSetFragmentTexture(context, 1, c.texture2);
    libWinSetUniformData(nullptr, s.texturedMvp[variant], 0, 16, c.mvpData);
  }
  if (c.mapped) {
    libWinSetVertexStreamAt(context, 0, c.vertexBuffers[c.slot],
                            static_cast<uint32_t>(c.batchStart - c.vertexRing[c.slot]));
    if (c.unitCount > 1)
      libWinSetVertexStreamAt(context, 1, c.unitBuffers[c.slot], static_cast<uint32_t>(c.batchFirstUnit) * 4u);
    libWinDrawIndicesAt(context, c.batchKind, kLibWinIndex16, c.indexBuffers[c.slot],
                        static_cast<uint32_t>(c.batchFirstIndex) * 2u, static_cast<uint32_t>(c.batchIndexCount));
  } else {
    libWinSetVertexStream(context, 0, c.batchStart);
    if (c.unitCount > 1) libWinSetVertexStream(context, 1, c.unitRing[c.slot] + c.batchFirstUnit);
    libWinDraw(context, c.batchKind, kLibWinIndex16, c.indexRing[c.slot] + c.batchFirstIndex,
               static_cast<uint32_t>(c.batchIndexCount));
  }
  ++c.frameDrawCalls;
  if (polygonMode != 0) libWinStateNoOp(context, 0);
  resetBatch(c);
}

int32_t frameVertexBytes(const PrimContext& c) {
  return c.frameVertexBase + static_cast<int32_t>(c.write - c.vertexRing[c.slot]);
}

// A mapped buffer of at least `need` bytes for the current slot, in place of the one it has: the
// pending batch is drawn first (its vertices stay in the old buffer, which the driver keeps while
// draws read it), and the frame goes on at the start of the new one. False, the slot unchanged,
// when the driver makes none.
bool growSlot(PrimContext& c, int64_t need) {
  flush(c);
  int64_t bytes = std::max<int64_t>(c.vertexCapacity[c.slot], kPrimRingFirstVertexBytes);
  while (bytes < need) bytes *= 2;
  bytes = std::min<int64_t>(bytes, kPrimVertexBufferBytes);
  uint32_t name = 0;
  void* memory = nullptr;
  if (!libWinMappedBufferCreate(static_cast<uint32_t>(bytes), &name, &memory)) {
    QV_LOG_WARN("prim: the ring slot cannot grow to %lld bytes", static_cast<long long>(bytes));
    return false;
  }
  QV_LOG_INFO("prim: ring slot %d grows to %lld KiB", c.slot, static_cast<long long>(bytes / 1024));
  c.frameVertexBase = frameVertexBytes(c);
  libWinStreamBufferDelete(c.vertexBuffers[c.slot]);
  c.vertexBuffers[c.slot] = name;
  c.vertexRing[c.slot] = static_cast<uint8_t*>(memory);
  c.vertexCapacity[c.slot] = static_cast<int32_t>(bytes);
  c.write = c.vertexRing[c.slot];
  resetBatch(c);
  return true;
}

// Whether `bytes` more vertex bytes, starting `align` bytes past the write position, fit the frame;
// grows the slot where the frame has room left but the slot's buffer does not.
bool vertexRoom(PrimContext& c, int64_t align, int64_t bytes) {
  if (frameVertexBytes(c) + align + bytes > kPrimVertexBufferBytes) return false;
  const int64_t at = c.write - c.vertexRing[c.slot] + align;
  return at + bytes <= c.vertexCapacity[c.slot] || (c.mapped && growSlot(c, bytes));
}

// The checks every append shares. A change of kind or vertex size starts a new batch; running past
// the frame's vertex or index space flushes and refuses.
bool makeRoom(PrimContext& c, uint32_t kind, int32_t stride, int64_t vertices, int64_t indices) {
  if (indices >= kPrimRingIndices || vertices > kPrimBatchVertexLimit) return false;
  if (kind != c.batchKind) {
    flush(c);
    c.batchKind = kind;
  }
  // Vertices of another size cannot share the batch's program.
  if (stride != c.batchStride) {
    flush(c);
    c.batchStride = stride;
  }
  if (!vertexRoom(c, 0, vertices * stride) || c.frameIndexCount + indices > kPrimRingIndices) {
    flush(c);
    return false;
  }
  return true;
}

// Plainly textured batches of 32-byte vertices take several textures, each on a unit of its own; the
// other programs sample one (or a fixed pair).
bool takesUnits(PrimContext& c) {
  return c.batchStride == 32 && c.drawMode == 0 && c.variant == 0 && !c.alphaRender &&
         primShaderEnsureUnits(c.shaders);
}

// The unit the next vertices sample `texture` from: the batch's own, a free one, or after a flush
// the first of a new batch. Without a texture, or next to a batch without one, only the same
// texture shares the batch.
void takeTexture(PrimContext& c, const GpuTexture* texture) {
  for (int32_t unit = 0; unit < c.unitCount; ++unit) {
    if (c.units[unit] == texture) {
      c.unit = static_cast<uint32_t>(unit);
      return;
    }
  }
  if (texture == c.texture) return;  // both null
  if (texture != nullptr && c.texture != nullptr && c.unitCount < kPrimTextureUnits && takesUnits(c)) {
    c.units[c.unitCount] = texture;
    c.unit = static_cast<uint32_t>(c.unitCount++);
    return;
  }
  flush(c);
  c.texture = texture;
  c.units[0] = texture;
  c.unitCount = texture != nullptr ? 1 : 0;
  c.unit = 0;
}

// A batch spans at most 65,536 vertices: indices are relative to its start.
void keepIndexable(PrimContext& c, int64_t vertices) {
  if (c.batchVertexCount + vertices > kPrimBatchVertexLimit) flush(c);
}

void writeVertex(uint8_t* out, const float* xyzw, const float* rgba, const float* uv, const float* uv2, bool flipV,
                 bool flipV2) {
  std::memcpy(out, xyzw, 16);
  floatToHalf4(rgba, reinterpret_cast<uint16_t*>(out + 16));
  if (uv != nullptr) {
    const float t[2] = {uv[0], flipV ? 1.0f - uv[1] : uv[1]};
    std::memcpy(out + 24, t, 8);
  }
  if (uv2 != nullptr) {
    const float t[2] = {uv2[0], flipV2 ? 1.0f - uv2[1] : uv2[1]};
    std::memcpy(out + 32, t, 8);
  }
}

void writeIndices(uint16_t* out, int32_t type, int32_t n, int32_t base) {
  const auto put = [&](int32_t v) { *out++ = static_cast<uint16_t>(v); };
  switch (type) {
    case kPrimTriangleStrip:
      for (int32_t i = 0; i < n; ++i) {
        if ((n - i) % 2 == 0) {
          put(base + i);
          put(base + i + 2);
          put(base + i + 1);
        } else {
          put(base + i);
          put(base + i + 1);
          put(base + i + 2);
        }
      }
      break;
    case kPrimTriangleFan:
      for (int32_t i = 0; i < n; ++i) {
        put(base);
        put(base + i + 2);
        put(base + i + 1);
      }
      break;
    case kPrimLineStrip:
      for (int32_t i = 0; i < n; ++i) {
        put(base + i);
        put(base + i + 1);
      }
      break;
    case kPrimLineLoop:
      for (int32_t i = 0; i + 1 < n; ++i) {
        put(base + i);
        put(base + i + 1);
      }
      put(base);
      put(base + n - 1);
      break;
    default: {
      Shape shape{};
      shapeOf(type, n, &shape);
      for (int64_t i = 0; i < shape.indices; ++i) put(base + static_cast<int32_t>(i));
      break;
    }
  }
}

void commit(PrimContext& c, int64_t vertices, int64_t indices, int32_t stride) {
  c.batchIndexCount += static_cast<int32_t>(indices);
  c.frameIndexCount += static_cast<int32_t>(indices);
  c.batchVertexCount += static_cast<int32_t>(vertices);
  c.write += vertices * stride;
  // Every 32-byte vertex has its entry, so a batch that takes a second texture later has them all.
  if (stride == 32) {
    if (!c.unitRuns.empty() && c.unitRuns.back().unit == c.unit)
      c.unitRuns.back().vertices += static_cast<int32_t>(vertices);
    else
      c.unitRuns.push_back({static_cast<int32_t>(vertices), c.unit});
    c.unitWrite += static_cast<int32_t>(vertices);
  }
}

}  // namespace

PrimContext* primContext() { return gContext; }

// Shared by primDraw, primDrawEx and primDrawEx2: plain vertices (PrimVertex) or extended ones.
bool primBatcherAppend(int32_t type, const void* vertices, int32_t count, TextureRecord* record, bool extended,
                       TextureRecord* second) {
  if (gContext == nullptr || vertices == nullptr || count <= 0) return false;
  PrimContext& c = *gContext;
  Shape shape;
  if (!shapeOf(type, count, &shape)) return false;
  const int32_t stride = extended ? 40 : record != nullptr ? 32 : 24;
  if (!makeRoom(c, shape.kind, stride, shape.vertices, shape.indices)) return false;
  keepIndexable(c, shape.vertices);
  takeTexture(c, texPoolGetReadyTexture(record));
  c.texture2 = extended ? texPoolGetReadyTexture(second) : nullptr;

  const bool flip = gptIsRenderSurface(record), flip2 = gptIsRenderSurface(second);
  uint8_t* out = c.write;
  for (int64_t i = 0; i < shape.vertices; ++i, out += stride) {
    if (extended) {
      const PrimVertexEx& v = static_cast<const PrimVertexEx*>(vertices)[i];
      writeVertex(out, &v.x, &v.r, &v.u, &v.u2, flip, flip2);
    } else {
      const PrimVertex& v = static_cast<const PrimVertex*>(vertices)[i];
      writeVertex(out, &v.x, &v.r, record != nullptr ? &v.u : nullptr, nullptr, flip, false);
    }
  }
  writeIndices(c.indexRing[c.slot] + c.frameIndexCount, type, count, c.batchVertexCount);
  commit(c, shape.vertices, shape.indices, stride);
  return true;
}

bool primBatcherReserve(uint32_t kind, int32_t vertexCount, int32_t indexCount, TextureRecord* record,
                        bool textured, void** vertices, uint16_t** indices) {
  if (gContext == nullptr || vertexCount < 0 || indexCount < 1 || vertices == nullptr || indices == nullptr)
    return false;
  if (kind != kLibWinPrimTriangles && kind != kLibWinPrimLines && kind != kLibWinPrimPoints &&
      kind != kLibWinPrimTriangleStrip && kind != kLibWinPrimTriangleFan)
    return false;
  PrimContext& c = *gContext;
  const int32_t stride = textured ? 32 : 24;
  if (!makeRoom(c, kind, stride, vertexCount, indexCount)) return false;
  keepIndexable(c, vertexCount);
  takeTexture(c, textured ? texPoolGetReadyTexture(record) : nullptr);
  *vertices = c.write;
  *indices = c.indexRing[c.slot] + c.frameIndexCount;
  (*indices)[0] = static_cast<uint16_t>(c.batchVertexCount);
  commit(c, vertexCount, indexCount, stride);
  return true;
}

bool primBatcherReserveRaw(uint32_t bytes, int32_t indexCount, void** memory, uint16_t** indices) {
  if (gContext == nullptr || indexCount < 0 || memory == nullptr || indices == nullptr) return false;
  PrimContext& c = *gContext;
  flush(c);
  // The caller's bytes, and the next batch behind them, start 16-byte aligned.
  const int64_t rounded = (static_cast<int64_t>(bytes) + 15) / 16 * 16;
  if (c.frameIndexCount + indexCount > kPrimRingIndices) return false;
  const int64_t used = c.write - c.vertexRing[c.slot];
  if (!vertexRoom(c, (used + 15) / 16 * 16 - used, rounded)) return false;
  const int64_t start = (c.write - c.vertexRing[c.slot] + 15) / 16 * 16;  // 0 after a growth
  *memory = c.vertexRing[c.slot] + start;
  *indices = c.indexRing[c.slot] + c.frameIndexCount;
  c.write = c.vertexRing[c.slot] + start + rounded;
  c.frameIndexCount += indexCount;
  resetBatch(c);
  return true;
}

bool primBatcherRingBufferAt(const void* memory, uint32_t bytes, bool indices, uint32_t* buffer, uint32_t* offset) {
  if (gContext == nullptr || !gContext->mapped || memory == nullptr || buffer == nullptr || offset == nullptr)
    return false;
  const PrimContext& c = *gContext;
  const auto* base = indices ? reinterpret_cast<const uint8_t*>(c.indexRing[c.slot]) : c.vertexRing[c.slot];
  const int64_t size = indices ? kPrimRingIndices * 2 : c.vertexCapacity[c.slot];
  const auto* p = static_cast<const uint8_t*>(memory);
  if (p < base || p - base > size || bytes > size - (p - base)) return false;
  *buffer = indices ? c.indexBuffers[c.slot] : c.vertexBuffers[c.slot];
  *offset = static_cast<uint32_t>(p - base);
  return true;
}

namespace {

void deleteRingBuffers(PrimContext& c) {
  for (int32_t i = 0; i < kPrimRingSlots; ++i) {
    libWinFenceDelete(c.slotFences[i]);
    libWinStreamBufferDelete(c.vertexBuffers[i]);
    libWinStreamBufferDelete(c.indexBuffers[i]);
    libWinStreamBufferDelete(c.unitBuffers[i]);
    c.slotFences[i] = nullptr;
    c.vertexBuffers[i] = c.indexBuffers[i] = c.unitBuffers[i] = 0;
    c.vertexRing[i] = nullptr;
    c.indexRing[i] = nullptr;
    c.unitRing[i] = nullptr;
    c.vertexCapacity[i] = 0;
  }
  c.mapped = false;
}

// The ring in buffer objects kept mapped, so the driver reads the vertices and indices where they are
// written instead of copying them at every draw; false (nothing kept) when the driver cannot.
bool mapRing(PrimContext& c) {
  for (int32_t i = 0; i < kPrimRingSlots; ++i) {
    void* vertices = nullptr;
    void* indices = nullptr;
    void* units = nullptr;
    const bool ok = libWinMappedBufferCreate(kPrimRingFirstVertexBytes, &c.vertexBuffers[i], &vertices) &&
                    libWinMappedBufferCreate(kPrimRingIndices * 2, &c.indexBuffers[i], &indices) &&
                    libWinMappedBufferCreate(kPrimUnitRingBytes, &c.unitBuffers[i], &units);
    c.vertexRing[i] = static_cast<uint8_t*>(vertices);
    c.indexRing[i] = static_cast<uint16_t*>(indices);
    c.unitRing[i] = static_cast<uint32_t*>(units);
    c.vertexCapacity[i] = kPrimRingFirstVertexBytes;
    if (!ok) {
      deleteRingBuffers(c);
      return false;
    }
  }
  c.mapped = true;
  return true;
}

}  // namespace

bool primBatcherInit(int32_t screenWidth, int32_t screenHeight, const ThreadPair* threads) {
  if (gContext != nullptr) return false;
  if (!gptInit(kGptRecordCount, threads)) return false;
  auto* c = new (std::nothrow) PrimContext();
  if (c != nullptr) c->unitRuns.reserve(4096);
  bool ok = c != nullptr && primShaderInit(c->shaders);
  if (ok && !mapRing(*c)) QV_LOG_INFO("prim: the driver keeps no buffer mapped; draws read the ring from memory");
  for (int32_t i = 0; ok && !c->mapped && i < kPrimRingSlots; ++i) {
    c->vertexRing[i] = static_cast<uint8_t*>(grMemAllocBuffer(kPrimVertexBufferBytes, 1, &c->vertexBlocks[i]));
    c->indexRing[i] = static_cast<uint16_t*>(grMemAllocBuffer(kPrimRingIndices * 2, 1, &c->indexBlocks[i]));
    c->unitRing[i] = static_cast<uint32_t*>(grMemAllocBuffer(kPrimUnitRingBytes, 1, &c->unitBlocks[i]));
    c->vertexCapacity[i] = kPrimVertexBufferBytes;
    ok = c->vertexRing[i] != nullptr && c->indexRing[i] != nullptr && c->unitRing[i] != nullptr;
  }
  if (!ok) {
    QV_LOG_ERROR("prim: the batcher cannot be set up");
    if (c != nullptr) {
      primShaderTerm(c->shaders);
      deleteRingBuffers(*c);
      for (int32_t i = 0; i < kPrimRingSlots; ++i) {
        grMemFree(c->vertexBlocks[i]);
        grMemFree(c->indexBlocks[i]);
        grMemFree(c->unitBlocks[i]);
      }
    }
    delete c;
    gptTerm();
    return false;
  }
  gContext = c;
  c->viewportWidth = c->screenWidth = static_cast<uint32_t>(screenWidth);
  c->viewportHeight = c->screenHeight = static_cast<uint32_t>(screenHeight);
  c->write = c->vertexRing[0];
  resetBatch(*c);
  primSetOrtho(0.0f, static_cast<float>(screenWidth), static_cast<float>(screenHeight), 0.0f, -1.0f, 1.0f);
  primSetViewIdentity();
  primUpdateMvp();
  return true;
}

bool primBatcherTerm() {
  if (gContext == nullptr) return false;
  PrimContext* c = gContext;
  gContext = nullptr;
  primShaderTerm(c->shaders);
  deleteRingBuffers(*c);
  for (int32_t i = 0; i < kPrimRingSlots; ++i) {
    grMemFree(c->vertexBlocks[i]);
    grMemFree(c->indexBlocks[i]);
    grMemFree(c->unitBlocks[i]);
  }
  delete c;
  gptTerm();
  return true;
}

bool primBatcherIsInitialised() { return gContext != nullptr; }

void primBatcherNextFrame() {
  if (gContext == nullptr) return;
  PrimContext& c = *gContext;
  c.prevFrameIndexCount = c.frameIndexCount;
  c.prevFrameVertexBytes = frameVertexBytes(c);
  if (c.mapped && (c.frameIndexCount > 0 || c.prevFrameVertexBytes > 0)) {
    libWinFenceDelete(c.slotFences[c.slot]);
    c.slotFences[c.slot] = libWinFenceInsert();
    static bool warned = false;
    if (c.slotFences[c.slot] == nullptr && !warned) {
      warned = true;
      QV_LOG_WARN("prim: no fence for the ring; a slot may be rewritten while the GPU still reads it");
    }
  }
  c.frameIndexCount = 0;
  c.frameDrawCalls = 0;
  c.unitWrite = 0;
  c.slot = (c.slot + 1) % kPrimRingSlots;
  if (c.mapped) {
    // Three frames back: the GPU is through with the slot unless it lags that far behind.
    libWinFenceFinish(c.slotFences[c.slot]);
    c.slotFences[c.slot] = nullptr;
  }
  c.write = c.vertexRing[c.slot];
  c.frameVertexBase = 0;
  resetBatch(c);
}

void primBatcherFlush() {
  if (gContext != nullptr) flush(*gContext);
}

int32_t primBatcherPrevFrameIndexCount() { return gContext != nullptr ? gContext->prevFrameIndexCount : 0; }
int32_t primBatcherIndexCapacity() { return kPrimRingIndices; }
int32_t primBatcherPrevFrameVertexBytes() { return gContext != nullptr ? gContext->prevFrameVertexBytes : 0; }
int32_t primBatcherVertexBytes() { return kPrimVertexBufferBytes; }
int32_t primBatcherFrameDrawCalls() { return gContext != nullptr ? gContext->frameDrawCalls : 0; }

const uint16_t* primBatcherFrameIndices(int32_t* count) {
  if (count != nullptr) *count = gContext != nullptr ? gContext->frameIndexCount : 0;
  return gContext != nullptr ? gContext->indexRing[gContext->slot] : nullptr;
}

// State ----------------------------------------------------------------------------------------------------------

void primSetBlendMode(int32_t mode) {
  if (gContext == nullptr || gContext->blend == mode) return;
  flush(*gContext);
  gContext->blend = mode;
}

int32_t primGetBlendMode() { return gContext != nullptr ? gContext->blend : 0; }

void primSetCullMode(int32_t mode) {
  if (gContext == nullptr || gContext->cull == mode) return;
  flush(*gContext);
  gContext->cull = mode;
}

void primSetDepthTest(int32_t compare, bool write) {
  if (gContext == nullptr || (gContext->depthCompare == compare && gContext->depthWrite == write)) return;
  flush(*gContext);
  gContext->depthCompare = compare;
  gContext->depthWrite = write;
}

void primSetColorMaskBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (gContext == nullptr) return;
  const uint8_t* m = gContext->colorMask;
  if (m[0] == r && m[1] == g && m[2] == b && m[3] == a) return;
  flush(*gContext);
  gContext->colorMask[0] = r;
  gContext->colorMask[1] = g;
  gContext->colorMask[2] = b;
  gContext->colorMask[3] = a;
}

void primSetOutputMask(int32_t mask) {
  if (gContext == nullptr || gContext->outputMask == mask) return;
  flush(*gContext);
  gContext->outputMask = mask;
}

void primSetVertexVariant(int32_t variant) {
  if (gContext == nullptr || gContext->variant == variant) return;
  flush(*gContext);
  gContext->variant = variant;
}

void primBatcherSetAlphaRender(bool on) {
  if (gContext == nullptr || gContext->alphaRender == on) return;
  flush(*gContext);
  gContext->alphaRender = on;
}

void primSetDrawMode(int32_t) {
  if (gContext == nullptr) return;
  flush(*gContext);
  gContext->drawMode = 0;
}

void primFlush() { primBatcherFlush(); }
