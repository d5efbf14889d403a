#pragma once
// CL3 containers: a header, a table of named sections, the member files ("FILE_COLLECTION") and the
// links that say which member fills which reference slot of another ("FILE_LINK"). cl3Open checks
// every count, offset and size against the image once; the accessors then read members and links in
// place (base + offset) and never copy or change the image, which must outlive the Cl3Image.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ByteReader.h"

constexpr size_t kCl3HeaderSize = 28;
constexpr size_t kCl3SectionEntrySize = 80;
constexpr size_t kCl3FileEntrySize = 560;
constexpr size_t kCl3LinkSize = 32;
constexpr size_t kCl3NameSize = 32;
constexpr size_t kCl3PathSize = 512;

// A validated view of one container image.
struct Cl3Image {
  qv::ByteReader bytes;  // the whole image, in the container's byte order
  uint32_t sectionCount = 0;
  uint32_t sectionTable = 0;
  bool hasFiles = false;  // a FILE_COLLECTION section exists
  uint32_t filesOffset = 0;
  uint32_t fileCount = 0;
  bool hasLinks = false;  // a FILE_LINK section exists
  uint32_t linksOffset = 0;
  uint32_t linkCount = 0;
};

struct Cl3Section {
  std::string_view name;
  uint32_t count = 0;
  uint32_t second = 0;
  uint32_t offset = 0;  // of the section data from the start of the image
  qv::ByteReader data;  // from the section data to the end of the image
};

struct Cl3FileEntry {
  std::string_view path;
  int32_t id = 0;
  uint32_t dataOffset = 0;  // from the FILE_COLLECTION data, not from the image
  uint32_t size = 0;
  uint32_t firstLink = 0;
  int32_t linkCount = 0;
};

struct Cl3Link {
  uint32_t target = 0;  // member index that fills the reference
  uint32_t slot = 0;    // reference index inside the source member
};

// True when the first three bytes are "CL3" (either byte order).
bool cl3IsCl3(const void* data, size_t size);
bool cl3IsLittleEndian(const void* data, size_t size);  // "CL3L"
bool cl3IsBigEndian(const void* data, size_t size);     // "CL3B"
bool cl3IsNotLittle(const void* data, size_t size);     // anything but "CL3L"

// Validates the header, the section table, every member's bytes and every member's link range.
// False with a logged reason when the image is not a CL3 container or is damaged.
bool cl3Open(Cl3Image& out, const void* data, size_t size);

// The first section with exactly this name; false when there is none.
bool cl3FindSection(const Cl3Image& image, std::string_view name, Cl3Section* out);
bool cl3GetSection(const Cl3Image& image, uint32_t index, Cl3Section* out);

uint32_t cl3GetVersion(const Cl3Image& image);
// Header words at offsets 20 and 24: the second is -1 unless the first is non-zero.
uint32_t cl3GetHeaderFlag(const Cl3Image& image);
int32_t cl3GetHeaderValue(const Cl3Image& image);

// Members of FILE_COLLECTION; an index at or past cl3GetFileCount fails (null, 0 or false).
uint32_t cl3GetFileCount(const Cl3Image& image);
bool cl3GetFileEntry(const Cl3Image& image, uint32_t index, Cl3FileEntry* out);
const uint8_t* cl3GetFileData(const Cl3Image& image, uint32_t index);
uint32_t cl3GetFileSize(const Cl3Image& image, uint32_t index);
int32_t cl3GetFileId(const Cl3Image& image, uint32_t index);
// The member's bytes as a bounded reader in the container's byte order.
bool cl3GetFileReader(const Cl3Image& image, uint32_t index, qv::ByteReader* out);

// The member's n-th link. Enumerate with n = 0, 1, 2 ... until it fails: it fails once n reaches
// the member's link count (no links for a count of zero or below) or when there is no FILE_LINK.
bool cl3FindLink(const Cl3Image& image, uint32_t member, int32_t n, Cl3Link* out);
