/*
 * Splits the input into chunks and codes each with its own Huffman tree, so a chunk's bytes depend
 * on that chunk alone. For each chunk the byte counts build a tree through a min-heap, the tree is
 * written ahead of the data, and each byte's code is read off by climbing to the root. The stream
 * starts with a table of lengths, sizes and offsets, gathered while the coded chunks pile up
 * separately.
 */
#include "HuffmanEncoder.h"

#include <cstring>

#include "ByteWriter.h"
#include "middleware/pack/DivideHuffman.h"

namespace qvtools {
namespace {

constexpr int kNodes = 511;  // leaves 0..255, internal nodes 256..510

// Collects bits with the first one highest. After 1, 0, 1, finish pads the byte to 10100000;
// without that call the last bits would be lost.
class BitOut {
 public:
  explicit BitOut(std::vector<uint8_t>& out) : out_(out) {}
  void bit(unsigned b) {
    cur_ = static_cast<uint8_t>((cur_ << 1) | (b & 1));
    if (++used_ == 8) {
      out_.push_back(cur_);
      cur_ = 0;
      used_ = 0;
    }
  }
  void bits(unsigned value, int n) {
    for (int i = n - 1; i >= 0; --i) bit(value >> i);
  }
  // Seven 0 bits complete a partly filled byte and leave a finished one alone.
  void finish() {
    if (used_ != 0) bits(0, 8 - used_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

// The counts and heap size accumulate, so build needs a freshly cleared coder. The heap holds node
// numbers ordered by their frequencies.
struct Coder {
  uint64_t freq[kNodes] = {};
  int parent[kNodes] = {};  // +c: first subtree of c, -c: second subtree of c, 0: root
  uint16_t zero[kNodes] = {};
  uint16_t one[kNodes] = {};
  uint16_t heap[kNodes] = {};
  int heapSize = 0;

  void siftDown(int i) {
    for (;;) {
      const int l = 2 * i + 1;
      if (l >= heapSize) return;
      int child = l;
      if (l + 1 < heapSize && freq[heap[l + 1]] < freq[heap[l]]) child = l + 1;
      if (!(freq[heap[child]] < freq[heap[i]])) return;
      const uint16_t t = heap[i];
      heap[i] = heap[child];
      heap[child] = t;
      i = child;
    }
  }

  uint16_t build(const uint8_t* src, size_t size) {
    for (size_t i = 0; i < size; ++i) ++freq[src[i]];
    for (int v = 0; v < 256; ++v)
      if (freq[v] != 0) heap[heapSize++] = static_cast<uint16_t>(v);
    for (int i = heapSize / 2 - 1; i >= 0; --i) siftDown(i);
    // With a single distinct byte value no merge happens and the leaf itself is the root. Empty
    // input leaves 0.
    uint16_t root = heapSize == 1 ? heap[0] : 0;
    uint16_t next = 256;
    while (heapSize >= 2) {
      // Takes the rarest node out, then overwrites the next rarest with their sum. Counts of 1, 2
      // and 4 merge to 3 and then 7, giving codes 00, 01 and 1.
      const uint16_t d = heap[0];
      heap[0] = heap[--heapSize];
      siftDown(0);
      const uint16_t e = heap[0];
      const uint16_t c = next++;
      freq[c] = freq[d] + freq[e];
      zero[c] = d;
      one[c] = e;
      parent[d] = c;
      parent[e] = -c;
      heap[0] = c;
      siftDown(0);
      root = c;
    }
    return root;
  }

  void writeTree(BitOut& out, uint16_t node) const {
    // Parents come before children: a leaf is a 0 and its 8-bit value, an inner node a 1 and both
    // subtrees. Two distinct values take 1 + 9 + 9 = 19 bits.
    if (node < 256) {
      out.bit(0);
      out.bits(node, 8);
      return;
    }
    out.bit(1);
    writeTree(out, zero[node]);
    writeTree(out, one[node]);
  }
};

}  // namespace

std::vector<uint8_t> huffmanEncodeChunk(const uint8_t* src, size_t size) {
  // One coder a thread, cleared per chunk: a fresh 9 KiB block for each of an index's many chunks
  // costs more than the coding.
  thread_local Coder coderStore;
  Coder* coder = &coderStore;
  *coder = Coder{};
  const uint16_t root = coder->build(src, size);
  std::vector<uint8_t> out;
  BitOut bits(out);
  coder->writeTree(bits, root);
  // A chunk of one repeated value has no codes and consists of the 9-bit leaf alone, padded to 2
  // bytes. Its length is kept in the chunk table.
  if (root >= 256) {
    // 256 leaves allow a depth of at most 255, so the longest code fits. Climbing gives the bits
    // last to first, hence the reversed output.
    uint8_t path[256];
    for (size_t i = 0; i < size; ++i) {
      int n = 0;
      for (int node = src[i]; coder->parent[node] != 0 && n < 256;) {
        const int link = coder->parent[node];
        path[n++] = link < 0 ? 1 : 0;
        node = link < 0 ? -link : link;
      }
      while (n > 0) bits.bit(path[--n]);
    }
  }
  bits.finish();
  return out;
}

std::vector<uint8_t> divideHuffmanEncode(const uint8_t* src, size_t size, uint32_t chunkSize) {
  // Rounds up: 100 bytes in chunks of 40 make 3 chunks, the last of 20, with data at 16 + 12 * 3 =
  // 52. A chunk size of 0 gives no chunks.
  const uint32_t count = chunkSize == 0 ? 0 : static_cast<uint32_t>((size + chunkSize - 1) / chunkSize);
  const uint32_t dataOffset = 16 + 12 * count;
  ByteWriter head;
  head.u32(kHuffmanStreamMagic);
  head.u32(count);
  head.u32(chunkSize);
  head.u32(dataOffset);
  std::vector<uint8_t> data;
  std::vector<uint8_t> coded;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t begin = size_t{i} * chunkSize;
    const size_t length = size - begin < chunkSize ? size - begin : chunkSize;
    // A chunk equal to the one before it (the empty buckets of an index table) codes the same.
    const bool repeat = i > 0 && length == chunkSize && std::memcmp(src + begin, src + begin - chunkSize, length) == 0;
    // For a repeat, the previous coded bytes are kept and appended again, so each chunk still has
    // its own copy.
    if (!repeat) coded = huffmanEncodeChunk(src + begin, length);
    head.u32(static_cast<uint32_t>(length));
    head.u32(static_cast<uint32_t>(coded.size()));
    // Must be taken before the insert below; it counts from the start of the data area, not of the
    // file.
    head.u32(static_cast<uint32_t>(data.size()));
    data.insert(data.end(), coded.begin(), coded.end());
  }
  std::vector<uint8_t> out = head.take();
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace qvtools
