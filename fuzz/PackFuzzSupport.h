#pragma once
// Builds pack pieces for the pack fuzz targets without the tools library: a divided stream whose
// chunks use the balanced code (every byte codes as itself), and index tables from entry lists.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "middleware/pack/PackFormat.h"
#include "middleware/pack/PackPath.h"

namespace packfuzz {

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Bits {
 public:
  explicit Bits(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      cur_ = static_cast<uint8_t>((cur_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) {
        out_.push_back(cur_);
        cur_ = used_ = 0;
      }
    }
  }
  void finish() {
    if (used_ != 0) put(0, 8 - used_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

inline void balancedTree(Bits& bits, int depth, uint32_t prefix) {
  if (depth == 8) {
    bits.put(0, 1);
    bits.put(prefix, 8);
    return;
  }
  bits.put(1, 1);
  balancedTree(bits, depth + 1, prefix << 1);
  balancedTree(bits, depth + 1, (prefix << 1) | 1);
}

// One chunk: a single leaf when all bytes are equal, else the balanced tree and the bytes themselves.
inline std::vector<uint8_t> codeChunk(const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> out;
  Bits bits(out);
  bool equal = true;
  for (size_t i = 1; i < size && equal; ++i) equal = bytes[i] == bytes[0];
  if (equal) {
    bits.put(0, 1);
    bits.put(size == 0 ? 0 : bytes[0], 8);
  } else {
    balancedTree(bits, 0, 0);
    for (size_t i = 0; i < size; ++i) bits.put(bytes[i], 8);
  }
  bits.finish();
  return out;
}

inline std::vector<uint8_t> codeStream(const std::vector<uint8_t>& plain, uint32_t chunkSize) {
  const uint32_t count = static_cast<uint32_t>((plain.size() + chunkSize - 1) / chunkSize);
  std::vector<uint8_t> out, data;
  putU32(out, 0x1234);
  putU32(out, count);
  putU32(out, chunkSize);
  putU32(out, 16 + 12 * count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t begin = size_t{i} * chunkSize;
    const size_t length = std::min<size_t>(chunkSize, plain.size() - begin);
    const std::vector<uint8_t> coded = codeChunk(plain.data() + begin, length);
    putU32(out, static_cast<uint32_t>(length));
    putU32(out, static_cast<uint32_t>(coded.size()));
    putU32(out, static_cast<uint32_t>(data.size()));
    data.insert(data.end(), coded.begin(), coded.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A ".cpk" image around `table` (header size field as given).
inline std::vector<uint8_t> indexFile(const std::vector<uint8_t>& table, uint32_t declaredSize) {
  const std::vector<uint8_t> coded = codeStream(table, 0x10000);
  std::vector<uint8_t> out;
  putU32(out, 0);
  putU32(out, static_cast<uint32_t>(coded.size()));
  putU32(out, declaredSize);
  putU32(out, 0);
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// An index table holding `entries` (normalised path, file id), each in the bucket of its hash.
inline std::vector<uint8_t> indexTable(std::vector<std::pair<std::string, uint32_t>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return packPathHash(a.first.c_str()) < packPathHash(b.first.c_str());
  });
  std::vector<uint8_t> table(kPackEntryTableOffset + entries.size() * kPackEntrySize, 0);
  std::memcpy(table.data(), kPackTableMagic, sizeof kPackTableMagic);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* bucket = table.data() + kPackBucketTableOffset + packPathHash(entries[i].first.c_str()) * 8;
    uint32_t first, count;
    std::memcpy(&first, bucket, 4);
    std::memcpy(&count, bucket + 4, 4);
    if (count == 0) first = static_cast<uint32_t>(i);
    ++count;
    std::memcpy(bucket, &first, 4);  // little-endian host
    std::memcpy(bucket + 4, &count, 4);
    uint8_t* e = table.data() + kPackEntryTableOffset + i * kPackEntrySize;
    std::memcpy(e, entries[i].first.data(), std::min<size_t>(entries[i].first.size(), kPackPathMax - 1));
    std::memcpy(e + kPackPathMax, &entries[i].second, 4);
  }
  return table;
}

}  // namespace packfuzz
