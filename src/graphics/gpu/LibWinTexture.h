#pragma once
// GPU interface layer: render targets, scenes and textures (linear, swizzled, DXT-compressed with a
// software decoding path), texture filtering and addressing, and CPU uploads through pixel buffers.
// Entry points that the interface defines as returning a status return 0.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

struct LibWinContext;

// Texture kind codes.
constexpr uint32_t kLibWinKindTarget = 0;            // uninitialised RGBA target
constexpr uint32_t kLibWinKindTargetB = 0x07000000;  // the same
constexpr uint32_t kLibWinKindRgba = 0x0C000000;     // bytes R, G, B, A
constexpr uint32_t kLibWinKindRgbaB = 0x0C002000;    // the same
constexpr uint32_t kLibWinKindArgb = 0x0C003000;     // bytes A, R, G, B: rotated to R, G, B, A
constexpr uint32_t kLibWinKindFloat = 0x1A000000;    // float RGBA target
constexpr uint32_t kLibWinKindDxt1 = 0x85000000;
constexpr uint32_t kLibWinKindDxt3 = 0x86000000;
constexpr uint32_t kLibWinKindDxt5 = 0x87000000;
constexpr uint32_t kLibWinKindDepth16 = 0x01000000;  // depth kinds: nothing is created
constexpr uint32_t kLibWinKindDepth32F = 0x13000000;
constexpr uint32_t kLibWinKindDepthStencil = 0x15001000;
constexpr uint32_t kLibWinKindHalfTarget = 0x1B002000;  // not supported: an RGBA8 target instead

// GL compressed formats of the three DXT kinds.
constexpr uint32_t kLibWinGlDxt1 = 0x83F1;
constexpr uint32_t kLibWinGlDxt3 = 0x83F2;
constexpr uint32_t kLibWinGlDxt5 = 0x83F3;

// Render targets and scenes ---------------------------------------------------------------------------
int32_t libWinCreateRenderTargetDesc(const LibWinRenderTargetDesc* desc, LibWinRenderTarget** out);
// A depth-24/stencil-8 renderbuffer of the description's size and a framebuffer object. Nothing when
// either pointer is null; *out stays null when the size is beyond the driver's renderbuffer limit.
// The buffer's storage comes with the first draw into a target of it that tests depth or stencil.
void libWinCreateRenderTarget(LibWinRenderTarget** out, const uint32_t* desc);
// As libWinCreateRenderTargetDesc, but the new target draws with the depth/stencil renderbuffer of
// `depthFrom` (targets that draw with one depth/stencil surface, such as the back buffers), which
// makes no buffer of its own. A `depthFrom` of another size, or none, gets the target its own.
int32_t libWinCreateRenderTargetSharingDepth(const LibWinRenderTargetDesc* desc, LibWinRenderTarget* depthFrom,
                                             LibWinRenderTarget** out);
int32_t libWinDestroyRenderTargetDesc(LibWinRenderTarget* target);
// The target draws without a depth/stencil buffer from now on (a surface that has none): depth and
// stencil tests pass and clears of them do nothing, and no buffer of the target's size is made.
void libWinRenderTargetDropDepth(LibWinRenderTarget* target);
// Marks a target whose viewports are given in its own pixels (LibWinRenderTarget::pixelViewports).
void libWinSetRenderTargetPixelViewports(LibWinRenderTarget* target, bool on);
void libWinDestroyRenderTarget(LibWinRenderTarget* target);
// Binds `target` with the colour surface's texture.
int32_t libWinBeginScene(LibWinContext* context, uint32_t flags, LibWinRenderTarget* target,
                         const void* validRegion, void* vertexSync, void* fragmentSync,
                         const LibWinColorSurface* color, const LibWinDepthStencilSurface* depthStencil);
// Nothing unless all three are given and the texture has a GL name. Every colour texture bound to a
// target shares its one depth/stencil buffer.
// GL binds it at the first draw or clear into it (libWinApplyRenderTarget): a target bound and left
// again without either costs the driver nothing.
void libWinBindRenderTarget(LibWinContext* context, LibWinRenderTarget* target, LibWinTexture* texture);
// Makes the context's target (the window without one) GL's draw framebuffer now, as draws and clears
// do; for code that reads or clears through GL itself.
void libWinApplyRenderTarget(LibWinContext* context);
// Whether the target's depth/stencil buffer has storage yet (made by the first draw testing depth
// or stencil into a target drawing with it, or a clear of part of it).
bool libWinRenderTargetHasDepthStorage(const LibWinRenderTarget* target);
// Back to the window's framebuffer.
int32_t libWinEndScene(LibWinContext* context);
void libWinUnbindRenderTarget(LibWinContext* context);
LibWinTexture* libWinGetRenderTargetTexture(const LibWinContext* context);
// Zeroes the record; colour formats 0, 0x100000, 0x200000, 0x300000 and 0x21000000 get an RGBA8
// texture of width by height without data.
int32_t libWinColorSurfaceInit(LibWinColorSurface* surface, uint32_t colorFormat, uint32_t surfaceType,
                               uint32_t scaleMode, uint32_t outputRegisterSize, uint32_t width,
                               uint32_t height, uint32_t strideInPixels, void* data);
// Fills the record as libWinColorSurfaceInit does, but with the caller's texture (which stays the
// caller's) instead of a texture of its own.
int32_t libWinColorSurfaceDescribe(LibWinColorSurface* surface, uint32_t colorFormat, uint32_t surfaceType,
                                   uint32_t scaleMode, uint32_t outputRegisterSize, uint32_t width,
                                   uint32_t height, uint32_t strideInPixels, void* data, GpuTexture texture);
// libWinTextureInit without data and with mip count 0; `data` and `stride` are not used.
int32_t libWinDepthTextureInit(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                               uint32_t height, uint32_t stride);

// Textures ---------------------------------------------------------------------------------------------
// Makes the zeroed level 0 of a texture made without pixels, which is otherwise made on first use
// (bound as a render target or a sampler, shown, unlocked after a write). Callers that read a texture
// through its GL name themselves call it first. False, with the reason logged, when GL refuses it.
bool libWinTextureEnsureStorage(const LibWinTexture* texture);
// Whether level 0 exists yet; a texture made with pixels always has it.
bool libWinTextureHasStorage(const LibWinTexture* texture);
// A texture made without pixels starts opaque black instead of zero: cleared so when its level 0 is
// made, or at once when that exists already. Costs nothing until the texture is first used.
void libWinTextureStartOpaqueBlack(GpuTexture* slot);
// Creates the texture of a kind into the slot from row-major data. When GL refuses the texture (a
// size beyond the driver's limit...) the slot is left null, with the reason logged. Without data the
// zeroed level 0 is made on first use (libWinTextureEnsureStorage).
int32_t libWinTextureInit(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width, uint32_t height,
                          uint32_t mipCount);
int32_t libWinTextureInitLinearEntry(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                                     uint32_t height);
// From swizzled data: DXT kinds take the software path, other kinds become RGBA8. Non-DXT data must
// hold swizzledSpan(width, height, 32) bytes, which exceeds width x height x 4 for sides that are
// not powers of two.
int32_t sceGxmTextureInitSwizzled(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                                  uint32_t height, uint32_t mipCount);
int32_t libWinTextureInitEntry(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                               uint32_t height, uint32_t mipCount);
// DXT kinds take the software path when `software` is set, other kinds as the swizzled entry.
int32_t sceGxmTextureInitDXT(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                             uint32_t height, uint32_t mipCount, bool software);

// Every level of a DXT texture, level i being max(1, size >> i) on each side and following level
// i-1's blocks in the data. The hardware path uploads the blocks; the software path decodes blocks
// laid out in Morton order of each level's block grid (console swizzling) and uploads RGBA8.
void libWinDXTTextureInit(LibWinTexture** out, uint32_t glFormat, uint32_t width, uint32_t height,
                          uint32_t mipCount, bool software, const void* data);
// One level in RGBA8 (data, or zeroes without it) or RGBA32F (always zeroes). `swizzled` unswizzles
// 32-bit texels first; `rotate` turns A, R, G, B bytes into R, G, B, A.
void libWinTextureInitLinear(LibWinTexture** out, uint32_t glInternalFormat, uint32_t width, uint32_t height,
                             uint32_t unused, bool swizzled, bool rotate, const void* data);

void libWinReleaseTexture(LibWinTexture* texture);
// Releases the slot's texture and clears the slot.
void libWinReleaseTextureEntry(GpuTexture* slot);

// width x height x 4 bytes of CPU memory for level 0 (the texture's pixel buffer); unlock uploads
// them. Null for a null texture. Locking a locked texture returns the same memory.
void* libWinTextureLock(GpuTexture* slot);
void* libWinTextureLockBuffer(LibWinTexture* texture);
int32_t libWinTextureUnlock(GpuTexture* slot);
void libWinTextureUnlockBuffer(LibWinTexture* texture);
// Writes level 0 rows [y, y + rows) of an RGBA8 texture from R, G, B, A bytes, without a pixel buffer.
// A texture made without pixels gets its level 0 here, not cleared: the caller writes every row.
// False (logged) for a texture without level-0 RGBA8 rows there, or when GL refuses the write.
bool libWinTextureWriteRows(GpuTexture* slot, uint32_t y, uint32_t rows, const void* pixels);
// Gives back the pixel buffer of an unlocked texture (a one-time upload is done with it), so the
// texture's pixels are held once. A later lock makes a new buffer holding the texture's pixels.
void libWinTextureReleaseLockBuffer(GpuTexture* slot);

// Filter 0 nearest, anything else linear; a texture with more than one level filters between levels.
int32_t libWinTextureSetMinFilter(GpuTexture* slot, uint32_t filter);
int32_t libWinTextureSetMagFilter(GpuTexture* slot, uint32_t filter);
// Addressing 0 repeat, 1 mirrored repeat, 2 and 3 clamp to edge, 5 clamp to border; 4, 6 and 7 are
// caller errors (repeat); above 7 repeat.
int32_t libWinTextureSetUAddrMode(GpuTexture* slot, uint32_t code);
int32_t libWinTextureSetVAddrMode(GpuTexture* slot, uint32_t code);

// GL name of the texture most recently made by libWinTextureInitLinear.
uint32_t libWinGetBoundTexture();
