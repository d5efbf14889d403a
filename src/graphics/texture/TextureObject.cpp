/*
 * Builds, fills and destroys texture objects, each pairing optional CPU texel memory with a GPU
 * texture held in its own slot. The immediate creation calls finish in one go. The deferred path
 * maps the texture in grTextureFromTidAsync, fills the mapping in grTextureExpandTid, and uploads
 * it when grTextureGetRemaining or grTextureIsReady sees that the progress is complete. A non-null
 * gpu pointer means the slot holds a texture, and mapped is non-null between lock and unlock. DXT
 * compression runs apart from this on a kernel thread, with the job's atomic state as the
 * handover.
 */
#include "graphics/texture/TextureObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/texture/DxtCodec.h"
#include "graphics/texture/Swizzle.h"
#include "sources/kernel/Kernel.h"

namespace {

// Texel memory and GPU textures above this are refused before anything is allocated.
constexpr uint64_t kMaxTexelBytes = 0x40000000;

// Used when a compression thread is created; a change through grSetCompressThreadAttr reaches
// later jobs only.
struct ThreadAttr {
  int32_t priority = 165;
  uint32_t affinity = 0x70000;
};
ThreadAttr gCompressThread;

bool isDirectTidBits(uint32_t bits) { return bits == 24 || bits == 32; }
bool isPaletteBits(uint32_t bits) { return bits == 4 || bits == 8; }

// Clearing the whole array first keeps the name terminated, since at most kTextureNameSize - 1
// characters are copied. Longer names are cut and a null name becomes empty.
void copyName(char (&out)[kTextureNameSize], const char* name) {
  std::memset(out, 0, sizeof out);
  if (name == nullptr) return;
  std::memcpy(out, name, std::min<size_t>(std::strlen(name), kTextureNameSize - 1));
}

void copyName(char (&out)[kTextureNameSize], std::string_view name) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), std::min<size_t>(name.size(), kTextureNameSize - 1));
}

// Texel memory of a kind; false (logged) when the size is out of range or the memory cannot be had.
bool allocTexels(TextureObject* object, uint32_t kind, uint64_t bytes) {
  // The upper limit also keeps the casts to 32 bits below free of loss.
  if (bytes == 0 || bytes > kMaxTexelBytes) {
    QV_LOG_ERROR("texture \"%s\": %llu bytes of texel memory refused", object->name,
                 static_cast<unsigned long long>(bytes));
    return false;
  }
  int32_t id = -1;
  void* memory = grMemAlloc(kind, static_cast<uint32_t>(bytes), 3, &id);
  if (memory == nullptr) return false;
  object->texels = static_cast<uint8_t*>(memory);
  object->texelBytes = static_cast<uint32_t>(bytes);
  object->memBlock = id;
  return true;
}

// A negative memBlock means the object owns no block, so a second call frees nothing. Destruction
// passes deferred; creation calls that failed to get a GPU texture free at once.
void freeTexels(TextureObject* object, bool deferred) {
  if (object->memBlock >= 0) {
    if (deferred)
      grMemFreeDeferred(object->memBlock);
    else
      grMemFree(object->memBlock);
  }
  object->memBlock = -1;
  object->texels = nullptr;
  object->texelBytes = 0;
}

bool sizeUsable(int32_t width, int32_t height, const char* name) {
  // The signs are tested first, because a negative side would turn into a huge unsigned number. A
  // 16384 x 16384 texture comes to exactly kMaxTexelBytes and still passes.
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxTexelBytes) {
    QV_LOG_ERROR("texture \"%s\": a %d x %d texture is refused", name != nullptr ? name : "", width, height);
    return false;
  }
  return true;
}

// The GPU slot made by a creation call; false (slot cleared) when GL refused the texture.
bool takeGpu(TextureObject* object) {
  if (object->slot.texture == nullptr) return false;
  object->gpu = &object->slot;
  return true;
}

// The bytes 80, 10, 20, 30 become 10, 20, 30, 80: alpha moves from the front to the end.
void rotateArgb(uint8_t* texel) {
  const uint8_t a = texel[0];
  texel[0] = texel[1];
  texel[1] = texel[2];
  texel[2] = texel[3];
  texel[3] = a;
}

// Where the texels of a non-DXT image come from and how each becomes four bytes R, G, B, A.
struct TexelSource {
  const uint8_t* data = nullptr;
  size_t available = 0;  // bytes readable from data
  uint32_t bits = 0;
  bool rotate = false;          // 32-bit texels stored A, R, G, B
  bool lowNibbleFirst = false;  // swizzled 4-bit data: even texels in the low nibble
  uint8_t palette[256][4] = {};
};

// Palette entries in upload order. Entries of ARGB-ordered files are stored A, R, G, B and turned to
// R, G, B, A; the others are rotated the same way by the container's expansion rule.
TexelSource sourceOf(const TidImage& tid) {
  // The result points into the image's own data, so the image bytes must outlive it. Only the
  // palette is copied, already expanded, which turns each indexed texel into a plain four-byte
  // copy later.
  TexelSource s;
  s.data = tidGetData(tid);
  s.available = tidGetDataAvailable(tid);
  s.bits = tidGetBitDepth(tid);
  s.rotate = tidGetFormat(tid) != kTidRgba;
  s.lowNibbleFirst = tidIsSwizzled(tid);
  for (uint32_t i = 0, n = tidGetPaletteCount(tid); i < n; ++i) {
    tidExpandPixel(tid, i, s.bits, s.palette[i]);
    if (tidHasArgbOrder(tid)) rotateArgb(s.palette[i]);
  }
  return s;
}

// A null flag means the work cannot be stopped. Relaxed order is enough because the flag only asks
// for a stop and hands over no data.
bool keepGoing(const std::atomic<bool>* running) {
  return running == nullptr || running->load(std::memory_order_relaxed);
}

// Writes `count` texels in storage order, starting at texel `first`. Texels the source bytes do not
// reach become zero. Checks the running flag before every source byte (palette images) or texel;
// returns false when it stopped.
bool expandTexels(const TexelSource& s, size_t first, uint8_t* out, size_t count, const std::atomic<bool>* running) {
  size_t done = 0;
  // Texels the source holds from `first` on, at most `count`.
  const auto reach = [&](size_t texelsInSource) {
    // With first = 10, 12 texels in the source and count = 8 this gives 2, and the other 6 are
    // zeroed at the end. The comparison also keeps the subtraction from wrapping when first lies
    // beyond the data.
    return first < texelsInSource ? std::min(count, texelsInSource - first) : size_t{0};
  };
  switch (s.bits) {
    case 8: {
      const size_t n = reach(s.available);
      // The offset is added only when there is something to read, so no pointer beyond the data is
      // formed.
      const uint8_t* index = n > 0 ? s.data + first : s.data;
      for (; done < n; ++done) {
        if (!keepGoing(running)) return false;
        std::memcpy(out + done * 4, s.palette[index[done]], 4);
      }
      break;
    }
    case 4: {
      const size_t n = reach(s.available * 2);
      for (; done < n; ++done) {
        const size_t k = first + done;
        // Two texels share one source byte, so the flag is looked at on even texels only.
        if ((k & 1) == 0 && !keepGoing(running)) return false;
        const uint8_t v = s.data[k >> 1];
        // The byte 0x3A yields palette entries 3 and then 10 in linear data, but 10 and then 3 in
        // swizzled data.
        const bool high = ((k & 1) == 0) != s.lowNibbleFirst;
        std::memcpy(out + done * 4, s.palette[high ? v >> 4 : v & 15], 4);
      }
      break;
    }
    case 24: {
      // An incomplete texel at the end of the data is dropped by the division and comes out as
      // zero. Complete texels have no alpha of their own and are made opaque.
      const size_t n = reach(s.available / 3);
      for (; done < n; ++done) {
        if (!keepGoing(running)) return false;
        const uint8_t* p = s.data + (first + done) * 3;
        uint8_t* o = out + done * 4;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = 0xFF;
      }
      break;
    }
    case 32: {
      const size_t n = reach(s.available / 4);
      for (; done < n; ++done) {
        if (!keepGoing(running)) return false;
        std::memcpy(out + done * 4, s.data + (first + done) * 4, 4);
        if (s.rotate) rotateArgb(out + done * 4);
      }
      break;
    }
    default:
      break;
  }
  // Short data ends here, and so does a bit depth without a case above, for which done is still 0
  // and the whole output is cleared.
  if (done < count) std::memset(out + done * 4, 0, (count - done) * 4);
  return true;
}

// Rows per band of a banded upload: about this many bytes of expanded texels at a time.
constexpr size_t kBandBytes = 256 * 1024;

// Expands a linear image band by band through a small buffer straight into the object's GPU texture
// (made without pixels), so no full-size copy of the expanded texels ever sits beside the texture's
// own storage. False (logged) when the buffer cannot be had or GL refuses a band.
bool writeInBands(GpuTexture* slot, const TidImage& tid, uint32_t width, uint32_t height) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // A width of 1000 has rows of 4000 bytes and gets bands of 65 rows. Rows longer than kBandBytes
  // would divide to 0, so one row is the minimum. Width and height must not be zero;
  // grTextureFromTid has checked them with sizeUsable.
  const uint32_t bandRows = static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / rowBytes, 1, height));
  auto* band = new (std::nothrow) uint8_t[rowBytes * bandRows];
  if (band == nullptr) {
    const std::string_view name = tidGetName(tid);
    QV_LOG_ERROR("texture \"%.*s\": no memory for a band of %u rows", static_cast<int>(name.size()), name.data(),
                 bandRows);
    return false;
  }
  const TexelSource source = sourceOf(tid);
  bool written = true;
  for (uint32_t y = 0; y < height && written; y += bandRows) {
    // The last band may be shorter: 200 rows in bands of 65 are written as 65, 65, 65 and 5.
    const uint32_t rows = std::min(bandRows, height - y);
    // The result can be ignored, as without a running flag the expansion does not stop early.
    expandTexels(source, static_cast<size_t>(y) * width, band, static_cast<size_t>(rows) * width, nullptr);
    written = libWinTextureWriteRows(slot, y, rows, band);
  }
  delete[] band;
  return written;
}

uint64_t levelsTotal(const TidImage& tid) {
  uint64_t total = 0;
  for (uint32_t l = 0, n = tidGetMipCount(tid); l < n; ++l) total += tidGetLevelSize(tid, l);
  return total;
}

// Zero stands for both an uncompressed format and a DXT format that is not drawn. Callers rely on
// it to tell the two upload paths apart.
uint32_t dxtKind(int32_t format) {
  switch (format) {
    case kTidDxt1:
      return kLibWinKindDxt1;
    case kTidDxt3:
      return kLibWinKindDxt3;
    case kTidDxt5:
      return kLibWinKindDxt5;
    default:
      return 0;
  }
}

// Only overwrites the fields and releases nothing, so the texel block and the GPU texture must be
// given back before this call or their handles are lost.
void resetObject(TextureObject* object) {
  object->width = object->height = 0;
  object->memBlock = -1;
  object->gpu = nullptr;
  object->slot.texture = nullptr;
  object->texels = nullptr;
  object->texelBytes = 0;
  object->dataSize = 0;
  object->external = nullptr;
  object->mapped = nullptr;
  std::memset(object->name, 0, sizeof object->name);
  object->pending = TidImage();
  object->running.store(false);
  object->progress.store(0);
  object->mipCount = 0;
  object->swizzled = object->linearFilter = 0;
  object->wrapU = object->wrapV = 0;
  object->bitsPerTexel = 0;
  object->format = 0;
  object->fromMemory = 0;
  object->imageSize = 0;
  object->initialised.store(false);
}

int32_t compressThread(uint32_t, void* argBlock) {
  // The argument block holds the pointer to the job, not the job itself.
  TextureCompressJob* job = *static_cast<TextureCompressJob**>(argBlock);
  const int rc = texCompressDxt(job->source, job->destination, job->width, job->height, job->format,
                                kDxtModeRangeFit);
  job->result.store(rc == 0 ? 1 : 0);
  // Stored last and with release order, so whoever sees state 2 in grCompressJobDone also sees the
  // result and the compressed bytes.
  job->state.store(2, std::memory_order_release);
  return 0;
}

}  // namespace

// Building -------------------------------------------------------------------------------------------------

int32_t grTextureCreateRaw(TextureObject* object, const char* name, int32_t width, int32_t height,
                           const void* pixels, uint32_t memoryKind) {
  if (object == nullptr) return -1;
  // An object already built counts as success and stays as it is, even if the new size or pixels
  // differ. grTextureRecreate is the way to replace it.
  if (object->initialised.load()) return 0;
  if (!sizeUsable(width, height, name)) return -1;
  copyName(object->name, name);
  const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (!allocTexels(object, memoryKind, size)) return -1;
  // The GPU texture is made from the texel memory: given pixels show at once, otherwise it starts zero.
  if (pixels != nullptr) std::memcpy(object->texels, pixels, static_cast<size_t>(size));
  libWinTextureInit(&object->slot, pixels != nullptr ? object->texels : nullptr, kLibWinKindRgbaB,
                    static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1);
  // Without a GPU texture nothing can be using the texel memory yet, so it is freed at once
  // instead of deferred.
  if (!takeGpu(object)) {
    freeTexels(object, false);
    return -1;
  }
  libWinTextureSetUAddrMode(object->gpu, 2);
  libWinTextureSetVAddrMode(object->gpu, 2);
  libWinTextureSetMinFilter(object->gpu, 0);
  libWinTextureSetMagFilter(object->gpu, 0);
  object->width = width;
  object->height = height;
  object->imageSize = size;
  object->dataSize = static_cast<uint32_t>(size);
  object->mipCount = 1;
  object->swizzled = object->linearFilter = 0;
  // Wrap code 1 is what tidWrapToGpu turns into mode 2, the mode set above. Applying the stored
  // codes again therefore changes nothing.
  object->wrapU = object->wrapV = 1;
  object->bitsPerTexel = 32;
  object->format = kTidRgba;
  object->fromMemory = 1;
  object->initialised.store(true);
  return 0;
}

// The name is saved on the stack because destruction clears it. The pixels must not lie in the
// object's own texel memory, which is given back before they are read. The old texture is gone
// even if the new one cannot be made, and the new texel memory is of the texture kind whatever the
// old kind was.
int32_t grTextureRecreate(TextureObject* object, int32_t width, int32_t height, const void* pixels) {
  if (object == nullptr) return -1;
  char name[kTextureNameSize];
  std::memcpy(name, object->name, sizeof name);
  grTextureDestroy(object);
  return grTextureCreateRaw(object, name, width, height, pixels, kGrMemKindTexture);
}

int32_t grTextureCreateCompressed(TextureObject* object, const char* name, int32_t width, int32_t height,
                                  int32_t format, const void* data) {
  if (object == nullptr) return -1;
  if (object->initialised.load()) return 0;
  object->wrapU = object->wrapV = 0;
  // Only DXT1 and DXT5 are accepted here, though dxtKind also knows DXT3. The sides are tested for
  // being positive first because isPowerOfTwo accepts 0.
  if (width <= 0 || height <= 0 || !isPowerOfTwo(static_cast<uint32_t>(width)) ||
      !isPowerOfTwo(static_cast<uint32_t>(height)) || (format != kTidDxt1 && format != kTidDxt5)) {
    QV_LOG_WARN("texture \"%s\": no compressed texture of %d x %d in format %d", name != nullptr ? name : "",
                width, height, format);
    return -1;
  }
  if (!sizeUsable(width, height, name)) return -1;
  copyName(object->name, name);
  const int64_t size = tidDxtSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format);
  if (!allocTexels(object, kGrMemKindTexture, static_cast<uint64_t>(size))) return -1;
  // The texel memory is what the texture is made from, so it is filled first.
  if (data != nullptr)
    std::memcpy(object->texels, data, static_cast<size_t>(size));
  else
    std::memset(object->texels, 0, static_cast<size_t>(size));
  sceGxmTextureInitSwizzled(&object->slot, object->texels, dxtKind(format), static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height), 1);
  if (!takeGpu(object)) {
    freeTexels(object, false);
    return -1;
  }
  // Mode 0 agrees with the wrap codes of 0 stored at the top.
  libWinTextureSetUAddrMode(object->gpu, 0);
  libWinTextureSetVAddrMode(object->gpu, 0);
  libWinTextureSetMinFilter(object->gpu, 0);
  libWinTextureSetMagFilter(object->gpu, 0);
  object->format = format;
  object->imageSize = static_cast<uint64_t>(size);
  object->dataSize = static_cast<uint32_t>(size);
  object->width = width;
  object->height = height;
  object->mipCount = 1;
  object->bitsPerTexel = 0;
  object->fromMemory = 1;
  object->initialised.store(true);
  return 0;
}

// Makes a texture over memory that stays the caller's: it goes into external, not texels, so
// destruction frees none of it. With null memory the object is still marked as initialised but has
// no GPU texture until grTextureSetExternal supplies the memory.
int32_t grTextureCreateOver(TextureObject* object, const char* name, int32_t width, int32_t height, void* memory) {
  if (object == nullptr) return -1;
  if (object->initialised.load()) return 0;
  if (!sizeUsable(width, height, name)) return -1;
  copyName(object->name, name);
  object->external = memory;
  object->dataSize = static_cast<uint32_t>(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4);
  if (memory != nullptr) {
    // The caller's memory holds R, G, B, A bytes.
    libWinTextureInit(&object->slot, memory, kLibWinKindRgba, static_cast<uint32_t>(width),
                      static_cast<uint32_t>(height), 0);
    if (!takeGpu(object)) return -1;
    libWinTextureSetUAddrMode(object->gpu, 2);
    libWinTextureSetVAddrMode(object->gpu, 2);
    libWinTextureSetMinFilter(object->gpu, 0);
    libWinTextureSetMagFilter(object->gpu, 0);
  }
  object->width = width;
  object->height = height;
  object->mipCount = 0;
  object->wrapU = object->wrapV = 1;
  object->bitsPerTexel = 32;
  object->format = kTidRgba;
  object->imageSize = 0;
  object->fromMemory = 1;
  object->initialised.store(true);
  return 0;
}

int32_t grTextureSetExternal(TextureObject* object, int32_t width, int32_t height, void* memory) {
  // Null memory asks for the size only: 64 x 32 answers 8192 bytes. This comes before the object
  // check, so the question needs no object.
  if (memory == nullptr) return width * height * 4;
  if (object == nullptr || !sizeUsable(width, height, object->name)) return -1;
  // The unlock needs the GPU texture, so it comes before the release.
  if (object->mapped != nullptr) grTextureUnlock(object);
  libWinReleaseTextureEntry(&object->slot);
  // Cleared before the new attempt, so after a failure the object has no GPU texture instead of
  // pointing at a released slot.
  object->gpu = nullptr;
  libWinTextureInit(&object->slot, memory, kLibWinKindRgba, static_cast<uint32_t>(width),
                    static_cast<uint32_t>(height), object->mipCount);
  if (!takeGpu(object)) return -1;
  // The GPU texture is a new one, so the wrap and filter choices kept in the object are applied to
  // it again.
  grGpuSetWrapCodes(object->gpu, object->wrapU, object->wrapV);
  grGpuSetFilter(object->gpu, object->mipCount, object->linearFilter);
  object->external = memory;
  object->width = width;
  object->height = height;
  object->dataSize = static_cast<uint32_t>(width * height * 4);
  return 0;
}

// Builds a texture from an opened image in one call, by one of three routes: DXT blocks are copied
// as they are, swizzled texels are expanded in storage order into texel memory, and linear texels
// go to the GPU in bands without any texel memory. The object's descriptive fields are filled only
// after the GPU texture exists.
int32_t grTextureFromTid(TextureObject* object, const TidImage& tid, bool bufferMemory) {
  if (object == nullptr) return -1;
  if (object->initialised.load()) return 0;
  if (grTidSetupKind(tid) == kTidSetupInvalid) return -1;
  const int32_t format = tidGetFormat(tid);
  const uint32_t w = tidGetWidth(tid), h = tidGetHeight(tid), mips = tidGetMipCount(tid);
  const bool swizzled = tidIsSwizzled(tid);
  const uint32_t memoryKind = bufferMemory ? kGrMemKindBuffer : kGrMemKindTexture;
  const std::string_view tidName = tidGetName(tid);
  if (!sizeUsable(static_cast<int32_t>(w), static_cast<int32_t>(h), nullptr)) return -1;

  if (tidFormatIsDxt(format)) {
    const uint32_t kind = dxtKind(format);
    if (kind == 0) {
      QV_LOG_WARN("texture \"%.*s\": DXT2 and DXT4 are not drawn", static_cast<int>(tidName.size()), tidName.data());
      return -1;
    }
    // Every level the texture is made from lies in the block (checked when it was opened).
    const uint64_t bytes = std::max<uint64_t>(levelsTotal(tid), tidGetImageSize(tid));
    if (!allocTexels(object, memoryKind, bytes)) return -1;
    std::memcpy(object->texels, tidGetData(tid), static_cast<size_t>(bytes));
    object->dataSize = static_cast<uint32_t>(bytes);
    if (isPowerOfTwo(w) && isPowerOfTwo(h))
      sceGxmTextureInitDXT(&object->slot, object->texels, kind, w, h, mips, swizzled);
    else
      sceGxmTextureInitSwizzled(&object->slot, object->texels, kind, w, h, mips);
  } else if (swizzled) {
    // Texels in storage order: a swizzled image spans its padded Morton range.
    const uint64_t texels = swizzledSpan(w, h, 32) / 4;
    // The span covers gaps left by the padding: a 3 x 3 image needs 13 texels or 52 bytes here,
    // not 36.
    if (!allocTexels(object, memoryKind, texels * 4)) return -1;
    // No reordering takes place; the texels stay in Morton order for the swizzled init call below.
    expandTexels(sourceOf(tid), 0, object->texels, static_cast<size_t>(texels), nullptr);
    // This counts the source bytes behind the texture, not the expanded ones, and never more than
    // the image really has.
    object->dataSize = static_cast<uint32_t>(std::min<uint64_t>(tidGetImageSize(tid), tidGetDataAvailable(tid)));
    sceGxmTextureInitSwizzled(&object->slot, object->texels, kLibWinKindRgba, w, h, mips);
  } else {
    // The pixels live in the GPU texture only, as after a deferred build; texel memory is made only
    // if a caller copies pixels in later.
    libWinTextureInit(&object->slot, nullptr, kLibWinKindRgba, w, h, mips);
    // If the texture itself could not be made, this test is skipped and takeGpu below reports the
    // failure. After a failed band the slot has to be released here, since gpu does not point to
    // it yet.
    if (object->slot.texture != nullptr && !writeInBands(&object->slot, tid, w, h)) {
      libWinReleaseTextureEntry(&object->slot);
      return -1;
    }
    object->dataSize = static_cast<uint32_t>(std::min<uint64_t>(tidGetLevelSize(tid, 0), tidGetDataAvailable(tid)));
  }
  if (!takeGpu(object)) {
    freeTexels(object, false);
    return -1;
  }
  // Has to come before the next two calls, which read the wrap codes, mip count and filter that it
  // stores.
  grTextureObjSetFromTid(object, tid);
  grGpuSetWrapCodes(object->gpu, object->wrapU, object->wrapV);
  grGpuSetFilter(object->gpu, object->mipCount, object->linearFilter);
  object->initialised.store(true);
  return 0;
}

// First half of a deferred build for linear images that are not DXT: it makes an empty GPU
// texture, maps it and leaves the image in pending. grTextureExpandTid then fills the mapping, and
// grTextureGetRemaining or grTextureIsReady uploads it. An object that already has a GPU texture
// is left alone and 0 is returned.
int32_t grTextureFromTidAsync(TextureObject* object, const TidImage& tid) {
  if (object == nullptr || grTidSetupKind(tid) == kTidSetupInvalid || tidIsDxt(tid) || tidIsSwizzled(tid))
    return -1;
  if (object->initialised.load() || object->gpu != nullptr) return 0;
  // Done this early so that a refused size is logged under the texture's name.
  grTextureObjSetFromTid(object, tid);
  const uint32_t w = tidGetWidth(tid), h = tidGetHeight(tid);
  if (!sizeUsable(static_cast<int32_t>(w), static_cast<int32_t>(h), object->name)) return -1;
  const uint64_t size = static_cast<uint64_t>(w) * h * 4;
  object->imageSize = size;
  object->dataSize = static_cast<uint32_t>(size);
  // Replaces the image's own mip count, since only one level is made on this path.
  object->mipCount = 1;
  // The pixels are expanded into the lock buffer and live in the GPU texture; texel memory is made
  // only if a caller copies pixels in later.
  libWinTextureInit(&object->slot, nullptr, kLibWinKindRgba, w, h, 1);
  if (!takeGpu(object)) return -1;
  object->pending = tid;
  // On failure the GPU texture and the pending image are dropped again, so the check of gpu above
  // lets a later call try once more.
  if (grTextureLock(object) == nullptr) {
    libWinReleaseTextureEntry(&object->slot);
    object->gpu = nullptr;
    object->pending = TidImage();
    return -1;
  }
  // The expansion stops at its first check unless this is set, so it must be true before
  // grTextureExpandTid is called.
  object->running.store(true);
  return 0;
}

// Second half of a deferred build. It works on the mapped buffer and the object's flags alone and
// leaves the unlock to the polling calls. The return value is true in every case, including when
// there is nothing to expand.
bool grTextureExpandTid(TextureObject* object) {
  if (object == nullptr || object->mapped == nullptr || object->pending.bytes.data() == nullptr) return true;
  const TidImage& tid = object->pending;
  const size_t texels = static_cast<size_t>(tidGetWidth(tid)) * tidGetHeight(tid);
  // After a stop request the texels not reached keep whatever the mapped buffer held, and the
  // object is still marked as complete so that polling can unmap it.
  expandTexels(sourceOf(tid), 0, object->mapped, texels, &object->running);
  object->initialised.store(true);
  // The release order pairs with the acquire loads in grTextureGetRemaining and grTextureIsReady:
  // once they see this value, the pixels are visible too and the buffer may be unlocked.
  object->progress.store(kTextureProgressDone, std::memory_order_release);
  return true;
}

// Only asks for the stop and does not wait. The mapped buffer may still be written until progress
// reaches kTextureProgressDone.
int32_t grTextureStopExpand(TextureObject* object) {
  if (object != nullptr) object->running.store(false);
  return 0;
}

// Gives back the GPU texture and the texel block, then clears the object so that it can be built
// again. The reset comes last because it overwrites the handles the other two calls need. External
// memory is forgotten, not freed.
void grTextureDestroy(TextureObject* object) {
  if (object == nullptr) return;
  // A mapped buffer goes with the texture: uploading pixels nobody will draw would make the
  // texture's whole storage for nothing.
  libWinReleaseTextureEntry(&object->slot);
  freeTexels(object, true);
  resetObject(object);
}

// Decides which images the two build calls accept. DXT is answered before the bit depth is looked
// at; otherwise 24 and 32 bits are direct, 4 and 8 use a palette, and other depths such as 16 are
// invalid.
int32_t grTidSetupKind(const TidImage& tid) {
  if (tid.bytes.data() == nullptr) return kTidSetupInvalid;
  if (tidIsDxt(tid)) return kTidSetupDirect;
  const uint32_t bits = tidGetBitDepth(tid);
  if (isDirectTidBits(bits)) return kTidSetupDirect;
  if (isPaletteBits(bits)) return kTidSetupPalette;
  return kTidSetupInvalid;
}

int32_t grTidSetupKindOf(const void* data, size_t size) {
  TidImage tid;
  if (!tidOpen(tid, data, size)) return kTidSetupInvalid;
  return grTidSetupKind(tid);
}

void grTextureObjSetFromTid(TextureObject* object, const TidImage& tid) {
  if (object == nullptr) return;
  object->width = static_cast<int32_t>(tidGetWidth(tid));
  object->height = static_cast<int32_t>(tidGetHeight(tid));
  object->mipCount = tidGetMipCount(tid);
  object->swizzled = tidIsSwizzled(tid) ? 1 : 0;
  object->linearFilter = tidIsLinearFiltered(tid) ? 1 : 0;
  object->wrapU = static_cast<uint8_t>(tidGetWrapU(tid));
  object->wrapV = static_cast<uint8_t>(tidGetWrapV(tid));
  object->bitsPerTexel = tidGetBitDepth(tid);
  object->format = tidGetFormat(tid);
  object->imageSize = tidGetExpandedSize(tid);
  // A name given earlier wins over the one stored in the image.
  if (object->name[0] == '\0') copyName(object->name, tidGetName(tid));
  object->fromMemory = 0;
}

// Uploads and state ------------------------------------------------------------------------------------

void* grTextureLock(TextureObject* object) {
  // One mapping at a time: a second lock returns null and does not hand out the pointer already in
  // use.
  if (object == nullptr || object->gpu == nullptr || object->mapped != nullptr) return nullptr;
  object->mapped = static_cast<uint8_t*>(libWinTextureLock(object->gpu));
  object->progress.store(0);
  return object->mapped;
}

// The result is inverted: true means there was nothing to unlock, false means a mapping was ended.
bool grTextureUnlock(TextureObject* object) {
  if (object == nullptr || object->mapped == nullptr) return true;
  libWinTextureUnlock(object->gpu);
  object->mapped = nullptr;
  return false;
}

// Polling is what completes a deferred build, because the unlock happens here. Code in this file
// stores only 0 or kTextureProgressDone, so the answer is the full amount while the expansion
// runs, 0 on the call that unlocks, and -1 afterwards because nothing is mapped any more.
int32_t grTextureGetRemaining(TextureObject* object) {
  if (object == nullptr || object->mapped == nullptr) return -1;
  if (object->progress.load(std::memory_order_acquire) > kTextureProgressDone - 1) {
    grTextureUnlock(object);
    object->progress.store(kTextureProgressDone);
  }
  return kTextureProgressDone - object->progress.load();
}

// Returns the texture only when it can be drawn, ending a completed deferred build on the way. A
// mapping made directly with grTextureLock leaves progress at 0, so such a texture is not ready
// until its owner unlocks it.
GpuTexture* grTextureIsReady(TextureObject* object) {
  if (object == nullptr || object->gpu == nullptr) return nullptr;
  if (object->mapped != nullptr) {
    if (object->progress.load(std::memory_order_acquire) < kTextureProgressDone) return nullptr;
    grTextureUnlock(object);
  }
  return object->gpu;
}

// Unlike grTextureIsReady this neither looks at the mapping nor ends it, so the pixels may not be
// uploaded yet.
GpuTexture* grTextureGetGpu(const TextureObject* object) { return object != nullptr ? object->gpu : nullptr; }

int32_t grTextureFinishUpload(TextureObject* object) {
  if (object == nullptr) return 0;
  // The mapping has to end before the lock buffer behind it is released.
  grTextureUnlock(object);
  libWinTextureReleaseLockBuffer(object->gpu);
  grGpuSetWrapCodes(object->gpu, object->wrapU, object->wrapV);
  grGpuSetFilter(object->gpu, object->mipCount, object->linearFilter);
  return 0;
}

// Replaces the texels in both places, first in texel memory and then in the GPU texture. At most
// texelBytes are taken, so offering 100 bytes to a 4 x 4 texture of 64 copies 64 and logs a
// warning. A shorter source leaves the remaining texels as they were.
bool grTextureCopyPixels(TextureObject* object, uint32_t bytes, const void* source) {
  if (object == nullptr || source == nullptr) return false;
  // A texture expanded straight into its GPU texture has no texel memory until now.
  if (object->texels == nullptr && object->gpu != nullptr && dxtKind(object->format) == 0 && object->width > 0 &&
      object->height > 0 &&
      !allocTexels(object, kGrMemKindTexture, static_cast<uint64_t>(object->width) * object->height * 4))
    return false;
  if (object->texels == nullptr) return false;
  const uint32_t n = std::min(bytes, object->texelBytes);
  if (n < bytes) QV_LOG_WARN("texture \"%s\": %u bytes copied of %u", object->name, n, bytes);
  std::memcpy(object->texels, source, n);
  if (object->gpu == nullptr) return true;
  // Over OpenGL the texel memory is only the source: the GPU texture takes the new texels too.
  const uint32_t kind = dxtKind(object->format);
  // Compressed data is not written through a mapping; the GPU texture is made anew from the whole
  // texel block, with one level. If that fails, gpu becomes null so that no caller keeps using the
  // released texture.
  if (kind != 0) {
    libWinReleaseTextureEntry(&object->slot);
    sceGxmTextureInitSwizzled(&object->slot, object->texels, kind, static_cast<uint32_t>(object->width),
                              static_cast<uint32_t>(object->height), 1);
    object->gpu = object->slot.texture != nullptr ? &object->slot : nullptr;
    if (object->gpu != nullptr) {
      grGpuSetWrapCodes(object->gpu, object->wrapU, object->wrapV);
      grGpuSetFilter(object->gpu, object->mipCount, object->linearFilter);
    }
    return object->gpu != nullptr;
  }
  // If the texture is already mapped, the pixels go into that mapping and it stays open, because
  // whoever locked it will unlock it.
  const bool wasMapped = object->mapped != nullptr;
  auto* pixels = static_cast<uint8_t*>(wasMapped ? object->mapped : libWinTextureLock(object->gpu));
  if (pixels == nullptr) return false;
  const uint64_t gpuBytes = static_cast<uint64_t>(object->width) * static_cast<uint64_t>(object->height) * 4;
  // Texel memory can be larger than the picture, as the 52 bytes of a swizzled 3 x 3 image against
  // 36, so the copy is also limited to width x height texels.
  std::memcpy(pixels, object->texels, static_cast<size_t>(std::min<uint64_t>(n, gpuBytes)));
  if (!wasMapped) libWinTextureUnlock(object->gpu);
  return true;
}

// Returns true when the name is refused. A length of 0 means the name is null-terminated and is
// measured here. A name that does not fit with its terminator is refused, not cut as copyName
// does, and the old name stays.
bool grTextureSetName(TextureObject* object, const char* name, size_t length) {
  if (object == nullptr || name == nullptr) return true;
  if (length == 0) length = std::strlen(name);
  if (length >= static_cast<size_t>(kTextureNameSize)) return true;
  std::memset(object->name, 0, sizeof object->name);
  std::memcpy(object->name, name, length);
  return false;
}

bool grTextureGetName(const TextureObject* object, char* buffer, size_t size) {
  // A fixed number of bytes is copied whatever the name's length, so the buffer must hold
  // kTextureNameSize bytes even for a short name.
  if (object == nullptr || buffer == nullptr || size < static_cast<size_t>(kTextureNameSize)) return true;
  std::memcpy(buffer, object->name, kTextureNameSize - 1);
  buffer[kTextureNameSize - 1] = '\0';
  return false;
}

bool grTextureSetFilter(GpuTexture* slot, uint32_t minFilter, uint32_t magFilter) {
  if (slot == nullptr || slot->texture == nullptr) return true;
  libWinTextureSetMinFilter(slot, minFilter);
  libWinTextureSetMagFilter(slot, magFilter);
  return false;
}

// Changes the GPU state only. The object's linearFilter keeps its value, and that value is what
// grTextureFinishUpload and the rebuilding calls apply again.
bool grTextureObjSetFilter(TextureObject* object, uint32_t minFilter, uint32_t magFilter) {
  if (object == nullptr) return true;
  return grTextureSetFilter(object->gpu, minFilter, magFilter);
}

void grTextureSetWrap(TextureObject* object, uint32_t gpuU, uint32_t gpuV) {
  if (object == nullptr) return;
  libWinTextureSetUAddrMode(object->gpu, gpuU);
  libWinTextureSetVAddrMode(object->gpu, gpuV);
  // Undoes tidWrapToGpu as far as possible. Several codes share mode 2, so code 5 is stored as 1,
  // which maps to mode 2 again and gives the same wrapping.
  const auto reverse = [](uint32_t gpu) -> uint8_t { return gpu == 1 ? 3 : gpu == 2 ? 1 : gpu == 3 ? 4 : 0; };
  object->wrapU = reverse(gpuU);
  object->wrapV = reverse(gpuV);
}

void grTextureSetWrapCodes(TextureObject* object, uint32_t tidU, uint32_t tidV) {
  grTextureSetWrap(object, tidWrapToGpu(tidU), tidWrapToGpu(tidV));
}

// Codes from 8 up fall back to mode 0, the same as code 0.
uint32_t tidWrapToGpu(uint32_t tidCode) {
  static constexpr uint32_t kTable[8] = {0, 2, 2, 1, 3, 2, 2, 2};
  return tidCode < 8 ? kTable[tidCode] : 0;
}

void grGpuSetWrapCodes(GpuTexture* slot, uint32_t tidU, uint32_t tidV) {
  if (slot == nullptr || slot->texture == nullptr) return;
  libWinTextureSetUAddrMode(slot, tidWrapToGpu(tidU));
  libWinTextureSetVAddrMode(slot, tidWrapToGpu(tidV));
}

void grGpuSetFilter(GpuTexture* slot, uint32_t mipCount, uint32_t linear) {
  (void)mipCount;
  if (slot == nullptr || slot->texture == nullptr) return;
  if (linear != 0) {
    libWinTextureSetMagFilter(slot, 1);
    libWinTextureSetMinFilter(slot, 1);
  } else {
    libWinTextureSetMinFilter(slot, 0);
    libWinTextureSetMagFilter(slot, 0);
  }
}

// For 8 the test is 8 & 7 = 0, for 12 it is 12 & 11 = 8. Zero passes as well, so callers rule it
// out beforehand.
bool isPowerOfTwo(uint32_t n) { return (n & (n - 1)) == 0; }

// Compression ------------------------------------------------------------------------------------------------

void grSetCompressThreadAttr(int32_t priority, uint32_t affinity) {
  gCompressThread.priority = priority;
  gCompressThread.affinity = affinity;
}

int32_t grTextureCompressAsync(TextureCompressJob* job, const uint8_t* source, uint8_t* destination,
                               uint32_t width, uint32_t height, int32_t format) {
  if (job == nullptr || source == nullptr || destination == nullptr) return -1;
  // State 1 marks a job in progress, which must not be started again; 2 means finished, and 0 is
  // stored when the start fails.
  if (job->state.load() == 1) return -1;
  job->source = source;
  job->destination = destination;
  job->width = width;
  job->height = height;
  job->format = format;
  job->result.store(0);
  // Set before the thread exists, so that it cannot overwrite the 2 a quick thread stores. From
  // here on the job, the source and the destination must stay alive until grCompressJobDone
  // returns true.
  job->state.store(1);
  const int32_t thread = kernelCreateThread("LtCompressImageThreadFunc", compressThread, gCompressThread.priority,
                                            8192, 0, static_cast<int32_t>(gCompressThread.affinity), nullptr);
  if (thread < 0 || kernelStartThread(thread, sizeof job, &job) < 0) {
    QV_LOG_ERROR("texture: the compression thread cannot be started");
    // Back to 0, so the same job can be submitted again.
    job->state.store(0);
    return -1;
  }
  return 0;
}

// Done says only that the thread has finished; a failed compression is done too. The acquire load
// makes the result and the output readable afterwards.
bool grCompressJobDone(const TextureCompressJob* job) {
  return job != nullptr && job->state.load(std::memory_order_acquire) == 2;
}

// Meaningful once grCompressJobDone has returned true, since before that the result is 0, just as
// after a failure.
bool grCompressJobResult(const TextureCompressJob* job) { return job != nullptr && job->result.load() != 0; }
