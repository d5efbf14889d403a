/*
 * Serves pack files from byte vectors held in memory. Opening looks the path up by exact match and
 * wraps the vector found in a stream, or returns null when there is none.
 */
#include "middleware/pack/PackStorage.h"

#include <cstring>

#include "base/ByteReader.h"

namespace {

class MemoryStream : public PackStream {
 public:
  explicit MemoryStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool readAt(uint64_t offset, void* dst, size_t count) override {
    // A range that is not wholly inside fails without copying anything.
    if (!qv::rangeInside(offset, count, bytes_.size())) return false;
    if (count != 0) std::memcpy(dst, bytes_.data() + offset, count);
    return true;
  }

 private:
  // Refers to the storage's vector without copying, so that vector must outlive the stream.
  const std::vector<uint8_t>& bytes_;
};

}  // namespace

std::vector<uint8_t>* PackMemoryStorage::find(const std::string& path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

std::unique_ptr<PackStream> PackMemoryStorage::open(const std::string& path) {
  const std::vector<uint8_t>* bytes = find(path);
  if (bytes == nullptr) return nullptr;
  return std::make_unique<MemoryStream>(*bytes);
}
