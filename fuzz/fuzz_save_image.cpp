// The checks and repairs a load runs on a save image from elsewhere. The input edits a sound image:
// each 8 bytes are an image offset and a u32 written there, so a short input reaches any count or
// id; the input is also checked whole, as a short buffer. After the repair the image must pass, and
// the scramble must undo itself; the leader and location label of the image are read safely. The
// image is read as it stands: no database or game state is started.
//
// The image is 858 KiB, so the target keeps one and sets it back from the writer's copy with memcpy
// for each input, and runs the scramble over at most 4 KiB of it: every word count up to the limit
// runs the same loop (a stored image counts them all), and counts past it are refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SaveImageWriter.h"
#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}

uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  char reason[64];
  if (dbSaveImageCheck(data, size, reason, sizeof reason) == DbImageCheck::kOk) std::abort();  // always short

  static const std::vector<uint8_t> base = qvtools::writeSaveImage(qvtools::SaveImageSpec{});
  static std::vector<uint8_t> image(base.size());
  static std::vector<uint8_t> before(base.size());
  std::memcpy(image.data(), base.data(), base.size());
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const size_t offset = word(data + i) % (kDbSaveImageSize - 3);
    dbImageSetU32(image.data(), offset, word(data + i + 4));
  }
  const DbImageCheck check = dbSaveImageCheck(image.data(), image.size(), reason, sizeof reason);
  if (check != DbImageCheck::kOk && reason[0] == '\0') std::abort();
  const bool headerOk = check != DbImageCheck::kTooSmall && check != DbImageCheck::kStatus &&
                        check != DbImageCheck::kSizeWord;
  if (headerOk) {
    dbSaveImageRepairRanges(image.data());
    if (dbSaveImageCheck(image.data(), image.size()) != DbImageCheck::kOk) std::abort();
  }

  // The save menu reads the leader and the location label of a stored image.
  if (const stChara* leader = dbImageGetLeader(image.data())) {
    if (static_cast<uint32_t>(dbCharaGetId(leader)) != dbImageGetU32(image.data(), dbimg::kLeader)) std::abort();
  }
  char label[40];
  dbImageFormatLocation(image.data(), label, sizeof label);
  if (std::memchr(label, 0, sizeof label) == nullptr) std::abort();

  constexpr uint32_t kLimit = (kDbSaveImageSize - dbimg::kHeaderSize) / 4;
  constexpr uint32_t kRoundTripWords = 1024;
  uint32_t words = dbImageGetU32(image.data(), dbimg::kScrambleWords);
  if (words <= kLimit) {
    if (words > kRoundTripWords) {
      words = kRoundTripWords;
      dbImageSetU32(image.data(), dbimg::kScrambleWords, words);
    }
    const size_t end = dbimg::kHeaderSize + size_t{4} * words;
    std::memcpy(before.data(), image.data(), end);
    dbUnscrambleSave(image.data());
    dbUnscrambleSave(image.data());
    if (std::memcmp(image.data(), before.data(), end) != 0) std::abort();
  } else if (dbUnscrambleSave(image.data())) {
    std::abort();
  }
  return 0;
}
