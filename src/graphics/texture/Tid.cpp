/*
 * Reads TID texture images in place: tidOpen checks the header, the image records, the pixel data
 * and the palettes against the buffer size and fills a TidImage, which the other functions take to
 * find sizes, formats, mip levels, palettes and texels. Getters check the image index but mostly
 * not the file bounds, because they rely on what tidOpen proved. The format of an image decides
 * its level sizes, and those decide where each level starts. Palette images can be expanded whole
 * to four bytes a texel, or looked up one entry at a time.
 */
#include "graphics/texture/Tid.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"

namespace {

// Reads in the byte order chosen by tidOpen. The result of the read is not checked and v has no
// starting value, so the offset must already be known to lie inside the file.
uint32_t u32(const TidImage& tid, size_t offset) {
  uint32_t v;
  tid.bytes.u32At(offset, v);
  return v;
}

// Guards the public getters: a TidImage without data or an index past the last image gives zero,
// null or an empty name instead of a read.
bool hasImage(const TidImage& tid, uint32_t image) { return tid.bytes.data() != nullptr && image < tid.imageCount; }

bool extended(const TidImage& tid) { return (tid.flags & kTidFlagExtended) != 0; }

// Records lie back to back from recordOffset, with a stride that depends on the extended flag.
size_t recordAt(const TidImage& tid, uint32_t image) {
  return tid.recordOffset + static_cast<size_t>(image) * (extended(tid) ? kTidExtRecordSize : kTidBaseRecordSize);
}

// Fields of an image record; the caller has checked the index.
uint32_t recordU32(const TidImage& tid, uint32_t image, size_t field) { return u32(tid, recordAt(tid, image) + field); }

// The flags, FourCC and wrap fields count only in an extended file whose switch is positive;
// otherwise they read as zero and the format comes from the header's ARGB flag alone.
bool pixelFormatFieldsApply(const TidImage& tid) { return extended(tid) && tid.pixelFormatSwitch > 0; }

// A side never shrinks below 1: 5 gives 2 at level 1 and 1 at level 3. Levels from 32 up are
// answered separately because shifting a 32-bit value that far is undefined, and the 16-bit mip
// count allows such levels.
uint32_t halve(uint32_t v, uint32_t level) {
  if (level == 0) return v;
  return level >= 32 ? 1 : std::max<uint32_t>(v >> level, 1);
}

// In an extended file the palette offset does not depend on the image, so its images share one
// palette; otherwise the palette follows directly after the image's record.
size_t paletteAt(const TidImage& tid, uint32_t image) {
  return extended(tid) ? kTidExtPaletteOffset : recordAt(tid, image) + kTidBaseRecordSize;
}

// DXT is excluded explicitly, since a compressed image may also declare 4 or 8 bits per texel
// without having a palette.
bool isPaletteImage(const TidImage& tid, uint32_t image) {
  const uint32_t bits = tidGetBitDepth(tid, image);
  return (bits == 4 || bits == 8) && !tidIsDxt(tid, image);
}

// Sums the whole mip chain, halving as tidGetLevelWidth and tidGetLevelHeight do: 8 x 8 at 32 bits
// with two levels gives 256 + 64 = 320 bytes.
uint64_t levelsTotal(const TidImage& tid, uint32_t image) {
  const int32_t format = tidGetFormat(tid, image);
  const uint32_t bits = tidGetBitDepth(tid, image);
  uint32_t w = tidGetWidth(tid, image), h = tidGetHeight(tid, image);
  uint64_t total = 0;
  for (uint32_t l = 0, n = tidGetMipCount(tid, image); l < n; ++l) {
    total += tidLevelBytes(format, bits, w, h);
    w = std::max<uint32_t>(w / 2, 1);
    h = std::max<uint32_t>(h / 2, 1);
  }
  return total;
}

}  // namespace

// Looks at the three signature bytes only, so a true result does not mean that tidOpen will accept
// the data.
bool tidIsValid(const void* data, size_t size) {
  return data != nullptr && size >= 3 && std::memcmp(data, "TID", 3) == 0;
}

// Works on a local TidImage and assigns it to out only after the last check, so a failed open
// leaves out in its default state. The checks go from header to record table to image contents,
// because each one reads fields that the one before has shown to be present.
bool tidOpen(TidImage& out, const void* data, size_t size) {
  out = TidImage();
  if (!tidIsValid(data, size)) {
    QV_LOG_WARN("tid: not a TID file");
    return false;
  }
  if (size < kTidBaseHeaderSize) {
    QV_LOG_WARN("tid: header cut short (%zu bytes)", size);
    return false;
  }
  TidImage tid;
  // The flags are a single byte, so they can be read before the byte order they select is known.
  tid.flags = static_cast<const uint8_t*>(data)[3];
  tid.bytes = qv::ByteReader(data, size, (tid.flags & kTidFlagBigEndian) != 0 ? qv::Endian::Big : qv::Endian::Little);
  const size_t headerSize = extended(tid) ? kTidExtHeaderSize : kTidBaseHeaderSize;
  if (size < headerSize) {
    QV_LOG_WARN("tid: header cut short (%zu of %zu bytes)", size, headerSize);
    return false;
  }
  // A stored count of zero is taken as one image.
  tid.imageCount = std::max<uint32_t>(u32(tid, 12), 1);
  if (extended(tid)) {
    tid.pixelFormatSwitch = static_cast<int32_t>(u32(tid, 16));
    tid.recordOffset = u32(tid, 20);
  } else {
    tid.recordOffset = kTidBaseHeaderSize;
  }
  const size_t recordSize = extended(tid) ? kTidExtRecordSize : kTidBaseRecordSize;
  // The product is formed in 64 bits, so a huge image count cannot wrap round to a small table
  // size. This has to pass before the loop below reads any record.
  if (!tid.bytes.contains(tid.recordOffset, static_cast<uint64_t>(tid.imageCount) * recordSize)) {
    QV_LOG_WARN("tid: %u image records at %u run past the %zu-byte file", tid.imageCount, tid.recordOffset, size);
    return false;
  }
  for (uint32_t i = 0; i < tid.imageCount; ++i) {
    const uint32_t w = tidGetWidth(tid, i), h = tidGetHeight(tid, i);
    // Sides are bounded before the level sizes are computed from them.
    if (w > kTidMaxDimension || h > kTidMaxDimension) {
      QV_LOG_WARN("tid: image %u is %u x %u, beyond %u texels a side", i, w, h, kTidMaxDimension);
      return false;
    }
    const uint64_t offset = tidGetDataOffset(tid, i);
    const uint64_t levels = levelsTotal(tid, i);
    const uint64_t declared = tidGetImageSize(tid, i);
    // The declared size and the computed mip chain may differ, and both are used later:
    // tidGetExpandedSize starts from the first, tidGetLevelData walks the second. The larger one
    // must fit.
    if (!tid.bytes.contains(offset, std::max(levels, declared))) {
      QV_LOG_WARN("tid: image %u pixel data (%llu bytes at %llu) runs past the %zu-byte file", i,
                  static_cast<unsigned long long>(std::max(levels, declared)), static_cast<unsigned long long>(offset),
                  size);
      return false;
    }
    if (isPaletteImage(tid, i) && !tid.bytes.contains(paletteAt(tid, i), tidGetPaletteCount(tid, i) * 4ull)) {
      QV_LOG_WARN("tid: image %u palette at %zu runs past the %zu-byte file", i, paletteAt(tid, i), size);
      return false;
    }
  }
  out = tid;
  return true;
}

bool tidIsBigEndian(const TidImage& tid) { return (tid.flags & kTidFlagBigEndian) != 0; }
bool tidHasArgbOrder(const TidImage& tid) { return (tid.flags & kTidFlagArgb) != 0; }
bool tidIsSwizzled(const TidImage& tid) { return (tid.flags & kTidFlagSwizzled) != 0; }
bool tidIsLinearFiltered(const TidImage& tid) { return (tid.flags & kTidFlagLinear) != 0; }
bool tidIsExtended(const TidImage& tid) { return extended(tid); }
uint32_t tidGetImageCount(const TidImage& tid) { return tid.imageCount; }

uint32_t tidGetDataOffset(const TidImage& tid, uint32_t image) {
  if (!hasImage(tid, image)) return 0;
  // The header holds the first image's offset; records give it for the images after it.
  return image == 0 ? u32(tid, 8) : recordU32(tid, image, 60);
}

const uint8_t* tidGetData(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) ? tid.bytes.pointerAt(tidGetDataOffset(tid, image), 0) : nullptr;
}

// Counts to the end of the file, not to the end of this image. The subtraction cannot wrap for an
// opened image, because tidOpen has checked that the offset lies inside the file.
size_t tidGetDataAvailable(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) ? tid.bytes.size() - tidGetDataOffset(tid, image) : 0;
}

size_t tidGetImageRecord(const TidImage& tid, uint32_t image) { return hasImage(tid, image) ? recordAt(tid, image) : 0; }

// The name fills the first 32 bytes of the record and needs no terminator when it uses all of
// them. The view points into the image's bytes and is not a copy.
std::string_view tidGetName(const TidImage& tid, uint32_t image) {
  if (!hasImage(tid, image)) return {};
  const uint8_t* p = tid.bytes.pointerAt(recordAt(tid, image), 32);
  const void* nul = std::memchr(p, 0, 32);
  return std::string_view(reinterpret_cast<const char*>(p),
                          nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : 32);
}

uint32_t tidGetWidth(const TidImage& tid, uint32_t image) { return hasImage(tid, image) ? recordU32(tid, image, 36) : 0; }
uint32_t tidGetHeight(const TidImage& tid, uint32_t image) { return hasImage(tid, image) ? recordU32(tid, image, 40) : 0; }
uint32_t tidGetBitDepth(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) ? recordU32(tid, image, 44) : 0;
}

// A stored count of zero means one level, so a valid image has at least level 0.
uint32_t tidGetMipCount(const TidImage& tid, uint32_t image) {
  if (!hasImage(tid, image)) return 0;
  uint16_t v;
  tid.bytes.u16At(recordAt(tid, image) + 50, v);
  return std::max<uint32_t>(v, 1);
}

uint32_t tidGetImageSize(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) ? recordU32(tid, image, 56) : 0;
}

uint32_t tidGetPixelFormatFlags(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) && pixelFormatFieldsApply(tid) ? recordU32(tid, image, 64) : 0;
}

uint32_t tidGetFourCC(const TidImage& tid, uint32_t image) {
  return hasImage(tid, image) && pixelFormatFieldsApply(tid) ? recordU32(tid, image, 68) : 0;
}

uint32_t tidGetWrapU(const TidImage& tid, uint32_t image) {
  uint8_t v = 0;
  if (hasImage(tid, image) && pixelFormatFieldsApply(tid)) tid.bytes.u8At(recordAt(tid, image) + 88, v);
  return v;
}

uint32_t tidGetWrapV(const TidImage& tid, uint32_t image) {
  uint8_t v = 0;
  if (hasImage(tid, image) && pixelFormatFieldsApply(tid)) tid.bytes.u8At(recordAt(tid, image) + 89, v);
  return v;
}

// The first matching flag wins, in the order DXT, PVR, RGB, luminance, alpha. A DXT or PVR flag
// with an unlisted FourCC gives kTidUnknown and does not fall through to the later flags; with no
// flag set the header's byte order decides.
int32_t tidGetFormat(const TidImage& tid, uint32_t image) {
  const int32_t plain = tidHasArgbOrder(tid) ? kTidArgb : kTidRgba;
  if (!hasImage(tid, image) || !pixelFormatFieldsApply(tid)) return plain;
  const uint32_t pf = tidGetPixelFormatFlags(tid, image);
  const uint32_t cc = tidGetFourCC(tid, image);
  if ((pf & kTidPfDxt) != 0) {
    if (cc == tidFourCC('D', 'X', 'T', '1')) return kTidDxt1;
    if (cc == tidFourCC('D', 'X', 'T', '2')) return kTidDxt2;
    if (cc == tidFourCC('D', 'X', 'T', '3')) return kTidDxt3;
    if (cc == tidFourCC('D', 'X', 'T', '4')) return kTidDxt4;
    if (cc == tidFourCC('D', 'X', 'T', '5')) return kTidDxt5;
    return kTidUnknown;
  }
  if ((pf & kTidPfPvr) != 0) {
    if (cc == tidFourCC('P', 'V', '1', '4')) return kTidPvr14;
    if (cc == tidFourCC('P', 'V', '1', '2')) return kTidPvr12;
    if (cc == tidFourCC('P', 'V', '2', '4')) return kTidPvr24;
    if (cc == tidFourCC('P', 'V', '2', '2')) return kTidPvr22;
    return kTidUnknown;
  }
  if ((pf & kTidPfRgb) != 0) return kTidRgb;
  if ((pf & kTidPfLuminance) != 0) return kTidLumi;
  if ((pf & kTidPfAlpha) != 0) return kTidAlph;
  return plain;
}

// A range test, which depends on the five DXT values staying consecutive.
bool tidFormatIsDxt(int32_t format) { return format >= kTidDxt1 && format <= kTidDxt5; }
bool tidIsDxt(const TidImage& tid, uint32_t image) { return tidFormatIsDxt(tidGetFormat(tid, image)); }

void tidFormatName(int32_t format, char* buffer, size_t size) {
  // Indexed by the format value, so the order must match the format constants and kTidUnknown must
  // be the last entry.
  static const char* const kNames[] = {"ARGB", "RGBA", "RGB ", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5",
                                       "LUMI", "ALPH", "PVR1", "PVR1", "PVR2", "PVR2", "????"};
  if (buffer == nullptr || size == 0) return;
  const char* name = format >= 0 && format <= kTidUnknown ? kNames[format] : "????";
  // Cuts the name to leave room for the terminator: a 3-byte buffer receives "DX" for DXT1.
  const size_t n = std::min<size_t>(std::strlen(name), size - 1);
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
}

uint32_t tidGetLevelWidth(const TidImage& tid, uint32_t level, uint32_t image) {
  return hasImage(tid, image) && level < tidGetMipCount(tid, image) ? halve(tidGetWidth(tid, image), level) : 0;
}

uint32_t tidGetLevelHeight(const TidImage& tid, uint32_t level, uint32_t image) {
  return hasImage(tid, image) && level < tidGetMipCount(tid, image) ? halve(tidGetHeight(tid, image), level) : 0;
}

// DXT sizes count whole 4 x 4 blocks, with sides rounded up: 5 x 5 in DXT1 is 2 x 2 blocks, 32
// bytes, and a 1 x 1 level still takes a full block. The bit depth matters only for the other
// formats.
uint64_t tidLevelBytes(int32_t format, uint32_t bitDepth, uint32_t width, uint32_t height) {
  const uint64_t blocks = ((static_cast<uint64_t>(width) + 3) / 4) * ((static_cast<uint64_t>(height) + 3) / 4);
  if (format == kTidDxt1) return blocks * 8;
  if (tidFormatIsDxt(format)) return blocks * 16;
  return static_cast<uint64_t>(width) * height * bitDepth / 8;
}

uint64_t tidGetLevelSize(const TidImage& tid, uint32_t level, uint32_t image) {
  if (!hasImage(tid, image) || level >= tidGetMipCount(tid, image)) return 0;
  return tidLevelBytes(tidGetFormat(tid, image), tidGetBitDepth(tid, image), tidGetLevelWidth(tid, level, image),
                       tidGetLevelHeight(tid, level, image));
}

// Null for DXT2, DXT4 and unknown formats as well as for a bad image or level, so tidGetTexel
// fails for these too.
const uint8_t* tidGetLevelData(const TidImage& tid, uint32_t level, uint32_t image) {
  if (!hasImage(tid, image) || level >= tidGetMipCount(tid, image)) return nullptr;
  const int32_t format = tidGetFormat(tid, image);
  if (format == kTidDxt2 || format == kTidDxt4 || format == kTidUnknown) return nullptr;
  uint64_t offset = tidGetDataOffset(tid, image);
  if (format < kTidPvr14 || format > kTidPvr22) {
    // Levels are stored one after another, largest first: level 2 of an 8 x 8 image at 32 bits
    // starts 256 + 64 = 320 bytes into the data.
    for (uint32_t l = 0; l < level; ++l) offset += tidGetLevelSize(tid, l, image);
  }
  // tidOpen checked that every level lies inside the block.
  return tid.bytes.pointerAt(static_cast<size_t>(offset), 0);
}

// Each index byte becomes two 4-byte texels at 4 bits and one at 8 bits, so 100 bytes grow to 800
// or 400. DXT is answered first, so its declared bit depth cannot scale the size.
uint64_t tidGetExpandedSize(const TidImage& tid, uint32_t image) {
  const uint64_t size = tidGetImageSize(tid, image);
  if (tidIsDxt(tid, image)) return size;
  const uint32_t bits = tidGetBitDepth(tid, image);
  return bits == 4 ? size * 8 : bits == 8 ? size * 4 : size;
}

// Separates three cases: -1 for formats numbered after kTidAlph, 0 for formats up to there that
// are not DXT, and otherwise the byte size of one level. A 16 x 16 DXT5 level gives 16 blocks of
// 16 bytes, 256.
int64_t tidDxtSize(uint32_t width, uint32_t height, int32_t format) {
  if (format > kTidAlph) return -1;
  if (!tidFormatIsDxt(format)) return 0;
  return static_cast<int64_t>(tidLevelBytes(format, 0, width, height));
}

// Zero for images without a palette, which lets callers reject them and out-of-range indices with
// a single comparison.
uint32_t tidGetPaletteCount(const TidImage& tid, uint32_t image) {
  if (!hasImage(tid, image) || !isPaletteImage(tid, image)) return 0;
  return tidGetBitDepth(tid, image) == 4 ? 16 : 256;
}

const uint8_t* tidGetPalette(const TidImage& tid, uint32_t image) {
  const uint32_t n = tidGetPaletteCount(tid, image);
  return n != 0 ? tid.bytes.pointerAt(paletteAt(tid, image), n * 4) : nullptr;
}

bool tidExpandPixel(const TidImage& tid, uint32_t index, uint32_t bitDepth, uint8_t out[4], uint32_t image) {
  if (bitDepth >= 16 || index >= tidGetPaletteCount(tid, image)) return false;
  const uint8_t* e = tidGetPalette(tid, image) + index * 4;
  if (tidHasArgbOrder(tid)) {
    std::memcpy(out, e, 4);
  } else {
    out[0] = e[1];
    out[1] = e[2];
    out[2] = e[3];
    out[3] = e[0];
  }
  return true;
}

// Copies palette entries in their stored order, and only for ARGB files; others return false. The
// caller must supply indexBytes readable bytes at indices, and room at out for 4 times as many at
// 8 bits or 8 times at 4 bits.
bool tidExpandPalette(const TidImage& tid, const uint8_t* indices, uint8_t* out, size_t indexBytes,
                      const std::atomic<bool>* running, uint32_t image) {
  const uint32_t bits = tidGetBitDepth(tid, image);
  if (!tidHasArgbOrder(tid) || tidGetPaletteCount(tid, image) == 0 || indices == nullptr || out == nullptr)
    return false;
  const uint8_t* palette = tidGetPalette(tid, image);
  for (size_t i = 0; i < indexBytes; ++i) {
    // Lets another thread stop a long expansion. Relaxed order is enough because the flag carries
    // no other data. A stopped run still returns true, so the caller must look at the flag to know
    // whether out is complete.
    if (running != nullptr && !running->load(std::memory_order_relaxed)) break;
    if (bits == 8) {
      std::memcpy(out, palette + indices[i] * 4, 4);
      out += 4;
    } else {
      // The high four bits come first: the byte 0x3A writes entry 3, then entry 10.
      std::memcpy(out, palette + (indices[i] >> 4) * 4, 4);
      std::memcpy(out + 4, palette + (indices[i] & 15) * 4, 4);
      out += 8;
    }
  }
  return true;
}

// Any output pointer may be null and is then skipped. The header's ARGB flag tells whether alpha
// is the first or the last byte of an entry.
bool tidGetPaletteColor(const TidImage& tid, uint32_t index, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a,
                        uint32_t image) {
  if (index >= tidGetPaletteCount(tid, image)) return false;
  const uint8_t* e = tidGetPalette(tid, image) + index * 4;
  const bool argb = tidHasArgbOrder(tid);
  if (r != nullptr) *r = argb ? e[1] : e[0];
  if (g != nullptr) *g = argb ? e[2] : e[1];
  if (b != nullptr) *b = argb ? e[3] : e[2];
  if (a != nullptr) *a = argb ? e[0] : e[3];
  return true;
}

// How much of out is written depends on the depth: one byte up to 8 bits, two at 16, four at 32.
// Palette images yield stored index data, not a colour.
bool tidGetTexel(const TidImage& tid, uint32_t level, uint32_t x, uint32_t y, uint8_t out[4], uint32_t image) {
  const uint8_t* base = tidGetLevelData(tid, level, image);
  const uint32_t w = tidGetLevelWidth(tid, level, image), h = tidGetLevelHeight(tid, level, image);
  const uint32_t bits = tidGetBitDepth(tid, image);
  if (base == nullptr || x >= w || y >= h || tidIsDxt(tid, image)) return false;
  // Turned back into an offset from the start of the file so that pointerAt can check the bounds.
  // In a level 4 texels wide at 32 bits, x = 1, y = 2 lies (2 * 4 + 1) * 4 = 36 bytes past the
  // level's start.
  const uint64_t at = static_cast<uint64_t>(base - tid.bytes.data()) + (static_cast<uint64_t>(y) * w + x) * bits / 8;
  const uint8_t* p = tid.bytes.pointerAt(static_cast<size_t>(at), bits <= 8 ? 1 : bits / 8);
  if (p == nullptr) return false;
  if (bits <= 8) {
    out[0] = p[0];
  } else if (bits == 16) {
    uint16_t v = qv::loadU16(p, qv::Endian::Little);
    // Rotates right by one, moving the lowest bit to the top: 0x0003 becomes 0x8001.
    if (tidHasArgbOrder(tid)) v = static_cast<uint16_t>((v >> 1) | (v << 15));
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
  } else if (bits == 32) {
    if (tidHasArgbOrder(tid)) {
      // Moves the leading alpha byte to the end, so 32-bit texels come out as RGBA for either
      // stored order.
      out[0] = p[1];
      out[1] = p[2];
      out[2] = p[3];
      out[3] = p[0];
    } else {
      std::memcpy(out, p, 4);
    }
  } else {
    return false;
  }
  return true;
}
