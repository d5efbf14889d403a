/*
 * Translates the layer's state codes and draw calls into GL. Cull, depth and stencil setters write
 * to GL at once, while the viewport waits in the context and the stencil reference in a file-wide
 * variable until a later call uses them. The draw entry points all end in drawElements, which
 * applies textures, target, viewport, depth storage and programs in a fixed order before drawing.
 * libWinClearViewport works out the same rectangle as a draw but uses glClear, and may hand the
 * clear over to be kept. Beside GL, gSet and gDrawn record state for the fragment-state count.
 */
#include "graphics/gpu/LibWinState.h"

#include <GL/glew.h>

#include <cmath>

#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFrameGate.h"
#include "platform/gpu/ProgramRegistry.h"

namespace {

// Reaches GL only with the next setStencilFunc, so the reference has to be set before the stencil
// function. Front and back share it.
uint8_t gStencilReference = 0;

// Depth, stencil and viewport state as the layer set it, for the fragment-state count only: a draw
// that finds it other than the draw before gets other fragment code from the driver (a stencil
// reference or a viewport, other fragment state), though GL itself skips a set of the value it holds.
// -1: not known.
struct DepthStencilRecord {
  // The compare sits in the low 16 bits and bit 16 tells whether the test is on: GL_LEQUAL
  // (0x0203) with the test on is 0x10203.
  int64_t depth = -1;  // test on and compare
  int64_t depthWrite = -1;
  int64_t stencil = -1;  // compare and reference
  int64_t stencilOps = -1;
  int64_t viewport = -1;

  bool operator==(const DepthStencilRecord&) const = default;
};
// gSet follows the setters; gDrawn is what the last counted draw found.
DepthStencilRecord gSet, gDrawn;

void noteDrawnDepthStencil() {
  // Compared at the draw and not in the setters, so a state changed and put back between two draws
  // counts as no change.
  if (gSet == gDrawn) return;
  gDrawn = gSet;
  platform::gpu::glFragmentStateChanged(platform::gpu::kGlFragmentState);
}

// Indexed by compare code divided by its step, so the order of the entries must not change.
constexpr GLenum kCompares[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// The GL compare of a code in steps of `step`; false for an unlisted code.
bool compareOf(uint32_t code, uint32_t step, GLenum& out) {
  // Depth codes step by 0x400000: 0xC00000 gives index 3, GL_LEQUAL. 0x500000 is no multiple and
  // 0x2000000 gives 8, past the table, so both are refused. On false, out is not written and must
  // not be read.
  if (code % step != 0 || code / step > 7) return false;
  out = kCompares[code / step];
  return true;
}

// Code 0 and unlisted codes both give GL_KEEP, which leaves the stencil value alone.
GLenum stencilOpOf(uint32_t code) {
  switch (code) {
    case 1:
      return GL_ZERO;
    case 2:
      return GL_REPLACE;
    case 3:
      return GL_INCR;
    case 4:
      return GL_DECR;
    case 5:
      return GL_INVERT;
    case 6:
      return GL_INCR_WRAP;
    case 7:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// An unlisted code is counted as a set but leaves the GL mask and the record as they were.
void setDepthWrite(uint32_t code) {
  ++platform::gpu::glCalls().stateSets;
  if (code == kLibWinDepthWriteEnabled) {
    gSet.depthWrite = 1;
    glDepthMask(GL_TRUE);
  } else if (code == kLibWinDepthWriteDisabled) {
    gSet.depthWrite = 0;
    glDepthMask(GL_FALSE);
  }
}

void setStencilFunc(uint32_t compare, uint32_t stencilFail, uint32_t depthFail, uint32_t depthPass) {
  platform::gpu::glCalls().stateSets += 3;
  glEnable(GL_STENCIL_TEST);
  GLenum func;
  // With an unlisted compare the earlier function stands, yet the test is on and the operations
  // below are still set.
  if (compareOf(compare, 0x2000000, func)) {
    // The reference fills the low 8 bits below the compare: GL_EQUAL (0x0202) with reference 1 is
    // recorded as 0x20201.
    gSet.stencil = static_cast<int64_t>(func) << 8 | gStencilReference;
    glStencilFunc(func, gStencilReference, gStencilReference);
  }
  const GLenum ops[3] = {stencilOpOf(stencilFail), stencilOpOf(depthFail), stencilOpOf(depthPass)};
  // Each operation has 16 bits, enough for the GL values used here. Keep, keep, replace (0x1E00,
  // 0x1E00, 0x1E01) becomes 0x1E001E001E01.
  gSet.stencilOps = static_cast<int64_t>(ops[0]) << 32 | static_cast<int64_t>(ops[1]) << 16 | ops[2];
  glStencilOp(ops[0], ops[1], ops[2]);
}

// Pending fragment textures go to their units and samplers; units the last reset let go and this
// draw does not bind are unbound.
void applyTextures(LibWinContext* context) {
  for (LibWinTextureBinding& slot : context->textures) {
    // Applied or not, a texture drawn from shows its kept clear.
    if (slot.sampler != nullptr && slot.glName != 0) libWinResolveDeferredClear(slot.glName);
    if (slot.sampler == nullptr || slot.applied) continue;
    if (slot.glName != 0) {
      // A unit that already holds the texture needs no bind, but the sampler is still pointed at
      // the unit.
      if (!libWinUnitHolds(slot.unit, slot.glName)) {
        libWinSetTexturing2D(slot.unit, true);
        libWinSelectUnit(slot.unit);
        libWinBindTexture2D(slot.glName);
      }
      platform::gpu::parameterSetSampler(slot.sampler, slot.unit);
      // The unit is in use again, so it leaves the set that libWinClearReleasedUnits is about to
      // unbind. The range test keeps the shift within the mask.
      if (slot.unit >= 0 && slot.unit < kLibWinContextSlots) context->unitsToClear &= ~(1u << slot.unit);
    }
    // A slot with name 0 is marked too, so it is not looked at again on later draws until
    // something resets the flag.
    slot.applied = true;
  }
  libWinClearReleasedUnits(context);
}

bool mapPrimitive(uint32_t primitive, GLenum& mode) {
  switch (primitive) {
    case kLibWinPrimTriangles:
      mode = GL_TRIANGLES;
      return true;
    case kLibWinPrimLines:
      mode = GL_LINES;
      return true;
    case kLibWinPrimPoints:
      mode = GL_POINTS;
      return true;
    case kLibWinPrimTriangleStrip:
      mode = GL_TRIANGLE_STRIP;
      return true;
    case kLibWinPrimTriangleFan:
      mode = GL_TRIANGLE_FAN;
      return true;
    default:
      // mode is set here as well, because the draw entry points do not look at the result: an
      // unknown primitive is reported and then drawn as triangles.
      libWinCallerError("primitive code 0x%08X", primitive);
      mode = GL_TRIANGLES;
      return false;
  }
}

GLenum mapIndexFormat(uint32_t format) {
  if (format == kLibWinIndex32) return GL_UNSIGNED_INT;
  // An unknown format is reported and then read as 16-bit indices.
  if (format != kLibWinIndex16) libWinCallerError("index format 0x%08X", format);
  return GL_UNSIGNED_SHORT;
}

// `elementBuffer` non-zero: the indices lie in that buffer object, `indices` holding the byte offset.
void drawElements(LibWinContext* context, GLenum mode, int32_t count, GLenum type, const void* indices,
                  bool ex, uint32_t elementBuffer = 0) {
  if (context == nullptr) return;
  // Comes before the target is applied, since resolving a sampled texture's kept clear may bind
  // another framebuffer.
  applyTextures(context);
  // Without both programs nothing is drawn, though the textures above have been applied and
  // released units unbound.
  if (!context->vertexBound || !context->fragmentBound) return;
  libWinApplyRenderTarget(context);

  int32_t r[4];
  // Either the context or the bound target can ask for plain pixel viewports; the window has only
  // the context's flag.
  const bool screenTarget =
      !context->pixelViewports && (context->renderTarget == nullptr || !context->renderTarget->pixelViewports);
  libWinTargetViewportRect(context->viewportXOffset, context->viewportXScale, context->viewportYOffset,
                           context->viewportYScale, libWinHostRenderScale(), screenTarget, r);
  const float rect[4] = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                         static_cast<float>(r[3])};
  const bool changed = rect[0] != context->lastViewport[0] || rect[1] != context->lastViewport[1] ||
                       rect[2] != context->lastViewport[2] || rect[3] != context->lastViewport[3];
  // Plain draws set the viewport each time. Ex draws skip the GL calls when the rectangle equals
  // the one the last ex draw stored.
  if (!ex || changed) {
    // Four 16-bit fields; 0, 0, 960, 544 gives 0x03C00220. The cast to uint16_t turns an origin of
    // -176 into 0xFF50, where sign extension would overwrite the fields above it.
    gSet.viewport = static_cast<int64_t>(static_cast<uint16_t>(r[0])) << 48 |
                    static_cast<int64_t>(static_cast<uint16_t>(r[1])) << 32 |
                    static_cast<int64_t>(static_cast<uint16_t>(r[2])) << 16 | static_cast<uint16_t>(r[3]);
    glViewport(r[0], r[1], r[2], r[3]);
    glScissor(r[0], r[1], r[2], r[3]);
  }
  if (ex) {
    for (int i = 0; i < 4; ++i) context->lastViewport[i] = rect[i];
  }

  // Needs the target's framebuffer bound, so it stays after libWinApplyRenderTarget. A first depth
  // draw makes and clears the storage here.
  libWinPrepareDepthDraw(context);
  platform::gpu::programsApply();
  libWinApplyFragmentFixedState();
  // Placed after the viewport is recorded, as that is part of the comparison.
  noteDrawnDepthStencil();
  const bool fromBuffer =
      context->vertexBufferMode && context->indexBuffer != 0 && (ex || libWinHostVendorFlag());
  // A buffer passed by the caller takes precedence over the context's own index buffer.
  if (elementBuffer != 0) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    if (!platform::gpu::GlFrameGate::closed) {
      platform::gpu::GlDriverScope driverTime;
      platform::gpu::glCountDraw();
      glDrawElements(mode, count, type, indices);
    }
    // Later client-index draws must not read their pointers as offsets into this buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return;
  }
  if (fromBuffer) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, context->indexBuffer);
    indices = nullptr;  // offset 0 into the index buffer
  } else {
    // Client indices: a bound index buffer would turn the pointer into an offset into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Neither a buffer nor client memory supplies indices, so there is nothing to draw.
    if (indices == nullptr) return;
  }
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountDraw();
    glDrawElements(mode, count, type, indices);
  }
}

}  // namespace

// Both records go back to unknown together and so compare equal. The next draw that records a
// viewport makes them differ again and is counted as one change.
void libWinForgetDepthStencilState() {
  gSet = DepthStencilRecord{};
  gDrawn = DepthStencilRecord{};
}

// Code 0 draws both faces, 1 culls back faces and 2 culls front faces. An unlisted code is
// reported and the mode stays as it was.
void libWinSetCullMode(LibWinContext* context, uint32_t code) {
  (void)context;
  ++platform::gpu::glCalls().stateSets;
  switch (code) {
    case 0:
      glDisable(GL_CULL_FACE);
      break;
    case 1:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
    case 2:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    default:
      libWinCallerError("cull mode %u", code);
      break;
  }
}

// GL has one depth mask for both faces, so the front and back setters write the same state and the
// later call wins.
void libWinSetFrontDepthWriteEnable(LibWinContext* context, uint32_t code) {
  (void)context;
  setDepthWrite(code);
}

void libWinSetBackDepthWriteEnable(LibWinContext* context, uint32_t code) {
  (void)context;
  setDepthWrite(code);
}

void libWinSetFrontDepthFunc(LibWinContext* context, uint32_t code) {
  (void)context;
  GLenum func;
  // An unlisted code leaves the test, the compare and the record untouched.
  if (!compareOf(code, 0x400000, func)) return;
  platform::gpu::glCalls().stateSets += 2;
  gSet.depth = 1 << 16 | static_cast<int64_t>(func);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(func);
}

// Shares GL's single depth compare with the front setter, so the last call decides. Only this one
// switches the test off, for kLibWinDepthAlways; libWinPrepareDepthDraw then sees no depth use
// and, with stencil testing off too, makes no storage. GL also writes no depth while the test is
// off.
void libWinSetBackDepthFunc(LibWinContext* context, uint32_t code) {
  (void)context;
  GLenum func;
  if (!compareOf(code, 0x400000, func)) return;
  platform::gpu::glCalls().stateSets += 2;
  gSet.depth = (code == kLibWinDepthAlways ? 0 : 1 << 16) | static_cast<int64_t>(func);
  if (code == kLibWinDepthAlways) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
  }
  glDepthFunc(func);
}

void libWinSetFrontStencilRef(LibWinContext* context, uint32_t reference) {
  (void)context;
  // Cut to 8 bits: 0x1FF becomes 0xFF. GL is not called until the stencil function is set.
  gStencilReference = static_cast<uint8_t>(reference);
}

void libWinSetBackStencilRef(LibWinContext* context, uint32_t reference) {
  libWinSetFrontStencilRef(context, reference);
}

void libWinSetFrontStencilFunc(LibWinContext* context, uint32_t compare, uint32_t stencilFail,
                               uint32_t depthFail, uint32_t depthPass, uint8_t compareMask,
                               uint8_t writeMask) {
  (void)context;
  (void)compareMask;
  (void)writeMask;
  setStencilFunc(compare, stencilFail, depthFail, depthPass);
}

// Forwards to the front setter, which sets the function for both faces, so the later of the two
// calls stands.
void libWinSetBackStencilFunc(LibWinContext* context, uint32_t compare, uint32_t stencilFail,
                              uint32_t depthFail, uint32_t depthPass, uint8_t compareMask,
                              uint8_t writeMask) {
  libWinSetFrontStencilFunc(context, compare, stencilFail, depthFail, depthPass, compareMask, writeMask);
}

// Only stored here. drawElements and libWinClearViewport turn the values into a rectangle when
// they run, with the target and render scale of that moment.
void libWinSetViewport(LibWinContext* context, float xOffset, float xScale, float yOffset, float yScale) {
  if (context == nullptr) return;
  context->viewportXOffset = xOffset;
  context->viewportXScale = xScale;
  context->viewportYOffset = yOffset;
  context->viewportYScale = yScale;
}

void libWinSetPixelViewports(LibWinContext* context, bool on) {
  if (context != nullptr) context->pixelViewports = on;
}

// The rectangle for the screen, with the scaling that a target using pixel viewports does not get.
void libWinViewportRect(float xOffset, float xScale, float yOffset, float yScale, float renderScale,
                        int32_t out[4]) {
  libWinTargetViewportRect(xOffset, xScale, yOffset, yScale, renderScale, true, out);
}

void libWinTargetViewportRect(float xOffset, float xScale, float yOffset, float yScale, float renderScale,
                              bool screenTarget, int32_t out[4]) {
  // Offset is the center and scale half the size, with yScale negative for an upright view.
  // Offsets 480 and 272 with scales 480 and -272 give x 0, y 0, width 960, height 544.
  const float x = xOffset - xScale;
  float y = yOffset + yScale;
  float width = 2.0f * xScale;
  float height = -2.0f * yScale;
  // On a back buffer the 960 by 544 screen and the 1280 by 720 design space both mean the whole
  // buffer. A surface is sized by its owner, who gives its viewports in its own pixels: a surface that
  // happens to be 960 or 1280 wide must not be scaled past its edges.
  if (screenTarget) {
    // Only these exact widths are scaled: at render scale 2 a 960 by 544 view becomes 1920 by
    // 1088, while a 640 wide one stays 640.
    if (width == 960.0f || width == 1280.0f) {
      width *= renderScale;
      height *= renderScale;
    }
    // Tested after scaling. A 720 high view is 176 taller than the 544 screen, and GL counts y
    // from the bottom, so at scale 1 y goes from 0 to -176 and the view's top edge lands on 544.
    if (width == renderScale * 1280.0f) y -= renderScale * 176.0f;
  }
  // Truncation goes toward zero, so 10.9 becomes 10 and -0.5 becomes 0.
  out[0] = static_cast<int32_t>(std::trunc(x));
  out[1] = static_cast<int32_t>(std::trunc(y));
  out[2] = static_cast<int32_t>(std::trunc(width));
  out[3] = static_cast<int32_t>(std::trunc(height));
}

// Clears the area a draw would cover. False means that no clear was possible, for a null context
// or a negative size. True also covers the cases where nothing had to be cleared, or the clear was
// kept for later.
bool libWinClearViewport(LibWinContext* context, const float color[4], bool depth, float windowDepth, bool stencil,
                         uint8_t stencilValue) {
  if (context == nullptr) return false;
  // A draw without both programs writes nothing, so the clear does nothing either and counts as
  // done.
  if (!context->vertexBound || !context->fragmentBound) return true;
  int32_t r[4];
  const bool screenTarget =
      !context->pixelViewports && (context->renderTarget == nullptr || !context->renderTarget->pixelViewports);
  libWinTargetViewportRect(context->viewportXOffset, context->viewportXScale, context->viewportYOffset,
                           context->viewportYScale, libWinHostRenderScale(), screenTarget, r);
  if (r[2] < 0 || r[3] < 0) return false;  // no viewport a draw could take
  glViewport(r[0], r[1], r[2], r[3]);
  glScissor(r[0], r[1], r[2], r[3]);
  libWinApplyFragmentFixedState();
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  // Read after the fixed state is applied, as a draw does too, so the mask is the one a draw would
  // meet. If all four channels are off, the color bit is left out.
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  GLbitfield bits = mask[0] || mask[1] || mask[2] || mask[3] ? GL_COLOR_BUFFER_BIT : 0;
  if (depth) bits |= GL_DEPTH_BUFFER_BIT;
  if (stencil) bits |= GL_STENCIL_BUFFER_BIT;
  if (bits == 0) return true;
  // A draw covers the viewport only; the scissor keeps the clear there too.
  if (libWinKeepClear(context, bits, color, static_cast<float>(windowDepth), stencilValue, r)) return true;
  // Reached only when the clear was not kept; a kept one binds no framebuffer yet.
  libWinApplyRenderTarget(context);
  // Needs the framebuffer bound above, since a partial clear may make the depth storage. If a
  // whole depth/stencil clear was recorded and no color was asked for, no bits remain.
  bits = libWinTakeDepthClear(context->renderTarget, bits, windowDepth, stencilValue, r);
  if (bits == 0) return true;
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(color[0], color[1], color[2], color[3]);
  glClearDepth(windowDepth);
  glClearStencil(stencilValue);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountClear();
    glClear(bits);
  }
  if (scissor != GL_TRUE) glDisable(GL_SCISSOR_TEST);
  return true;
}

// The two zeros stand for the index range, which the draw path does not use. Returns 0 even when
// nothing was drawn.
int32_t libWinDraw(LibWinContext* context, uint32_t primitive, uint32_t indexFormat, const void* indices,
                   uint32_t indexCount) {
  GLenum mode;
  mapPrimitive(primitive, mode);
  libWinDrawElements(context, mode, 0, 0, static_cast<int32_t>(indexCount), mapIndexFormat(indexFormat),
                     indices);
  return 0;
}

// Differs from libWinDraw in two ways: the viewport calls are skipped when its rectangle has not
// changed, and the context's index buffer is used in vertex buffer mode without asking
// libWinHostVendorFlag.
int32_t libWinDrawIndexedEx(LibWinContext* context, uint32_t primitive, uint32_t indexFormat,
                            const void* indices, uint32_t indexCount) {
  GLenum mode;
  mapPrimitive(primitive, mode);
  libWinDrawElementsEx(context, mode, 0, 0, static_cast<int32_t>(indexCount), mapIndexFormat(indexFormat),
                       indices);
  return 0;
}

// Draws from an index buffer the caller names. The byte offset travels as a pointer, the form
// glDrawElements expects with a buffer bound: to start at the 300th 16-bit index (counting from
// 0), pass 600.
int32_t libWinDrawIndicesAt(LibWinContext* context, uint32_t primitive, uint32_t indexFormat, uint32_t buffer,
                            uint32_t byteOffset, uint32_t indexCount) {
  if (buffer == 0) return 0;
  GLenum mode;
  mapPrimitive(primitive, mode);
  drawElements(context, mode, static_cast<int32_t>(indexCount), mapIndexFormat(indexFormat),
               reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset)), false, buffer);
  return 0;
}

// count alone sets how much is drawn; start and end are accepted but have no effect, as
// glDrawElements takes no index range.
void libWinDrawElements(LibWinContext* context, uint32_t glMode, uint32_t start, uint32_t end, int32_t count,
                        uint32_t glType, const void* indices) {
  (void)start;
  (void)end;
  drawElements(context, glMode, count, glType, indices, false);
}

void libWinDrawElementsEx(LibWinContext* context, uint32_t glMode, uint32_t start, uint32_t end,
                          int32_t count, uint32_t glType, const void* indices) {
  (void)start;
  (void)end;
  drawElements(context, glMode, count, glType, indices, true);
}
