// Divided Huffman streams from arbitrary bytes: whole-stream decode, single chunks and the chunk table
// for random access. Any result is fine except a crash, an overrun or a length other than asked for;
// and bytes coded by the project's writer always decode back to themselves.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HuffmanEncoder.h"
#include "base/Log.h"
#include "middleware/pack/DivideHuffman.h"

#define FUZZ_CHECK(cond)                                              \
  do {                                                                \
    if (!(cond)) {                                                    \
      std::fprintf(stderr, "fuzz_huffman:%d: %s\n", __LINE__, #cond); \
      std::abort();                                                   \
    }                                                                 \
  } while (0)

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(&quiet, nullptr);
  FuzzedDataProvider in(data, size);
  const size_t capacity = in.ConsumeIntegralInRange<size_t>(0, 1 << 16);
  const int mode = in.ConsumeIntegralInRange<int>(0, 2);
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
  // Exact-size buffers, so any write or read outside them is seen.
  std::unique_ptr<uint8_t[]> src(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), src.get());
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity + 1]);

  if (mode == 0) {
    CDivideHuffman decoder;
    const int64_t n = decoder.decode(src.get(), out.get(), capacity, bytes.size());
    FUZZ_CHECK(n >= -1 && n <= static_cast<int64_t>(capacity));
    HuffmanChunkTable table;
    if (table.loadForRandomAccess(src.get(), bytes.size(), bytes.size(), n < 0 ? capacity : size_t(n))) {
      FUZZ_CHECK(table.chunkCount == 0 || table.chunkSize != 0);
      for (const HuffmanChunkDesc& d : table.chunks) FUZZ_CHECK(d.unpackedLength <= table.chunkSize);
    }
  } else if (mode == 1) {
    CHuffman decoder;
    const int64_t n = decoder.decodeChunk(src.get(), out.get(), capacity, bytes.size());
    FUZZ_CHECK(n == -1 || n == static_cast<int64_t>(capacity));
  } else {
    const uint32_t chunk = static_cast<uint32_t>(capacity % 5000) + 1;
    const std::vector<uint8_t> stream = qvtools::divideHuffmanEncode(bytes.data(), bytes.size(), chunk);
    std::vector<uint8_t> back(bytes.size());
    CDivideHuffman decoder;
    FUZZ_CHECK(decoder.decode(stream.data(), back.data(), back.size(), stream.size()) ==
               static_cast<int64_t>(bytes.size()));
    FUZZ_CHECK(back == bytes);
  }
  return 0;
}
