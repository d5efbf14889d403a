// Pack archives: the Huffman decoder against zlib's inflate of the same bytes, whole-file reads
// through the pack file system against plain reads of the same data files, and random 4 KiB reads
// of a coded file (which must decode only the chunks they touch).
// QV_PACK_BENCH_MB sets the size of the large pack (default 256) for a quicker run.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "HuffmanEncoder.h"
#include "PackWriter.h"
#include "base/ByteReader.h"
#include "middleware/pack/DivideHuffman.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/File.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sample data of three kinds: 0 skewed bytes (like packed tables and vertex data), 1 text, 2 random.
// The codec race uses the first two: random bytes are stored by both formats (zlib's stored blocks,
// a stored file in a pack), so there is nothing to decode.
Bytes sample(int kind, size_t size) {
  std::mt19937 rng(1234 + kind);
  Bytes out(size);
  if (kind == 0) {
    std::geometric_distribution<int> g(0.08);
    for (auto& b : out) b = static_cast<uint8_t>(std::min(g(rng), 255));
  } else if (kind == 1) {
    static const char* kWords[] = {"the ",   "party ",  "moves ", "to ",    "a ",      "town ",
                                   "where ", "battle ", "and ",   "event ", "scenes ", "wait, ",
                                   "said ",  "Velq. ",  "of ",    "\n"};
    size_t i = 0;
    while (i < size) {
      const char* w = kWords[rng() % 16];
      for (; *w != '\0' && i < size; ++w) out[i++] = static_cast<uint8_t>(*w);
    }
  } else {
    for (auto& b : out) b = static_cast<uint8_t>(rng());
  }
  return out;
}

const char* kindName(int kind) { return kind == 0 ? "skewed" : kind == 1 ? "text" : "random"; }

constexpr size_t kCodecBytes = 8 << 20;
constexpr uint32_t kChunk = 0x10000;

void BM_HuffmanDecode(benchmark::State& state) {
  const Bytes plain = sample(static_cast<int>(state.range(0)), kCodecBytes);
  const Bytes coded = qvtools::divideHuffmanEncode(plain.data(), plain.size(), kChunk);
  Bytes out(plain.size());
  for (auto _ : state) {
    CDivideHuffman decoder;
    benchmark::DoNotOptimize(decoder.decode(coded.data(), out.data(), out.size(), coded.size()));
    benchmark::ClobberMemory();
  }
  if (out != plain) state.SkipWithError("decoded bytes differ");
  state.SetLabel(std::string(kindName(static_cast<int>(state.range(0)))) + ", ratio " +
                 std::to_string(static_cast<double>(coded.size()) / static_cast<double>(plain.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_HuffmanDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A chunk of a few coded bytes that asks for 64 KiB: everything past its bits comes from 0 bits, so
// the cost should be a fill, not a decode per byte (hostile streams and the fuzzer make these).
void BM_HuffmanChunkPastItsBits(benchmark::State& state) {
  const Bytes plain = sample(1, 64);
  const Bytes coded = qvtools::huffmanEncodeChunk(plain.data(), plain.size());
  Bytes out(0x10000);
  for (auto _ : state) {
    CHuffman decoder;
    benchmark::DoNotOptimize(decoder.decodeChunk(coded.data(), out.data(), out.size(), coded.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_HuffmanChunkPastItsBits);

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes plain = sample(static_cast<int>(state.range(0)), kCodecBytes);
  uLongf codedSize = compressBound(plain.size());
  Bytes coded(codedSize);
  compress2(coded.data(), &codedSize, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
  coded.resize(codedSize);
  Bytes out(plain.size());
  for (auto _ : state) {
    uLongf outSize = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &outSize, coded.data(), coded.size()));
    benchmark::ClobberMemory();
  }
  if (out != plain) state.SkipWithError("inflated bytes differ");
  state.SetLabel(std::string(kindName(static_cast<int>(state.range(0)))) + ", ratio " +
                 std::to_string(static_cast<double>(coded.size()) / static_cast<double>(plain.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A large pack on disk, written once per process: stored files of 64 KiB to 4 MiB; and a pack of its
// own with one coded file for the random reads.
struct LargePack {
  std::string dir;
  std::string base;
  std::string codedBase;
  std::vector<std::string> paths;
  uint32_t dataFiles = 0;
  uint64_t bytes = 0;
  size_t largest = 0;
  Bytes coded;
  // Where each file's bytes lie, from the records, for the baseline.
  struct Range {
    uint32_t dataFile;
    uint64_t offset;
    int64_t size;
  };
  std::vector<Range> ranges;

  LargePack() {
    const char* env = std::getenv("QV_PACK_BENCH_MB");
    const uint64_t total = (env != nullptr ? std::strtoull(env, nullptr, 10) : 256) << 20;
    dir =
        (std::filesystem::temp_directory_path() / ("qv-pack-bench-" + std::to_string(std::random_device()())))
            .string();
    std::filesystem::create_directories(dir);
    base = dir + "/BENCH";
    qvtools::PackWriter writer({qvtools::PackCoding::Store, kChunk, 1ull << 30});
    std::mt19937 rng(5);
    for (int i = 0; bytes < total; ++i) {
      const size_t size = std::min<uint64_t>((64u << 10) + rng() % (4u << 20), total - bytes);
      const Bytes data = sample(i % 3, size);
      paths.push_back("data/" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".bin");
      writer.addFile(paths.back(), data);
      bytes += size;
      largest = std::max(largest, size);
    }
    writer.write(base);
    dataFiles = writer.dataFileCount();
    // The writer puts each file's path in the open part of its record; files are placed in order.
    for (uint32_t i = 0; i < dataFiles; ++i) {
      Bytes data;
      platform::os::readWholeFile(qvtools::packDataFileName(base, i), data);
      qv::ByteReader r(data.data(), data.size());
      uint32_t count = 0;
      r.u32At(12, count);
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t size = 0, offset = 0;
        r.u32At(20 + k * 288 + 272, size);
        r.u32At(20 + k * 288 + 284, offset);
        ranges.push_back({i, 20 + uint64_t{count} * 288 + offset, size});
      }
    }
    codedBase = dir + "/CODED";
    coded = sample(1, 32 << 20);
    qvtools::PackWriter codedWriter({qvtools::PackCoding::Huffman, kChunk});
    codedWriter.addFile("movie/stream.bin", coded);
    codedWriter.write(codedBase);
  }
  ~LargePack() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

LargePack& largePack() {
  static LargePack pack;
  return pack;
}

void BM_PackReadEveryFile(benchmark::State& state) {
  LargePack& pack = largePack();
  PackFileSystem fs;
  if (!fs.Mount(pack.base.c_str())) state.SkipWithError("mount failed");
  Bytes buffer(pack.largest);
  for (auto _ : state) {
    for (const std::string& path : pack.paths) {
      int32_t h = -1;
      uint32_t size = 0, got = 0;
      if (!fs.Open(path.c_str(), h) || !fs.GetSize(h, size) || size > buffer.size() ||
          !fs.Read(h, buffer.data(), size, got))
        state.SkipWithError("read failed");
      fs.Close(h);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pack.bytes));
}
BENCHMARK(BM_PackReadEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same bytes read straight from the data files with the platform's file calls, file
// by file in the same order, so only the pack file system's own work differs.
void BM_PlainReadSameBytes(benchmark::State& state) {
  LargePack& pack = largePack();
  std::vector<platform::os::File> files(pack.dataFiles);
  for (uint32_t i = 0; i < pack.dataFiles; ++i)
    if (!files[i].open(qvtools::packDataFileName(pack.base, i), platform::os::FileMode::Read))
      state.SkipWithError("open failed");
  Bytes buffer(pack.largest);
  for (auto _ : state) {
    for (const LargePack::Range& r : pack.ranges)
      if (files[r.dataFile].readAt(r.offset, buffer.data(), r.size) != r.size)
        state.SkipWithError("read failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pack.bytes));
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackRandomReads4K(benchmark::State& state) {
  LargePack& pack = largePack();
  PackFileSystem fs;
  int32_t h = -1;
  if (!fs.Mount(pack.codedBase.c_str()) || !fs.Open("movie/stream.bin", h))
    state.SkipWithError("open failed");
  std::mt19937 rng(9);
  Bytes buffer(4096);
  const uint64_t before = fs.ChunksDecoded();
  for (auto _ : state) {
    uint32_t got = 0;
    fs.Seek(h, rng() % static_cast<uint32_t>(pack.coded.size() - 4096));
    fs.Read(h, buffer.data(), 4096, got);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Chunks of 64 KiB: a 4 KiB read touches one chunk, or two across a boundary.
  state.counters["chunks_per_read"] =
      static_cast<double>(fs.ChunksDecoded() - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
  fs.Close(h);
}
BENCHMARK(BM_PackRandomReads4K);

}  // namespace
