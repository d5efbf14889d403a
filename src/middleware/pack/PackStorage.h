#pragma once
// Where a pack's files come from. The engine reads them from disk; tests and fuzzing hand a reader
// files held in memory, so every parsing step runs without touching the disk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PackStream {
 public:
  virtual ~PackStream() = default;
  virtual uint64_t size() const = 0;
  // Exactly `count` bytes at `offset`; false when the file does not hold them or the read fails.
  virtual bool readAt(uint64_t offset, void* dst, size_t count) = 0;
};

class PackStorage {
 public:
  virtual ~PackStorage() = default;
  // Null when the file does not exist or cannot be opened for reading.
  virtual std::unique_ptr<PackStream> open(const std::string& path) = 0;
};

// Files on disk, opened for reading.
PackStorage& packDiskStorage();

// Files kept in memory under their path.
class PackMemoryStorage : public PackStorage {
 public:
  void add(const std::string& path, std::vector<uint8_t> bytes) { files_[path] = std::move(bytes); }
  std::vector<uint8_t>* find(const std::string& path);
  std::unique_ptr<PackStream> open(const std::string& path) override;

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};
