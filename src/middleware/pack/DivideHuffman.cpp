#include "middleware/pack/DivideHuffman.h"

#include <algorithm>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Log.h"

namespace {

constexpr uint16_t kLongCode = 0x8000;  // table entry: code longer than the table, holds the node reached
// Pair entry: first byte, second byte, byte count << 16, total code length << 24; 0 (no length) sends
// the lookup down the one-code path.
constexpr uint32_t kLongPair = 0;

uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Header fields shared by the random-access table and the whole-stream decode.
struct StreamHeader {
  uint32_t chunkCount;
  uint32_t chunkSize;
  uint32_t dataOffset;
};

bool readStreamHeader(const uint8_t* bytes, size_t size, uint64_t streamSize, StreamHeader& h) {
  if (size > streamSize) size = static_cast<size_t>(streamSize);
  if (size < kHuffmanHeaderSize) {
    QV_LOG_WARN("huffman: stream of %zu bytes has no room for its 16-byte header", size);
    return false;
  }
  h.chunkCount = qv::loadU32(bytes + 4, qv::Endian::Little);
  h.chunkSize = qv::loadU32(bytes + 8, qv::Endian::Little);
  h.dataOffset = qv::loadU32(bytes + 12, qv::Endian::Little);
  const uint64_t tableBytes = HuffmanChunkTable::tableSize(h.chunkCount);
  if (tableBytes > streamSize) {
    QV_LOG_WARN("huffman: %u chunk descriptors do not fit a stream of %llu bytes", h.chunkCount,
                static_cast<unsigned long long>(streamSize));
    return false;
  }
  if (tableBytes > size) {
    QV_LOG_WARN("huffman: %u chunk descriptors need %llu bytes, %zu given", h.chunkCount,
                static_cast<unsigned long long>(tableBytes), size);
    return false;
  }
  if (h.chunkCount > 0 && h.chunkSize == 0) {
    QV_LOG_WARN("huffman: %u chunks of size 0", h.chunkCount);
    return false;
  }
  if (h.dataOffset < tableBytes || h.dataOffset > streamSize) {
    QV_LOG_WARN("huffman: data offset %u outside %llu..%llu", h.dataOffset,
                static_cast<unsigned long long>(tableBytes), static_cast<unsigned long long>(streamSize));
    return false;
  }
  return true;
}

bool readDescriptor(const uint8_t* bytes, const StreamHeader& h, uint64_t streamSize, uint32_t index,
                    HuffmanChunkDesc& d) {
  const uint8_t* p = bytes + kHuffmanHeaderSize + size_t{index} * kHuffmanDescriptorSize;
  d.unpackedLength = qv::loadU32(p, qv::Endian::Little);
  d.codedLength = qv::loadU32(p + 4, qv::Endian::Little);
  d.offset = qv::loadU32(p + 8, qv::Endian::Little);
  if (d.unpackedLength > h.chunkSize) {
    QV_LOG_WARN("huffman: chunk %u holds %u bytes, more than the chunk size %u", index, d.unpackedLength,
                h.chunkSize);
    return false;
  }
  if (!qv::rangeInside(d.offset, d.codedLength, streamSize - h.dataOffset)) {
    QV_LOG_WARN("huffman: chunk %u coded bytes %u+%u lie outside the stream's %llu data bytes", index,
                d.offset, d.codedLength, static_cast<unsigned long long>(streamSize - h.dataOffset));
    return false;
  }
  return true;
}

}  // namespace

// The state of one chunk's decode: bit reader, output and code tables. Bits are taken most significant
// first; `buf` holds `count` valid bits at its top, and past the end of the input the reader behaves as
// if it held endless 0 bits (count pinned at 64, low bits 0). Everything is inline and kept in locals
// by the callers, so the hot loop runs in registers.
struct CHuffman::Lane {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf;
  int count;
  uint8_t* out;
  uint8_t* outEnd;
  const uint32_t* pairs;
  const uint16_t* table;
  const uint16_t* zero;
  const uint16_t* one;
  int bits;
  int shift;
  uint8_t zeroLeaf;  // what a code of all 0 bits decodes to

  // Afterwards at least 56 bits are available.
  inline __attribute__((always_inline)) void refill() {
    if (end - p >= 8) {
      buf |= loadBigEndian64(p) >> count;
      p += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (p == end) {
        count = 64;
        return;
      }
      buf |= uint64_t{*p++} << (56 - count);
      count += 8;
    }
  }

  inline uint32_t take(int n) {
    if (count < n) refill();
    const uint32_t v = static_cast<uint32_t>(buf >> (64 - n));
    buf <<= n;
    count -= n;
    return v;
  }

  // One byte; needs `bits` bits available.
  inline __attribute__((always_inline)) void single() {
    const uint16_t e = table[buf >> shift];
    if (__builtin_expect(e < kLongCode, 1)) {
      *out++ = static_cast<uint8_t>(e);
      const int n = e >> 8;
      buf <<= n;
      count -= n;
      return;
    }
    // A code longer than the table: finish it bit by bit from the node the table reached.
    buf <<= bits;
    count -= bits;
    unsigned node = e & 0x1FF;
    while (node >= 256) {
      if (count == 0) refill();
      const bool bit = (buf >> 63) != 0;
      buf <<= 1;
      --count;
      node = bit ? one[node - 256] : zero[node - 256];
    }
    *out++ = static_cast<uint8_t>(node);
    refill();
  }

  // Up to two bytes per lookup; a pair entry always stores two, so callers leave that much room.
  inline __attribute__((always_inline)) void pair() {
    const uint32_t e = pairs[buf >> shift];
    const int n = static_cast<int>(e >> 24);
    if (__builtin_expect(n == 0, 0)) {
      single();
      return;
    }
    out[0] = static_cast<uint8_t>(e);
    out[1] = static_cast<uint8_t>(e >> 8);
    out += (e >> 16) & 3;
    buf <<= n;
    count -= n;
  }

  // Five lookups of up to 11 bits fit the 56 bits of one refill (a long code refills on its own);
  // they write at most ten bytes.
  inline bool roomForGroup() const { return outEnd - out >= 11; }
  inline __attribute__((always_inline)) void group() {
    refill();
    pair();
    pair();
    pair();
    pair();
    pair();
  }

  // Past the last coded byte with only 0 bits left, every further code is the all-zeros one: a chunk
  // that asks for far more bytes than its bits code then costs a fill, not a decode per byte.
  inline bool drained() const { return p == end && buf == 0; }

  inline void finish() {
    while (roomForGroup() && !drained()) group();
    if (drained()) {
      std::memset(out, zeroLeaf, static_cast<size_t>(outEnd - out));
      out = outEnd;
      return;
    }
    while (out < outEnd) {
      refill();
      single();
    }
  }
};

bool CHuffman::readTree(Lane& in, uint16_t& root) {
  // Preorder without recursion: the stack holds internal nodes still waiting for a subtree. A node
  // leaves it as soon as its 1-subtree is attached; its children keep their own depth.
  struct Pending {
    uint16_t node;
    uint16_t depth;
    bool hasZero;
  };
  Pending stack[kMaxInternal];
  int top = 0;
  nextNode_ = kFirstInternal;
  maxDepth_ = 0;
  for (;;) {
    uint16_t node;
    const bool internal = in.take(1) != 0;
    if (internal) {
      if (nextNode_ >= kFirstInternal + kMaxInternal) {
        QV_LOG_WARN("huffman: code tree has more than %d internal nodes", kMaxInternal);
        return false;
      }
      node = nextNode_++;
    } else {
      node = static_cast<uint16_t>(in.take(8));
    }
    int depth = 0;
    if (top == 0) {
      root = node;
    } else {
      Pending& parent = stack[top - 1];
      depth = parent.depth + 1;
      if (!parent.hasZero) {
        zero_[parent.node - kFirstInternal] = node;
        parent.hasZero = true;
      } else {
        one_[parent.node - kFirstInternal] = node;
        --top;
      }
    }
    if (internal) {
      stack[top++] = {node, static_cast<uint16_t>(depth), false};
    } else {
      maxDepth_ = std::max(maxDepth_, depth);
    }
    if (top == 0) return true;
  }
}

void CHuffman::buildTable(uint16_t root, int bits) {
  struct Item {
    uint16_t node;
    uint16_t code;
    int depth;
  };
  Item stack[2 * kTableBits + 2];
  int top = 0;
  stack[top++] = {root, 0, 0};
  while (top > 0) {
    const Item it = stack[--top];
    if (it.node < kFirstInternal) {
      const int span = bits - it.depth;
      const uint16_t entry = static_cast<uint16_t>(it.node | (it.depth << 8));
      std::fill_n(table_ + (it.code << span), size_t{1} << span, entry);
    } else if (it.depth == bits) {
      table_[it.code] = static_cast<uint16_t>(kLongCode | it.node);
    } else {
      const int i = it.node - kFirstInternal;
      stack[top++] = {zero_[i], static_cast<uint16_t>(it.code << 1), it.depth + 1};
      stack[top++] = {one_[i], static_cast<uint16_t>((it.code << 1) | 1), it.depth + 1};
    }
  }
}

void CHuffman::buildPairs(int bits) {
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t i = 0; i <= mask; ++i) {
    const uint16_t a = table_[i];
    if (a >= kLongCode) {
      pairs_[i] = kLongPair;
      continue;
    }
    const uint32_t lenA = a >> 8;
    uint32_t entry = (a & 0xFFu) | (1u << 16) | (lenA << 24);
    // A second code fits when the bits after the first one determine it completely.
    const uint16_t b = table_[(i << lenA) & mask];
    const uint32_t lenB = b >> 8;
    if (b < kLongCode && lenA + lenB <= static_cast<uint32_t>(bits))
      entry = (a & 0xFFu) | ((b & 0xFFu) << 8) | (2u << 16) | ((lenA + lenB) << 24);
    pairs_[i] = entry;
  }
}

bool CHuffman::start(const uint8_t* coded, size_t codedLength, uint8_t* dst, size_t unpackedLength,
                     Lane& lane, bool dstZeroed, bool& untouched) {
  untouched = false;
  lane.p = coded;
  lane.end = coded + codedLength;
  lane.buf = 0;
  lane.count = 0;
  lane.out = dst;
  lane.outEnd = dst + unpackedLength;
  uint16_t root = 0;
  if (!readTree(lane, root)) return false;
  if (root < kFirstInternal) {
    // One byte value: the tree is all there is.
    untouched = dstZeroed && root == 0;
    if (!untouched) std::memset(dst, root, unpackedLength);
    lane.out = lane.outEnd;
    return true;
  }
  uint16_t leaf = root;
  while (leaf >= kFirstInternal) leaf = zero_[leaf - kFirstInternal];
  lane.zeroLeaf = static_cast<uint8_t>(leaf);
  lane.bits = std::min(kTableBits, maxDepth_);
  lane.shift = 64 - lane.bits;
  buildTable(root, lane.bits);
  buildPairs(lane.bits);
  lane.pairs = pairs_;
  lane.table = table_;
  lane.zero = zero_;
  lane.one = one_;
  return true;
}

int64_t CHuffman::decodeChunk(const uint8_t* coded, uint8_t* dst, size_t unpackedLength, size_t codedLength) {
  Lane lane;
  bool untouched;
  if (!start(coded, codedLength, dst, unpackedLength, lane, false, untouched)) return -1;
  lane.finish();
  return static_cast<int64_t>(unpackedLength);
}

bool HuffmanChunkTable::load(const uint8_t* bytes, size_t size, uint64_t streamSize) {
  StreamHeader h;
  chunks.clear();
  totalUnpacked = 0;
  if (!readStreamHeader(bytes, size, streamSize, h)) return false;
  chunkCount = h.chunkCount;
  chunkSize = h.chunkSize;
  dataOffset = h.dataOffset;
  chunks.resize(h.chunkCount);
  for (uint32_t i = 0; i < h.chunkCount; ++i) {
    if (!readDescriptor(bytes, h, streamSize, i, chunks[i])) return false;
    totalUnpacked += chunks[i].unpackedLength;
  }
  return true;
}

bool HuffmanChunkTable::measure(const uint8_t* bytes, size_t size, uint64_t streamSize, uint32_t& chunkCount,
                                uint64_t& totalUnpacked) {
  StreamHeader h;
  chunkCount = 0;
  totalUnpacked = 0;
  if (!readStreamHeader(bytes, size, streamSize, h)) return false;
  chunkCount = h.chunkCount;
  for (uint32_t i = 0; i < h.chunkCount; ++i) {
    HuffmanChunkDesc d;
    if (!readDescriptor(bytes, h, streamSize, i, d)) return false;
    totalUnpacked += d.unpackedLength;
  }
  return true;
}

bool HuffmanChunkTable::loadForRandomAccess(const uint8_t* bytes, size_t size, uint64_t streamSize,
                                            uint64_t unpackedSize) {
  if (!load(bytes, size, streamSize)) return false;
  const uint64_t expectedCount = chunkSize == 0 ? 0 : (unpackedSize + chunkSize - 1) / chunkSize;
  if (chunkCount != expectedCount || totalUnpacked != unpackedSize) {
    QV_LOG_WARN("huffman: %u chunks of %u holding %llu bytes do not make %llu bytes", chunkCount, chunkSize,
                static_cast<unsigned long long>(totalUnpacked),
                static_cast<unsigned long long>(unpackedSize));
    return false;
  }
  for (uint32_t i = 0; i + 1 < chunkCount; ++i) {
    if (chunks[i].unpackedLength != chunkSize) {
      QV_LOG_WARN("huffman: chunk %u holds %u bytes, not the chunk size %u", i, chunks[i].unpackedLength,
                  chunkSize);
      return false;
    }
  }
  return true;
}

int64_t CDivideHuffman::decode(const uint8_t* src, uint8_t* dst, size_t dstSize, size_t srcSize,
                               std::vector<ZeroSpan>* zeroSpans) {
  if (zeroSpans != nullptr) zeroSpans->clear();
  // Descriptors are checked one by one as they are used, so the decode itself needs no heap (but for
  // the spans a caller asks for).
  StreamHeader h;
  if (!readStreamHeader(src, srcSize, srcSize, h)) return -1;
  uint64_t total = 0;
  auto next = [&](uint32_t i, CHuffman& coder, Lane& lane) {
    HuffmanChunkDesc d;
    if (!readDescriptor(src, h, srcSize, i, d)) return false;
    if (d.unpackedLength > dstSize - total) {
      QV_LOG_WARN("huffman: chunk %u overruns the %zu-byte destination", i, dstSize);
      return false;
    }
    bool untouched;
    if (!coder.start(src + h.dataOffset + d.offset, d.codedLength, dst + total, d.unpackedLength, lane,
                     zeroSpans != nullptr, untouched))
      return false;
    if (untouched && d.unpackedLength > 0) {
      if (!zeroSpans->empty() && zeroSpans->back().offset + zeroSpans->back().length == total) {
        zeroSpans->back().length += d.unpackedLength;
      } else {
        zeroSpans->push_back({static_cast<size_t>(total), d.unpackedLength});
      }
    }
    total += d.unpackedLength;
    return true;
  };
  // Chunks are independent bit streams: decoding two at once overlaps their table lookups, which
  // otherwise wait on each other one code at a time.
  uint32_t i = 0;
  for (; i + 1 < h.chunkCount; i += 2) {
    Lane a, b;
    if (!next(i, *this, a) || !next(i + 1, second_, b)) return -1;
    while (a.roomForGroup() && b.roomForGroup() && !a.drained() && !b.drained()) {
      a.group();
      b.group();
    }
    a.finish();
    b.finish();
  }
  if (i < h.chunkCount) {
    Lane a;
    if (!next(i, *this, a)) return -1;
    a.finish();
  }
  return static_cast<int64_t>(total);
}
