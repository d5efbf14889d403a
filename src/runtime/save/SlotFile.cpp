/*
 * Builds the 884-byte image of a slot file, checks one against its data file, and reads or changes
 * single fields of the slot information. Everything works on buffers the caller owns; nothing here
 * touches a disk or keeps state between calls. Building and checking both get digest A from one
 * function, so the two cannot drift apart. The field setters do not refresh digests: edit the
 * information first, then build, and when reading, check the stored bytes before altering them.
 */
#include "runtime/save/SlotFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'S', 'A', 'V', 'E'};
constexpr char kVersionText[4] = {'0', '0', '0', '1'};
// With 16-byte digests, A fills bytes 8 to 23 and B 24 to 39, ending where the information starts
// at 40.
constexpr size_t kVersionOffset = 4;
constexpr size_t kInfoDigestOffset = 8;
constexpr size_t kDataDigestOffset = 24;

// Appended to the slot information for digest A. It tells this program's slot files from files that
// merely look like them; it protects nothing, so it is not a secret. Changing it makes every existing
// save read as damaged.
constexpr uint8_t kSlotKey[kSlotKeySize] = {0x51, 0x56, 0x2d, 0x53, 0x4c, 0x4f, 0x54, 0x01};

// Indexed by the value of SlotText, so the rows must keep the enumerators' order. The fields
// adjoin: 4 + 64 = 68, 68 + 128 = 196, 196 + 512 = 708.
constexpr SlotTextField kTextFields[] = {
    {4, 64},     // title
    {68, 128},   // subtitle: the place name of the save
    {196, 512},  // detail: the save summary in the file, its text once read back
    {708, 64},   // icon path
};

// Assembling values from single bytes keeps the file little-endian on any host and needs no
// alignment.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SlotTextField slotTextField(SlotText which) { return kTextFields[static_cast<size_t>(which)]; }

// "0012" gives 0, 0, 1, 12. Four digits cannot exceed 9999, so -1 stays free to mean malformed.
int32_t slotFileVersion(const uint8_t* versionChars) {
  int32_t version = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = versionChars[i];
    if (c < '0' || c > '9') return -1;
    version = version * 10 + (c - '0');
  }
  return version;
}

platform::os::Md5Digest slotInfoDigest(const uint8_t* info, int32_t version) {
  // Covers the status and the title's first 36 bytes only; changes after that go unnoticed in a
  // version-0 file.
  if (version == 0) return platform::os::md5(info, kSlotV0DigestSpan);
  platform::os::Md5Stream stream;
  stream.update(info, kSlotInfoSize);
  stream.update(kSlotKey, sizeof kSlotKey);
  return stream.finish();
}

SlotFileCheck slotFileCheck(const uint8_t* slot, size_t slotSize, const uint8_t* data, size_t dataSize) {
  SlotFileCheck check;
  // The early returns leave both digest flags false, meaning not compared.
  if (slot == nullptr || slotSize != kSlotFileSize) {
    check.reason = "the slot file is not 884 bytes long";
    return check;
  }
  if (std::memcmp(slot, kMagic, sizeof kMagic) != 0) {
    check.reason = "the slot file does not begin with \"SAVE\"";
    return check;
  }
  check.version = slotFileVersion(slot + kVersionOffset);
  if (check.version < 0) {
    check.reason = "the slot file's version is not a number";
    return check;
  }
  const uint8_t* info = slot + kSlotFileInfoOffset;
  const platform::os::Md5Digest a = slotInfoDigest(info, check.version);
  check.infoDigestOk = std::memcmp(a.data(), slot + kInfoDigestOffset, a.size()) == 0;
  // Both digests are compared before a reason is picked, so the flags stay accurate when both
  // fail, though the reason then names only the information.
  const platform::os::Md5Digest b = platform::os::md5(dataSize > 0 ? data : nullptr, dataSize);
  check.dataDigestOk = std::memcmp(b.data(), slot + kDataDigestOffset, b.size()) == 0;
  if (!check.infoDigestOk) {
    check.reason = "the slot information does not match its digest";
  } else if (!check.dataDigestOk) {
    check.reason = "the data file does not match its digest";
  } else {
    check.usable = true;
  }
  return check;
}

void slotFileBuild(const uint8_t* info, const uint8_t* data, size_t dataSize, uint8_t* out) {
  // Clears the output before the inputs are read, so neither info nor data may overlap it.
  std::memset(out, 0, kSlotFileSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  std::memcpy(out + kVersionOffset, kVersionText, sizeof kVersionText);
  std::memcpy(out + kSlotFileInfoOffset, info, kSlotInfoSize);
  // The number passed here must agree with the version text written above, because a reader picks
  // the digest's form from that text.
  const platform::os::Md5Digest a = slotInfoDigest(out + kSlotFileInfoOffset, kSlotFileVersion);
  std::memcpy(out + kInfoDigestOffset, a.data(), a.size());
  const platform::os::Md5Digest b = platform::os::md5(dataSize > 0 ? data : nullptr, dataSize);
  std::memcpy(out + kDataDigestOffset, b.data(), b.size());
}

uint32_t slotInfoStatus(const uint8_t* info) { return get32(info + kSlotInfoStatusOffset); }

void slotInfoSetStatus(uint8_t* info, uint32_t status) { put32(info + kSlotInfoStatusOffset, status); }

std::string slotInfoText(const uint8_t* info, SlotText which) {
  const SlotTextField f = slotTextField(which);
  const auto* begin = reinterpret_cast<const char*>(info + f.offset);
  // The search stops at the field's end, so an unterminated 64-byte title yields all 64
  // characters.
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, f.size));
  return std::string(begin, end != nullptr ? end : begin + f.size);
}

void slotInfoSetText(uint8_t* info, SlotText which, std::string_view text) {
  const SlotTextField f = slotTextField(which);
  // Counts bytes, so a cut can split a multi-byte character.
  const size_t n = std::min(text.size(), f.size - 1);
  std::memset(info + f.offset, 0, f.size);
  std::memcpy(info + f.offset, text.data(), n);
}

KernelDateTime slotInfoSaveTime(const uint8_t* info) {
  const uint8_t* p = info + kSlotInfoTimeOffset;
  KernelDateTime t;
  t.year = get16(p);
  t.month = get16(p + 2);
  t.day = get16(p + 4);
  t.hour = get16(p + 6);
  t.minute = get16(p + 8);
  t.second = get16(p + 10);
  // Six 16-bit values take 12 bytes, so the microseconds lie at 792 to 795. No value is
  // range-checked.
  t.microsecond = get32(p + 12);
  return t;
}

void slotInfoSetSaveTime(uint8_t* info, const KernelDateTime& t) {
  uint8_t* p = info + kSlotInfoTimeOffset;
  put16(p, t.year);
  put16(p + 2, t.month);
  put16(p + 4, t.day);
  put16(p + 6, t.hour);
  put16(p + 8, t.minute);
  put16(p + 10, t.second);
  put32(p + 12, t.microsecond);
}

// Overwrites each field's last byte even when it held text, which can invalidate digest A.
void slotInfoTerminateTexts(uint8_t* info) {
  for (const SlotTextField& f : kTextFields) info[f.offset + f.size - 1] = 0;
}
