#pragma once
// One mounted pack archive: an index "<base>.cpk" and data files "<base>%05d.pac". Files are opened by
// path (case and separators do not matter), read whole or in parts (coded files decode only the
// chunks a read touches), and directories listed. Every call holds the kernel's file lock, so all pack
// access of the process is serialised with the kernel's file table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "middleware/pack/PackReader.h"

class PackStorage;

class PackFileSystem {
 public:
  // No reader until Mount: every call then fails with status kPackDataError.
  explicit PackFileSystem(PackStorage* storage = nullptr);  // null: files on disk
  ~PackFileSystem();
  PackFileSystem(const PackFileSystem&) = delete;
  PackFileSystem& operator=(const PackFileSystem&) = delete;

  // Loads "<basePath>.cpk". A failure leaves the pack mounted with status kPackIndexBad, so every later
  // Open fails; the result says the same for callers that want to know at once.
  bool Mount(const char* basePath);
  // Closes every open file and listing and drops the index; the reader stays.
  void Unmount();
  // Unmounts and drops the reader.
  void Destroy();

  bool Open(const char* path, int32_t& handle);
  // Reads at most `length` bytes from the position; at or past the end it reads 0 bytes and succeeds.
  bool Read(int32_t handle, void* buffer, uint32_t length, uint32_t& bytesRead);
  // Any position is accepted.
  bool Seek(int32_t handle, uint32_t position);
  bool Tell(int32_t handle, uint32_t& position);
  bool GetSize(int32_t handle, uint32_t& size);  // unpacked
  bool Close(int32_t handle);
  // The whole file in a new buffer of its size plus a terminating zero byte.
  bool LoadFile(const char* path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size,
                PackFileRecord* record = nullptr);

  bool OpenDirectory(const char* path, int32_t& listing);
  // False at the end of the listing.
  bool ReadDirectory(int32_t listing, PackDirEntry& entry);
  bool CloseDirectory(int32_t listing);

  int32_t GetStatus();

  // Not used by the game: sizes as stored, the record, every path of the index, decode counts.
  bool GetPackedSize(int32_t handle, uint32_t& size);
  bool GetRecord(int32_t handle, PackFileRecord& record);
  bool ListEntries(std::vector<std::string>& paths);
  uint64_t ChunksDecoded();

 private:
  PackStorage& storage_;
  std::unique_ptr<PackReader> reader_;
};
