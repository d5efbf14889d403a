/*
 * Creates, fills, locks and releases the layer's 2D textures. Creation dispatches on a kind code
 * to either a linear RGBA path or a DXT path, and swizzled data is put in row order on the CPU
 * first. Blank linear textures get a GL name at once but no storage: pendingFormat records what is
 * owed, and the first need for storage, an unlock or a row write settles it. Locking hands out a
 * mapped pixel buffer that unlocking uploads as the whole of level 0. Released render targets may
 * leave their GL texture in a small pool, from which a later blank texture of the same size and
 * format takes it.
 */
#include "graphics/gpu/LibWinTexture.h"

#include <GL/glew.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/texture/Swizzle.h"
#include "platform/display/Display.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFramebuffer.h"

namespace {

// Name of the texture that libWinTextureInitLinear last set up. Later binds do not change it, so
// it does not tell what GL has bound now.
uint32_t gBoundTexture = 0;

// Size of one side at a mip level, at least 1: a side of 20 gives 2 at level 3, and 20 >> 6 = 0
// becomes 1. Shifting a 32-bit value by 32 or more is undefined, hence the early answer.
uint32_t levelSize(uint32_t size, uint32_t level) {
  return level >= 32 ? 1 : std::max<uint32_t>(size >> level, 1);
}

// Partial blocks count as whole ones: a 10 x 5 DXT1 level has 3 x 2 blocks of 8 bytes, 48 in all.
size_t dxtLevelBytes(uint32_t width, uint32_t height, size_t blockBytes) {
  return static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

// Callers ask before they make a GL name, so a refusal leaves nothing to undo. If the query yields
// nothing, limit stays 0 and every size is refused.
bool fitsDriver(uint32_t width, uint32_t height) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit <= 0 || width > static_cast<uint32_t>(limit) || height > static_cast<uint32_t>(limit)) {
    QV_LOG_ERROR("gpu: a %u x %u texture is beyond the driver's limit of %d", width, height, limit);
    return false;
  }
  return true;
}

// Level 0 of the bound texture from the pixels, or all zero without them. The zero image is made by
// the driver where it can clear a texture itself (no host buffer of the texture's size, no upload);
// otherwise a zero-filled buffer is uploaded. `zeroBytes` is the size of that buffer.
void uploadOrZero(GLuint glName, GLenum internalFormat, GLenum type, uint32_t width, uint32_t height,
                  const void* pixels, size_t zeroBytes) {
  const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
  if (pixels != nullptr) {
    {
      platform::gpu::GlDriverScope driverTime;
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, type, pixels);
    }
    return;
  }
  // No pixel unpack buffer may be bound from here on: GL would read the null pointer as offset 0
  // into that buffer instead of as no data.
  if (GLEW_ARB_clear_texture) {
    {
      platform::gpu::GlDriverScope driverTime;
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, type, nullptr);
    }
    {
      platform::gpu::GlDriverScope driverTime;
      // Allocating with a null pointer leaves the texels undefined, so this clear is what makes
      // them zero; null data here means zero in each channel.
      glClearTexImage(glName, 0, GL_RGBA, type, nullptr);
    }
    return;
  }
  std::vector<uint8_t> zero(zeroBytes, 0);
  {
    platform::gpu::GlDriverScope driverTime;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, type, zero.data());
  }
}

// Level 0 of the bound texture, which exists, made opaque black.
void fillOpaqueBlack(const LibWinTexture& texture, bool isFloat) {
  const float floatBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const uint8_t byteBlack[4] = {0, 0, 0, 255};
  const void* black = isFloat ? static_cast<const void*>(floatBlack) : static_cast<const void*>(byteBlack);
  const GLenum type = isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE;
  // The clear addresses the texture by name, but the upload further down writes to whatever is
  // bound, so callers bind the texture first.
  if (GLEW_ARB_clear_texture) {
    platform::gpu::GlDriverScope driverTime;
    glClearTexImage(texture.glName, 0, GL_RGBA, type, black);
    return;
  }
  const size_t texelBytes = isFloat ? sizeof floatBlack : sizeof byteBlack;
  const size_t texels = static_cast<size_t>(texture.width) * texture.height;
  // The whole image is built in host memory: 256 x 256 texels take 262144 bytes as RGBA8 and four
  // times that as float.
  std::vector<uint8_t> pixels(texels * texelBytes);
  for (size_t i = 0; i < texels; ++i) std::memcpy(pixels.data() + i * texelBytes, black, texelBytes);
  platform::gpu::GlDriverScope driverTime;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height),
                  GL_RGBA, type, pixels.data());
}

// Render targets are made again whenever a scene or an effect that draws into one starts. The GL
// texture of a released one is kept, storage and all, for the next of its size and format, which then
// clears it instead of having the driver allocate and fault in its pages again. Textures of a context
// that has gone are forgotten, not deleted.
constexpr size_t kKeptTargets = 6;
// 48 MiB. A 1280 x 720 RGBA8 target takes 3686400 bytes, so six of them reach the count limit long
// before this one; a 1920 x 1080 float target takes 33177600, so two of those do not fit together.
constexpr size_t kKeptTargetBytes = 48u << 20;

// A GL texture without an owning LibWinTexture. The pool holds the name until it is taken out
// again or deleted.
struct KeptTarget {
  GLuint glName;
  uint32_t width, height, format;
  size_t bytes;
};

struct KeptTargets {
  // Starts at the largest value so that the first use normally sees a different epoch and adopts
  // the current one.
  uint64_t epoch = ~uint64_t{0};
  std::vector<KeptTarget> textures;  // oldest first
  // Sum of the entries' bytes. Whoever adds or removes an entry adjusts it too, or the size limit
  // drifts.
  size_t bytes = 0;
};

// Reach the pool through this function, not by holding on to it across a context change. After
// such a change the old names mean nothing, or may already belong to new textures, so deleting
// them could destroy something unrelated.
KeptTargets& keptTargets() {
  static KeptTargets k;
  const uint64_t epoch = platform::display::glContextEpoch();
  if (k.epoch != epoch) {
    k.epoch = epoch;
    k.textures.clear();
    k.bytes = 0;
  }
  return k;
}

// Four channels of one byte, or of four bytes for float: 1280 x 720 gives 3686400 or 14745600
// bytes.
size_t storageBytes(uint32_t width, uint32_t height, uint32_t format) {
  return static_cast<size_t>(width) * height * 4 * (format == GL_RGBA32F ? sizeof(float) : 1);
}

// The pool must not be empty. The entry is erased last because the lines before it still read its
// name and size.
void dropOldestKept(KeptTargets& k) {
  glDeleteTextures(1, &k.textures.front().glName);
  libWinForgetTexture2D(k.textures.front().glName);
  k.bytes -= k.textures.front().bytes;
  k.textures.erase(k.textures.begin());
}

// A released render target's texture joins the kept ones (the oldest go past the limits); false when
// it is not such a texture.
bool keepTarget(const LibWinTexture* texture) {
  // Clearing support is required because a reused texture is wiped with glClearTexImage. A pending
  // format means there is no storage worth keeping, and a zero storageFormat means the texture was
  // not made blank. libWinReleaseTexture deletes a pixel buffer without zeroing the field, so a
  // texture that still had its lock buffer is turned away here as well.
  if (!GLEW_ARB_clear_texture || texture->glName == 0 || !texture->renderTarget || texture->pendingFormat != 0 ||
      texture->storageFormat == 0 || texture->pixelBuffer != 0)
    return false;
  const size_t bytes = storageBytes(texture->width, texture->height, texture->storageFormat);
  if (bytes > kKeptTargetBytes) return false;
  KeptTargets& k = keptTargets();
  // With 20 and 20 MiB held, a 16 MiB newcomer would make 56, so the oldest goes and 36 remain.
  // The size check above guarantees that the newcomer fits once the pool is empty, so the loop
  // ends.
  while (!k.textures.empty() && (k.textures.size() >= kKeptTargets || k.bytes + bytes > kKeptTargetBytes))
    dropOldestKept(k);
  k.textures.push_back({texture->glName, texture->width, texture->height, texture->storageFormat, bytes});
  k.bytes += bytes;
  return true;
}

// The GL name of a kept texture of this size and format (the newest), taken out of the kept ones; 0
// when there is none.
GLuint takeKeptTarget(uint32_t width, uint32_t height, uint32_t format) {
  KeptTargets& k = keptTargets();
  // The test compares before it decrements, so the unsigned index runs from the last entry down to
  // 0 without wrapping.
  for (size_t i = k.textures.size(); i-- > 0;) {
    const KeptTarget& t = k.textures[i];
    if (t.width != width || t.height != height || t.format != format) continue;
    // Name and size are read through a reference into the vector, so both must be used before the
    // erase. From here the caller owns the GL texture.
    const GLuint name = t.glName;
    k.bytes -= t.bytes;
    k.textures.erase(k.textures.begin() + static_cast<std::ptrdiff_t>(i));
    return name;
  }
  return 0;
}

// Frees the LibWinTexture in every case; only the GL texture may outlive it, in the pool. Failed
// creations use the default and so do not put a half-made texture there.
void deleteTexture(LibWinTexture* texture, bool mayKeep = false) {
  libWinForgetKeptClear(texture);
  if (mayKeep && keepTarget(texture)) {
    delete texture;
    return;
  }
  if (texture->glName != 0) {
    // GL detaches it from the bound framebuffer: the next bind there attaches again.
    if (libWinTextureAttachedNow(texture)) platform::gpu::glForgetFramebufferBinding();
    glDeleteTextures(1, &texture->glName);
    libWinForgetTexture2D(texture->glName);
  }
  delete texture;
}

// One DXT level whose blocks lie in Morton order of its block grid, decoded to RGBA rows. Blocks past
// the level's own count (grids that are not powers of two) are left black rather than read.
void decodeMortonLevel(const uint8_t* blocks, int flags, size_t blockBytes, uint32_t width, uint32_t height,
                       uint8_t* rgba) {
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  // The Morton index is taken over the grid rounded up to powers of two. A 12 x 12 level has 3 x 3
  // blocks in a 4 x 4 grid, so block (2, 2) gets index 12, past the 9 blocks the level has, and is
  // filled with zeros, alpha included.
  const uint32_t bwp = nextPowerOfTwo(bw), bhp = nextPowerOfTwo(bh);
  const uint32_t count = bw * bh;
  uint8_t texels[64];
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const uint32_t k = mortonIndex(bx, by, bwp, bhp);
      if (k < count) {
        squish::Decompress(texels, blocks + static_cast<size_t>(k) * blockBytes, flags);
      } else {
        std::memset(texels, 0, sizeof texels);
      }
      // Blocks at the right and bottom edges are cut to the level: at width 10 the third block
      // starts at column 8 and gives only 2 columns. A decoded row of four RGBA texels is 16
      // bytes, hence the step through texels.
      for (uint32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
        const uint32_t columns = std::min<uint32_t>(4, width - bx * 4);
        std::memcpy(rgba + (static_cast<size_t>(by * 4 + ty) * width + bx * 4) * 4, texels + ty * 16,
                    columns * 4);
      }
    }
  }
}

// Linear creation of a non-DXT kind from swizzled data, as the swizzled entry points do it.
void initSwizzledRgba(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width, uint32_t height) {
  // Whatever the kind, the data is read as 32-bit texels; only the ARGB kind has its channels
  // reordered. Null data skips the unswizzling and gives a blank texture.
  libWinTextureInitLinear(&slot->texture, GL_RGBA, width, height, 0, true, kind == kLibWinKindArgb, data);
}

// Zero doubles as the answer "not a DXT kind", which the swizzled entry points use to choose their
// path.
uint32_t dxtGlFormat(uint32_t kind) {
  switch (kind) {
    case kLibWinKindDxt1:
      return kLibWinGlDxt1;
    case kLibWinKindDxt3:
      return kLibWinGlDxt3;
    case kLibWinKindDxt5:
      return kLibWinGlDxt5;
    default:
      return 0;
  }
}

// Codes 4, 6 and 7 are reported and then repeat; codes above 7 repeat without a report.
int32_t wrapOf(uint32_t code) {
  switch (code) {
    case 0:
      return GL_REPEAT;
    case 1:
      return GL_MIRRORED_REPEAT;
    case 2:
    case 3:
      return GL_CLAMP_TO_EDGE;
    case 5:
      return GL_CLAMP_TO_BORDER;
    case 4:
    case 6:
    case 7:
      libWinCallerError("texture addressing code %u", code);
      return GL_REPEAT;
    default:
      return GL_REPEAT;
  }
}

// One sampling parameter of a texture, set only when it changes: materials name their addressing
// and filters at every draw, and binding the texture to set them would change the active unit's
// binding (and so the fragment state of the next draw) for nothing.
void setParameter(LibWinTexture* t, int32_t& held, GLenum name, int32_t value) {
  // `held` refers to the field in the texture that mirrors GL's value. Code that sets one of these
  // parameters directly must leave the field agreeing with it, or a later request for the stale
  // value is skipped.
  if (held == value) return;
  held = value;
  // A texture that draws sample changes their fragment state with its parameters.
  platform::gpu::glFragmentStateChanged(platform::gpu::kGlFragmentTexture);
  // With direct state access the parameter is set by name and no unit's binding is touched.
  // Otherwise GL can only change the bound texture, hence the guarded bind below.
  if (GLEW_ARB_direct_state_access) {
    glTextureParameteri(t->glName, name, value);
    return;
  }
  LibWinTextureBindingGuard guard;
  libWinBindTexture2D(t->glName);
  glTexParameteri(GL_TEXTURE_2D, name, value);
}

void setWrap(GpuTexture* slot, uint32_t code, bool u) {
  if (slot == nullptr || slot->texture == nullptr) return;
  LibWinTexture* t = slot->texture;
  setParameter(t, u ? t->wrapU : t->wrapV, u ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, wrapOf(code));
}

void setFilter(GpuTexture* slot, uint32_t filter, bool minifying) {
  if (slot == nullptr || slot->texture == nullptr) return;
  LibWinTexture* t = slot->texture;
  GLint mode = filter == 0 ? GL_NEAREST : GL_LINEAR;
  // Only minification has mipmap modes in GL. Filter 1 on a texture of five levels becomes
  // trilinear, while on a single level it stays GL_LINEAR.
  if (minifying && t->mipCount > 1) mode = filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
  setParameter(t, minifying ? t->minFilter : t->magFilter, minifying ? GL_TEXTURE_MIN_FILTER : GL_TEXTURE_MAG_FILTER,
               mode);
}

}  // namespace

// The result is 0 even on failure; a failed creation shows as a null slot->texture. The creation
// functions overwrite that pointer without releasing what it held, so a texture already in the
// slot must be released first. Depth kinds leave the pointer untouched.
int32_t libWinTextureInit(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width, uint32_t height,
                          uint32_t mipCount) {
  if (slot == nullptr) {
    libWinCallerError("texture creation without a slot (kind 0x%08X)", kind);
    return 0;
  }
  switch (kind) {
    case kLibWinKindTarget:
    case kLibWinKindTargetB:
      // Target kinds drop the caller's data and start blank, which also makes them candidates for
      // a pooled texture.
      libWinTextureInitLinear(&slot->texture, GL_RGBA, width, height, 0, false, false, nullptr);
      break;
    case kLibWinKindRgba:
    case kLibWinKindRgbaB:
      libWinTextureInitLinear(&slot->texture, GL_RGBA, width, height, 0, false, false, data);
      break;
    case kLibWinKindArgb:
      libWinTextureInitLinear(&slot->texture, GL_RGBA, width, height, 0, false, true, data);
      break;
    case kLibWinKindFloat:
      // Data is ignored for the float kind too: the linear path has no upload for float pixels.
      libWinTextureInitLinear(&slot->texture, GL_RGBA32F, width, height, 0, false, false, nullptr);
      break;
    case kLibWinKindDxt1:
    case kLibWinKindDxt3:
    case kLibWinKindDxt5:
      libWinDXTTextureInit(&slot->texture, dxtGlFormat(kind), width, height, mipCount, false, data);
      break;
    case kLibWinKindDepth16:
    case kLibWinKindDepth32F:
    case kLibWinKindDepthStencil:
      break;  // depth kinds have no texture here: the render target's renderbuffer holds depth
    default:
      libWinCallerError("texture kind 0x%08X", kind);
      // An unknown kind is reported but still yields an RGBA8 texture, so the slot has something
      // to bind. The half target kind starts blank like the other targets.
      libWinTextureInitLinear(&slot->texture, GL_RGBA, width, height, 0, false, false,
                              kind == kLibWinKindHalfTarget ? nullptr : data);
      break;
  }
  return 0;
}

int32_t libWinTextureInitLinearEntry(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                                     uint32_t height) {
  // A mip count of 0 gives a DXT kind its one base level; the linear kinds do not use the count.
  return libWinTextureInit(slot, data, kind, width, height, 0);
}

int32_t sceGxmTextureInitSwizzled(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                                  uint32_t height, uint32_t mipCount) {
  if (slot == nullptr) {
    libWinCallerError("swizzled texture creation without a slot (kind 0x%08X)", kind);
    return 0;
  }
  const uint32_t dxt = dxtGlFormat(kind);
  if (dxt != 0) {
    // Passing true for `software` marks the blocks as lying in Morton order, which a driver cannot
    // take, so they are decoded on the CPU even where it supports S3TC.
    libWinDXTTextureInit(&slot->texture, dxt, width, height, mipCount, true, data);
  } else {
    initSwizzledRgba(slot, data, kind, width, height);
  }
  return 0;
}

int32_t libWinTextureInitEntry(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                               uint32_t height, uint32_t mipCount) {
  return sceGxmTextureInitSwizzled(slot, data, kind, width, height, mipCount);
}

// `software` decides how the data is read as well as who decodes it: true expects blocks in Morton
// order, false expects plain row order, as the driver would take them.
int32_t sceGxmTextureInitDXT(GpuTexture* slot, const void* data, uint32_t kind, uint32_t width,
                             uint32_t height, uint32_t mipCount, bool software) {
  if (slot == nullptr) {
    libWinCallerError("DXT texture creation without a slot (kind 0x%08X)", kind);
    return 0;
  }
  const uint32_t dxt = dxtGlFormat(kind);
  if (dxt != 0) {
    libWinDXTTextureInit(&slot->texture, dxt, width, height, mipCount, software, data);
  } else {
    initSwizzledRgba(slot, data, kind, width, height);
  }
  return 0;
}

// Makes a one-level texture and stores it in *out only once GL has accepted it; any failure leaves
// *out null. With `swizzled` the texels are first put in row order, and with `rotate` the alpha
// byte is moved from first to last in a second upload.
void libWinTextureInitLinear(LibWinTexture** out, uint32_t glInternalFormat, uint32_t width, uint32_t height,
                             uint32_t unused, bool swizzled, bool rotate, const void* data) {
  (void)unused;
  if (out == nullptr) return;
  *out = nullptr;
  QV_LOG_DEBUG("START libWinTextureInitLinear");
  if (!fitsDriver(width, height)) return;
  const size_t bytes = static_cast<size_t>(width) * height * 4;

  const uint8_t* pixels = static_cast<const uint8_t*>(data);
  if (swizzled && data != nullptr) {
    // `pixels` points into this scratch memory until the rotation at the end has read it, so
    // libWinScratchDone must not come earlier.
    uint8_t* linear = libWinScratch(bytes);
    if (linear == nullptr) {
      QV_LOG_ERROR("gpu: no memory to unswizzle a %u x %u texture", width, height);
      return;
    }
    libWinUnswizzle(linear, data, width, height, 32);
    pixels = linear;
  }

  auto* t = new LibWinTexture();
  t->width = width;
  t->height = height;
  libWinSetActiveTexturing2D(true);
  // Nonzero means that no pixels are uploaded now. Float is blank whether or not data came in;
  // RGBA is blank only without data, so RGBA with pixels gives 0 and is uploaded below.
  const uint32_t blankFormat = glInternalFormat == GL_RGBA32F                                       ? GL_RGBA32F
                               : pixels == nullptr && (glInternalFormat == GL_RGBA || glInternalFormat == GL_RGBA8) ? GL_RGBA8
                                                                                                   : 0;
  t->glName = blankFormat != 0 ? takeKeptTarget(width, height, blankFormat) : 0;
  // Remembered so that making the storage later only wipes the former owner's picture instead of
  // allocating again.
  t->keptStorage = t->glName != 0;
  if (t->glName == 0) glGenTextures(1, &t->glName);
  libWinBindTexture2D(t->glName);
  gBoundTexture = t->glName;
  // Set even on a texture from the pool, which still carries the filters and addressing of its
  // former owner.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  t->wrapU = t->wrapV = GL_CLAMP;
  t->format = blankFormat != 0 ? blankFormat : GL_RGBA8;

  libWinDrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (blankFormat != 0) {
    // The storage is only promised here. If the first use is an unlock or a row write on an RGBA8
    // texture, the level is made there and the zero fill is saved.
    t->pendingFormat = blankFormat;
    t->storageFormat = blankFormat;
  } else if (glInternalFormat == GL_RGBA || glInternalFormat == GL_RGBA8) {
    uploadOrZero(t->glName, GL_RGBA8, GL_UNSIGNED_BYTE, width, height, pixels, bytes);
  }
  const bool failed = libWinCheckGl("texture upload") != GL_NO_ERROR;
  libWinBindTexture2D(0);
  libWinSetActiveTexturing2D(false);
  if (failed) {
    // Nothing has reached the caller yet, so the texture is destroyed here and *out stays null.
    deleteTexture(t);
    libWinScratchDone();
    return;
  }
  *out = t;

  // Source bytes A, R, G, B become R, G, B, A: 255, 10, 20, 30 turns into 10, 20, 30, 255. The
  // texture already has storage from the upload above, so the unlock replaces its texels. The
  // pixel buffer made for this stays with the texture until it is released.
  if (rotate && pixels != nullptr) {
    auto* p = static_cast<uint8_t*>(libWinTextureLockBuffer(t));
    if (p != nullptr) {
      for (size_t i = 0; i < bytes; i += 4) {
        const uint8_t a = pixels[i];
        p[i] = pixels[i + 1];
        p[i + 1] = pixels[i + 2];
        p[i + 2] = pixels[i + 3];
        p[i + 3] = a;
      }
      libWinTextureUnlockBuffer(t);
    }
  }
  libWinScratchDone();
  QV_LOG_DEBUG("END libWinTextureInitLinear glname=%u", t->glName);
}

// Creates a texture with up to a full mip chain from consecutive DXT levels. They go to the driver
// compressed when it supports S3TC and the blocks are in row order; otherwise each level is
// decoded to RGBA8 first. As in the linear path, *out is set only on success.
void libWinDXTTextureInit(LibWinTexture** out, uint32_t glFormat, uint32_t width, uint32_t height,
                          uint32_t mipCount, bool software, const void* data) {
  if (out == nullptr) return;
  *out = nullptr;
  QV_LOG_DEBUG("START libWinDXTTextureInit");
  int flags = 0;
  // Bytes per 4 x 4 block: 8 for DXT1, 16 for the other two. This drives every step through the
  // source data.
  size_t blockBytes = 16;
  switch (glFormat) {
    case kLibWinGlDxt1:
      flags = squish::kDxt1;
      blockBytes = 8;
      break;
    case kLibWinGlDxt3:
      flags = squish::kDxt3;
      break;
    case kLibWinGlDxt5:
      flags = squish::kDxt5;
      break;
    default:
      libWinCallerError("DXT texture of GL format 0x%04X", glFormat);
      return;
  }
  if (!fitsDriver(width, height)) return;
  // Without S3TC in the driver the blocks are decoded here; they are then in plain row order.
  const bool hardware = !software && GLEW_EXT_texture_compression_s3tc;

  auto* t = new LibWinTexture();
  t->width = width;
  t->height = height;
  // Levels past the 1x1 one do not exist; reading them would run past the caller's data.
  uint32_t fullChain = 1;
  while ((std::max(width, height) >> fullChain) > 0) ++fullChain;
  // For 256 x 64 the loop above stops at 9, as 256 >> 8 is still 1 and 256 >> 9 is 0: nine levels,
  // from 256 down to 1.
  if (mipCount > fullChain) {
    QV_LOG_WARN("gpu: %u DXT levels asked of a %u x %u texture; using %u", mipCount, width, height, fullChain);
    mipCount = fullChain;
  }
  t->mipCount = mipCount;
  // A count of 0 is kept in the texture but still means one level to upload.
  const uint32_t levels = std::max<uint32_t>(mipCount, 1);

  libWinSetActiveTexturing2D(true);
  glGenTextures(1, &t->glName);
  libWinBindTexture2D(t->glName);
  libWinDrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  const auto* level = static_cast<const uint8_t*>(data);
  bool failed = false;
  for (uint32_t i = 0; i < levels && !failed; ++i) {
    const uint32_t w = levelSize(width, i), h = levelSize(height, i);
    // Steps over the level before. For 16 x 16 DXT1, level 0 takes 128 bytes, so level 1 starts at
    // 128, and after its 32 bytes level 2 starts at 160. A null source must stay null, since
    // adding to it would make a pointer that looks valid.
    if (i > 0 && level != nullptr)
      level += dxtLevelBytes(levelSize(width, i - 1), levelSize(height, i - 1), blockBytes);
    const size_t bytes = dxtLevelBytes(w, h, blockBytes);
    if (hardware) {
      {
        platform::gpu::GlDriverScope driverTime;
        glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), glFormat, static_cast<GLsizei>(w),
                               static_cast<GLsizei>(h), 0, static_cast<GLsizei>(bytes), level);
      }
    } else {
      const size_t rgbaBytes = static_cast<size_t>(w) * h * 4;
      // Taken and given back once per level, as each level is smaller than the last and is
      // uploaded before the next is decoded.
      uint8_t* rgba = libWinScratch(rgbaBytes);
      if (rgba == nullptr) {
        QV_LOG_ERROR("gpu: no memory to decode a %u x %u DXT level", w, h);
        failed = true;
        // Leaves the loop rather than the function, so that the binding and texturing state are
        // still restored before the texture is deleted.
        break;
      }
      if (level == nullptr) {
        std::memset(rgba, 0, rgbaBytes);
      } else if (software) {
        decodeMortonLevel(level, flags, blockBytes, w, h, rgba);
      } else {
        squish::DecompressImage(rgba, static_cast<int>(w), static_cast<int>(h), level, flags);
      }
      {
        platform::gpu::GlDriverScope driverTime;
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      }
      libWinScratchDone();
    }
    failed = libWinCheckGl("DXT level upload") != GL_NO_ERROR;
  }

  // GL otherwise expects a chain down to 1 x 1 and treats a shorter one as incomplete when a
  // mipmap filter is used. Three levels give a maximum level of 2.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // These fields mirror what was just set in GL, so that setParameter can tell a real change from
  // a repeat.
  t->wrapU = t->wrapV = GL_REPEAT;
  t->minFilter = mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
  // Records what GL holds, which is RGBA8 when the blocks were decoded here, not the format asked
  // for.
  t->format = hardware ? glFormat : GL_RGBA8;
  libWinBindTexture2D(0);
  libWinSetActiveTexturing2D(false);
  if (failed) {
    deleteTexture(t);
    return;
  }
  *out = t;
  QV_LOG_DEBUG("END libWinDXTTextureInit glname=%u", t->glName);
}

// Pays the storage debt of a blank texture. It returns true at once when nothing is pending, and
// also for a texture without a GL name, so true alone does not prove that a level exists;
// libWinTextureHasStorage tells that.
bool libWinTextureEnsureStorage(const LibWinTexture* texture) {
  if (texture == nullptr || texture->pendingFormat == 0 || texture->glName == 0) return texture != nullptr;
  const bool isFloat = texture->pendingFormat == GL_RGBA32F;
  const size_t bytes = static_cast<size_t>(texture->width) * texture->height * 4 * (isFloat ? sizeof(float) : 1);
  LibWinTextureBindingGuard guard;
  libWinBindTexture2D(texture->glName);
  libWinDrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A pooled texture already has a level of this size and format. The clear is available here
  // because keepTarget admits nothing without that extension.
  if (texture->keptStorage) {
    platform::gpu::GlDriverScope driverTime;
    glClearTexImage(texture->glName, 0, GL_RGBA, isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  } else {
    uploadOrZero(texture->glName, texture->pendingFormat, isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, texture->width,
                 texture->height, nullptr, bytes);
  }
  if (libWinCheckGl("texture storage") != GL_NO_ERROR) {
    QV_LOG_ERROR("gpu: no storage for the %u x %u texture %u; it stays empty", texture->width, texture->height,
                 texture->glName);
    // pendingFormat is left set, so the next call tries again.
    return false;
  }
  texture->pendingFormat = 0;
  // The fill above leaves alpha at 0, so a texture that must start opaque needs this second pass.
  if (texture->startsOpaqueBlack) fillOpaqueBlack(*texture, isFloat);
  return true;
}

void libWinTextureStartOpaqueBlack(GpuTexture* slot) {
  LibWinTexture* texture = slot != nullptr ? slot->texture : nullptr;
  if (texture == nullptr || texture->glName == 0) return;
  texture->startsOpaqueBlack = true;
  // Without storage the flag is enough: libWinTextureEnsureStorage does the fill when it makes the
  // level. With storage, the present contents are overwritten right away.
  if (texture->pendingFormat != 0) return;
  LibWinTextureBindingGuard guard;
  libWinBindTexture2D(texture->glName);
  // storageFormat is set only for textures created blank; one made from pixels holds 0 there and
  // takes the byte path.
  fillOpaqueBlack(*texture, texture->storageFormat == GL_RGBA32F);
}

// Needs the context current, as it deletes GL names. After a change of context keptTargets() has
// already emptied the list, so no old name is deleted.
void libWinReleaseKeptTargets() {
  KeptTargets& k = keptTargets();
  while (!k.textures.empty()) dropOldestKept(k);
}

// A GL name alone is not enough: a blank texture has one from its creation but no level until
// pendingFormat drops to 0.
bool libWinTextureHasStorage(const LibWinTexture* texture) {
  return texture != nullptr && texture->glName != 0 && texture->pendingFormat == 0;
}

// Takes ownership of the texture, and the pointer is invalid afterwards. The attachment is looked
// at first, because the lines below clear the context's reference that the test depends on.
void libWinReleaseTexture(LibWinTexture* texture) {
  if (texture == nullptr) return;
  LibWinContext* context = libWinGetContext();
  // One still attached to the bound target is not kept: its next owner could sample what is drawn.
  const bool drawnInto =
      context != nullptr && context->renderTexture == texture && context->renderTarget != nullptr;
  // GL may still have it attached from its target's last draw: let go there, it can be kept.
  if (!drawnInto) libWinDetachFromBoundFramebuffer(texture);
  // The context would otherwise keep pointing at freed memory.
  if (context != nullptr && context->renderTexture == texture) context->renderTexture = nullptr;
  if (texture->pixelBuffer != 0) {
    // Still locked: the buffer is unmapped without an upload, so what the caller wrote since the
    // lock is lost.
    if (texture->mapped != nullptr) {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
      glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    glDeleteBuffers(1, &texture->pixelBuffer);
  }
  deleteTexture(texture, !drawnInto);
}

void libWinReleaseTextureEntry(GpuTexture* slot) {
  if (slot == nullptr) return;
  libWinReleaseTexture(slot->texture);
  // Clearing the slot makes a second release of it do nothing.
  slot->texture = nullptr;
}

void* libWinTextureLock(GpuTexture* slot) {
  return slot != nullptr ? libWinTextureLockBuffer(slot->texture) : nullptr;
}

// Returns level 0 as tightly packed RGBA8 rows, width x 4 bytes each, whatever the texture's own
// format. Locking again before the unlock returns the same pointer, and locks are not counted: the
// first unlock ends them all.
void* libWinTextureLockBuffer(LibWinTexture* texture) {
  if (texture == nullptr) return nullptr;
  if (texture->mapped != nullptr) return texture->mapped;
  const size_t bytes = static_cast<size_t>(texture->width) * texture->height * 4;
  if (bytes == 0) return nullptr;
  // The buffer is made at the first lock and then kept between locks. Its contents are undefined
  // that first time unless an earlier buffer was released, in which case the texture is read back.
  if (texture->pixelBuffer == 0) {
    glGenBuffers(1, &texture->pixelBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
    {
      platform::gpu::GlDriverScope driverTime;
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    }
    if (texture->lockBufferReleased) {
      // The buffer a caller locks shows what was last uploaded, as the kept buffer would have.
      texture->lockBufferReleased = false;
      LibWinTextureBindingGuard guard;
      glBindBuffer(GL_PIXEL_PACK_BUFFER, texture->pixelBuffer);
      libWinBindTexture2D(texture->glName);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      // With a pack buffer bound the null pointer is offset 0 into it, so the texels go into the
      // buffer and not to host memory.
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
    }
  } else {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
  }
  {
    platform::gpu::GlDriverScope driverTime;
    // Mapped for reading too, as a caller may change only part of what the last lock left there.
    texture->mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_READ_WRITE);
  }
  // The mapping survives the unbinding. Left bound, the buffer would make later texture uploads
  // take their host pointers for offsets into it.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  if (texture->mapped == nullptr)
    QV_LOG_ERROR("gpu: cannot map the pixel buffer of texture %u", texture->glName);
  return texture->mapped;
}

int32_t libWinTextureUnlock(GpuTexture* slot) {
  if (slot != nullptr) libWinTextureUnlockBuffer(slot->texture);
  return 0;
}

void libWinTextureUnlockBuffer(LibWinTexture* texture) {
  if (texture == nullptr || texture->mapped == nullptr) return;
  const auto w = static_cast<GLsizei>(texture->width), h = static_cast<GLsizei>(texture->height);
  LibWinTextureBindingGuard guard;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
  {
    platform::gpu::GlDriverScope driverTime;
    // GL refuses to read from a buffer that is mapped, so this has to come before the upload.
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  }
  texture->mapped = nullptr;
  libWinBindTexture2D(texture->glName);
  libWinDrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (texture->pendingFormat == GL_RGBA8) {
    // The buffer covers all of level 0, so the level is made from it (the bound buffer), with no
    // cleared level first.
    {
      platform::gpu::GlDriverScope driverTime;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // On failure the format stays pending, so a later use tries to make the storage again.
    if (libWinCheckGl("texture upload") == GL_NO_ERROR) texture->pendingFormat = 0;
    return;
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);  // storage made here must not read the buffer
  // Reached with storage already there or with a pending float format. For float the level is
  // first made as zeros, and GL then converts the bytes of the buffer, 255 becoming 1.0.
  if (!libWinTextureEnsureStorage(texture)) return;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->pixelBuffer);
  // Bound again, as libWinTextureEnsureStorage may have bound textures under a guard of its own.
  libWinBindTexture2D(texture->glName);
  {
    platform::gpu::GlDriverScope driverTime;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  libWinCheckGl("texture upload");
}

// Uploads full-width rows straight from host memory, without the lock buffer. A locked texture is
// refused, since its unlock would upload the whole buffer over these rows.
bool libWinTextureWriteRows(GpuTexture* slot, uint32_t y, uint32_t rows, const void* pixels) {
  LibWinTexture* texture = slot != nullptr ? slot->texture : nullptr;
  // Comparing rows with height - y avoids a sum that could wrap: with height 64, y 10 and rows
  // 0xFFFFFFFF, y + rows would be 9 and pass, while 64 - 10 = 54 rejects it. The test y >= height
  // comes first so that the subtraction cannot go below zero.
  if (texture == nullptr || texture->glName == 0 || pixels == nullptr || rows == 0 || y >= texture->height ||
      rows > texture->height - y || texture->pendingFormat == GL_RGBA32F || texture->mapped != nullptr) {
    libWinCallerError("texture rows %u..%u written outside an RGBA8 texture", y, y + rows);
    return false;
  }
  const auto w = static_cast<GLsizei>(texture->width);
  LibWinTextureBindingGuard guard;
  libWinBindTexture2D(texture->glName);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);  // the rows come from client memory
  libWinDrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The level is created without a clear, since rows are about to be written; rows that have not
  // been written yet are undefined.
  if (texture->pendingFormat != 0) {
    {
      platform::gpu::GlDriverScope driverTime;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, static_cast<GLsizei>(texture->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    }
    if (libWinCheckGl("texture storage") != GL_NO_ERROR) return false;
    texture->pendingFormat = 0;
  }
  {
    platform::gpu::GlDriverScope driverTime;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(y), w, static_cast<GLsizei>(rows), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
  }
  return libWinCheckGl("texture rows") == GL_NO_ERROR;
}

// Gives back the copy a lock leaves behind, 4 MiB for 1024 x 1024. The flag makes the next lock
// fetch the texels from GL, so the caller still finds the last upload there. A locked texture is
// left alone, as its pointer is in use.
void libWinTextureReleaseLockBuffer(GpuTexture* slot) {
  LibWinTexture* texture = slot != nullptr ? slot->texture : nullptr;
  if (texture == nullptr || texture->mapped != nullptr || texture->pixelBuffer == 0) return;
  glDeleteBuffers(1, &texture->pixelBuffer);
  texture->pixelBuffer = 0;
  texture->lockBufferReleased = true;
}

int32_t libWinTextureSetMinFilter(GpuTexture* slot, uint32_t filter) {
  setFilter(slot, filter, true);
  return 0;
}

int32_t libWinTextureSetMagFilter(GpuTexture* slot, uint32_t filter) {
  setFilter(slot, filter, false);
  return 0;
}

// U is GL's S axis and V its T axis; the codes are those wrapOf translates.
int32_t libWinTextureSetUAddrMode(GpuTexture* slot, uint32_t code) {
  setWrap(slot, code, true);
  return 0;
}

int32_t libWinTextureSetVAddrMode(GpuTexture* slot, uint32_t code) {
  setWrap(slot, code, false);
  return 0;
}

// DXT creation does not update this value; only the linear path does.
uint32_t libWinGetBoundTexture() { return gBoundTexture; }
