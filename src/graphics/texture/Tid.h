#pragma once
// TID texture files: a header, one record per image, an optional 4- or 8-bit palette and the pixel
// data of every level. tidOpen checks the header, every record, every image's levels and palette
// against the block once; the accessors then read fields in place, in the file's byte order (flag
// bit 0 makes header and record fields big-endian; palettes and pixels are never swapped). The
// block must outlive the TidImage. Accessors take an image index (default: the first image); an
// index past the image count gives 0, null or false.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ByteReader.h"

enum TidFormat : int32_t {
  kTidArgb = 0,
  kTidRgba = 1,
  kTidRgb = 2,
  kTidDxt1 = 3,
  kTidDxt2 = 4,
  kTidDxt3 = 5,
  kTidDxt4 = 6,
  kTidDxt5 = 7,
  kTidLumi = 8,
  kTidAlph = 9,
  kTidPvr14 = 10,
  kTidPvr12 = 11,
  kTidPvr24 = 12,
  kTidPvr22 = 13,
  kTidUnknown = 14,
};

constexpr uint8_t kTidFlagBigEndian = 0x01;
constexpr uint8_t kTidFlagArgb = 0x02;
constexpr uint8_t kTidFlagSwizzled = 0x04;
constexpr uint8_t kTidFlagLinear = 0x10;
constexpr uint8_t kTidFlagExtended = 0x80;

constexpr uint32_t kTidPfDxt = 0x4;
constexpr uint32_t kTidPfPvr = 0x8;
constexpr uint32_t kTidPfRgb = 0x41;
constexpr uint32_t kTidPfLuminance = 0x20000;
constexpr uint32_t kTidPfAlpha = 0x2;

constexpr size_t kTidBaseHeaderSize = 16;
constexpr size_t kTidBaseRecordSize = 64;
constexpr size_t kTidExtHeaderSize = 32;
constexpr size_t kTidExtRecordSize = 96;
constexpr size_t kTidExtPaletteOffset = 128;
constexpr uint32_t kTidMaxDimension = 32768;

// The little-endian value of four characters, as FourCC fields compare.
constexpr uint32_t tidFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

struct TidImage {
  qv::ByteReader bytes;  // the whole block, in the file's byte order
  uint8_t flags = 0;
  uint32_t imageCount = 0;
  uint32_t recordOffset = 0;
  int32_t pixelFormatSwitch = 0;
};

// True when the first three bytes are "TID".
bool tidIsValid(const void* data, size_t size);
// Validates the whole block; false with a logged reason when it is not a TID file or is damaged.
bool tidOpen(TidImage& out, const void* data, size_t size);

bool tidIsBigEndian(const TidImage& tid);
bool tidHasArgbOrder(const TidImage& tid);
bool tidIsSwizzled(const TidImage& tid);
bool tidIsLinearFiltered(const TidImage& tid);
bool tidIsExtended(const TidImage& tid);
uint32_t tidGetImageCount(const TidImage& tid);

// Offset of the image's pixel data (the header's for image 0, the record's for later images).
uint32_t tidGetDataOffset(const TidImage& tid, uint32_t image = 0);
const uint8_t* tidGetData(const TidImage& tid, uint32_t image = 0);
// Bytes readable from the image's data to the end of the block.
size_t tidGetDataAvailable(const TidImage& tid, uint32_t image = 0);
// Offset of the image's record, 0 past the count.
size_t tidGetImageRecord(const TidImage& tid, uint32_t image);
std::string_view tidGetName(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetWidth(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetHeight(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetBitDepth(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetMipCount(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetImageSize(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetPixelFormatFlags(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetFourCC(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetWrapU(const TidImage& tid, uint32_t image = 0);
uint32_t tidGetWrapV(const TidImage& tid, uint32_t image = 0);

int32_t tidGetFormat(const TidImage& tid, uint32_t image = 0);
bool tidIsDxt(const TidImage& tid, uint32_t image = 0);
bool tidFormatIsDxt(int32_t format);
// Copies the four-character name of a format id (at most size - 1 characters, always terminated).
void tidFormatName(int32_t format, char* buffer, size_t size);

uint32_t tidGetLevelWidth(const TidImage& tid, uint32_t level, uint32_t image = 0);
uint32_t tidGetLevelHeight(const TidImage& tid, uint32_t level, uint32_t image = 0);
uint64_t tidGetLevelSize(const TidImage& tid, uint32_t level, uint32_t image = 0);
// Null past the mip count and for DXT2, DXT4 and unknown formats.
const uint8_t* tidGetLevelData(const TidImage& tid, uint32_t level, uint32_t image = 0);
// The image size expanded to 32-bit texels for palette images.
uint64_t tidGetExpandedSize(const TidImage& tid, uint32_t image = 0);
// Bytes of a DXT level: 0 for the other formats up to 9, -1 above 9.
int64_t tidDxtSize(uint32_t width, uint32_t height, int32_t format);
// Byte size of one level of a format and bit depth (the rules the file's level data follows).
uint64_t tidLevelBytes(int32_t format, uint32_t bitDepth, uint32_t width, uint32_t height);

// Palette of a 4- or 8-bit image: 16 or 256 entries, 0 for other images.
uint32_t tidGetPaletteCount(const TidImage& tid, uint32_t image = 0);
const uint8_t* tidGetPalette(const TidImage& tid, uint32_t image = 0);
// Palette entry `index` as a 4-byte texel: as stored with flag bit 1, else rotated by one byte.
bool tidExpandPixel(const TidImage& tid, uint32_t index, uint32_t bitDepth, uint8_t out[4], uint32_t image = 0);
// Expands index bytes through the palette (entries as stored; 4-bit indices high nibble first) into
// `out` (4 bytes per texel). Stops when `running` reads false; false unless flag bit 1 is set and the
// image is a palette image.
bool tidExpandPalette(const TidImage& tid, const uint8_t* indices, uint8_t* out, size_t indexBytes,
                      const std::atomic<bool>* running, uint32_t image = 0);
bool tidGetPaletteColor(const TidImage& tid, uint32_t index, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a,
                        uint32_t image = 0);
// One texel of a level in stored layout: sub-byte and 8-bit images give the byte holding it, 16-bit
// images the value (little-endian in out[0..1]), 32-bit images R, G, B, A. False for 24-bit images.
bool tidGetTexel(const TidImage& tid, uint32_t level, uint32_t x, uint32_t y, uint8_t out[4], uint32_t image = 0);
