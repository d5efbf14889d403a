// Pack indexes: either the fuzz input is a whole ".cpk" file, or it describes the decoded table (bucket
// ranges and entry paths) that the target codes into one. Mounting, lookups, listings and entry walks
// must never crash, whatever the table says. A described table is coded in small chunks, so the few
// chunks that hold something are all that is coded and decoded in full: the 512 KiB of empty buckets
// around them are one repeated chunk.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "PackWriter.h"
#include "base/Log.h"
#include "middleware/pack/PackReader.h"
#include "middleware/pack/PackStorage.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// Small chunks: only the chunks that hold entries are coded bit by bit, so the smaller they are the
// less each input costs to code and to decode.
constexpr uint32_t kChunkSize = 512;

std::vector<uint8_t> describedIndex(FuzzedDataProvider& in) {
  std::vector<qvtools::PackIndexEntry> entries;
  const int count = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < count; ++i) {
    std::string path = in.ConsumeRandomLengthString(300);
    entries.push_back({std::move(path), in.ConsumeIntegral<uint32_t>()});
  }
  // The table is 512 KiB at least: one buffer serves every input, so no new memory is touched.
  static std::vector<uint8_t> table;
  qvtools::packIndexTable(entries, table);
  // Overwrite a few bucket words and entry bytes with whatever comes next.
  const int edits = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < edits && !table.empty(); ++i) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, table.size() - 1);
    table[at] = in.ConsumeIntegral<uint8_t>();
  }
  const uint32_t declared =
      in.ConsumeBool() ? static_cast<uint32_t>(table.size()) : in.ConsumeIntegral<uint32_t>();
  return qvtools::packIndexFile(table, declared, kChunkSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(&quiet, nullptr);
  FuzzedDataProvider in(data, size);
  // One reader remounts for every input, as a game that changes packs would: its kept table buffer
  // spares each input the mapping and faulting in of half a megabyte.
  static PackMemoryStorage storage;
  static PackReader reader(storage);
  std::vector<std::string> probes;
  if (in.ConsumeBool()) {
    storage.add("p.cpk", describedIndex(in));
  } else {
    storage.add("p.cpk", in.ConsumeRemainingBytes<uint8_t>());
  }
  for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) probes.push_back(in.ConsumeRandomLengthString(300));

  // What an input opens is let go within it: an input that leaves more blocks allocated than it
  // freed is run once more by the fuzzer to look for a leak.
  struct Unmount {
    ~Unmount() { reader.unload(); }
  } unmount;
  if (!reader.loadIndex("p")) return 0;
  std::vector<std::string> paths;
  reader.listEntries(paths);
  paths.insert(paths.end(), probes.begin(), probes.end());
  paths.push_back("");
  bool listed = false;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    int32_t h = -1;
    if (reader.open(path.c_str(), h)) reader.close(h);
    // Only the first probe that names a folder (ending in a separator; "/" is the root) is listed.
    int32_t listing = -1;
    const bool folder = !path.empty() && (path.back() == '/' || path.back() == '\\');
    if (folder && !listed && i + 1 < paths.size() && reader.openDirectory(path.c_str(), listing)) {
      listed = true;
      PackDirEntry entry;
      for (int n = 0; n < 64 && reader.readDirectory(listing, entry); ++n) {
      }
      reader.closeDirectory(listing);
    }
  }
  return 0;
}
