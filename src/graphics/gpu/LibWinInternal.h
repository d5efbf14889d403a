#pragma once
// Helpers shared by the files of the GPU interface layer; not for its callers.

#include <cstddef>
#include <cstdint>

struct LibWinContext;
struct LibWinRenderTarget;
struct LibWinShaderPatcher;
struct LibWinTexture;

// An unsupported code from the caller: logged as an error; the caller goes on with its fallback.
void libWinCallerError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Forgets errors left by earlier GL calls, so the next check sees only its own call's.
void libWinDrainGlErrors();
// The first pending GL error (0 for none), logged with `what` when there is one.
uint32_t libWinCheckGl(const char* what);

// Scratch memory of the texture paths: one shared 16 MiB buffer kept for the life of the process, so
// loading textures allocates nothing per texture up to that size; a larger request gets a buffer of
// its own, freed by libWinScratchDone.
uint8_t* libWinScratch(size_t bytes);
void libWinScratchDone();

// The texture bound to the active unit's 2D target, restored when the guard goes.
class LibWinTextureBindingGuard {
 public:
  LibWinTextureBindingGuard();
  ~LibWinTextureBindingGuard();
  LibWinTextureBindingGuard(const LibWinTextureBindingGuard&) = delete;
  LibWinTextureBindingGuard& operator=(const LibWinTextureBindingGuard&) = delete;

 private:
  int32_t previous_ = 0;
};

// A patcher record owned by the layer until libWinCgRelease.
LibWinShaderPatcher* libWinNewShaderPatcher();

// Texture units as the layer last set them (the active unit, each unit's 2D texture and fixed-pipeline
// 2D texturing), so a call that would set what is already there is skipped: every unit switch and
// texture bind of the layer goes through these. The record is dropped when the GL context changes.
// glActiveTexture for a unit number.
void libWinSelectUnit(int32_t unit);
// True when the unit already has that texture bound and texturing on, so binding it again would only
// switch the active unit (which makes the driver store its fragment state anew).
bool libWinUnitHolds(int32_t unit, uint32_t name);
// glBindTexture(GL_TEXTURE_2D) on the active unit.
void libWinBindTexture2D(uint32_t name);
// The texture bound to the active unit's 2D target.
uint32_t libWinBoundTexture2D();
// A deleted texture leaves every unit it was bound to (GL unbinds it).
void libWinForgetTexture2D(uint32_t name);
// Deletes the textures released render targets left for the next of their size (libWinTerminate).
void libWinReleaseKeptTargets();
// Unbinds the units a fragment reset let go that no draw has bound since (a draw does it itself).
void libWinClearReleasedUnits(LibWinContext* context);
// 2D texturing of the fixed pipeline on the active unit, when `unit` is one the fixed pipeline has
// (GL refuses the switch past its count, and programs do not need it).
void libWinSetTexturing2D(int32_t unit, bool on);
// The same on whichever unit is active (texture set-up code that does not pick a unit).
void libWinSetActiveTexturing2D(bool on);

// Depth and stencil state as the layer last set it is not known any more (set past the layer).
void libWinForgetDepthStencilState();

// libWinDeferNextClear's side of libWinClearViewport: true when the clear (GL buffer bits, values and
// the scissor rectangle it would be made in) is kept for the bound target instead of being made.
bool libWinKeepClear(const LibWinContext* context, uint32_t bits, const float color[4], float depth,
                     uint8_t stencil, const int32_t rect[4]);
// The depth and stencil parts of a clear into `target` (GL bits, values, scissor rectangle, the write
// masks as GL holds them) while its depth/stencil buffer has no storage: remembered for when it is
// made if they cover the whole buffer, otherwise the storage is made now (its framebuffer must be
// bound). Returns the bits GL still has to clear.
uint32_t libWinTakeDepthClear(LibWinRenderTarget* target, uint32_t bits, float depth, int32_t stencil,
                              const int32_t rect[4]);
// Before a draw into the context's target (bound): a draw testing depth or stencil gets the
// target's depth/stencil storage made first.
void libWinPrepareDepthDraw(LibWinContext* context);
// A texture going away takes its kept clear with it.
void libWinForgetKeptClear(const LibWinTexture* texture);
// Whether the texture is the colour buffer of the framebuffer GL has bound (which may not be the
// context's target: binding one is left to its first draw).
bool libWinTextureAttachedNow(const LibWinTexture* texture);
// Takes the texture off the bound framebuffer when it is attached there.
void libWinDetachFromBoundFramebuffer(const LibWinTexture* texture);
