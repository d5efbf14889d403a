#pragma once
// One mounted pack: the decoded index, the open files with their read positions and chunk caches, and
// the directory listings. PackFileSystem is its locked front; this class carries the work.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "middleware/pack/PackFormat.h"

class PackStorage;
class PackStream;

enum PackStatus : int32_t {
  kPackOk = 0,
  kPackIndexBad = 1,     // index missing or damaged
  kPackNotFound = 2,     // path not in the index
  kPackDataError = 3,    // data file missing, damaged or unreadable; bad handle; no reader
  kPackReadPastEnd = 4,  // a coded read beyond the unpacked size
};

// One name of a directory listing. The time stamps and the size high word are left as the caller set
// them.
struct PackDirEntry {
  uint32_t attribute;  // 0 file, kPackDirAttribute directory
  uint64_t creationTime;
  uint64_t accessTime;
  uint64_t writeTime;
  uint32_t sizeHigh;
  uint32_t sizeLow;  // unpacked size of a file, 0 for a directory
  char name[kPackPathMax];
};
constexpr uint32_t kPackDirAttribute = 16;

class PackReader {
 public:
  explicit PackReader(PackStorage& storage);
  ~PackReader();
  PackReader(const PackReader&) = delete;
  PackReader& operator=(const PackReader&) = delete;

  // Loads base + ".cpk"; the status tells how it went.
  bool loadIndex(const char* basePath);
  // Closes every file and listing and drops the index.
  void unload();

  bool open(const char* path, int32_t& handle);
  bool read(int32_t handle, void* dst, uint32_t length, uint32_t& bytesRead);
  bool seek(int32_t handle, uint32_t position);
  bool tell(int32_t handle, uint32_t& position);
  bool getSize(int32_t handle, uint32_t& size);
  bool getPackedSize(int32_t handle, uint32_t& size);
  bool getRecord(int32_t handle, PackFileRecord& record);
  bool close(int32_t handle);
  bool loadFile(const char* path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size, PackFileRecord* record);

  bool openDirectory(const char* path, int32_t& listing);
  bool readDirectory(int32_t listing, PackDirEntry& entry);
  bool closeDirectory(int32_t listing);

  // Every stored path in index order.
  bool listEntries(std::vector<std::string>& paths);

  int32_t status() const { return status_; }
  // Chunks of coded files decoded so far (whole reads count every chunk).
  uint64_t chunksDecoded() const { return chunksDecoded_; }

 private:
  struct OpenFile;
  struct Listing;

  bool lookup(const char* path, uint32_t& fileId);
  bool openLocked(const char* path, int32_t& handle);
  bool closeLocked(int32_t handle);
  OpenFile* file(int32_t handle);
  bool fail(int32_t status);
  bool readStored(OpenFile& f, uint8_t* dst, uint32_t length);
  bool readCodedWhole(OpenFile& f, uint8_t* dst, uint32_t length);
  bool readCodedPart(OpenFile& f, uint8_t* dst, uint32_t length);
  bool loadChunkTable(OpenFile& f);
  bool decodeChunk(OpenFile& f, uint32_t chunk, uint8_t* dst);

  std::recursive_mutex mutex_;
  PackStorage& storage_;
  std::string basePath_;
  PackIndex index_;
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::vector<std::unique_ptr<Listing>> listings_;
  // Data files stay open once used, shared by the handles into them, until unload.
  std::map<uint32_t, std::shared_ptr<PackStream>> dataFiles_;
  int32_t status_ = kPackIndexBad;
  uint64_t chunksDecoded_ = 0;
};
