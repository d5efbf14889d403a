#include "middleware/pack/DivideHuffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "HuffmanEncoder.h"
#include "LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes decodeAll(const Bytes& stream, size_t capacity, int64_t* result = nullptr) {
  Bytes out(capacity + 1, 0xEE);
  CDivideHuffman decoder;
  const int64_t n = decoder.decode(stream.data(), out.data(), capacity, stream.size());
  if (result != nullptr) *result = n;
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Byte counts 1, 1, 2, 3, 5, 8 ... give a code as deep as there are values, past the lookup table.
Bytes fibonacciBytes(int values) {
  Bytes out;
  uint64_t a = 1, b = 1;
  for (int v = 0; v < values; ++v) {
    out.insert(out.end(), a, static_cast<uint8_t>(v));
    const uint64_t c = a + b;
    a = b;
    b = c;
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(7));
  return out;
}

Bytes sample(const std::string& kind, size_t size) {
  std::mt19937 rng(static_cast<uint32_t>(size) * 31 + static_cast<uint32_t>(kind.size()));
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) {
    if (kind == "random")
      out[i] = static_cast<uint8_t>(rng());
    else if (kind == "repeat")
      out[i] = static_cast<uint8_t>("abcabd"[i % 6]);
    else if (kind == "skewed")
      out[i] = static_cast<uint8_t>(std::min<uint32_t>(rng() % 64, rng() % 64));
    else
      out[i] = static_cast<uint8_t>(i);  // every value
  }
  return out;
}

TEST(DivideHuffman, EqualBytesCodeToTheTreeAlone) {
  const Bytes input(1000, 'A');
  EXPECT_EQ(qvtools::huffmanEncodeChunk(input.data(), input.size()), (Bytes{0x20, 0x80}));
  const Bytes stream = qvtools::divideHuffmanEncode(input.data(), input.size(), 4096);
  ASSERT_EQ(stream.size(), 16u + 12u + 2u);
  EXPECT_EQ(decodeAll(stream, input.size()), input);
}

TEST(DivideHuffman, TwoValuesGiveTheRarerOrSmallerOneTheZeroBit) {
  // Tree "1, leaf, leaf" then the codes: the first leaf is the 0 branch.
  EXPECT_EQ(qvtools::huffmanEncodeChunk(reinterpret_cast<const uint8_t*>("aab"), 3),
            (Bytes{0x98, 0x8C, 0x38}));  // 'b' (rarer) = 0, 'a' = 1
  EXPECT_EQ(qvtools::huffmanEncodeChunk(reinterpret_cast<const uint8_t*>("abab"), 4),
            (Bytes{0x98, 0x4C, 0x4A}));  // equal counts: 'a' (smaller) = 0
}

TEST(DivideHuffman, EmptyStreamHasNoChunks) {
  const Bytes stream = qvtools::divideHuffmanEncode(nullptr, 0, 4096);
  ASSERT_EQ(stream.size(), 16u);
  qv::ByteReader r(stream.data(), stream.size());
  uint32_t count = 99, offset = 0;
  r.u32At(4, count);
  r.u32At(12, offset);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(offset, 16u);
  int64_t n = -1;
  EXPECT_TRUE(decodeAll(stream, 0, &n).empty());
  EXPECT_EQ(n, 0);
}

TEST(DivideHuffman, RoundTripsEveryKindAndChunkEdge) {
  struct Case {
    const char* kind;
    size_t size;
    uint32_t chunk;
  };
  const Case cases[] = {
      {"random", 1, 4096},      {"random", 4095, 4096},  {"random", 4096, 4096},  {"random", 4097, 4096},
      {"random", 100000, 4096}, {"repeat", 50000, 4096}, {"skewed", 70000, 8192}, {"every", 256, 1},
      {"every", 1000, 7},       {"skewed", 9999, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size) + " / " + std::to_string(c.chunk));
    const Bytes input = sample(c.kind, c.size);
    const Bytes stream = qvtools::divideHuffmanEncode(input.data(), input.size(), c.chunk);
    EXPECT_EQ(decodeAll(stream, input.size()), input);
  }
}

// Into a destination said to be zeros already, chunks of zeros alone are left unwritten and listed,
// neighbours joined; a chunk of one other value, or zeros mixed with anything, is written as ever.
TEST(DivideHuffman, ChunksOfZerosAloneAreListedInsteadOfWritten) {
  const size_t chunk = 4096;
  Bytes input(chunk * 6 + 100, 0);
  input[chunk + 5] = 1;                                           // chunk 1: zeros but one byte
  std::fill(input.begin() + chunk * 4, input.begin() + chunk * 5, 'A');  // chunk 4: one other value
  // Chunks 0, 2-3 and 5-6 (the last one short) are zeros alone.
  const Bytes stream = qvtools::divideHuffmanEncode(input.data(), input.size(), chunk);
  Bytes out(input.size(), 0xEE);  // not zeros: shows what was written
  std::vector<ZeroSpan> spans{{1, 1}};  // replaced, not added to
  CDivideHuffman decoder;
  ASSERT_EQ(decoder.decode(stream.data(), out.data(), out.size(), stream.size(), &spans),
            static_cast<int64_t>(input.size()));
  ASSERT_EQ(spans.size(), 3u);
  const size_t expected[3][2] = {{0, chunk}, {chunk * 2, chunk * 2}, {chunk * 5, chunk + 100}};
  std::vector<bool> inSpan(out.size(), false);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spans[i].offset, expected[i][0]) << i;
    EXPECT_EQ(spans[i].length, expected[i][1]) << i;
    std::fill(inSpan.begin() + spans[i].offset, inSpan.begin() + spans[i].offset + spans[i].length, true);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], inSpan[i] ? 0xEE : input[i]) << i;
  }
}

TEST(DivideHuffman, CodesLongerThanTheLookupTableDecode) {
  const Bytes input = fibonacciBytes(24);      // deepest code 23 bits
  for (uint32_t chunk : {1u << 20, 30000u}) {  // one chunk, and three decoded side by side and alone
    const Bytes stream = qvtools::divideHuffmanEncode(input.data(), input.size(), chunk);
    EXPECT_EQ(decodeAll(stream, input.size()), input) << chunk;
  }
}

TEST(DivideHuffman, BitsPastTheCodedBytesReadAsZero) {
  // "aab" codes 'b' as 0, so the bytes asked for beyond the coded ones decode as 'b'.
  const Bytes coded = qvtools::huffmanEncodeChunk(reinterpret_cast<const uint8_t*>("aab"), 3);
  ASSERT_EQ(coded.size(), 3u);
  Bytes out(6, 0);
  CHuffman decoder;
  EXPECT_EQ(decoder.decodeChunk(coded.data(), out.data(), out.size(), coded.size()), 6);
  EXPECT_EQ(std::string(out.begin(), out.end()), "aabbbb");
  EXPECT_EQ(decoder.decodeChunk(coded.data(), out.data(), out.size(), 0), 6);  // tree of one leaf 0
  EXPECT_EQ(out, Bytes(6, 0));
}

// One node per bit, 0 bits past the end: what a chunk must decode to, however it is asked.
Bytes referenceDecode(const Bytes& coded, size_t codedLength, size_t unpackedLength) {
  size_t bit = 0;
  auto take = [&] {
    const size_t byte = bit / 8;
    const int v = byte < codedLength ? (coded[byte] >> (7 - bit % 8)) & 1 : 0;
    ++bit;
    return v;
  };
  std::vector<int> zero, one;
  auto node = [&](auto& self) -> int {
    if (take() == 0) {
      int v = 0;
      for (int i = 0; i < 8; ++i) v = v << 1 | take();
      return v;
    }
    const size_t n = zero.size();
    zero.push_back(0);
    one.push_back(0);
    const int z = self(self);
    zero[n] = z;
    const int o = self(self);
    one[n] = o;
    return 256 + static_cast<int>(n);
  };
  const int root = node(node);
  Bytes out;
  for (size_t i = 0; i < unpackedLength; ++i) {
    int n = root;
    while (n >= 256) n = take() ? one[n - 256] : zero[n - 256];
    out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

// Chunks asking for more bytes than their bits code, cut inside a code or after it, alone and two
// side by side: the bytes past the coded ones come from 0 bits, however deep the all-zeros code lies.
TEST(DivideHuffman, ChunksAskingPastTheirBitsDecodeAsZeroBits) {
  Bytes deep = fibonacciBytes(16);  // codes up to 15 bits; make the all-zeros code the deepest one
  for (auto& b : deep) b = static_cast<uint8_t>(b ^ 0xFF);
  const Bytes inputs[] = {sample("skewed", 3000), deep, Bytes{'a', 'a', 'b'}};
  for (const Bytes& input : inputs) {
    const Bytes coded = qvtools::huffmanEncodeChunk(input.data(), input.size());
    for (size_t cut : {coded.size(), coded.size() * 2 / 3, size_t{40}}) {
      cut = std::min(cut, coded.size());
      for (size_t ask : {input.size() + 1, input.size() + 17, size_t{70000}}) {
        SCOPED_TRACE(std::to_string(input.size()) + " bytes cut to " + std::to_string(cut) + " asked " +
                     std::to_string(ask));
        const Bytes expected = referenceDecode(coded, cut, ask);
        Bytes out(ask + 1, 0xEE);
        CHuffman decoder;
        ASSERT_EQ(decoder.decodeChunk(coded.data(), out.data(), ask, cut), static_cast<int64_t>(ask));
        EXPECT_EQ(out.back(), 0xEE);
        out.pop_back();
        EXPECT_EQ(out, expected);
        // The same chunk twice in one stream, decoded side by side.
        qvtools::ByteWriter w;
        for (uint32_t v : {0x1234u, 2u, static_cast<uint32_t>(ask), 40u}) w.u32(v);
        for (int i = 0; i < 2; ++i) {
          for (uint32_t v : {static_cast<uint32_t>(ask), static_cast<uint32_t>(cut), 0u}) w.u32(v);
        }
        w.bytes(coded);
        Bytes twice = expected;
        twice.insert(twice.end(), expected.begin(), expected.end());
        EXPECT_EQ(decodeAll(w.take(), ask * 2), twice);
      }
    }
  }
}

// A stream of `count` chunks whose header and descriptors are given word by word, then `tail`.
Bytes rawStream(std::vector<uint32_t> words, const Bytes& tail = {}) {
  qvtools::ByteWriter w;
  for (uint32_t v : words) w.u32(v);
  w.bytes(tail);
  return w.take();
}

TEST(DivideHuffman, MalformedStreamsAreRefusedWithAReason) {
  const Bytes leafA = {0x20, 0x80};  // a tree of one leaf 'A'
  struct Case {
    const char* what;
    Bytes stream;
    size_t capacity;
  };
  const Case cases[] = {
      {"header cut", Bytes{0x34, 0x12, 0, 0, 1, 0, 0}, 100},
      {"descriptors past the end", rawStream({0x1234, 2, 10, 40, 10, 2, 0}, leafA), 100},
      {"huge chunk count", rawStream({0x1234, 0xFFFFFFFF, 10, 28, 10, 2, 0}, leafA), 100},
      {"chunk size 0", rawStream({0x1234, 1, 0, 28, 0, 2, 0}, leafA), 100},
      {"data offset inside descriptors", rawStream({0x1234, 1, 10, 20, 10, 2, 0}, leafA), 100},
      {"data offset past the end", rawStream({0x1234, 1, 10, 31, 10, 2, 0}, leafA), 100},
      {"chunk longer than chunk size", rawStream({0x1234, 1, 10, 28, 11, 2, 0}, leafA), 100},
      {"coded bytes past the end", rawStream({0x1234, 1, 10, 28, 10, 3, 0}, leafA), 100},
      {"coded offset past the end", rawStream({0x1234, 1, 10, 28, 10, 2, 1}, leafA), 100},
      {"offset + length wraps", rawStream({0x1234, 1, 10, 28, 10, 2, 0xFFFFFFFF}, leafA), 100},
      {"destination too small", rawStream({0x1234, 2, 10, 40, 10, 2, 0, 10, 2, 0}, leafA), 15},
      {"tree of too many nodes", rawStream({0x1234, 1, 10, 28, 10, 64, 0}, Bytes(64, 0xFF)), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::LogCapture log;
    int64_t n = 0;
    decodeAll(c.stream, c.capacity, &n);
    EXPECT_EQ(n, -1);
    EXPECT_GE(log.count(qv::LogLevel::Warn), 1u);
  }
  // Chunks may share coded bytes: each descriptor is checked on its own.
  int64_t n = 0;
  EXPECT_EQ(decodeAll(rawStream({0x1234, 2, 10, 40, 10, 2, 0, 10, 2, 0}, leafA), 20, &n), Bytes(20, 'A'));
}

TEST(DivideHuffman, RandomAccessNeedsFullChunksAndTheStatedSize) {
  const Bytes leafA = {0x20, 0x80};
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    uint64_t unpacked;
    bool ok;
  };
  const Case cases[] = {
      {"full then short", {0x1234, 2, 10, 40, 10, 2, 0, 5, 2, 0}, 15, true},
      {"short middle chunk", {0x1234, 2, 10, 40, 5, 2, 0, 10, 2, 0}, 15, false},
      {"count does not cover size", {0x1234, 1, 10, 28, 10, 2, 0}, 15, false},
      {"last chunk empty", {0x1234, 2, 10, 40, 10, 2, 0, 0, 2, 0}, 10, false},
      {"no chunks for no bytes", {0x1234, 0, 10, 16}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::LogCapture log;
    const Bytes s = rawStream(c.words, leafA);
    HuffmanChunkTable t;
    EXPECT_EQ(t.loadForRandomAccess(s.data(), s.size(), s.size(), c.unpacked), c.ok);
  }
}

}  // namespace
