/*
 * Backs pack reading with files on disk: the storage opens a path through the kernel, and the
 * stream it returns owns the file and serves reads at absolute offsets.
 */
#include <limits>

#include "middleware/pack/PackStorage.h"
#include "platform/os/File.h"
#include "sources/kernel/KernelFile.h"

namespace {

class DiskStream : public PackStream {
 public:
  // Declaration order matters: file_ is initialised first, so its size is taken after the move.
  explicit DiskStream(platform::os::File file) : file_(std::move(file)), size_(file_.size()) {}
  uint64_t size() const override { return size_ < 0 ? 0 : static_cast<uint64_t>(size_); }
  bool readAt(uint64_t offset, void* dst, size_t count) override {
    // Refused even when count is 0; below, a short read fails.
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    return count == 0 || file_.readAt(offset, dst, count) == static_cast<int64_t>(count);
  }

 private:
  platform::os::File file_;
  int64_t size_;
};

class DiskStorage : public PackStorage {
 public:
  std::unique_ptr<PackStream> open(const std::string& path) override {
    platform::os::File file;
    if (!kernelOpenDataFile(path, platform::os::FileOpenFlags{}, file)) return nullptr;
    return std::make_unique<DiskStream>(std::move(file));
  }
};

}  // namespace

PackStorage& packDiskStorage() {
  static DiskStorage storage;
  return storage;
}
