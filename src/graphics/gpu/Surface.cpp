/*
 * Builds off-screen surfaces from colour textures, an optional depth buffer and a render target,
 * and makes them the device's target. Create stores the parameters and lets Setup allocate; a
 * failure part way is undone by FreeResources and then Clear, the same pair that Release uses.
 * Bind reaches the device through the function pointers given to grSetSurfaceDevice and records
 * the surface as current until another bind or its release. A running byte total rises as each
 * buffer is made and falls when the surface is freed.
 */
#include "graphics/gpu/Surface.h"

#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"

namespace {

struct ColorFormat {
  uint8_t id;
  // Bytes per pixel: a 100 by 50 buffer of format 1 counts as 100 * 50 * 4 = 20000 bytes.
  int32_t bytes;
  // This code goes to the texture initialisers and colorCode to the colour surface description, so
  // the two in a row belong together.
  uint32_t textureCode;
  uint32_t colorCode;
};

// Ids are searched for, not used as an index: 3 and 4 have no row and are refused. Format 0 has
// none either, but Setup takes it to mean no colour buffers.
constexpr ColorFormat kColorFormats[] = {
    {1, 4, 0x0C002000, 0x00200000}, {2, 8, 0x1B002000, 0x01200000}, {5, 1, 0x00000000, 0x80800000},
    {6, 2, 0x07000000, 0xB0800000}, {7, 2, 0x02002000, 0x50200000}, {8, 4, 0x1A000000, 0x21000000},
};

struct DepthMode {
  int32_t bytes;
  uint32_t textureCode;
  uint32_t formatCode;
};

// Indexed by the depth mode less one, since mode 0 means no depth buffer; mode 3 is the last row.
constexpr DepthMode kDepthModes[] = {
    {2, 0x01000000, 0x02444000}, {4, 0x15001000, 0x01266000}, {4, 0x13000000, 0x00044000}};

constexpr uint32_t kSurfaceDepthStencilType = 0x00011000;
// Surfaces are made for 32-bit sizes; anything larger is refused before any arithmetic overflows.
constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;

// Each function pointer is tested for null before it is called, and a null one skips that step.
GrSurfaceDevice gSurfaceDevice;
CSurface* gCurrentSurface = nullptr;
int32_t gCurrentIndex = 0;
// Sum of the colour and depth sizes of the surfaces that hold buffers, in bytes.
int64_t gSurfaceMemory = 0;

const ColorFormat* colorFormatOf(uint8_t id) {
  for (const ColorFormat& f : kColorFormats) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// Type 2 with layout 4 is refused here, so a layout of 4 in Setup implies type 1.
bool layoutKnown(uint8_t type, uint8_t layout) {
  if (type == 1) return layout >= 1 && layout <= 4;
  if (type == 2) return layout == 1 || layout == 3;
  return false;
}

// Rounds up to a multiple of 32: 1 gives 32, 32 stays 32 and 33 gives 64.
int64_t roundUp32(int64_t v) { return (v + 31) / 32 * 32; }

}  // namespace

void grSetSurfaceDevice(const GrSurfaceDevice& device) { gSurfaceDevice = device; }

CSurface::CSurface() {
  Clear();
  // Clear leaves this flag alone, so it needs its own start value.
  released_ = false;
}

CSurface::~CSurface() { Release(); }

// Overwrites ids and pointers without freeing anything, so a surface that holds buffers must go
// through FreeResources first. A block id of -1 means no block: FreeResources frees ids from 0 up.
void CSurface::Clear() {
  for (int32_t i = 0; i < kMaxBuffers; ++i) {
    colorBlockIds_[i] = -1;
    colorBlocks_[i] = nullptr;
    colorSurfaces_[i] = LibWinColorSurface{};
    colorTextures_[i] = GpuTexture{nullptr};
    colorSizes_[i] = 0;
  }
  depthBlockId_ = -1;
  depthBlock_ = nullptr;
  depthStencil_ = LibWinDepthStencilSurface{};
  depthTexture_ = GpuTexture{nullptr};
  for (GpuTexture& t : extraTextures_) t = GpuTexture{nullptr};
  multisampleMode_ = 0;
  renderTarget_ = nullptr;
  contents_ = 0;
  depthStencilPair_[0] = depthStencilPair_[1] = 0;
  count_ = 0;
  colorFormat_ = depthMode_ = surfaceType_ = layout_ = 0;
  depthSize_ = 0;
  userWords_[0] = userWords_[1] = 0;
  width_ = height_ = 0;
}

bool CSurface::Create(uint8_t colorFormat, uint8_t surfaceType, uint8_t layout, uint8_t depthMode,
                      int32_t width, int32_t height, int32_t count) {
  if (released_) {
    QV_LOG_ERROR("CSurface: a released surface is not created again");
    return false;
  }
  // Setup would overwrite the block ids and the render target in use, and nothing could free them
  // afterwards.
  if (contents_ != 0 || renderTarget_ != nullptr) {
    QV_LOG_ERROR("CSurface: Create on a surface that holds buffers");
    return false;
  }
  // Clear wipes the pair, which is set separately from Create's parameters. Keeping it lets
  // another attempt work with the same values.
  const int32_t pair[2] = {depthStencilPair_[0], depthStencilPair_[1]};
  colorFormat_ = colorFormat;
  surfaceType_ = surfaceType;
  layout_ = layout;
  depthMode_ = depthMode;
  width_ = width;
  height_ = height;
  count_ = count;
  if (Setup()) return true;
  // Nothing has been drawn into a half-made surface, so its blocks go back at once instead of
  // deferred.
  FreeResources(false);
  Clear();
  depthStencilPair_[0] = pair[0];
  depthStencilPair_[1] = pair[1];
  return false;
}

bool CSurface::Setup() {
  // Comes before any loop over the buffers, because the member arrays hold kMaxBuffers entries.
  if (count_ > kMaxBuffers || count_ < 0) {
    QV_LOG_WARN("CSurface: %d colour buffers (at most 4)", count_);
    return false;
  }
  contents_ = 0;
  const ColorFormat* format = colorFormatOf(colorFormat_);
  if (colorFormat_ != 0 && format == nullptr) {
    QV_LOG_ERROR("CSurface: unknown colour format %u", colorFormat_);
    return false;
  }
  if (depthMode_ > 3) {
    QV_LOG_ERROR("CSurface: unknown depth mode %u", depthMode_);
    return false;
  }
  if (!layoutKnown(surfaceType_, layout_)) {
    QV_LOG_ERROR("CSurface: unknown surface type %u with layout %u", surfaceType_, layout_);
    return false;
  }
  // The upper limit keeps the 16-bit width and height of the render target description exact:
  // 65536 would turn into 0 there.
  if (width_ <= 0 || height_ <= 0 || width_ > 0xFFFF || height_ > 0xFFFF) {
    QV_LOG_ERROR("CSurface: size %d x %d", width_, height_);
    return false;
  }
  const uint32_t w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);

  // A count of 0 makes the colour getters answer null and Bind pass no colour surface; the surface
  // may still have depth.
  if (format == nullptr || count_ == 0) {
    count_ = 0;
  } else {
    // The cast makes the whole product 64-bit. A 65535 by 65535 buffer at 8 bytes is about 34
    // billion bytes, and that value must reach the check uncut.
    const int64_t size = static_cast<int64_t>(width_) * height_ * format->bytes;
    if (size > kMaxBufferBytes) {
      QV_LOG_ERROR("CSurface: %d x %d colour buffers are too large", width_, height_);
      return false;
    }
    const bool tiled = surfaceType_ == 1 && layout_ == 4;
    const bool swizzled = layout_ == 3;
    for (int32_t n = 0; n < count_; ++n) {
      // The pixels live in the texture; the one-byte block only records ownership.
      colorBlocks_[n] = grMemAllocTexture(1, 3, &colorBlockIds_[n]);
      if (colorBlocks_[n] == nullptr) {
        colorBlockIds_[n] = -1;
        QV_LOG_ERROR("CSurface: no memory block for colour buffer %d", n);
        return false;
      }
      if (tiled) {
        libWinTextureInitLinearEntry(&colorTextures_[n], nullptr, format->textureCode, w, h);
      } else if (swizzled) {
        sceGxmTextureInitSwizzled(&colorTextures_[n], nullptr, format->textureCode, w, h, 0);
      } else if (colorFormat_ == 8) {
        // Reached only when the layout has not already chosen an initialiser. The row length is w
        // * 4 because format 8 has 4 bytes per pixel.
        libWinDepthTextureInit(&colorTextures_[n], nullptr, format->textureCode, w, h, w * 4);
      } else {
        libWinTextureInit(&colorTextures_[n], nullptr, format->textureCode, w, h, 0);
      }
      if (colorTextures_[n].texture == nullptr) {
        QV_LOG_ERROR("CSurface: no texture for colour buffer %d (%d x %d)", n, width_, height_);
        return false;
      }
      // The description draws into the buffer's texture: it gets no texture of its own, which would
      // only be made to be thrown away.
      libWinColorSurfaceDescribe(&colorSurfaces_[n], format->colorCode, layout_,
                                 multisampleMode_ != 0 ? 1 : 0, colorFormat_ == 8 ? 1 : 0, w, h, w,
                                 colorBlocks_[n], colorTextures_[n]);
      // Format 8 keeps the filters its initialiser left; the address modes below are set for every
      // format.
      if (colorFormat_ != 8) {
        libWinTextureSetMinFilter(&colorTextures_[n], 1);
        libWinTextureSetMagFilter(&colorTextures_[n], 1);
      }
      libWinTextureSetUAddrMode(&colorTextures_[n], 2);
      libWinTextureSetVAddrMode(&colorTextures_[n], 2);
      // Counted only once the texture exists. If buffer 2 fails, its size is still 0, and
      // FreeResources takes off just what buffers 0 and 1 added.
      colorSizes_[n] = size;
      gSurfaceMemory += size;
    }
    // Bit 1 stands for colour and bit 2, set further down, for depth; Bind masks its clear flags
    // with them.
    contents_ |= 1;
  }

  if (depthMode_ >= 1 && depthMode_ <= 3) {
    const DepthMode& mode = kDepthModes[depthMode_ - 1];
    // Both sides are rounded up to 32, then multisample mode 1 doubles the height and mode 2
    // doubles both. For 100 by 50 at 4 bytes that is 128 * 64 * 4 = 32768 bytes without
    // multisampling, 65536 in mode 1 and 131072 in mode 2.
    const int64_t roundedWidth = roundUp32(width_);
    const int64_t allocatedWidth = multisampleMode_ == 2 ? roundedWidth * 2 : roundedWidth;
    const int64_t allocatedHeight =
        (multisampleMode_ == 1 || multisampleMode_ == 2) ? roundUp32(height_) * 2 : roundUp32(height_);
    const int64_t size = allocatedWidth * allocatedHeight * mode.bytes;
    if (size > kMaxBufferBytes) {
      QV_LOG_ERROR("CSurface: a %d x %d depth buffer is too large", width_, height_);
      return false;
    }
    // Unlike the colour blocks, this one is allocated at full size. The cast is exact because the
    // size has passed the limit above.
    depthBlock_ = grMemAllocTexture(static_cast<uint32_t>(size), 3, &depthBlockId_);
    if (depthBlock_ == nullptr) {
      depthBlockId_ = -1;
      QV_LOG_ERROR("CSurface: no memory block for the depth buffer (%lld bytes)",
                   static_cast<long long>(size));
      return false;
    }
    libWinDepthStencilSurfaceInit(&depthStencil_, mode.formatCode, kSurfaceDepthStencilType,
                                  static_cast<uint32_t>(roundedWidth), depthBlock_, nullptr);
    // Depth lives in the render target's renderbuffer: the GPU layer makes no texture for these codes.
    libWinTextureInit(&depthTexture_, depthBlock_, mode.textureCode, w, h, 0);
    libWinTextureSetMinFilter(&depthTexture_, 1);
    libWinTextureSetMagFilter(&depthTexture_, 1);
    libWinTextureSetUAddrMode(&depthTexture_, 2);
    libWinTextureSetVAddrMode(&depthTexture_, 2);
    depthSize_ = size;
    gSurfaceMemory += size;
    contents_ |= 2;
  }

  LibWinRenderTargetDesc desc{};
  if (depthStencilPair_[0] != 0 && depthStencilPair_[1] != 0) {
    // The shift by 4 is done before the or: a pair of 1 and 2 gives 1 | 32 = 33, shifted by 8 that
    // is 8448, and adding 2 makes 8450. A single zero in the pair is enough to take the other
    // branch.
    desc.flags = static_cast<uint32_t>(((depthStencilPair_[0] | depthStencilPair_[1] << 4) << 8) + 2);
    desc.scenesPerFrame = 1;
  } else {
    desc.flags = 0;
    desc.scenesPerFrame = 2;
  }
  desc.width = static_cast<uint16_t>(width_);
  desc.height = static_cast<uint16_t>(height_);
  desc.multisampleMode = multisampleMode_;
  desc.memBlock = -1;
  // Sharing needs a depth mode on this surface and a partner that already has its render target.
  // With a partner not yet created this is null, and the target is made the ordinary way.
  LibWinRenderTarget* depthFrom = depthPartner_ != nullptr && (contents_ & 2) != 0 ? depthPartner_->renderTarget_ : nullptr;
  if (depthFrom != nullptr) libWinCreateRenderTargetSharingDepth(&desc, depthFrom, &renderTarget_);
  else libWinCreateRenderTargetDesc(&desc, &renderTarget_);
  if (renderTarget_ == nullptr) {
    QV_LOG_ERROR("CSurface: no render target for %d x %d", width_, height_);
    return false;
  }
  // Without a depth mode the surface has no depth buffer to draw with; one of its size would cost as
  // much as a colour buffer.
  if ((contents_ & 2) == 0) libWinRenderTargetDropDepth(renderTarget_);
  // Binding sets the viewport to the surface's own size, in its pixels.
  libWinSetRenderTargetPixelViewports(renderTarget_, true);
  return true;
}

// Leaves the block ids and sizes as they were, so every caller must run Clear next; a second run
// without it would free the same blocks and lower the total twice.
void CSurface::FreeResources(bool deferred) {
  // Released while the device draws into it: the scene closes and the back buffer becomes the target,
  // so that no later scene or draw reaches the freed render target.
  if (renderTarget_ != nullptr && gSurfaceDevice.currentRenderTarget != nullptr &&
      gSurfaceDevice.currentRenderTarget() == renderTarget_) {
    if (gSurfaceDevice.endScene != nullptr) gSurfaceDevice.endScene();
    if (gSurfaceDevice.selectDefaultTarget != nullptr) gSurfaceDevice.selectDefaultTarget();
  }
  for (int32_t n = 0; n < kMaxBuffers; ++n) {
    if (colorBlockIds_[n] >= 0) {
      if (deferred) {
        grMemFreeDeferred(colorBlockIds_[n]);
      } else {
        grMemFree(colorBlockIds_[n]);
      }
    }
  }
  if (depthBlockId_ >= 0) {
    if (deferred) {
      grMemFreeDeferred(depthBlockId_);
    } else {
      grMemFree(depthBlockId_);
    }
  }
  for (GpuTexture& t : extraTextures_) libWinReleaseTextureEntry(&t);
  for (int32_t n = 0; n < kMaxBuffers; ++n) {
    // The description only borrows the buffer's texture.
    colorSurfaces_[n].texture = GpuTexture{nullptr};
    libWinReleaseTextureEntry(&colorTextures_[n]);
  }
  libWinReleaseTextureEntry(&depthTexture_);
  libWinDestroyRenderTargetDesc(renderTarget_);
  renderTarget_ = nullptr;
  // Sizes of buffers that were never finished are 0, so a partly made surface takes off no more
  // than it added.
  for (int64_t size : colorSizes_) gSurfaceMemory -= size;
  gSurfaceMemory -= depthSize_;
  // grGetCurrentSurface must not go on returning a surface whose buffers are gone, or one being
  // destroyed.
  if (gCurrentSurface == this) {
    gCurrentSurface = nullptr;
    gCurrentIndex = 0;
  }
}

// Final for the object: Create refuses it from here on. The destructor calls this as well, and the
// flag leaves it nothing to do after an explicit Release.
void CSurface::Release() {
  if (released_) return;
  FreeResources(true);
  const int32_t pair[2] = {depthStencilPair_[0], depthStencilPair_[1]};
  Clear();
  depthStencilPair_[0] = pair[0];
  depthStencilPair_[1] = pair[1];
  released_ = true;
}

void CSurface::Bind(int32_t index, bool clear, uint32_t clearFlags) {
  // With two buffers, index 5 becomes 0. Without colour buffers even 0 is outside the count, so
  // color stays null and only depth is bound.
  if (index < 0 || index >= count_) index = 0;
  LibWinColorSurface* color =
      (index < count_ && colorSurfaces_[index].texture.texture != nullptr) ? &colorSurfaces_[index] : nullptr;
  // Binding the target drawn into already goes on with its scene: a software driver would otherwise
  // finish the draws so far as a pass of their own and start the next from what they left.
  const bool drawing = color != nullptr && gSurfaceDevice.drawsInto != nullptr &&
                       gSurfaceDevice.drawsInto(renderTarget_, color);
  // The open scene ends before the target changes, and the next one begins after. A surface
  // without colour never counts as being drawn into, so it comes through here at every Bind.
  if (!drawing) {
    if (gSurfaceDevice.endScene != nullptr) gSurfaceDevice.endScene();
    if (gSurfaceDevice.setRenderTarget != nullptr) {
      gSurfaceDevice.setRenderTarget(renderTarget_, color, GetDepthStencil(), multisampleMode_);
    }
    if (gSurfaceDevice.beginScene != nullptr) gSurfaceDevice.beginScene(1);
  }
  // Done even when the scene goes on, because scaling and viewport may have changed since the last
  // Bind.
  if (gSurfaceDevice.setCoordScaling != nullptr) gSurfaceDevice.setCoordScaling(false);
  if (gSurfaceDevice.setViewport != nullptr) gSurfaceDevice.setViewport(0, 0, width_, height_);
  // Only buffers the surface has are cleared: flags 3 on a surface with colour alone give 3 & 1 =
  // 1.
  if (clear && gSurfaceDevice.clear != nullptr) gSurfaceDevice.clear(clearFlags & contents_);
  gCurrentSurface = this;
  gCurrentIndex = index;
}

// The limit is count_, which is 0 after a failed Create or a Release, so every index then gives
// null. The pointer leads into the surface itself and must not outlive it.
GpuTexture* CSurface::GetTexture(int32_t n) { return n >= 0 && n < count_ ? &colorTextures_[n] : nullptr; }

LibWinColorSurface* CSurface::GetColorSurface(int32_t n) {
  return n >= 0 && n < count_ ? &colorSurfaces_[n] : nullptr;
}

// The range is fixed and does not follow count_. Setup leaves these entries empty, and
// FreeResources releases whatever has been put in them.
GpuTexture* CSurface::GetExtraTexture(int32_t n) {
  return n >= 0 && n < kExtraTextures ? &extraTextures_[n] : nullptr;
}

// Address of the one-byte ownership block, so pixels must not be read or written through it.
void* CSurface::GetAddress(int32_t n) const { return n >= 0 && n < count_ ? colorBlocks_[n] : nullptr; }

void* CSurface::Lock(int32_t n) {
  return n >= 0 && n < count_ ? libWinTextureLock(&colorTextures_[n]) : nullptr;
}

// An index out of range unlocks nothing and comes back as the result.
int32_t CSurface::Unlock(int32_t n) {
  return n >= 0 && n < count_ ? libWinTextureUnlock(&colorTextures_[n]) : n;
}

// The same sizes that were added to gSurfaceMemory, so this is the surface's share of that total.
int64_t CSurface::GetTotalSize() const {
  return colorSizes_[0] + colorSizes_[1] + colorSizes_[2] + colorSizes_[3] + depthSize_;
}

void CSurface::SetUserWord(int32_t n, int32_t value) {
  if (n == 0 || n == 1) userWords_[n] = value;
}

// Setup is what reads the pair, so it has to be set before Create. It outlasts both a failed
// Create and Release.
void CSurface::SetDepthStencilPair(int32_t first, int32_t second) {
  depthStencilPair_[0] = first;
  depthStencilPair_[1] = second;
}

CSurface* grGetCurrentSurface() { return gCurrentSurface; }

int32_t grGetCurrentSurfaceIndex() { return gCurrentIndex; }

int64_t grGetSurfaceMemory() { return gSurfaceMemory; }

// The counterpart of Bind for the default target, with the same order of end, select and begin.
// Coordinate scaling, which Bind turns off, goes back on, and a null current surface then means
// the back buffer.
void grBindBackBuffer(int32_t width, int32_t height) {
  if (gSurfaceDevice.endScene != nullptr) gSurfaceDevice.endScene();
  if (gSurfaceDevice.selectDefaultTarget != nullptr) gSurfaceDevice.selectDefaultTarget();
  if (gSurfaceDevice.beginScene != nullptr) gSurfaceDevice.beginScene(2);
  if (gSurfaceDevice.setCoordScaling != nullptr) gSurfaceDevice.setCoordScaling(true);
  if (gSurfaceDevice.setViewport != nullptr) gSurfaceDevice.setViewport(0, 0, width, height);
  gCurrentSurface = nullptr;
  gCurrentIndex = 0;
}

// Neither ends nor begins a scene, so the caller has to look after both.
void grBindBackBufferNoEnd(int32_t width, int32_t height) {
  if (gSurfaceDevice.selectDefaultTarget != nullptr) gSurfaceDevice.selectDefaultTarget();
  if (gSurfaceDevice.setCoordScaling != nullptr) gSurfaceDevice.setCoordScaling(true);
  if (gSurfaceDevice.setViewport != nullptr) gSurfaceDevice.setViewport(0, 0, width, height);
  gCurrentSurface = nullptr;
  gCurrentIndex = 0;
}
