/*
 * Builds save slot fixtures in memory and checks numbered save images. writeSlotInfo lays out the
 * fixed-size information block, which writeSlotFile takes as bytes and puts behind a tag, a
 * version text and two digests, one over the information and one over the data. The sequenced
 * images stand apart: their writer and reader share patternByte, so a change to the pattern
 * reaches both.
 */
#include "SlotFileWriter.h"

#include <cstdio>

#include "ByteWriter.h"
#include "platform/os/Md5.h"
#include "runtime/save/SlotFile.h"

namespace qvtools {
namespace {

// Takes eight bits from the middle of a mixed sum: sequence 0 at i = 8 gives 324024 >> 7 = 2531,
// kept as 227.
uint8_t patternByte(uint32_t sequence, size_t i) {
  return static_cast<uint8_t>((sequence * 2654435761u + i * 40503u) >> 7);
}

}  // namespace

std::vector<uint8_t> writeSlotInfo(const SlotInfoSpec& spec) {
  ByteWriter w;
  w.u32(spec.status);
  w.fixedString(spec.title, 64);
  w.fixedString(spec.subtitle, 128);
  std::vector<uint8_t> detail = spec.detail;
  // Longer details are cut and shorter ones zero-filled, so the fields after them keep their
  // offsets.
  detail.resize(512, 0);
  w.bytes(detail);
  w.fixedString(spec.iconPath, 64);
  w.fixedString("", 8);
  w.u16(spec.year);
  w.u16(spec.month);
  w.u16(spec.day);
  w.u16(spec.hour);
  w.u16(spec.minute);
  w.u16(spec.second);
  w.u32(spec.microsecond);
  w.fixedString("", 48);
  return w.take();
}

std::vector<uint8_t> writeSlotFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& data,
                                   int version) {
  std::vector<uint8_t> slotInfo = info;
  slotInfo.resize(kSlotInfoSize, 0);
  ByteWriter w;
  w.fixedString("SAVE", 4);
  char versionText[8];
  std::snprintf(versionText, sizeof versionText, "%04d", version % 10000);
  w.fixedString(versionText, 4);
  const platform::os::Md5Digest a = slotInfoDigest(slotInfo.data(), version);
  w.bytes(a.data(), a.size());
  const platform::os::Md5Digest b = platform::os::md5(data.data(), data.size());
  w.bytes(b.data(), b.size());
  w.bytes(slotInfo);
  return w.take();
}

std::vector<uint8_t> writeSequencedImage(uint32_t sequence, size_t size) {
  // A size below 8 becomes 8, and the header records that raised size.
  std::vector<uint8_t> image(size < 8 ? 8 : size);
  ByteWriter w;
  w.u32(sequence);
  w.u32(static_cast<uint32_t>(image.size()));
  for (size_t i = 0; i < 8; ++i) image[i] = w.bytes()[i];
  for (size_t i = 8; i < image.size(); ++i) image[i] = patternByte(sequence, i);
  return image;
}

bool readSequencedImage(const std::vector<uint8_t>& image, uint32_t* sequenceOut) {
  if (image.size() < 8) return false;
  qv::ByteReader r(image.data(), image.size());
  uint32_t sequence = 0, size = 0;
  if (!r.readU32(sequence) || !r.readU32(size) || size != image.size()) return false;
  for (size_t i = 8; i < image.size(); ++i) {
    if (image[i] != patternByte(sequence, i)) return false;
  }
  // Set only after all bytes have matched, so a failed read leaves the caller's value alone.
  if (sequenceOut != nullptr) *sequenceOut = sequence;
  return true;
}

}  // namespace qvtools
