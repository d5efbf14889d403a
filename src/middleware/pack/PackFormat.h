#pragma once
// On-disk layout of a pack: the ".cpk" index (16-byte header, then a divided Huffman stream of the
// index table) and the "%05d.pac" data files (20-byte header, 288-byte file records, data area).
// All integers are u32 little-endian.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "middleware/pack/DivideHuffman.h"
#include "middleware/pack/PackPath.h"

constexpr size_t kPackIndexHeaderSize = 16;
constexpr char kPackTableMagic[] = "DW_PACK";
constexpr size_t kPackBucketCount = 65536;
constexpr size_t kPackBucketTableOffset = 16;
constexpr size_t kPackEntryTableOffset = kPackBucketTableOffset + kPackBucketCount * 8;  // 524,304
constexpr size_t kPackEntrySize = 264;  // 260-byte path field, then the file id
constexpr size_t kPackDataHeaderSize = 20;
constexpr size_t kPackRecordSize = 288;
constexpr size_t kPackRecordFieldsOffset = 272;
constexpr uint32_t kPackCodingHuffman = 1;
constexpr uint32_t kPackRecordsPerDataFile = 65536;  // file id = pack number * 65,536 + record index

// Limits on sizes taken from the files before memory is set aside for them. A decoded index of 256 MiB
// holds about a million entries; a chunk is what one partial read may have to decode at once.
constexpr uint64_t kPackIndexTableMax = 256ull << 20;
constexpr uint32_t kPackChunkSizeMax = 64u << 20;

static_assert(kPackEntryTableOffset == 524304);

// The fields of a file record the reader uses, with the record's bytes as stored.
struct PackFileRecord {
  uint8_t raw[kPackRecordSize];
  uint32_t packedSize;    // bytes in the data area
  uint32_t unpackedSize;  // bytes after decoding
  uint32_t coding;        // kPackCodingHuffman or stored
  uint32_t offset;        // from the start of the data area

  bool coded() const { return coding == kPackCodingHuffman; }
  void parse(const uint8_t* bytes);
};

// The decoded index table, checked once when loaded so that lookups can trust it.
class PackIndex {
 public:
  // `cpk` is the whole ".cpk" file. False with a logged reason when the header, the coded table, its
  // decoded size, the magic or any bucket range is bad.
  bool load(const uint8_t* cpk, size_t size);
  // Unloads; a table buffer of ordinary size is kept for the next load, which then touches no new
  // memory (a reader that remounts, or the fuzzer's one reader, pays no page faults per load).
  void clear();
  bool loaded() const { return loaded_; }

  uint32_t entryCount() const { return entryCount_; }
  // The entry's path up to its terminator (or the whole 260-byte field when it has none).
  std::string_view entryPath(uint32_t entry) const;
  uint32_t entryFileId(uint32_t entry) const;
  void bucket(uint32_t hash, uint32_t& first, uint32_t& count) const;
  // The buckets that name at least one entry, in bucket order: walking them lists every entry
  // without reading the 65,536 bucket words again.
  const std::vector<uint32_t>& filledBuckets() const { return filled_; }

  // `normalized` is a normalised path; false when no entry equals it.
  bool find(const char* normalized, uint32_t& fileId) const;

 private:
  struct FreeBytes {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], FreeBytes> table_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  uint32_t entryCount_ = 0;
  bool loaded_ = false;
  std::vector<uint32_t> filled_;
  // The kept buffer is zero but for [0, dirtyEnd_); when spansValid_, the zeroSpans_ of the last
  // decode lie inside it untouched, so only the chunks between them need zeroing again.
  std::vector<ZeroSpan> zeroSpans_;
  size_t dirtyEnd_ = 0;
  bool spansValid_ = false;
  void zeroWritten();
};
