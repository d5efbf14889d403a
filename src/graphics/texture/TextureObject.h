#pragma once
// Texture objects: the size, name and sampling settings of one image, the graphics memory that holds
// its texels and the GPU texture made from it. Built from TID images at once or in two steps (prepare
// on the main thread, expand palette pixels on a worker into the mapped pixel buffer, upload on the
// main thread), as blank RGBA or DXT textures, or over caller-owned memory. Also a background DXT
// compression job. The texture pool (TexturePool.h) embeds one object in every record; most callers
// use the pool rather than these functions.
//
// Texel memory of every uncompressed object holds bytes R, G, B, A in upload order: palette entries,
// 24-bit and A, R, G, B texels are put in that order when they are expanded, so the immediate and the
// deferred path show the same pixels. Main thread only, except grTextureExpandTid (the pool's set-up
// thread) and the compression thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"
#include "graphics/texture/Tid.h"

constexpr int32_t kTextureNameSize = 32;
constexpr int32_t kTextureProgressDone = 10000;

// Set-up kinds of a TID image.
constexpr int32_t kTidSetupDirect = 0;   // DXT 3..7, 24 or 32 bits per texel: built at once
constexpr int32_t kTidSetupPalette = 1;  // 4 or 8 bits per texel: palette expansion
constexpr int32_t kTidSetupInvalid = 2;

struct TextureObject {
  int32_t width = 0;
  int32_t height = 0;
  int32_t memBlock = -1;      // graphics-memory block of the texel memory
  GpuTexture* gpu = nullptr;  // &slot once a GPU texture exists
  GpuTexture slot{nullptr};
  uint8_t* texels = nullptr;  // texel memory
  uint32_t texelBytes = 0;
  uint32_t dataSize = 0;       // bytes of the source data
  void* external = nullptr;    // caller-owned memory of objects made over it
  uint8_t* mapped = nullptr;   // the pixel buffer while an upload is open
  char name[kTextureNameSize] = {};
  TidImage pending;            // image awaiting deferred expansion (pending.bytes.data() null: none)
  std::atomic<bool> running{false};
  std::atomic<int32_t> progress{0};
  uint32_t mipCount = 0;
  uint8_t swizzled = 0;
  uint8_t linearFilter = 0;
  uint8_t wrapU = 0;  // TID addressing codes 0..7
  uint8_t wrapV = 0;
  uint32_t bitsPerTexel = 0;
  int32_t format = 0;  // TID format id
  uint8_t fromMemory = 0;
  uint64_t imageSize = 0;  // palette images: expanded to 32-bit texels
  std::atomic<bool> initialised{false};
};

// Background DXT compression, caller-owned. State 0 idle, 1 running, 2 done.
struct TextureCompressJob {
  std::atomic<uint8_t> result{0};  // 1 = compressed
  std::atomic<int32_t> state{0};
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t format = 0;  // 3 DXT1 or 7 DXT5
  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;
};

// Building. Every build call does nothing (0) on an object that is initialised already.
// RGBA texture with clamped addressing and nearest filtering, made from `pixels` (width x height x 4
// bytes) or zero without them; callers change it through grTextureLock. 0, or -1 for a size that is
// not positive or too large, or memory or a texture that cannot be had.
int32_t grTextureCreateRaw(TextureObject* object, const char* name, int32_t width, int32_t height,
                           const void* pixels, uint32_t memoryKind);
// Keeps the name, destroys and builds raw again (texture-kind memory); -1 for null.
int32_t grTextureRecreate(TextureObject* object, int32_t width, int32_t height, const void* pixels);
// DXT1 (format 3) or DXT5 (7) of one level; -1 when a side is not a power of two or the format is
// neither. Without data the texels are zero.
int32_t grTextureCreateCompressed(TextureObject* object, const char* name, int32_t width, int32_t height,
                                  int32_t format, const void* data);
// Shows caller-owned RGBA memory of width x height x 4 bytes; the memory is not copied and must
// outlive the object.
int32_t grTextureCreateOver(TextureObject* object, const char* name, int32_t width, int32_t height, void* memory);
// Points the object at new external memory and uploads it; width x height x 4 when none is given,
// else 0.
int32_t grTextureSetExternal(TextureObject* object, int32_t width, int32_t height, void* memory);
// Builds at once from the first image: 0, or -1 for an invalid image, DXT2/DXT4 or memory or a
// texture that cannot be had. A linear non-DXT image is expanded band by band straight into the GPU
// texture and keeps no texel memory; DXT and swizzled images keep theirs, of buffer kind when
// `bufferMemory` is set.
int32_t grTextureFromTid(TextureObject* object, const TidImage& tid, bool bufferMemory);
// Prepares deferred expansion of a linear (not swizzled) palette, 24- or 32-bit image: a GPU texture
// of the size and its pixel buffer mapped, progress 0, running. The image must outlive the expansion.
// -1 for invalid, DXT or swizzled images (build those with grTextureFromTid).
int32_t grTextureFromTidAsync(TextureObject* object, const TidImage& tid);
// Expands the pending image into the mapped pixel buffer, stopping between index bytes once the
// running flag is cleared; progress becomes 10000 either way (texels not reached keep their contents).
// True when finished and when there is nothing to do.
bool grTextureExpandTid(TextureObject* object);
int32_t grTextureStopExpand(TextureObject* object);
// Releases the GPU texture and (deferred) the texel memory; the object is empty again.
void grTextureDestroy(TextureObject* object);
int32_t grTidSetupKind(const TidImage& tid);
// The same for a block that may not be a TID file at all.
int32_t grTidSetupKindOf(const void* data, size_t size);
// Width, height, mip count, flags, addressing, bit depth, format and expanded size of the first
// image; the image's name when the object has none.
void grTextureObjSetFromTid(TextureObject* object, const TidImage& tid);

// Uploads and state.
// Maps the GPU texture's pixel buffer (width x height x 4 bytes, R, G, B, A) and resets progress;
// null for a null object, one without GPU texture or one mapped already.
void* grTextureLock(TextureObject* object);
// Uploads and unmaps: false when it did, true when nothing was mapped.
bool grTextureUnlock(TextureObject* object);
// -1 when not mapped; otherwise 10000 - progress, uploading once progress reaches 10000.
int32_t grTextureGetRemaining(TextureObject* object);
// The GPU texture when no upload is pending; a finished expansion is uploaded by this call. Null while
// pixels are still being written or when there is no GPU texture.
GpuTexture* grTextureIsReady(TextureObject* object);
GpuTexture* grTextureGetGpu(const TextureObject* object);
// Unmaps if still mapped, then applies the stored addressing and filter. The pixel buffer of the
// upload is given back: a loaded texture keeps its pixels in the GPU texture only.
int32_t grTextureFinishUpload(TextureObject* object);
// Copies at most the texel memory's size into it and into the GPU texture; false for a null object
// or source, or an object without texel memory.
bool grTextureCopyPixels(TextureObject* object, uint32_t bytes, const void* source);
// True (no change) for a null object or a name of 32 bytes or more; `length` 0 takes the string's.
bool grTextureSetName(TextureObject* object, const char* name, size_t length);
// True for a null object or a buffer under 32 bytes; otherwise copies the name (31 characters at most).
bool grTextureGetName(const TextureObject* object, char* buffer, size_t size);
// Filter codes 0 nearest, anything else linear. False on success, true for a missing texture.
bool grTextureSetFilter(GpuTexture* slot, uint32_t minFilter, uint32_t magFilter);
bool grTextureObjSetFilter(TextureObject* object, uint32_t minFilter, uint32_t magFilter);
// GPU addressing codes (0 repeat, 1 mirrored repeat, 2 and 3 clamp, 5 border); the object keeps the
// matching TID codes.
void grTextureSetWrap(TextureObject* object, uint32_t gpuU, uint32_t gpuV);
void grTextureSetWrapCodes(TextureObject* object, uint32_t tidU, uint32_t tidV);
// TID addressing code to GPU code: 0 and above 7 repeat, 3 mirrored repeat, 4 clamp (GPU code 3),
// the rest clamp (GPU code 2).
uint32_t tidWrapToGpu(uint32_t tidCode);
void grGpuSetWrapCodes(GpuTexture* slot, uint32_t tidU, uint32_t tidV);
// Linear minification and magnification when `linear` is set, else nearest; the level count does not
// change the choice.
void grGpuSetFilter(GpuTexture* slot, uint32_t mipCount, uint32_t linear);
bool isPowerOfTwo(uint32_t n);  // true for 0

// Compression.
void grSetCompressThreadAttr(int32_t priority, uint32_t affinity);
// Starts a thread that compresses width x height RGBA texels into DXT1 (3) or DXT5 (7). -1 while the
// job runs or when the thread cannot be started, else 0.
int32_t grTextureCompressAsync(TextureCompressJob* job, const uint8_t* source, uint8_t* destination,
                               uint32_t width, uint32_t height, int32_t format);
bool grCompressJobDone(const TextureCompressJob* job);
bool grCompressJobResult(const TextureCompressJob* job);
