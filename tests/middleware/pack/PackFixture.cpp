/*
 * Makes repeatable test bytes, packs them through the project's writer into memory instead of onto
 * disk, and decodes an index table so that tests can alter it.
 */
#include "PackFixture.h"

#include <random>

#include "base/ByteReader.h"
#include "middleware/pack/DivideHuffman.h"

namespace packtest {

Bytes randomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Bytes repetitiveBytes(size_t size) {
  static const char kPhrase[] = "the quick brown fox jumps over the lazy dog ";
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t block = i / 10000;
    // Blocks 0, 3, 6 and so on are filled with their block number, so byte 30000 is 3; byte 10000
    // lies in block 1 and takes phrase character 10000 % 44 = 12, an 'o'.
    out[i] = block % 3 == 0 ? static_cast<uint8_t>(block)
                            : static_cast<uint8_t>(kPhrase[i % (sizeof kPhrase - 1)]);
  }
  return out;
}

bool buildPack(PackMemoryStorage& storage, const std::string& base, const FileList& files,
               const qvtools::PackWriterOptions& options) {
  qvtools::PackWriter writer(options);
  for (const auto& [path, bytes] : files)
    if (!writer.addFile(path, bytes)) return false;
  return writer.emit(base, [&](const std::string& path, Bytes bytes) {
    storage.add(path, std::move(bytes));
    return true;
  });
}

Bytes decodeIndexTable(const Bytes& cpk) {
  qv::ByteReader r(cpk.data(), cpk.size());
  uint32_t coded = 0, size = 0;
  r.u32At(4, coded);
  r.u32At(8, size);
  Bytes table(size);
  CDivideHuffman decoder;
  // The coded stream follows the 16-byte header, whose words at 4 and 8 gave the two lengths.
  decoder.decode(cpk.data() + 16, table.data(), table.size(), coded);
  return table;
}

}  // namespace packtest
