#pragma once
// Writes pack archives: the index "<base>.cpk" with its coded table and the data files
// "<base>00000.pac", "<base>00001.pac" ... Paths are stored normalised, as the reader looks them up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvtools {

enum class PackCoding {
  Auto,  // coded when that makes the file smaller
  Store,
  Huffman,
};

struct PackWriterOptions {
  PackCoding coding = PackCoding::Auto;
  uint32_t chunkSize = 0x10000;  // unpacked bytes per coded chunk (files and the index table)
  // A new data file starts when the next file would take the data area past this size.
  uint64_t maxPackBytes = 0xFFFFFFFFull;
};

class PackWriter {
 public:
  explicit PackWriter(PackWriterOptions options = {});

  // False (reason in error()) for a path that is empty, too long or already added (the error names
  // both paths as given when two differ only in case or separators), or when the file cannot be
  // placed (over 4 GiB, bad chunk size).
  bool addFile(const std::string& path, const uint8_t* bytes, size_t size);
  bool addFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return addFile(path, bytes.data(), bytes.size());
  }
  // The same with a coding of its own instead of the options' one.
  bool addFile(const std::string& path, const uint8_t* bytes, size_t size, PackCoding coding);

  const std::string& error() const { return error_; }
  size_t fileCount() const { return files_.size(); }
  uint32_t dataFileCount() const { return files_.empty() ? 1 : files_.back().pack + 1; }

  std::vector<uint8_t> buildIndex() const;
  std::vector<uint8_t> buildDataFile(uint32_t pack) const;

  // Hands each finished file to `sink` under its name ("<base>.cpk", "<base>00000.pac" ...), one data
  // file at a time. Stops at the first false.
  bool emit(const std::string& basePath,
            const std::function<bool(const std::string& path, std::vector<uint8_t> bytes)>& sink) const;
  // Writes the files to disk; the file layer logs why one could not be written.
  bool write(const std::string& basePath) const;

 private:
  struct Entry {
    std::string path;  // normalised
    uint32_t unpackedSize;
    uint32_t coding;
    std::vector<uint8_t> packed;
    uint32_t pack;
    uint32_t record;
    uint32_t offset;  // in the data area
  };

  bool refuse(const std::string& reason);

  PackWriterOptions options_;
  std::string error_;
  std::vector<Entry> files_;
  std::unordered_map<std::string, std::string> names_;  // normalised path -> the path as given
  uint64_t packBytes_ = 0;  // data area of the last data file so far
};

// Name of data file `pack` of a pack: base + "%05d.pac".
std::string packDataFileName(const std::string& basePath, uint32_t pack);

// One entry of an index table: the path as stored (cut to the 260-byte field) and the file id it names.
struct PackIndexEntry {
  std::string path;
  uint32_t fileId;
};

// The decoded index table: magic, one bucket per path hash naming its run, then the entries grouped
// by hash (in their given order inside a bucket).
std::vector<uint8_t> packIndexTable(const std::vector<PackIndexEntry>& entries);
// The same into `table`, whose storage is kept: a caller that makes many tables touches no new memory.
void packIndexTable(const std::vector<PackIndexEntry>& entries, std::vector<uint8_t>& table);

// A whole ".cpk" file around `table`: the header, whose table size field says `declaredSize`, and the
// table coded in chunks of `chunkSize` bytes.
std::vector<uint8_t> packIndexFile(const std::vector<uint8_t>& table, uint32_t declaredSize,
                                   uint32_t chunkSize = 0x10000);

}  // namespace qvtools
