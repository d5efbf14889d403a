/*
 * Serves files and directory listings out of one pack. A path is normalised and looked up in the
 * index, the resulting file id selects a data file and a record, and the checked record goes into
 * a slot whose number is the handle. Reads then copy stored bytes or decode Huffman data, either
 * whole or by chunk through a one-chunk cache. loadIndex has to succeed before a path can be
 * opened. Public calls take the same recursive mutex, and the outcome of the latest one is kept in
 * status_.
 */
#include "middleware/pack/PackReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "middleware/pack/DivideHuffman.h"
#include "middleware/pack/PackPath.h"
#include "middleware/pack/PackStorage.h"
#include "platform/os/CodePage.h"

using qv::Endian;
using qv::loadU32;

// State behind one file handle, meaningful only while `open` is set. The stream is shared with
// dataFiles_ and other handles into the same data file, while position, chunk table and cache
// belong to this handle alone.
struct PackReader::OpenFile {
  bool open = false;
  uint32_t fileId = 0;
  std::shared_ptr<PackStream> data;
  PackFileRecord record{};
  uint64_t dataOffset = 0;                    // of the file's bytes in its data file
  uint32_t position = 0;                      // in unpacked bytes
  std::unique_ptr<HuffmanChunkTable> chunks;  // coded files, loaded on the first partial read
  std::vector<uint8_t> cache;                 // one decoded chunk
  // Index of the chunk held in `cache`, or -1 when its contents must not be used.
  int64_t cachedChunk = -1;
  std::vector<uint8_t> coded;  // a chunk's coded bytes while it decodes
};

// State behind one listing handle. The names are collected when the directory is opened, and
// `cursor` is the next one readDirectory hands out.
struct PackReader::Listing {
  bool open = false;
  std::string prefix;  // normalised, ending in '\' unless empty
  std::vector<std::string> names;
  size_t cursor = 0;
};

namespace {

// Offset of the first single-byte '\' at or after `from`, stepping over double-byte characters whose
// trail byte may have the same value.
size_t findSeparator(std::string_view s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (platform::os::isCp932LeadByte(static_cast<uint8_t>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] == '\\') return i;
  }
  return std::string_view::npos;
}

// Removes trailing separators, so "data/" lists the same names as "data".
void trimTrailingSeparators(std::string& s) {
  // Each pass removes one separator and scans from the front, because only a forward walk can tell
  // a real '\' from the trail byte of a double-byte character. More than one pass can be needed:
  // "data///" normalises to "data" followed by two '\', as only pairs are merged.
  for (;;) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
      if (platform::os::isCp932LeadByte(static_cast<uint8_t>(s[i]))) {
        ++i;
        continue;
      }
      if (i + 1 == s.size() && s[i] == '\\') last = i;
    }
    if (last == std::string::npos) return;
    s.erase(last);
  }
}

}  // namespace

// The storage is held by reference and must outlive the reader.
PackReader::PackReader(PackStorage& storage) : storage_(storage) {}

// Defined here because destroying the slot vectors needs the complete OpenFile and Listing types,
// which the header only declares.
PackReader::~PackReader() = default;

// Records the status and returns false, so an error path can do both in one return statement.
bool PackReader::fail(int32_t status) {
  status_ = status;
  return false;
}

bool PackReader::loadIndex(const char* basePath) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The old pack goes first, so after a failed load nothing is mounted and all earlier handles are
  // closed. The nested lock is one reason the mutex is recursive.
  unload();
  basePath_ = basePath;
  const std::string path = basePath_ + ".cpk";
  std::unique_ptr<PackStream> in = storage_.open(path);
  if (!in) {
    QV_LOG_WARN("pack: index \"%s\" does not open", path.c_str());
    return fail(kPackIndexBad);
  }
  // Only the header and the coded table are read; the header says how long the table is.
  const uint64_t fileSize = in->size();
  uint8_t header[kPackIndexHeaderSize] = {};
  // Falls back to the whole file when the header cannot be read, leaving the rejection to
  // index_.load. Otherwise the read covers the header plus the coded length, capped at the file
  // size: a length of 500 in a 1,000-byte file gives 516 bytes.
  uint64_t wanted = fileSize;
  if (fileSize >= kPackIndexHeaderSize && in->readAt(0, header, sizeof header))
    wanted = std::min<uint64_t>(fileSize, kPackIndexHeaderSize + loadU32(header + 4, Endian::Little));
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[wanted == 0 ? 1 : wanted]);
  if (!bytes || !in->readAt(0, bytes.get(), static_cast<size_t>(wanted))) {
    QV_LOG_WARN("pack: index \"%s\" (%llu bytes) cannot be read", path.c_str(),
                static_cast<unsigned long long>(fileSize));
    return fail(kPackIndexBad);
  }
  if (!index_.load(bytes.get(), static_cast<size_t>(wanted))) {
    QV_LOG_WARN("pack: index \"%s\" is damaged", path.c_str());
    return fail(kPackIndexBad);
  }
  status_ = kPackOk;
  return true;
}

void PackReader::unload() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  files_.clear();
  listings_.clear();
  dataFiles_.clear();
  index_.clear();
}

// Turns a caller's path into a file id. An unloaded index and an overlong path both report
// kPackNotFound, just like a path that has no entry.
bool PackReader::lookup(const char* path, uint32_t& fileId) {
  if (!index_.loaded()) return fail(kPackNotFound);
  char normalized[kPackPathMax];
  if (!packNormalizePath(packSkipPathPrefix(path), normalized, sizeof normalized)) {
    QV_LOG_WARN("pack: path longer than %zu bytes: %.64s...", kPackPathMax - 1, path);
    return fail(kPackNotFound);
  }
  if (!index_.find(normalized, fileId)) {
    QV_LOG_DEBUG("pack: \"%s\" is not in %s", normalized, basePath_.c_str());
    return fail(kPackNotFound);
  }
  return true;
}

// Returns null for a negative, out-of-range or closed handle without touching status_; callers set
// the status themselves. Slots are held through unique_ptr, so the pointer survives growth of
// files_.
PackReader::OpenFile* PackReader::file(int32_t handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size() || !files_[handle]->open) {
    QV_LOG_WARN("pack: handle %d is not open", handle);
    return nullptr;
  }
  return files_[handle].get();
}

bool PackReader::open(const char* path, int32_t& handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return openLocked(path, handle);
}

bool PackReader::openLocked(const char* path, int32_t& handle) {
  uint32_t fileId = 0;
  if (!lookup(path, fileId)) return false;
  // File id 65,541 splits into pack 1 and record 5, which is looked for in the base path followed
  // by "00001.pac".
  const uint32_t pack = fileId / kPackRecordsPerDataFile;
  const uint32_t recordIndex = fileId % kPackRecordsPerDataFile;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%05u.pac", pack);
  const std::string dataPath = basePath_ + suffix;
  // A failed open leaves a null entry in the map, and the next request for this pack tries the
  // storage again.
  std::shared_ptr<PackStream>& cached = dataFiles_[pack];
  if (!cached) cached = storage_.open(dataPath);
  std::shared_ptr<PackStream> data = cached;
  if (!data) {
    QV_LOG_WARN("pack: data file \"%s\" of \"%s\" does not open", dataPath.c_str(), path);
    return fail(kPackDataError);
  }
  const uint64_t fileSize = data->size();
  uint8_t header[kPackDataHeaderSize];
  if (!data->readAt(0, header, sizeof header)) {
    QV_LOG_WARN("pack: data file \"%s\" has no %zu-byte header", dataPath.c_str(), kPackDataHeaderSize);
    return fail(kPackDataError);
  }
  const uint32_t count = loadU32(header + 12, Endian::Little);
  // File bytes start after all the records, so three records put the data area at 20 + 3 * 288 =
  // 884. The 64-bit product keeps a huge count from wrapping around and passing the size check
  // below.
  const uint64_t dataArea = kPackDataHeaderSize + uint64_t{count} * kPackRecordSize;
  if (dataArea > fileSize || recordIndex >= count) {
    QV_LOG_WARN("pack: data file \"%s\" (%llu bytes, %u records) has no record %u", dataPath.c_str(),
                static_cast<unsigned long long>(fileSize), count, recordIndex);
    return fail(kPackDataError);
  }
  uint8_t recordBytes[kPackRecordSize];
  if (!data->readAt(kPackDataHeaderSize + uint64_t{recordIndex} * kPackRecordSize, recordBytes,
                    sizeof recordBytes)) {
    QV_LOG_WARN("pack: record %u of \"%s\" cannot be read", recordIndex, dataPath.c_str());
    return fail(kPackDataError);
  }
  PackFileRecord record;
  record.parse(recordBytes);
  const uint64_t dataOffset = dataArea + record.offset;
  // Once this holds, offsets up to packedSize stay inside the data file, which the later reads of
  // this handle build on.
  if (!qv::rangeInside(dataOffset, record.packedSize, fileSize)) {
    QV_LOG_WARN("pack: \"%s\" lies at %llu+%u, beyond the end of \"%s\" (%llu bytes)", path,
                static_cast<unsigned long long>(dataOffset), record.packedSize, dataPath.c_str(),
                static_cast<unsigned long long>(fileSize));
    return fail(kPackDataError);
  }

  // The lowest free slot is reused, so a closed handle's number can come back for a different
  // file. A slot is taken only after all checks have passed, so a failed open uses none up.
  size_t slot = 0;
  while (slot < files_.size() && files_[slot]->open) ++slot;
  if (slot == files_.size()) files_.push_back(std::make_unique<OpenFile>());
  OpenFile& f = *files_[slot];
  f = OpenFile{};
  f.open = true;
  f.fileId = fileId;
  f.data = std::move(data);
  f.record = record;
  f.dataOffset = dataOffset;
  handle = static_cast<int32_t>(slot);
  status_ = kPackOk;
  return true;
}

// Clamps the request to what is left of the file and picks one of three ways to fetch it. A short
// count at the end of the file is a success; on failure bytesRead is 0 and the position does not
// move.
bool PackReader::read(int32_t handle, void* dst, uint32_t length, uint32_t& bytesRead) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bytesRead = 0;
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  const uint32_t unpacked = f->record.unpackedSize;
  // At or past the end (a seek may put the position anywhere) there is nothing to read.
  uint32_t len = f->position >= unpacked ? 0 : std::min(length, unpacked - f->position);
  uint8_t* out = static_cast<uint8_t*>(dst);
  if (len != 0) {
    bool ok;
    if (!f->record.coded()) {
      // A stored file's bytes end at its packed size even if the record claims more.
      const uint32_t packed = f->record.packedSize;
      // With 100 bytes claimed, 60 stored, position 50 and a request for 40, the first clamp
      // leaves 40 and this one 10.
      len = f->position >= packed ? 0 : std::min(len, packed - f->position);
      ok = readStored(*f, out, len);
    } else if (f->position == 0 && len == unpacked) {
      // A full read from the start decodes straight into the caller's buffer and needs neither the
      // chunk table nor the cache.
      ok = readCodedWhole(*f, out, len);
    } else {
      ok = readCodedPart(*f, out, len);
    }
    // The helper has already set the status.
    if (!ok) return false;
  }
  // Uses the clamped length, so repeated reads stop exactly at the end of the data.
  f->position += len;
  bytesRead = len;
  status_ = kPackOk;
  return true;
}

bool PackReader::readStored(OpenFile& f, uint8_t* dst, uint32_t length) {
  if (length != 0 && !f.data->readAt(f.dataOffset + f.position, dst, length)) {
    QV_LOG_WARN("pack: read of %u bytes at %u of file %08X failed", length, f.position, f.fileId);
    return fail(kPackDataError);
  }
  return true;
}

// Loads all the coded bytes and decodes them in one call. The caller must pass the full unpacked
// size as `length`, because any other decoded count is treated as damage.
bool PackReader::readCodedWhole(OpenFile& f, uint8_t* dst, uint32_t length) {
  const uint32_t packed = f.record.packedSize;
  std::unique_ptr<uint8_t[]> coded(new (std::nothrow) uint8_t[packed == 0 ? 1 : packed]);
  if (!coded || !f.data->readAt(f.dataOffset, coded.get(), packed)) {
    QV_LOG_WARN("pack: coded file %08X (%u bytes) cannot be read", f.fileId, packed);
    return fail(kPackDataError);
  }
  CDivideHuffman decoder;
  const int64_t decoded = decoder.decode(coded.get(), dst, length, packed);
  if (decoded != static_cast<int64_t>(length)) {
    QV_LOG_WARN("pack: coded file %08X decoded to %lld bytes instead of %u", f.fileId,
                static_cast<long long>(decoded), length);
    return fail(kPackDataError);
  }
  // Adds the stream's chunk count, the same header field loadChunkTable reads, so whole and
  // partial reads feed one counter.
  chunksDecoded_ += loadU32(coded.get() + 4, Endian::Little);
  return true;
}

bool PackReader::loadChunkTable(OpenFile& f) {
  const uint32_t packed = f.record.packedSize;
  uint8_t header[kHuffmanHeaderSize];
  if (packed < sizeof header || !f.data->readAt(f.dataOffset, header, sizeof header)) {
    QV_LOG_WARN("pack: coded file %08X has no stream header", f.fileId);
    return fail(kPackDataError);
  }
  const uint64_t tableBytes = HuffmanChunkTable::tableSize(loadU32(header + 4, Endian::Little));
  // Comes before the allocation, so a damaged count cannot ask for more memory than the file's
  // packed size.
  if (tableBytes > packed) {
    QV_LOG_WARN("pack: coded file %08X: chunk table of %llu bytes exceeds its %u bytes", f.fileId,
                static_cast<unsigned long long>(tableBytes), packed);
    return fail(kPackDataError);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(tableBytes));
  auto table = std::make_unique<HuffmanChunkTable>();
  if (!f.data->readAt(f.dataOffset, bytes.data(), bytes.size()) ||
      !table->loadForRandomAccess(bytes.data(), bytes.size(), packed, f.record.unpackedSize)) {
    QV_LOG_WARN("pack: coded file %08X has a bad chunk table", f.fileId);
    return fail(kPackDataError);
  }
  if (table->chunkSize > kPackChunkSizeMax) {
    QV_LOG_WARN("pack: coded file %08X: chunk size %u above %u", f.fileId, table->chunkSize,
                kPackChunkSizeMax);
    return fail(kPackDataError);
  }
  // A file shorter than one chunk needs only its own size: with 65,536-byte chunks, a 1,000-byte
  // file gets a 1,000-byte cache.
  f.cache.resize(std::min(table->chunkSize, f.record.unpackedSize));
  f.cachedChunk = -1;
  f.chunks = std::move(table);
  return true;
}

// Decodes one chunk to dst, which needs room for the chunk's unpackedLength. It leaves cachedChunk
// alone, so a caller that passes the cache must update that itself.
bool PackReader::decodeChunk(OpenFile& f, uint32_t chunk, uint8_t* dst) {
  const HuffmanChunkDesc& d = f.chunks->chunks[chunk];
  // The buffer belongs to the handle and keeps its capacity when it shrinks, so later chunks of
  // similar size need no new allocation.
  f.coded.resize(d.codedLength);
  // Three offsets add up: the file within the data file, the coded data within the file's stream,
  // and the chunk within that data.
  const uint64_t at = f.dataOffset + f.chunks->dataOffset + d.offset;
  if (!f.data->readAt(at, f.coded.data(), d.codedLength)) {
    QV_LOG_WARN("pack: chunk %u of coded file %08X cannot be read", chunk, f.fileId);
    return fail(kPackDataError);
  }
  CHuffman decoder;
  if (decoder.decodeChunk(f.coded.data(), dst, d.unpackedLength, d.codedLength) != d.unpackedLength) {
    QV_LOG_WARN("pack: chunk %u of coded file %08X is damaged", chunk, f.fileId);
    return fail(kPackDataError);
  }
  ++chunksDecoded_;
  return true;
}

// Covers the range chunk by chunk: the first and last go through the cache, those between decode
// directly into dst. With 100-byte chunks, 200 bytes at position 250 take 50 bytes from chunk 2,
// all of chunk 3 and 50 bytes from chunk 4. Small sequential reads inside one chunk therefore
// decode it only once.
bool PackReader::readCodedPart(OpenFile& f, uint8_t* dst, uint32_t length) {
  if (!f.chunks && !loadChunkTable(f)) return false;
  const uint64_t c = f.chunks->chunkSize;
  const uint64_t begin = f.position;
  const uint64_t end = begin + length;
  const uint64_t first = begin / c;
  // This is the chunk holding the byte after the range, so it needs no data when the range ends on
  // a chunk boundary.
  const uint64_t last = end / c;
  uint8_t* out = dst;
  for (uint64_t i = first; i <= last; ++i) {
    const uint32_t chunk = static_cast<uint32_t>(i);
    if (i == first) {
      if (f.cachedChunk != static_cast<int64_t>(i)) {
        // Decoding overwrites the cache, so the old label is dropped first. Otherwise a failure
        // would leave damaged bytes marked as a valid chunk.
        f.cachedChunk = -1;
        if (!decodeChunk(f, chunk, f.cache.data())) return false;
        f.cachedChunk = static_cast<int64_t>(i);
      }
      const uint64_t offset = begin % c;
      // The second bound matters when the range begins and ends in the same chunk.
      const uint64_t n = std::min<uint64_t>(f.chunks->chunks[chunk].unpackedLength - offset, length);
      std::memcpy(out, f.cache.data() + offset, n);
      out += n;
    } else if (i < last) {
      if (!decodeChunk(f, chunk, out)) return false;
      out += f.chunks->chunks[chunk].unpackedLength;
    } else {
      const uint64_t rest = end % c;
      // A range ending at 400 with 100-byte chunks has last = 4 but needs nothing from it. At the
      // end of the file that chunk may not exist, so the loop has to stop before touching its
      // entry.
      if (rest == 0) break;
      // No cache check is needed here, because the first pass of the loop left the first chunk in
      // the cache. The chunk decoded now stays there for a read that continues from this point.
      f.cachedChunk = -1;
      if (!decodeChunk(f, chunk, f.cache.data())) return false;
      f.cachedChunk = static_cast<int64_t>(i);
      std::memcpy(out, f.cache.data(), rest);
      out += rest;
    }
  }
  return true;
}

// Accepts any position, even past the end; a later read there succeeds with 0 bytes.
bool PackReader::seek(int32_t handle, uint32_t position) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  f->position = position;
  status_ = kPackOk;
  return true;
}

bool PackReader::tell(int32_t handle, uint32_t& position) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  position = f->position;
  status_ = kPackOk;
  return true;
}

bool PackReader::getSize(int32_t handle, uint32_t& size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  // This is the size the record claims. For a stored file with a smaller packed size, read stops
  // earlier.
  size = f->record.unpackedSize;
  status_ = kPackOk;
  return true;
}

bool PackReader::getPackedSize(int32_t handle, uint32_t& size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  size = f->record.packedSize;
  status_ = kPackOk;
  return true;
}

bool PackReader::getRecord(int32_t handle, PackFileRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  record = f->record;
  status_ = kPackOk;
  return true;
}

bool PackReader::close(int32_t handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return closeLocked(handle);
}

// Resetting the slot frees the chunk table and buffers and drops this handle's share of the
// stream. The data file itself stays open through dataFiles_.
bool PackReader::closeLocked(int32_t handle) {
  OpenFile* f = file(handle);
  if (f == nullptr) return fail(kPackDataError);
  *f = OpenFile{};
  status_ = kPackOk;
  return true;
}

// Opens, reads and closes in one locked step. The output arguments are written only on success,
// and the buffer holds one zero byte beyond `size`, so text can be used as a C string; an empty
// file yields just that byte.
bool PackReader::loadFile(const char* path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size,
                          PackFileRecord* record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int32_t handle = -1;
  if (!openLocked(path, handle)) return false;
  OpenFile& f = *files_[handle];
  const uint32_t unpacked = f.record.unpackedSize;
  // Widened to 64 bits so that adding the extra byte cannot wrap around at the largest u32 size.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[uint64_t{unpacked} + 1]);
  uint32_t got = 0;
  bool ok = bytes != nullptr;
  if (!ok) QV_LOG_ERROR("pack: no memory to load \"%s\" (%u bytes)", path, unpacked);
  // A short read counts as a failure here, for example a stored file whose packed size is below
  // its unpacked size.
  if (ok) ok = read(handle, bytes.get(), unpacked, got) && got == unpacked;
  if (ok && record != nullptr) *record = f.record;
  // A short read or a failed allocation leaves status_ at kPackOk, so those become kPackDataError.
  // The value is saved because closeLocked overwrites status_.
  const int32_t status = ok ? kPackOk : (status_ == kPackOk ? kPackDataError : status_);
  closeLocked(handle);
  status_ = status;
  if (!ok) return false;
  bytes[unpacked] = 0;
  buffer = std::move(bytes);
  size = unpacked;
  return true;
}

// Collects the distinct names directly below a directory, in bucket order and not sorted. A
// directory that matches no entry still opens, as a listing without names.
bool PackReader::openDirectory(const char* path, int32_t& listing) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!index_.loaded()) return fail(kPackNotFound);
  char normalized[kPackPathMax];
  if (!packNormalizePath(packSkipPathPrefix(path), normalized, sizeof normalized)) {
    QV_LOG_WARN("pack: directory path longer than %zu bytes: %.64s...", kPackPathMax - 1, path);
    return fail(kPackNotFound);
  }
  std::string prefix = normalized;
  trimTrailingSeparators(prefix);
  // The closing separator keeps "data" from matching "database\x". An empty prefix stays empty and
  // lists the top level.
  if (!prefix.empty()) prefix += '\\';

  size_t slot = 0;
  while (slot < listings_.size() && listings_[slot]->open) ++slot;
  if (slot == listings_.size()) listings_.push_back(std::make_unique<Listing>());
  Listing& l = *listings_[slot];
  l = Listing{};
  l.open = true;
  l.prefix = prefix;
  // The views come from the index and not from l.names, whose strings may move as that vector
  // grows. The index cannot change while the lock is held.
  std::unordered_set<std::string_view> seen;
  for (const uint32_t b : index_.filledBuckets()) {
    uint32_t first, count;
    index_.bucket(b, first, count);
    for (uint32_t e = first; e < first + count; ++e) {
      const std::string_view p = index_.entryPath(e);
      if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0) continue;
      // For prefix "data\" and entry "data\map\a.bin" the cut is at 8, giving the name "map". A
      // further entry "data\map\b.bin" gives "map" again and is dropped by `seen`.
      const size_t cut = findSeparator(p, prefix.size());
      const std::string_view name =
          p.substr(prefix.size(), cut == std::string_view::npos ? p.npos : cut - prefix.size());
      if (name.empty() || !seen.insert(name).second) continue;
      l.names.emplace_back(name);
    }
  }
  listing = static_cast<int32_t>(slot);
  status_ = kPackOk;
  return true;
}

// Hands out the next name. Returning false with kPackOk means the listing is finished, while a bad
// handle returns false with kPackDataError.
bool PackReader::readDirectory(int32_t listing, PackDirEntry& entry) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (listing < 0 || static_cast<size_t>(listing) >= listings_.size() || !listings_[listing]->open) {
    QV_LOG_WARN("pack: listing %d is not open", listing);
    return fail(kPackDataError);
  }
  Listing& l = *listings_[listing];
  if (l.cursor >= l.names.size()) {
    status_ = kPackOk;
    return false;
  }
  const std::string& name = l.names[l.cursor++];
  const std::string full = l.prefix + name;
  int32_t handle = -1;
  // The index has no directory entries of its own, so the attribute depends on whether the full
  // path opens as a file. The handle is closed again at once, after its size has been taken.
  if (openLocked(full.c_str(), handle)) {
    entry.attribute = 0;
    entry.sizeLow = files_[handle]->record.unpackedSize;
    closeLocked(handle);
  } else {
    entry.attribute = kPackDirAttribute;
    entry.sizeLow = 0;
  }
  // Names longer than 259 bytes are cut to leave room for the terminator.
  const size_t n = std::min(name.size(), sizeof entry.name - 1);
  std::memcpy(entry.name, name.data(), n);
  entry.name[n] = '\0';
  // Set last, because the attempt to open a directory name leaves a failure status behind.
  status_ = kPackOk;
  return true;
}

bool PackReader::closeDirectory(int32_t listing) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (listing < 0 || static_cast<size_t>(listing) >= listings_.size() || !listings_[listing]->open) {
    QV_LOG_WARN("pack: listing %d is not open", listing);
    return fail(kPackDataError);
  }
  *listings_[listing] = Listing{};
  status_ = kPackOk;
  return true;
}

// The output is cleared first, so it is empty when no index is loaded. The paths are copies and
// stay valid after unload.
bool PackReader::listEntries(std::vector<std::string>& paths) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  paths.clear();
  if (!index_.loaded()) return fail(kPackNotFound);
  paths.reserve(index_.entryCount());
  for (uint32_t e = 0; e < index_.entryCount(); ++e) paths.emplace_back(index_.entryPath(e));
  status_ = kPackOk;
  return true;
}
