/*
 * Parses CL3 containers in place. cl3Open fills a Cl3Image with the section table and the
 * positions of the link and member tables, checking them against the image size as it goes; the
 * accessors then compute an entry's address from those base offsets and an index. They lean on the
 * checks in cl3Open, so an image that did not come from a successful cl3Open must not be passed to
 * them.
 */
#include "middleware/cl3/Cl3.h"

#include <cstring>

#include "base/Log.h"

namespace {

bool magicIs(const void* data, size_t size, const char* magic, size_t length) {
  return data != nullptr && size >= length && std::memcmp(data, magic, length) == 0;
}

// A name that fills its whole field has no terminator, so the length falls back to the field size.
// The view points into the image and must not be used as a C string.
std::string_view fixedName(const qv::ByteReader& bytes, size_t offset, size_t length) {
  const uint8_t* p = bytes.pointerAt(offset, length);
  if (p == nullptr) return {};
  const void* nul = std::memchr(p, 0, length);
  const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : length;
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

// Doubles as the validity check for one entry: cl3Open passes a null out and looks only at the
// result. No byte length is taken from the entry, so the data view runs on to the end of the
// image.
bool readSection(const qv::ByteReader& bytes, uint32_t table, uint32_t index, Cl3Section* out) {
  const size_t entry = static_cast<size_t>(table) + static_cast<size_t>(index) * kCl3SectionEntrySize;
  Cl3Section s;
  s.name = fixedName(bytes, entry, kCl3NameSize);
  if (!bytes.u32At(entry + 32, s.count) || !bytes.u32At(entry + 36, s.second) ||
      !bytes.u32At(entry + 40, s.offset))
    return false;
  if (!bytes.viewAt(s.offset, bytes.size() - s.offset, s.data)) return false;
  if (out != nullptr) *out = s;
  return true;
}

bool findSectionIn(const qv::ByteReader& bytes, uint32_t table, uint32_t count, std::string_view name,
                   Cl3Section* out) {
  for (uint32_t i = 0; i < count; ++i) {
    Cl3Section s;
    if (!readSection(bytes, table, i, &s)) return false;
    if (s.name == name) {
      if (out != nullptr) *out = s;
      return true;
    }
  }
  return false;
}

size_t fileEntryOffset(const Cl3Image& image, uint32_t index) {
  return static_cast<size_t>(image.filesOffset) + static_cast<size_t>(index) * kCl3FileEntrySize;
}

}  // namespace

bool cl3IsCl3(const void* data, size_t size) { return magicIs(data, size, "CL3", 3); }
bool cl3IsLittleEndian(const void* data, size_t size) { return magicIs(data, size, "CL3L", 4); }
bool cl3IsBigEndian(const void* data, size_t size) { return magicIs(data, size, "CL3B", 4); }
// Also true for null, short or foreign data, so it does not mean big-endian.
bool cl3IsNotLittle(const void* data, size_t size) { return !cl3IsLittleEndian(data, size); }

bool cl3Open(Cl3Image& out, const void* data, size_t size) {
  // Work goes on in a local image and is copied out only at the end, so a failed open leaves the
  // caller with an empty Cl3Image.
  out = Cl3Image();
  if (!cl3IsCl3(data, size)) {
    QV_LOG_WARN("cl3: not a CL3 container");
    return false;
  }
  // The 28 bytes cover the last header word read, at offset 24, which is why the header getters do
  // not test their reads.
  if (size < kCl3HeaderSize) {
    QV_LOG_WARN("cl3: header cut short (%zu bytes)", size);
    return false;
  }
  // Only "CL3B" is big-endian; any other order byte reads as little-endian.
  const qv::Endian endian = cl3IsBigEndian(data, size) ? qv::Endian::Big : qv::Endian::Little;
  Cl3Image img;
  img.bytes = qv::ByteReader(data, size, endian);
  img.bytes.u32At(12, img.sectionCount);
  img.bytes.u32At(16, img.sectionTable);
  // The product is taken in 64 bits: 53,687,092 entries of 80 bytes make 4,294,967,360, which
  // would wrap to 64 in 32 bits and pass the check.
  if (!img.bytes.contains(img.sectionTable, static_cast<uint64_t>(img.sectionCount) * kCl3SectionEntrySize)) {
    QV_LOG_WARN("cl3: section table (%u entries at %u) lies outside the %zu-byte image", img.sectionCount,
                img.sectionTable, size);
    return false;
  }
  for (uint32_t i = 0; i < img.sectionCount; ++i) {
    if (!readSection(img.bytes, img.sectionTable, i, nullptr)) {
      QV_LOG_WARN("cl3: section %u points outside the %zu-byte image", i, size);
      return false;
    }
  }

  // Links come before members because the member loop checks link ranges against linkCount.
  Cl3Section links;
  if (findSectionIn(img.bytes, img.sectionTable, img.sectionCount, "FILE_LINK", &links)) {
    if (!img.bytes.contains(links.offset, static_cast<uint64_t>(links.count) * kCl3LinkSize)) {
      QV_LOG_WARN("cl3: FILE_LINK (%u links at %u) runs past the end of the image", links.count, links.offset);
      return false;
    }
    img.hasLinks = true;
    img.linksOffset = links.offset;
    img.linkCount = links.count;
  }

  Cl3Section files;
  if (findSectionIn(img.bytes, img.sectionTable, img.sectionCount, "FILE_COLLECTION", &files)) {
    if (!img.bytes.contains(files.offset, static_cast<uint64_t>(files.count) * kCl3FileEntrySize)) {
      QV_LOG_WARN("cl3: FILE_COLLECTION (%u members at %u) runs past the end of the image", files.count,
                  files.offset);
      return false;
    }
    // These fields must be set before the loop, since cl3GetFileEntry reads them from img.
    img.hasFiles = true;
    img.filesOffset = files.offset;
    img.fileCount = files.count;
    for (uint32_t i = 0; i < files.count; ++i) {
      Cl3FileEntry e;
      cl3GetFileEntry(img, i, &e);
      // Member offsets count from the FILE_COLLECTION data, not from the image.
      if (!img.bytes.contains(static_cast<uint64_t>(files.offset) + e.dataOffset, e.size)) {
        QV_LOG_WARN("cl3: member %u (%u bytes at %u) lies outside the image", i, e.size, e.dataOffset);
        return false;
      }
      // A count of zero or below means no links, so its range is not checked; the test also makes
      // the cast to unsigned lossless. With 8 records, firstLink 6 and linkCount 3 would end at 9
      // and be refused.
      if (img.hasLinks && e.linkCount > 0 &&
          !qv::rangeInside(e.firstLink, static_cast<uint32_t>(e.linkCount), img.linkCount)) {
        QV_LOG_WARN("cl3: member %u links %u..+%d past the %u FILE_LINK records", i, e.firstLink, e.linkCount,
                    img.linkCount);
        return false;
      }
    }
  }
  out = img;
  return true;
}

bool cl3FindSection(const Cl3Image& image, std::string_view name, Cl3Section* out) {
  return findSectionIn(image.bytes, image.sectionTable, image.sectionCount, name, out);
}

bool cl3GetSection(const Cl3Image& image, uint32_t index, Cl3Section* out) {
  return index < image.sectionCount && readSection(image.bytes, image.sectionTable, index, out);
}

uint32_t cl3GetVersion(const Cl3Image& image) {
  uint32_t v;
  image.bytes.u32At(8, v);
  return v;
}

uint32_t cl3GetHeaderFlag(const Cl3Image& image) {
  uint32_t v;
  image.bytes.u32At(20, v);
  return v;
}

int32_t cl3GetHeaderValue(const Cl3Image& image) {
  int32_t v;
  if (cl3GetHeaderFlag(image) == 0) return -1;
  image.bytes.i32At(24, v);
  return v;
}

uint32_t cl3GetFileCount(const Cl3Image& image) { return image.hasFiles ? image.fileCount : 0; }

// The path takes the first 512 bytes of an entry and five 32-bit words follow. Member 2 starts 2 *
// 560 = 1120 bytes after filesOffset. The word reads go untested because cl3Open has checked the
// whole table.
bool cl3GetFileEntry(const Cl3Image& image, uint32_t index, Cl3FileEntry* out) {
  if (!image.hasFiles || index >= image.fileCount) return false;
  const size_t at = fileEntryOffset(image, index);
  Cl3FileEntry e;
  e.path = fixedName(image.bytes, at, kCl3PathSize);
  image.bytes.i32At(at + 512, e.id);
  image.bytes.u32At(at + 516, e.dataOffset);
  image.bytes.u32At(at + 520, e.size);
  image.bytes.u32At(at + 524, e.firstLink);
  image.bytes.i32At(at + 528, e.linkCount);
  if (out != nullptr) *out = e;
  return true;
}

bool cl3GetFileReader(const Cl3Image& image, uint32_t index, qv::ByteReader* out) {
  Cl3FileEntry e;
  if (!cl3GetFileEntry(image, index, &e)) return false;
  qv::ByteReader view;
  if (!image.bytes.viewAt(static_cast<size_t>(image.filesOffset) + e.dataOffset, e.size, view)) return false;
  if (out != nullptr) *out = view;
  return true;
}

const uint8_t* cl3GetFileData(const Cl3Image& image, uint32_t index) {
  qv::ByteReader view;
  return cl3GetFileReader(image, index, &view) ? view.data() : nullptr;
}

uint32_t cl3GetFileSize(const Cl3Image& image, uint32_t index) {
  Cl3FileEntry e;
  return cl3GetFileEntry(image, index, &e) ? e.size : 0;
}

// The failure value 0 cannot be told from a stored id of 0; check the index first where that
// matters.
int32_t cl3GetFileId(const Cl3Image& image, uint32_t index) {
  Cl3FileEntry e;
  return cl3GetFileEntry(image, index, &e) ? e.id : 0;
}

bool cl3FindLink(const Cl3Image& image, uint32_t member, int32_t n, Cl3Link* out) {
  Cl3FileEntry e;
  if (!image.hasLinks || n < 0 || !cl3GetFileEntry(image, member, &e) || n >= e.linkCount) return false;
  // The n-th link counts from the member's firstLink, not from the table start. With linksOffset
  // 1000, firstLink 5 and n 2 the record is at 1000 + 7 * 32 = 1224, so target is read at 1228 and
  // slot at 1232.
  const size_t at = static_cast<size_t>(image.linksOffset) +
                    (static_cast<size_t>(e.firstLink) + static_cast<size_t>(n)) * kCl3LinkSize;
  Cl3Link link;
  if (!image.bytes.u32At(at + 4, link.target) || !image.bytes.u32At(at + 8, link.slot)) return false;
  if (out != nullptr) *out = link;
  return true;
}
