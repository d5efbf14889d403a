/*
 * Collects files in memory and lays them out as a pack archive. addFile normalises and codes one
 * file and at once fixes its data file, record number and offset from the last file placed, so the
 * order of calls decides the layout. buildIndex and buildDataFile derive the bytes from that list
 * without changing it, and emit passes them on, index first. The index is a hash table over the
 * paths whose entries name a file by one combined number.
 */
#include "PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "ByteWriter.h"
#include "HuffmanEncoder.h"
#include "middleware/pack/PackFormat.h"
#include "middleware/pack/PackPath.h"
#include "platform/os/File.h"

namespace qvtools {

std::string packDataFileName(const std::string& basePath, uint32_t pack) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%05u.pac", pack);
  return basePath + suffix;
}

void packIndexTable(const std::vector<PackIndexEntry>& entries, std::vector<uint8_t>& table) {
  std::vector<uint16_t> hash(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) hash[i] = packPathHash(entries[i].path.c_str());
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting by hash lets a bucket name its run by first entry and count, and the stable sort keeps
  // the given order inside a run. Hashes 7, 3, 7 give the order 1, 0, 2: bucket 3 holds start 0
  // and count 1, bucket 7 start 1 and count 2.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hash[a] < hash[b]; });
  // The bucket area in one piece, then the buckets that hold entries: most of 65,536 are empty.
  table.assign(kPackEntryTableOffset + order.size() * kPackEntrySize, 0);
  std::memcpy(table.data(), kPackTableMagic, sizeof kPackTableMagic);
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t bucket = kPackBucketTableOffset + size_t{hash[order[i]]} * 8;
    if (qv::loadU32(table.data() + bucket + 4, qv::Endian::Little) == 0)
      patchU32(table, bucket, static_cast<uint32_t>(i));
    patchU32(table, bucket + 4, qv::loadU32(table.data() + bucket + 4, qv::Endian::Little) + 1);
    const std::string& path = entries[order[i]].path;
    uint8_t* entry = table.data() + kPackEntryTableOffset + i * kPackEntrySize;
    // The table starts zeroed, so a shorter path is followed by zeros. A longer one is cut at the
    // field, and one that fills the field has no terminator.
    std::memcpy(entry, path.data(), std::min(path.size(), kPackPathMax));
    patchU32(table, kPackEntryTableOffset + i * kPackEntrySize + kPackPathMax, entries[order[i]].fileId);
  }
}

std::vector<uint8_t> packIndexTable(const std::vector<PackIndexEntry>& entries) {
  std::vector<uint8_t> table;
  packIndexTable(entries, table);
  return table;
}

// The declared size is written as given and not compared with the table, so a caller can make the
// two differ.
std::vector<uint8_t> packIndexFile(const std::vector<uint8_t>& table, uint32_t declaredSize, uint32_t chunkSize) {
  const std::vector<uint8_t> coded = divideHuffmanEncode(table.data(), table.size(), chunkSize);
  ByteWriter out;
  out.u32(0);
  out.u32(static_cast<uint32_t>(coded.size()));
  out.u32(declaredSize);
  out.u32(0);
  out.bytes(coded);
  return out.take();
}

PackWriter::PackWriter(PackWriterOptions options) : options_(options) {}

bool PackWriter::refuse(const std::string& reason) {
  error_ = reason;
  return false;
}

bool PackWriter::addFile(const std::string& path, const uint8_t* bytes, size_t size) {
  return addFile(path, bytes, size, options_.coding);
}

bool PackWriter::addFile(const std::string& path, const uint8_t* bytes, size_t size, PackCoding coding) {
  char normalized[kPackPathMax];
  if (!packNormalizePath(packSkipPathPrefix(path.c_str()), normalized, sizeof normalized) ||
      normalized[0] == '\0') {
    return refuse("path \"" + path + "\" is empty or longer than " + std::to_string(kPackPathMax - 1) +
                  " bytes");
  }
  // The lookup uses the normalised path, so two spellings of one stored name collide here. The
  // mapped value keeps the first spelling for the message.
  if (const auto known = names_.find(normalized); known != names_.end()) {
    std::string stored = normalized;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (known->second == path) return refuse("\"" + path + "\" added twice");
    return refuse("\"" + known->second + "\" and \"" + path + "\" are both stored as \"" + stored + "\"");
  }
  if (size > 0xFFFFFFFFull) {
    return refuse("\"" + path + "\" is larger than 4 GiB");
  }
  if (coding != PackCoding::Store && (options_.chunkSize == 0 || options_.chunkSize > kPackChunkSizeMax)) {
    return refuse("chunk size " + std::to_string(options_.chunkSize) + " outside 1.." +
                  std::to_string(kPackChunkSizeMax));
  }

  Entry e;
  e.path = normalized;
  e.unpackedSize = static_cast<uint32_t>(size);
  e.coding = 0;
  // Auto keeps the coded form only when it is strictly smaller, so a tie is stored plainly. An
  // empty file is coded only when Huffman is asked for outright.
  if (coding != PackCoding::Store && size > 0) {
    std::vector<uint8_t> coded = divideHuffmanEncode(bytes, size, options_.chunkSize);
    if (coding == PackCoding::Huffman || coded.size() < size) {
      e.coding = kPackCodingHuffman;
      e.packed = std::move(coded);
    }
  } else if (coding == PackCoding::Huffman) {
    e.coding = kPackCodingHuffman;
    e.packed = divideHuffmanEncode(bytes, size, options_.chunkSize);
  }
  if (e.coding != kPackCodingHuffman) e.packed.assign(bytes, bytes + size);
  if (e.packed.size() > 0xFFFFFFFFull) {
    return refuse("\"" + path + "\" takes more than 4 GiB");
  }

  // Data area offsets are 32-bit, and a data file holds at most 65,536 records.
  uint32_t pack = files_.empty() ? 0 : files_.back().pack;
  uint32_t record = files_.empty() ? 0 : files_.back().record + 1;
  const uint64_t limit = std::min<uint64_t>(options_.maxPackBytes, 0xFFFFFFFFull);
  // The limit only decides when to move on, so a file larger than the limit still gets a data file
  // to itself. With a limit of 100, packed sizes 60, 50 and 150 go to data files 0, 1 and 2.
  if (!files_.empty() && (record == kPackRecordsPerDataFile || packBytes_ + e.packed.size() > limit)) {
    ++pack;
    record = 0;
    packBytes_ = 0;
  }
  if (packBytes_ + e.packed.size() > 0xFFFFFFFFull) {
    return refuse("\"" + path + "\" does not fit a data file");
  }
  e.pack = pack;
  e.record = record;
  e.offset = static_cast<uint32_t>(packBytes_);
  packBytes_ += e.packed.size();
  names_.emplace(e.path, path);
  files_.push_back(std::move(e));
  return true;
}

std::vector<uint8_t> PackWriter::buildIndex() const {
  std::vector<PackIndexEntry> entries;
  entries.reserve(files_.size());
  // The file id joins both numbers: with 65,536 records per data file, record 2 of data file 1
  // becomes 65,538.
  for (const Entry& e : files_) entries.push_back({e.path, e.pack * kPackRecordsPerDataFile + e.record});
  const std::vector<uint8_t> table = packIndexTable(entries);
  return packIndexFile(table, static_cast<uint32_t>(table.size()), options_.chunkSize);
}

std::vector<uint8_t> PackWriter::buildDataFile(uint32_t pack) const {
  std::vector<const Entry*> members;
  for (const Entry& e : files_)
    if (e.pack == pack) members.push_back(&e);
  ByteWriter out;
  out.zeros(12);
  out.u32(static_cast<uint32_t>(members.size()));
  out.u32(0);
  for (const Entry* e : members) {
    out.fixedString(e->path, kPackPathMax);
    out.zeros(kPackRecordFieldsOffset - kPackPathMax);
    out.u32(static_cast<uint32_t>(e->packed.size()));
    out.u32(e->unpackedSize);
    out.u32(e->coding);
    out.u32(e->offset);
  }
  // The bytes must follow in the order of the records, which is the order in which addFile summed
  // the offsets.
  for (const Entry* e : members) out.bytes(e->packed);
  return out.take();
}

bool PackWriter::emit(
    const std::string& basePath,
    const std::function<bool(const std::string& path, std::vector<uint8_t> bytes)>& sink) const {
  if (!sink(basePath + ".cpk", buildIndex())) return false;
  // The count is at least 1, so an archive without files still gets one data file, with zero
  // records.
  for (uint32_t pack = 0; pack < dataFileCount(); ++pack)
    if (!sink(packDataFileName(basePath, pack), buildDataFile(pack))) return false;
  return true;
}

bool PackWriter::write(const std::string& basePath) const {
  return emit(basePath, [](const std::string& path, std::vector<uint8_t> bytes) {
    platform::os::File file;
    return file.open(path, platform::os::FileMode::Write) &&
           file.write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  });
}

}  // namespace qvtools
