#pragma once
// Writer side of the divided Huffman streams that pack archives use for their index and coded files.
// The code construction is fixed (tie-breaks included), so equal input always gives equal bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtools {

// One chunk: the code tree in preorder, then every byte's code, padded with 0 bits to a whole byte.
std::vector<uint8_t> huffmanEncodeChunk(const uint8_t* src, size_t size);

// A whole stream: header, one descriptor per chunk of `chunkSize` bytes (the last may be shorter) and
// the coded chunks. `chunkSize` must not be 0 unless `size` is.
std::vector<uint8_t> divideHuffmanEncode(const uint8_t* src, size_t size, uint32_t chunkSize);

}  // namespace qvtools
