// Pack data files: a fixed index names eight files in data file 0; the fuzz input is that data file,
// either as raw bytes or described (record fields, coded stream headers, data bytes). Opening, whole
// and partial reads, seeks past the end and listings must never crash, and a read never reports more
// bytes than asked for.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "PackWriter.h"
#include "base/Log.h"
#include "middleware/pack/PackReader.h"
#include "middleware/pack/PackStorage.h"

#define FUZZ_CHECK(cond)                                                \
  do {                                                                  \
    if (!(cond)) {                                                      \
      std::fprintf(stderr, "fuzz_pack_data:%d: %s\n", __LINE__, #cond); \
      std::abort();                                                     \
    }                                                                   \
  } while (0)

namespace {

constexpr int kFiles = 8;

void quiet(qv::LogLevel, const char*, void*) {}

const std::vector<uint8_t>& indexImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<qvtools::PackIndexEntry> entries;
    for (int i = 0; i < kFiles; ++i) entries.push_back({"f" + std::to_string(i), static_cast<uint32_t>(i)});
    const std::vector<uint8_t> table = qvtools::packIndexTable(entries);
    return qvtools::packIndexFile(table, static_cast<uint32_t>(table.size()));
  }();
  return image;
}

std::vector<uint8_t> describedDataFile(FuzzedDataProvider& in) {
  qvtools::ByteWriter out;
  out.zeros(12);
  const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, kFiles + 1);
  out.u32(count);
  out.u32(0);
  std::vector<uint8_t> area;
  for (uint32_t i = 0; i < count; ++i) {
    out.zeros(272);
    const bool coded = in.ConsumeBool();
    const uint32_t unpacked = in.ConsumeIntegralInRange<uint32_t>(0, 20000);
    std::vector<uint8_t> bytes;
    if (coded && in.ConsumeBool()) {
      // A coded stream with a described header and descriptors, followed by arbitrary bits.
      const uint32_t chunks = in.ConsumeIntegralInRange<uint32_t>(0, 6);
      qvtools::ByteWriter stream;
      stream.u32(0x1234);
      stream.u32(chunks);
      stream.u32(in.ConsumeIntegralInRange<uint32_t>(0, 9000));
      stream.u32(16 + 12 * chunks + in.ConsumeIntegralInRange<uint32_t>(0, 2));
      for (uint32_t c = 0; c < chunks * 3; ++c) stream.u32(in.ConsumeIntegralInRange<uint32_t>(0, 9000));
      stream.bytes(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 400)));
      bytes = stream.take();
    } else {
      bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 600));
    }
    const uint32_t packed =
        in.ConsumeBool() ? static_cast<uint32_t>(bytes.size()) : in.ConsumeIntegral<uint32_t>();
    const uint32_t offset =
        in.ConsumeBool() ? static_cast<uint32_t>(area.size()) : in.ConsumeIntegral<uint32_t>();
    out.u32(packed);
    out.u32(coded ? unpacked : packed);
    out.u32(coded ? 1 : in.ConsumeIntegral<uint32_t>() & 0xFE);
    out.u32(offset);
    area.insert(area.end(), bytes.begin(), bytes.end());
  }
  out.bytes(area);
  return out.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(&quiet, nullptr);
  FuzzedDataProvider in(data, size);
  // Data files are opened per file, so one reader with its index decoded once serves every input.
  static PackMemoryStorage storage;
  static PackReader reader(storage);
  static const bool mounted = [] {
    storage.add("p.cpk", indexImage());
    return reader.loadIndex("p");
  }();
  FUZZ_CHECK(mounted);
  const bool described = in.ConsumeBool();
  const uint32_t seed = in.ConsumeIntegral<uint32_t>();
  storage.add("p00000.pac", described ? describedDataFile(in) : in.ConsumeRemainingBytes<uint8_t>());

  for (int i = 0; i < kFiles; ++i) {
    const std::string path = "f" + std::to_string(i);
    int32_t h = -1;
    if (!reader.open(path.c_str(), h)) continue;
    uint32_t unpacked = 0;
    FUZZ_CHECK(reader.getSize(h, unpacked));
    const uint32_t length = std::min<uint32_t>(unpacked, 1 << 16);
    std::unique_ptr<uint8_t[]> out(new uint8_t[length + 1]);
    uint32_t got = 0;
    // Whole (when small enough for a buffer here), then partial reads and reads past the end.
    if (reader.read(h, out.get(), length, got)) FUZZ_CHECK(got <= length);
    const uint32_t at = unpacked == 0 ? 0 : seed % unpacked;
    const uint32_t part = std::min<uint32_t>(length, (seed >> 8) % 3000);
    if (reader.seek(h, at) && reader.read(h, out.get(), part, got)) FUZZ_CHECK(got <= part);
    if (reader.read(h, out.get(), part, got)) FUZZ_CHECK(got <= part);
    // Past the end, where a 32-bit position can be (a size near 4 GiB leaves no room after it).
    const uint32_t past = unpacked > UINT32_MAX - 7 ? UINT32_MAX : unpacked + (seed & 7);
    FUZZ_CHECK(reader.seek(h, past));
    FUZZ_CHECK(reader.read(h, out.get(), length, got) && got == 0);
    FUZZ_CHECK(reader.close(h));
  }
  // A listing walks all 65,536 buckets of the fixed index, which costs more than the rest of an input;
  // the files it opens are the eight above. One input in 64, whose top seed bits are 101010, lists.
  int32_t listing = -1;
  if ((seed >> 26) == 0x2A && reader.openDirectory("", listing)) {
    PackDirEntry entry;
    while (reader.readDirectory(listing, entry)) {
    }
    reader.closeDirectory(listing);
  }
  return 0;
}
