/*
 * Keeps the layer's render targets as GL framebuffers, each with its own or a shared depth/stencil
 * buffer and a color texture chosen at bind time. Binding only records target and texture in the
 * context; libWinApplyRenderTarget turns that record into GL state when a draw or clear needs it.
 * Two kinds of work are put off: depth/stencil storage, with the whole clears asked for before it
 * exists, and a single clear held in gKeptClear. Both are carried out with the owning framebuffer
 * bound, so the target must be applied before depth is prepared or a depth clear is taken.
 */
#include <GL/glew.h>

#include <cstring>

#include "base/Log.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFramebuffer.h"
#include "platform/gpu/GlFrameGate.h"

// A depth/stencil renderbuffer gets its storage (8 MiB at screen size) at the first draw that tests
// depth or stencil into a target drawing with it, not when the target is made or bound: screens that
// only clear and present a target never pay for it. Until then no framebuffer has it attached.
struct LibWinDepthBuffer {
  // Counts the targets that draw with this buffer. makeTarget adds one for a sharer,
  // libWinRenderTargetDropDepth takes one off, and at zero the renderbuffer and this record are
  // freed.
  uint32_t users = 1;
  // Set once glRenderbufferStorage has succeeded. While it is false, libWinApplyRenderTarget
  // attaches renderbuffer 0 instead.
  bool storage = false;
  bool refused = false;  // the driver had no storage for it: the targets draw without one
  // Whole-buffer clears asked for before the storage existed, made when it is (GL_DEPTH_BUFFER_BIT,
  // GL_STENCIL_BUFFER_BIT); what none cleared starts at zero.
  GLbitfield pending = 0;
  // Read only where the matching bit stands in pending. A later whole clear overwrites the value,
  // so the last one asked for wins.
  float depth = 0.0f;
  GLint stencil = 0;
};

namespace {

// A clear kept by libWinDeferNextClear, with the write masks that stood when it was asked for.
struct KeptClear {
  // A one-shot request: the next libWinKeepClear takes it back, whether or not it can keep that
  // clear.
  bool deferNext = false;
  // The fields below count only while this is true. Dropping a clear just resets this flag and
  // leaves the old pointers standing, so test it before following them.
  bool kept = false;
  LibWinRenderTarget* target = nullptr;
  LibWinTexture* texture = nullptr;
  // A copy of the texture's GL name, so that a caller holding only the name, as applyTextures
  // does, can ask for the clear.
  GLuint glName = 0;
  GLbitfield bits = 0;
  float color[4] = {};
  float depth = 1.0f;
  GLint stencil = 0;
  // x, y, width and height in pixels, in the order glScissor takes them.
  GLint rect[4] = {};
  GLboolean colorMask[4] = {};
  GLboolean depthMask = GL_TRUE;
  GLint stencilMask[2] = {};
};

// There is one slot for all contexts. Keeping a second clear therefore forces the first one out
// into its target.
KeptClear gKeptClear;

// The kept clear into the bound target, every GL state it changes put back.
void fillKeptClear() {
  // Copied and marked as done before any GL work, so that the clear is made once.
  const KeptClear c = gKeptClear;
  gKeptClear.kept = false;
  // A caller may be halfway through setting up work of its own: libWinClearViewport sets its
  // scissor box before it applies the target, and a kept clear made during that step must not
  // leave another box behind.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint box[4], stencilMask[2], clearStencil = 0;
  GLboolean colorMask[4], depthMask = GL_TRUE;
  GLfloat clearColor[4], clearDepth = 1.0f;
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask[0]);
  glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilMask[1]);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);

  // glClear obeys the scissor and the write masks, so these go back to what they were when the
  // clear was asked for. With the current ones it could cover another area or skip channels.
  glEnable(GL_SCISSOR_TEST);
  glScissor(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
  glColorMask(c.colorMask[0], c.colorMask[1], c.colorMask[2], c.colorMask[3]);
  glDepthMask(c.depthMask);
  glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(c.stencilMask[0]));
  glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(c.stencilMask[1]));
  glClearColor(c.color[0], c.color[1], c.color[2], c.color[3]);
  glClearDepth(c.depth);
  glClearStencil(c.stencil);
  // Must follow the masks and clear values above: libWinTakeDepthClear reads the masks from GL,
  // and if it has to make the storage it leaves the clear values as it found them, ready for the
  // glClear below. Bits it has recorded for later are gone from the result.
  const GLbitfield bits = libWinTakeDepthClear(c.target, c.bits, c.depth, c.stencil, c.rect);
  // With the gate closed the clear is given up, not kept again, while the saved state is still put
  // back.
  if (bits != 0 && !platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountClear();
    glClear(bits);
  }

  if (scissor != GL_TRUE) glDisable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
  glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
  glDepthMask(depthMask);
  glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(stencilMask[0]));
  glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(stencilMask[1]));
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  glClearDepth(clearDepth);
  glClearStencil(clearStencil);
}

// The word order is relied on elsewhere: makeTarget, makeDepthStorage and the whole-buffer test
// read width from word 1 and height from word 2.
void describe(const LibWinRenderTargetDesc& desc, uint32_t* words) {
  const uint32_t all[6] = {desc.flags,           desc.width,
                           desc.height,          desc.scenesPerFrame,
                           desc.multisampleMode, static_cast<uint32_t>(desc.memBlock)};
  std::memcpy(words, all, sizeof all);
}

// desc must hold as many words as target->desc, which is filled in one copy. A non-null depthFrom
// must still own a depth record of the same size; the caller checks this. Returns null when the
// size is refused.
LibWinRenderTarget* makeTarget(const uint32_t* desc, LibWinRenderTarget* depthFrom) {
  auto* target = new LibWinRenderTarget();
  std::memcpy(target->desc, desc, sizeof target->desc);
  if (depthFrom != nullptr) {
    // Name and record are both shared, so storage made or a clear recorded through one target
    // counts for the other too. The framebuffer stays separate, since each target has its own
    // color attachment.
    ++depthFrom->depth->users;
    target->depthStencil = depthFrom->depthStencil;
    target->depth = depthFrom->depth;
  } else {
    // The storage comes with the first depth draw; a size the driver can never hold is refused now.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    // The limit is tested for being positive before the casts, as a negative one would turn into a
    // huge unsigned number. With a limit of 16384, a 16384 x 16 target passes and a 16385 x 16 one
    // is refused.
    if (desc[1] == 0 || desc[2] == 0 || limit <= 0 || desc[1] > static_cast<uint32_t>(limit) ||
        desc[2] > static_cast<uint32_t>(limit)) {
      QV_LOG_ERROR("gpu: a %u x %u depth/stencil buffer is beyond the driver's limit of %d", desc[1], desc[2],
                   limit);
      // No GL names have been made at this point, so deleting the record is enough.
      delete target;
      return nullptr;
    }
    glGenRenderbuffers(1, &target->depthStencil);
    target->depth = new LibWinDepthBuffer();
  }
  glGenFramebuffers(1, &target->framebuffer);
  return target;
}

}  // namespace

// Returns 0 in every case. A refused size shows as null in *out, so callers must look there and
// not at the result.
int32_t libWinCreateRenderTargetDesc(const LibWinRenderTargetDesc* desc, LibWinRenderTarget** out) {
  if (desc == nullptr) {
    // With a null description this returns at once and *out keeps the value it had.
    libWinCreateRenderTarget(out, nullptr);
    return 0;
  }
  uint32_t words[6];
  describe(*desc, words);
  libWinCreateRenderTarget(out, words);
  return 0;
}

// Unlike libWinCreateRenderTargetDesc, this sets *out to null before it looks at the description.
// A source that cannot be shared is no failure: the target then gets a depth buffer of its own.
int32_t libWinCreateRenderTargetSharingDepth(const LibWinRenderTargetDesc* desc, LibWinRenderTarget* depthFrom,
                                             LibWinRenderTarget** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (desc == nullptr) return 0;
  uint32_t words[6];
  describe(*desc, words);
  // The sizes must match because the storage is made from the desc of whichever sharer needs it
  // first. A 480 x 272 target asking for the buffer of a 960 x 544 one gets its own. A source
  // whose depth was dropped has nothing left to share.
  if (depthFrom != nullptr && (depthFrom->depth == nullptr || depthFrom->desc[1] != words[1] ||
                               depthFrom->desc[2] != words[2])) {
    QV_LOG_WARN("gpu: a %u x %u render target cannot share the depth buffer of a %u x %u one", words[1], words[2],
                depthFrom->desc[1], depthFrom->desc[2]);
    depthFrom = nullptr;
  }
  *out = makeTarget(words, depthFrom);
  return 0;
}

void libWinDeferNextClear(bool on) { gKeptClear.deferNext = on; }

bool libWinKeepClear(const LibWinContext* context, uint32_t bits, const float color[4], float depth,
                     uint8_t stencil, const int32_t rect[4]) {
  // False tells the caller to make the clear itself at once.
  if (!gKeptClear.deferNext) return false;
  gKeptClear.deferNext = false;
  // A clear for the window is not kept, since it has no texture whose later use could bring it
  // out.
  if (context == nullptr || context->renderTarget == nullptr || context->renderTexture == nullptr) return false;
  // A clear still kept from before is made first: the two are made in the order asked for.
  if (gKeptClear.kept) libWinResolveDeferredClear(gKeptClear.glName);
  KeptClear& c = gKeptClear;
  c.kept = true;
  c.target = context->renderTarget;
  c.texture = context->renderTexture;
  c.glName = context->renderTexture->glName;
  c.bits = bits;
  for (int i = 0; i < 4; ++i) {
    c.color[i] = color[i];
    c.rect[i] = rect[i];
  }
  c.depth = depth;
  c.stencil = stencil;
  // The masks are read after an older clear has been resolved; fillKeptClear puts back the masks
  // it changes, so these are still the ones the new clear was asked for with.
  glGetBooleanv(GL_COLOR_WRITEMASK, c.colorMask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &c.depthMask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &c.stencilMask[0]);
  glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &c.stencilMask[1]);
  return true;
}

// For a texture whose contents no longer matter: the clear is dropped, not made. A clear kept for
// another texture stays.
void libWinForgetKeptClear(const LibWinTexture* texture) {
  if (gKeptClear.texture == texture) gKeptClear.kept = false;
}

void libWinResolveDeferredClear(uint32_t glName) {
  // Name 0 is no texture, and a name other than the kept one has nothing waiting, so calling this
  // before each use of a texture costs little.
  if (!gKeptClear.kept || gKeptClear.glName != glName || glName == 0) return;
  // Made in its own target; the next draw binds the context's target again where it differs.
  LibWinContext scratch{};
  // The kept pair goes into a scratch context, so libWinApplyRenderTarget finds target and texture
  // both equal to the kept ones and calls fillKeptClear. The caller's context is not touched, but
  // the GL framebuffer binding may be.
  scratch.renderTarget = gKeptClear.target;
  scratch.renderTexture = gKeptClear.texture;
  libWinApplyRenderTarget(&scratch);
}

// Takes the description as raw words in the order describe writes them. *out becomes null if
// makeTarget refuses the size.
void libWinCreateRenderTarget(LibWinRenderTarget** out, const uint32_t* desc) {
  if (out == nullptr || desc == nullptr) return;
  QV_LOG_DEBUG("START libWinCreateRenderTarget");
  *out = makeTarget(desc, nullptr);
  QV_LOG_DEBUG("END libWinCreateRenderTarget");
}

int32_t libWinDestroyRenderTargetDesc(LibWinRenderTarget* target) {
  libWinDestroyRenderTarget(target);
  return 0;
}

// Takes the target's depth buffer away for good; from then on it draws with color alone. A second
// call finds depth null and does nothing.
void libWinRenderTargetDropDepth(LibWinRenderTarget* target) {
  if (target == nullptr || target->depth == nullptr) return;
  // Deleting a renderbuffer also detaches it from the bound framebuffer, so the last user needs no
  // detaching by hand.
  if (--target->depth->users == 0) {
    glDeleteRenderbuffers(1, &target->depthStencil);
    delete target->depth;
  } else if (target->framebuffer == platform::gpu::glFramebufferBinding().framebuffer) {
    // Still attached to the bound framebuffer, which would keep drawing with it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  }
  target->depthStencil = 0;
  target->depth = nullptr;
}

// While on, viewports into this target are taken as plain pixels and libWinTargetViewportRect
// leaves out its screen scaling.
void libWinSetRenderTargetPixelViewports(LibWinRenderTarget* target, bool on) {
  if (target != nullptr) target->pixelViewports = on;
}

void libWinDestroyRenderTarget(LibWinRenderTarget* target) {
  if (target == nullptr) return;
  QV_LOG_DEBUG("START libWinDestroyRenderTarget");
  // A target destroyed while bound: draws go to the window, not through the freed record.
  LibWinContext* context = libWinGetContext();
  if (context != nullptr && context->renderTarget == target) libWinUnbindRenderTarget(context);
  // The kept clear points at this target and could not be made once it is gone.
  if (gKeptClear.target == target) gKeptClear.kept = false;
  // Comes before the framebuffer is deleted, because with other users left it may have to detach
  // the buffer from that framebuffer while it is bound.
  libWinRenderTargetDropDepth(target);
  // GL falls back to the window when the bound framebuffer goes.
  if (target->framebuffer == platform::gpu::glFramebufferBinding().framebuffer)
    platform::gpu::glForgetFramebufferBinding();
  if (target->framebuffer != 0) glDeleteFramebuffers(1, &target->framebuffer);
  delete target;
  QV_LOG_DEBUG("END libWinDestroyRenderTarget");
}

// Opens a scene by recording target and texture; the framebuffer is bound at the first draw or
// clear. Without a color surface the texture is null, libWinBindRenderTarget refuses it, and the
// context keeps the target it had.
int32_t libWinBeginScene(LibWinContext* context, uint32_t flags, LibWinRenderTarget* target,
                         const void* validRegion, void* vertexSync, void* fragmentSync,
                         const LibWinColorSurface* color, const LibWinDepthStencilSurface* depthStencil) {
  (void)flags;
  (void)validRegion;
  (void)vertexSync;
  (void)fragmentSync;
  (void)depthStencil;
  libWinBindRenderTarget(context, target, color != nullptr ? color->texture.texture : nullptr);
  return 0;
}

namespace {

// The target's depth/stencil storage, with its framebuffer bound: attached there and cleared to the
// values of the clears it missed (zero where none was asked for).
void makeDepthStorage(LibWinRenderTarget* target) {
  LibWinDepthBuffer& d = *target->depth;
  // A refusal is remembered in the shared record, so the allocation is not tried again at each
  // draw by any of the sharers.
  if (d.storage || d.refused) return;
  glBindRenderbuffer(GL_RENDERBUFFER, target->depthStencil);
  // Errors left by earlier calls are taken out first, so that one found after the allocation
  // belongs to it.
  libWinDrainGlErrors();
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(target->desc[1]),
                        static_cast<GLsizei>(target->desc[2]));
  const bool ok = libWinCheckGl("depth/stencil buffer of a render target") == GL_NO_ERROR;
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!ok) {
    QV_LOG_ERROR("gpu: no storage for a %u x %u depth/stencil buffer; its targets draw without one",
                 target->desc[1], target->desc[2]);
    d.refused = true;
    return;
  }
  d.storage = true;
  // Attached only now that it has storage. The bound framebuffer was set up with renderbuffer 0,
  // and libWinApplyRenderTarget need not attach again while the binding stays the same.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target->depthStencil);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->depthStencil);

  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLboolean depthMask = GL_TRUE;
  GLint stencilMask[2], clearStencil = 0;
  GLfloat clearDepth = 1.0f;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask[0]);
  glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilMask[1]);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
  // New storage holds undefined values, so all of it must be cleared. Scissor and write masks
  // would each hold part of the clear back and are opened first.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // If only depth was cleared earlier, to 1.0, pending holds just the depth bit: depth starts at
  // 1.0 and stencil at 0.
  glClearDepth((d.pending & GL_DEPTH_BUFFER_BIT) != 0 ? d.depth : 0.0f);
  glClearStencil((d.pending & GL_STENCIL_BUFFER_BIT) != 0 ? d.stencil : 0);
  d.pending = 0;
  {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountClear();
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  if (scissor == GL_TRUE) glEnable(GL_SCISSOR_TEST);
  glDepthMask(depthMask);
  glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(stencilMask[0]));
  glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(stencilMask[1]));
  // fillKeptClear sets its clear values before it gets here and clears with them afterwards, so
  // they must come back unchanged.
  glClearDepth(clearDepth);
  glClearStencil(clearStencil);
}

bool awaitsDepthStorage(const LibWinRenderTarget* target) {
  return target != nullptr && target->depth != nullptr && !target->depth->storage && !target->depth->refused;
}

}  // namespace

// Returns the bits the caller still has to clear. Whole depth/stencil clears of a buffer without
// storage are recorded and taken out; everything else comes back as given. The target's
// framebuffer must be bound, as a partial clear makes the storage here.
uint32_t libWinTakeDepthClear(LibWinRenderTarget* target, uint32_t bits, float depth, int32_t stencil,
                              const int32_t rect[4]) {
  constexpr GLbitfield kDepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  // The window, a target without depth, and a buffer that already has storage or was refused all
  // get the ordinary clear.
  if ((bits & kDepthStencil) == 0 || !awaitsDepthStorage(target)) return bits;
  GLbitfield asked = bits & kDepthStencil;
  GLboolean depthMask = GL_TRUE;
  GLint stencilMask = 0xFF;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  // The front mask is enough: glClear uses the front stencil write mask.
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
  // Masked off entirely, the clear writes nothing there.
  if (depthMask != GL_TRUE) asked &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT);
  if ((stencilMask & 0xFF) == 0) asked &= ~static_cast<GLbitfield>(GL_STENCIL_BUFFER_BIT);
  // Sums are 64-bit so that x plus width cannot overflow. For a target 960 wide, x = -10 with
  // width 970 still reaches 960 and counts as whole; x = 10 with width 950 does not.
  const bool whole = rect[0] <= 0 && rect[1] <= 0 && static_cast<int64_t>(rect[0]) + rect[2] >= target->desc[1] &&
                     static_cast<int64_t>(rect[1]) + rect[3] >= target->desc[2];
  // A stencil mask such as 0x0F changes only some bits of each value, which one recorded number
  // cannot express, so this needs real storage too.
  const bool partialStencil = (asked & GL_STENCIL_BUFFER_BIT) != 0 && (stencilMask & 0xFF) != 0xFF;
  if (asked != 0 && (!whole || partialStencil)) {
    // Only part of the buffer: it is made now and the clear lands on it as asked.
    makeDepthStorage(target);
    return bits;
  }
  LibWinDepthBuffer& d = *target->depth;
  // Bits already pending stay, so a depth clear followed by a stencil clear leaves both recorded.
  if ((asked & GL_DEPTH_BUFFER_BIT) != 0) d.depth = depth;
  if ((asked & GL_STENCIL_BUFFER_BIT) != 0) d.stencil = stencil & 0xFF;
  d.pending |= asked;
  return bits & ~kDepthStencil;
}

// Call after libWinApplyRenderTarget and before the draw, with depth and stencil tests already
// set: the storage is made in the bound framebuffer, and only when one of the tests is on.
void libWinPrepareDepthDraw(LibWinContext* context) {
  LibWinRenderTarget* target = context != nullptr ? context->renderTarget : nullptr;
  if (!awaitsDepthStorage(target)) return;
  if (glIsEnabled(GL_DEPTH_TEST) == GL_TRUE || glIsEnabled(GL_STENCIL_TEST) == GL_TRUE) makeDepthStorage(target);
}

bool libWinRenderTargetHasDepthStorage(const LibWinRenderTarget* target) {
  return target != nullptr && target->depth != nullptr && target->depth->storage;
}

// Invalid arguments leave the context as it was, including any target bound before.
void libWinBindRenderTarget(LibWinContext* context, LibWinRenderTarget* target, LibWinTexture* texture) {
  if (context == nullptr || target == nullptr || texture == nullptr || texture->glName == 0) return;
  // The texture needs storage before it is attached, or the framebuffer would be incomplete.
  libWinTextureEnsureStorage(texture);
  context->renderTarget = target;
  context->renderTexture = texture;
  texture->renderTarget = true;
}

void libWinApplyRenderTarget(LibWinContext* context) {
  LibWinRenderTarget* target = context != nullptr ? context->renderTarget : nullptr;
  // No target means drawing to the window. A kept clear is left waiting here, for its texture has
  // not been used.
  if (target == nullptr) {
    platform::gpu::glBindWindowFramebuffer();
    return;
  }
  LibWinTexture* texture = context->renderTexture;
  const GLuint color = texture != nullptr ? texture->glName : 0;
  // The attachments are set and checked only when this returns true; otherwise the binding already
  // in place is used.
  if (platform::gpu::glBindDrawFramebuffer(target->framebuffer, color)) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    // A renderbuffer without storage would leave the framebuffer incomplete.
    const GLuint depth = libWinRenderTargetHasDepthStorage(target) ? target->depthStencil : 0;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      QV_LOG_WARN("gpu: render target with texture %u is incomplete (0x%04X); drawing into it does nothing", color,
                  status);
    }
  }
  if (!gKeptClear.kept || texture == nullptr || (gKeptClear.texture != texture && gKeptClear.target != target))
    return;
  if (gKeptClear.texture == texture && gKeptClear.target == target) {
    fillKeptClear();
    return;
  }
  // The texture or the target's depth drawn with another partner: the clear lands first, as made.
  libWinResolveDeferredClear(gKeptClear.glName);
  // The resolve may have bound the kept clear's framebuffer, so the context's own is applied
  // again. The kept flag is down by now, so this second pass goes no deeper.
  libWinApplyRenderTarget(context);
}

bool libWinTextureAttachedNow(const LibWinTexture* texture) {
  const platform::gpu::GlFramebufferBinding& b = platform::gpu::glFramebufferBinding();
  return texture != nullptr && texture->glName != 0 && b.known && b.framebuffer != 0 && b.color == texture->glName;
}

void libWinDetachFromBoundFramebuffer(const LibWinTexture* texture) {
  if (!libWinTextureAttachedNow(texture)) return;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // The binding record must change along with GL, or it would still claim the texture is attached.
  platform::gpu::glFramebufferBinding().color = 0;
}

int32_t libWinEndScene(LibWinContext* context) {
  libWinUnbindRenderTarget(context);
  return 0;
}

// GL stays as it is until the next apply. renderTexture is left in place on purpose of use after
// the scene: libWinGetRenderTargetTexture still returns the texture last drawn into.
void libWinUnbindRenderTarget(LibWinContext* context) {
  if (context != nullptr) context->renderTarget = nullptr;
}

LibWinTexture* libWinGetRenderTargetTexture(const LibWinContext* context) {
  return context != nullptr ? context->renderTexture : nullptr;
}

// Resets the whole surface before filling it, so nothing from an earlier use survives. The texture
// is the caller's and may be null.
int32_t libWinColorSurfaceDescribe(LibWinColorSurface* surface, uint32_t colorFormat, uint32_t surfaceType,
                                   uint32_t scaleMode, uint32_t outputRegisterSize, uint32_t width,
                                   uint32_t height, uint32_t strideInPixels, void* data, GpuTexture texture) {
  if (surface == nullptr) return 0;
  *surface = LibWinColorSurface{};
  surface->colorFormat = colorFormat;
  surface->surfaceType = surfaceType;
  surface->scaleMode = scaleMode;
  surface->outputRegisterSize = outputRegisterSize;
  surface->width = width;
  surface->height = height;
  surface->strideInPixels = strideInPixels;
  surface->data = data;
  surface->texture = texture;
  return 0;
}

int32_t libWinColorSurfaceInit(LibWinColorSurface* surface, uint32_t colorFormat, uint32_t surfaceType,
                               uint32_t scaleMode, uint32_t outputRegisterSize, uint32_t width,
                               uint32_t height, uint32_t strideInPixels, void* data) {
  if (surface == nullptr) return 0;
  libWinColorSurfaceDescribe(surface, colorFormat, surfaceType, scaleMode, outputRegisterSize, width, height,
                             strideInPixels, data, GpuTexture{nullptr});
  // The listed formats get a texture of the surface's size. With any other the texture stays null,
  // and a scene begun on that surface binds nothing.
  switch (colorFormat) {
    case 0:
    case 0x100000:
    case 0x200000:
    case 0x300000:
    case 0x21000000:
      libWinTextureInit(&surface->texture, nullptr, kLibWinKindRgbaB, width, height, 1);
      break;
    default:
      break;
  }
  return 0;
}

// The texture is created without initial contents, as null is passed on in place of data.
int32_t libWinDepthTextureInit(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                               uint32_t height, uint32_t stride) {
  (void)data;
  (void)stride;
  return libWinTextureInit(slot, nullptr, kind, width, height, 0);
}
