#pragma once
// Divided Huffman streams: data cut into chunks of a fixed size, each chunk coded by its own static
// Huffman code whose tree precedes the chunk's bits. Chunks give random access: a reader decodes only
// the chunks it needs. Everything here checks the stream against the buffers it is given.

#include <cstddef>
#include <cstdint>
#include <vector>

// Stream header and chunk descriptors (all u32 little-endian).
constexpr uint32_t kHuffmanStreamMagic = 0x1234;
constexpr size_t kHuffmanHeaderSize = 16;
constexpr size_t kHuffmanDescriptorSize = 12;

// A part of a destination that a decode left as it was because it decodes to zeros.
struct ZeroSpan {
  size_t offset;
  size_t length;
};

struct HuffmanChunkDesc {
  uint32_t unpackedLength;
  uint32_t codedLength;
  uint32_t offset;  // of the coded bytes, from the stream's data offset
};

// The header and descriptors of one stream, checked against the stream's size: descriptors and coded
// ranges lie inside the stream, no chunk is longer than the chunk size, and a stream with chunks has a
// chunk size.
struct HuffmanChunkTable {
  uint32_t chunkCount = 0;
  uint32_t chunkSize = 0;
  uint32_t dataOffset = 0;
  uint64_t totalUnpacked = 0;
  std::vector<HuffmanChunkDesc> chunks;

  // `bytes` holds at least the header and descriptors; `streamSize` is the whole stream's size.
  bool load(const uint8_t* bytes, size_t size, uint64_t streamSize);
  // The same checks as load, keeping only the count and the total: nothing is allocated.
  static bool measure(const uint8_t* bytes, size_t size, uint64_t streamSize, uint32_t& chunkCount,
                      uint64_t& totalUnpacked);
  // Also requires the layout that random access relies on: every chunk but the last holds exactly the
  // chunk size, the last one at least one byte, and together they hold `unpackedSize`.
  bool loadForRandomAccess(const uint8_t* bytes, size_t size, uint64_t streamSize, uint64_t unpackedSize);
  // Bytes of header and descriptor table for `count` chunks.
  static uint64_t tableSize(uint32_t count) {
    return kHuffmanHeaderSize + uint64_t{count} * kHuffmanDescriptorSize;
  }
};

// Decoder of one coded chunk. Meant to live on the stack: trees and the lookup table are arrays.
class CHuffman {
 public:
  CHuffman() = default;
  virtual ~CHuffman() = default;
  CHuffman(const CHuffman&) = delete;
  CHuffman& operator=(const CHuffman&) = delete;

  // Decodes exactly `unpackedLength` bytes from `codedLength` coded bytes; bits past the coded bytes
  // read as 0, as the encoder pads with 0. Returns the unpacked length, or -1 for a tree with more
  // internal nodes than a byte alphabet allows.
  int64_t decodeChunk(const uint8_t* coded, uint8_t* dst, size_t unpackedLength, size_t codedLength);

  // Bits of the primary lookup table; longer codes finish bit by bit.
  static constexpr int kTableBits = 11;

 protected:
  friend class CDivideHuffman;  // drives a second coder side by side

  static constexpr int kFirstInternal = 256;
  static constexpr int kMaxInternal = 255;  // node numbers 256..510

  struct Lane;
  // Reads the chunk's tree and sets `lane` up to decode it (a one-value chunk is filled at once).
  // With `dstZeroed`, a chunk of zeros alone leaves `dst` untouched and sets `untouched`.
  bool start(const uint8_t* coded, size_t codedLength, uint8_t* dst, size_t unpackedLength, Lane& lane,
             bool dstZeroed, bool& untouched);
  bool readTree(Lane& in, uint16_t& root);
  void buildTable(uint16_t root, int bits);
  void buildPairs(int bits);

  uint16_t zero_[kMaxInternal] = {};  // subtree on bit 0, by internal node number - 256
  uint16_t one_[kMaxInternal] = {};   // subtree on bit 1
  uint16_t nextNode_ = kFirstInternal;
  int maxDepth_ = 0;
  uint16_t table_[1 << kTableBits] = {};  // one code: byte | length << 8, or kLongCode | node
  uint32_t pairs_[1 << kTableBits] = {};  // up to two codes at once
};

class CDivideHuffman : public CHuffman {
 public:
  // Decodes a whole divided stream of `srcSize` bytes into `dst`. Returns the total unpacked bytes, or
  // -1 (with a logged reason) when the stream is malformed or does not fit `dstSize`.
  // Given `zeroSpans`, `dst` must be all zeros already (fresh memory): chunks of zeros alone are not
  // written but listed there (in order, neighbours joined), so their pages need not be touched at all.
  int64_t decode(const uint8_t* src, uint8_t* dst, size_t dstSize, size_t srcSize,
                 std::vector<ZeroSpan>* zeroSpans = nullptr);

 private:
  CHuffman second_;  // tables of the second of two chunks decoded side by side
};
