#pragma once
// Offscreen render surfaces: up to four colour buffers, each a colour-surface description with a
// texture later passes can sample, an optional depth/stencil buffer and a render target of the GPU
// interface layer. Binding a surface makes it the device's current target.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

// What binding a surface asks of the graphics device, which registers these at start-up; members
// left null are skipped.
struct GrSurfaceDevice {
  void (*endScene)() = nullptr;
  void (*beginScene)(uint32_t flags) = nullptr;
  // Target kind: 0 for a back buffer, else the surface's multisample mode.
  void (*setRenderTarget)(LibWinRenderTarget* target, LibWinColorSurface* color,
                          LibWinDepthStencilSurface* depthStencil, int32_t kind) = nullptr;
  void (*selectDefaultTarget)() = nullptr;
  LibWinRenderTarget* (*currentRenderTarget)() = nullptr;
  void (*setCoordScaling)(bool on) = nullptr;
  void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
  // Bit 0 colour, bit 1 depth and stencil.
  void (*clear)(uint32_t flags) = nullptr;
  // Whether the device's open scene draws into this target and colour surface already.
  bool (*drawsInto)(const LibWinRenderTarget* target, const LibWinColorSurface* color) = nullptr;
};
void grSetSurfaceDevice(const GrSurfaceDevice& device);

// Colour formats: 0 none (depth only), 1 RGBA8, 2 64-bit, 5 8-bit (shadow), 6 and 7 16-bit, 8 float.
// Depth modes: 0 none, 1 16-bit, 2 depth/stencil, 3 32-bit float. Surface types and layouts: type 1
// with layout 1 or 2 (linear), 3 (swizzled) or 4 (tiled); type 2 with layout 1 or 3.
class CSurface {
 public:
  static constexpr int32_t kMaxBuffers = 4;
  static constexpr int32_t kExtraTextures = 8;

  CSurface();
  virtual ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  // Makes the buffers, textures and render target. False, with everything made so far released and
  // the surface left as constructed, for more than four buffers, a format, depth mode, type or
  // layout outside the lists, a size that is not positive or too large, a graphics-memory block the
  // kernel refuses or a texture or render target GL refuses. False also on a surface that holds
  // buffers already or was released (construct a new one).
  bool Create(uint8_t colorFormat, uint8_t surfaceType, uint8_t layout, uint8_t depthMode, int32_t width,
              int32_t height, int32_t count);
  // Queues the blocks for deferred release and frees the rest; only construction clears the
  // released mark, so a second Release (and the destructor after one) does nothing.
  void Release();
  // Makes buffer `index` (0 when not below the count) the current target over the device; `clear`
  // clears what clearFlags asks of what the surface has.
  void Bind(int32_t index, bool clear, uint32_t clearFlags);

  // Colour texture n, null when n is not below the count.
  GpuTexture* GetTexture(int32_t n);
  LibWinColorSurface* GetColorSurface(int32_t n);
  GpuTexture* GetDepthTexture() { return &depthTexture_; }
  // Null outside 0..7.
  GpuTexture* GetExtraTexture(int32_t n);
  void* GetAddress(int32_t n) const;
  // Lock and unlock of colour texture n's CPU upload memory: null, or n, when n is out of range.
  void* Lock(int32_t n);
  int32_t Unlock(int32_t n);

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetCount() const { return count_; }
  uint8_t GetColorFormat() const { return colorFormat_; }
  uint8_t GetDepthMode() const { return depthMode_; }
  uint8_t GetSurfaceType() const { return surfaceType_; }
  uint8_t GetLayout() const { return layout_; }
  uint16_t GetMultisampleMode() const { return multisampleMode_; }
  uint32_t GetContents() const { return contents_; }  // bit 0 colour buffers, bit 1 depth buffer
  LibWinRenderTarget* GetRenderTarget() const { return renderTarget_; }
  // Null without a depth buffer.
  LibWinDepthStencilSurface* GetDepthStencil() { return (contents_ & 2) != 0 ? &depthStencil_ : nullptr; }
  int64_t GetTotalSize() const;
  int32_t GetUserWord(int32_t n) const { return n == 0 ? userWords_[0] : n == 1 ? userWords_[1] : 0; }
  void SetUserWord(int32_t n, int32_t value);
  // Set before Create: with both values set the render target takes them in its flags.
  void SetDepthStencilPair(int32_t first, int32_t second);
  // Set before Create: the render target draws with the partner's depth/stencil buffer when the partner
  // has one of this size (else with its own). For surfaces never drawn in the same pass whose depth is
  // cleared before each use, such as a surface and the twin that takes over while it is held.
  void ShareDepthWith(const CSurface* partner) { depthPartner_ = partner; }
  bool IsReleased() const { return released_; }

 private:
  bool Setup();
  // Frees what exists; deferred queues the blocks, otherwise they go at once.
  void FreeResources(bool deferred);
  void Clear();

  int32_t colorBlockIds_[kMaxBuffers];
  int32_t depthBlockId_;
  void* colorBlocks_[kMaxBuffers];
  void* depthBlock_;
  LibWinColorSurface colorSurfaces_[kMaxBuffers];
  LibWinDepthStencilSurface depthStencil_;
  GpuTexture colorTextures_[kMaxBuffers];
  GpuTexture depthTexture_;
  GpuTexture extraTextures_[kExtraTextures];
  uint16_t multisampleMode_;
  LibWinRenderTarget* renderTarget_;
  uint32_t contents_;
  int32_t depthStencilPair_[2];
  const CSurface* depthPartner_ = nullptr;
  int32_t count_;
  uint8_t colorFormat_;
  uint8_t depthMode_;
  uint8_t surfaceType_;
  uint8_t layout_;
  int64_t colorSizes_[kMaxBuffers];
  int64_t depthSize_;
  int32_t userWords_[2];
  bool released_;
  int32_t width_;
  int32_t height_;
};

// The bound surface (null while a back buffer is the target) and its buffer index.
CSurface* grGetCurrentSurface();
int32_t grGetCurrentSurfaceIndex();
// Bytes held by every surface.
int64_t grGetSurfaceMemory();
// The back buffer as the target: ends the open scene, selects the default target, begins a scene,
// turns coordinate scaling on and sets the viewport.
void grBindBackBuffer(int32_t width, int32_t height);
// The same without ending or beginning a scene.
void grBindBackBufferNoEnd(int32_t width, int32_t height);
