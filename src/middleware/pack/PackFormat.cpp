#include "middleware/pack/PackFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "middleware/pack/DivideHuffman.h"
#include "middleware/pack/PackPath.h"

using qv::Endian;
using qv::loadU32;

void PackFileRecord::parse(const uint8_t* bytes) {
  std::memcpy(raw, bytes, kPackRecordSize);
  const uint8_t* f = bytes + kPackRecordFieldsOffset;
  packedSize = loadU32(f, Endian::Little);
  unpackedSize = loadU32(f + 4, Endian::Little);
  coding = loadU32(f + 8, Endian::Little);
  offset = loadU32(f + 12, Endian::Little);
}

void PackIndex::FreeBytes::operator()(uint8_t* p) const { std::free(p); }

// Tables above this are rare enough that holding one after an unload is not worth its memory.
constexpr size_t kPackIndexKeptTableMax = size_t{4} << 20;

void PackIndex::clear() {
  if (capacity_ > kPackIndexKeptTableMax) {
    table_.reset();
    capacity_ = 0;
    dirtyEnd_ = 0;
    spansValid_ = false;
  }
  loaded_ = false;
  size_ = 0;
  entryCount_ = 0;
  filled_.clear();
}

bool PackIndex::load(const uint8_t* cpk, size_t size) {
  clear();
  qv::ByteReader r(cpk, size);
  uint32_t codedSize = 0, tableSize = 0;
  if (!r.u32At(4, codedSize) || !r.u32At(8, tableSize)) {
    QV_LOG_WARN("pack: index of %zu bytes has no 16-byte header", size);
    return false;
  }
  if (!r.contains(kPackIndexHeaderSize, codedSize)) {
    QV_LOG_WARN("pack: index table of %u coded bytes is cut off (%zu bytes follow the header)", codedSize,
                size < kPackIndexHeaderSize ? size_t{0} : size - kPackIndexHeaderSize);
    return false;
  }
  if (tableSize < kPackEntryTableOffset || tableSize > kPackIndexTableMax) {
    QV_LOG_WARN("pack: index table size %u outside %zu..%llu", tableSize, kPackEntryTableOffset,
                static_cast<unsigned long long>(kPackIndexTableMax));
    return false;
  }
  // The chunk descriptors say how many bytes the table decodes to; a table size they do not add up to
  // is refused before a table of up to 256 MiB is taken for it.
  uint32_t chunkCount = 0;
  uint64_t unpacked = 0;
  if (!HuffmanChunkTable::measure(cpk + kPackIndexHeaderSize, codedSize, codedSize, chunkCount, unpacked)) {
    QV_LOG_WARN("pack: index table's coded stream is damaged");
    return false;
  }
  if (unpacked != tableSize) {
    QV_LOG_WARN("pack: index table's %u chunks hold %llu bytes, header says %u", chunkCount,
                static_cast<unsigned long long>(unpacked), tableSize);
    return false;
  }
  // The bucket table alone is 512 KiB, nearly all zeros in a pack of few files. Decoded into fresh
  // zeroed memory, its chunks of zeros are neither written nor checked below, so their pages are never
  // touched: each page touched costs a fault, more than the rest of mounting a small pack.
  // A kept buffer is zeroed again instead, only where the last decode wrote: its pages are already
  // there, and the rest of it is still zero.
  if (table_ && capacity_ >= tableSize) {
    zeroWritten();
  } else {
    table_.reset(static_cast<uint8_t*>(std::calloc(tableSize, 1)));
    capacity_ = table_ ? tableSize : 0;
    dirtyEnd_ = 0;
    spansValid_ = false;
    if (!table_) {
      QV_LOG_ERROR("pack: no memory for an index table of %u bytes", tableSize);
      return false;
    }
  }
  uint8_t* table = table_.get();
  CDivideHuffman decoder;
  // A decode that stops part way leaves no account of what it wrote: all of it counts as written.
  dirtyEnd_ = tableSize;
  spansValid_ = false;
  const std::vector<ZeroSpan>& zeros = zeroSpans_;
  const int64_t decoded = decoder.decode(cpk + kPackIndexHeaderSize, table, tableSize, codedSize, &zeroSpans_);
  spansValid_ = decoded == static_cast<int64_t>(tableSize);
  if (decoded != static_cast<int64_t>(tableSize)) {
    QV_LOG_WARN("pack: index table decoded to %lld bytes, header says %u", static_cast<long long>(decoded),
                tableSize);
    return false;
  }
  if (std::memcmp(table, kPackTableMagic, sizeof kPackTableMagic) != 0) {
    QV_LOG_WARN("pack: index table does not start with \"%s\"", kPackTableMagic);
    return false;
  }
  const uint64_t entries = (tableSize - kPackEntryTableOffset) / kPackEntrySize;
  size_t z = 0;
  for (size_t b = 0; b < kPackBucketCount; ++b) {
    const size_t at = kPackBucketTableOffset + b * 8;
    while (z < zeros.size() && zeros[z].offset + zeros[z].length <= at) ++z;
    if (z < zeros.size() && zeros[z].offset <= at && at + 8 <= zeros[z].offset + zeros[z].length) {
      // An empty bucket, like every other one up to the span's end.
      b = (zeros[z].offset + zeros[z].length - kPackBucketTableOffset) / 8 - 1;
      continue;
    }
    const uint8_t* p = table + at;
    const uint32_t first = loadU32(p, Endian::Little);
    const uint32_t count = loadU32(p + 4, Endian::Little);
    if (!qv::rangeInside(first, count, entries)) {
      QV_LOG_WARN("pack: bucket %zu names entries %u+%u of %llu", b, first, count,
                  static_cast<unsigned long long>(entries));
      filled_.clear();
      return false;
    }
    if (count != 0) filled_.push_back(static_cast<uint32_t>(b));
  }
  size_ = tableSize;
  entryCount_ = static_cast<uint32_t>(entries);
  loaded_ = true;
  return true;
}

void PackIndex::zeroWritten() {
  uint8_t* table = table_.get();
  size_t at = 0;
  if (spansValid_) {
    for (const ZeroSpan& z : zeroSpans_) {
      if (z.offset >= dirtyEnd_) break;
      if (z.offset > at) std::memset(table + at, 0, z.offset - at);
      at = std::max(at, z.offset + z.length);
    }
  }
  if (at < dirtyEnd_) std::memset(table + at, 0, dirtyEnd_ - at);
  dirtyEnd_ = 0;
  spansValid_ = false;
}

std::string_view PackIndex::entryPath(uint32_t entry) const {
  const char* p =
      reinterpret_cast<const char*>(table_.get() + kPackEntryTableOffset + size_t{entry} * kPackEntrySize);
  return std::string_view(p, strnlen(p, kPackPathMax));
}

uint32_t PackIndex::entryFileId(uint32_t entry) const {
  return loadU32(table_.get() + kPackEntryTableOffset + size_t{entry} * kPackEntrySize + kPackPathMax,
                 Endian::Little);
}

void PackIndex::bucket(uint32_t hash, uint32_t& first, uint32_t& count) const {
  const uint8_t* p = table_.get() + kPackBucketTableOffset + size_t{hash & 0xFFFF} * 8;
  first = loadU32(p, Endian::Little);
  count = loadU32(p + 4, Endian::Little);
}

bool PackIndex::find(const char* normalized, uint32_t& fileId) const {
  if (!loaded()) return false;
  const size_t length = std::strlen(normalized);
  if (length >= kPackPathMax) return false;
  uint32_t first, count;
  bucket(packPathHash(normalized), first, count);
  for (uint32_t i = first; i < first + count; ++i) {
    const uint8_t* e = table_.get() + kPackEntryTableOffset + size_t{i} * kPackEntrySize;
    // The terminator takes part, so a longer stored path never matches its own prefix.
    if (std::memcmp(e, normalized, length + 1) == 0) {
      fileId = loadU32(e + kPackPathMax, Endian::Little);
      return true;
    }
  }
  return false;
}
