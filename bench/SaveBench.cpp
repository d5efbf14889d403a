// Saving and loading one slot (the game's 878,576-byte image with its slot file: two digests, pending
// files, syncs and the switch) against a plain write with fsync and a plain read of the same bytes in
// the same folder. The ratio of the two is the cost of the slot format and the crash-safe switch.
// QV_SAVE_BENCH_DIR picks the folder (default: a new one under the system's temporary folder), so the
// disk of the real store can be measured.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "SlotFileWriter.h"
#include "platform/os/File.h"
#include "platform/store/Store.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"

namespace {

constexpr size_t kImageSize = 878576;

struct BenchStore {
  std::string folder;
  std::vector<uint8_t> image = qvtools::writeSequencedImage(1, kImageSize);
  std::vector<uint8_t> info = qvtools::writeSlotInfo(qvtools::SlotInfoSpec{});
  bool open = false;

  BenchStore() {
    const char* chosen = std::getenv("QV_SAVE_BENCH_DIR");
    folder = chosen != nullptr && chosen[0] != '\0'
                 ? std::string(chosen)
                 : (std::filesystem::temp_directory_path() / ("qv-save-bench-" + std::to_string(std::random_device{}())))
                       .string();
    platform::store::storeSetFolder(folder);
    open = platform::store::storeOpen();
  }
  ~BenchStore() {
    platform::store::storeClose();
    if (std::getenv("QV_SAVE_BENCH_DIR") == nullptr) std::filesystem::remove_all(folder);
  }
};

BenchStore& benchStore() {
  static BenchStore store;
  return store;
}

void BM_SaveSlot(benchmark::State& state) {
  BenchStore& s = benchStore();
  if (!s.open) {
    state.SkipWithError("no store folder");
    return;
  }
  for (auto _ : state) {
    if (saveWriteSlotImage(0, s.info.data(), s.image.data(), s.image.size()) != SaveWrite::Ok) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteWithFsync(benchmark::State& state) {
  BenchStore& s = benchStore();
  const std::string path = s.folder + "/plain.bin";
  for (auto _ : state) {
    platform::os::File file;
    if (!file.open(path, platform::os::FileMode::Write) ||
        file.write(s.image.data(), s.image.size()) != static_cast<int64_t>(s.image.size()) || !file.sync()) {
      state.SkipWithError("plain write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_PlainWriteWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSlot(benchmark::State& state) {
  BenchStore& s = benchStore();
  if (!s.open || saveWriteSlotImage(0, s.info.data(), s.image.data(), s.image.size()) != SaveWrite::Ok) {
    state.SkipWithError("no slot to load");
    return;
  }
  std::vector<uint8_t> info(kSlotInfoSize), image;
  for (auto _ : state) {
    if (saveLoadSlot(0, info.data(), image) != SlotState::Usable) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state) {
  BenchStore& s = benchStore();
  const std::string path = s.folder + "/plain.bin";
  if (!platform::os::writeWholeFileAtomic(path, s.image.data(), s.image.size())) {
    state.SkipWithError("no file to read");
    return;
  }
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (!platform::os::readWholeFile(path, bytes)) {
      state.SkipWithError("plain read failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
