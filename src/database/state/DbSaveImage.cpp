// The save image: field access, the load checks, the lifecycle copies, the scramble, play time, the
// save title and the variable and flag arrays.

#include "database/state/DbSaveImage.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/util/Random.h"
#include "runtime/util/TimeStopWatch.h"

namespace {

int32_t (*gSceneModeSource)() = nullptr;

uint8_t* liveImage() { return dbGetSaveImage(); }
// Can still be null when there is no live image either, so callers test the result again.
const uint8_t* imageOrLive(const uint8_t* image) { return image != nullptr ? image : dbGetSaveImage(); }

// The room left above b is compared first, because a + b could itself wrap. With a = 4294967290
// and b = 10 the limit is 4294967285, so the result is UINT32_MAX instead of 4.
uint32_t saturatingAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

bool flagIndexOk(const char* what, int32_t n, int32_t count) {
  if (n >= 0 && n < count) return true;
  QV_LOG_WARN("database: %s %d is outside 0..%d", what, n, count - 1);
  return false;
}

// Flags are packed 32 to a word, lowest bit first. Game flag 37 lies in the second word (offset
// 2076 + 4 = 2080) at bit 5, mask 0x20. The whole word is read, changed and written back, so its
// other 31 flags keep their state. The range check has to come first, as a negative n would give a
// bad offset and shift.
void setBit(size_t offset, const char* what, int32_t count, int32_t n, int32_t set) {
  uint8_t* image = liveImage();
  if (image == nullptr || !flagIndexOk(what, n, count)) return;
  const size_t word = offset + static_cast<size_t>(n / 32) * 4;
  uint32_t v = dbImageGetU32(image, word);
  const uint32_t mask = 1u << (n % 32);
  v = set != 0 ? (v | mask) : (v & ~mask);
  dbImageSetU32(image, word, v);
}

// A result of 0 can mean a cleared flag, a refused index or no image; only the refused index
// leaves a log line.
int32_t getBit(size_t offset, const char* what, int32_t count, int32_t n) {
  const uint8_t* image = liveImage();
  if (image == nullptr || !flagIndexOk(what, n, count)) return 0;
  return static_cast<int32_t>((dbImageGetU32(image, offset + static_cast<size_t>(n / 32) * 4) >> (n % 32)) & 1u);
}

// Takes null so that callers can hand over a clock getter's result unchecked.
void saveImageStopClock(CTimeStopWatch* clock) {
  if (clock == nullptr) return;
  clock->Pause();
  clock->Stop();
}

}  // namespace

void dbSetSceneModeSource(int32_t (*source)()) { gSceneModeSource = source; }
int32_t dbGetSceneMode() { return gSceneModeSource != nullptr ? gSceneModeSource() : 0; }

void dbClearSaveData() {
  uint8_t* image = liveImage();
  if (image == nullptr) return;
  saveImageStopClock(dbGetPlayClock());
  saveImageStopClock(dbGetRunClock());
  std::memset(image, 0, kDbSaveImageSize);
  // The settings are the last 28 bytes of the image (878548 + 28 = 878576), so the memset has just
  // zeroed them. Resetting them earlier would be undone by it.
  dbResetSettings();
}

size_t dbGetSaveImageSizeForSave() { return kDbSaveImageSize; }

void dbStoreSaveData(uint8_t* destination) {
  uint8_t* image = liveImage();
  if (image == nullptr || destination == nullptr) return;
  // Called for its side effect: it writes the play clock into the live image. Without it the copy
  // would carry the time of the last such call.
  dbGetPlayTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::memcpy(destination, image, kDbSaveImageSize);
}

bool dbCopySaveImageForSave(uint8_t* buffer, size_t size) {
  // The live image is tested here as well because dbStoreSaveData returns silently without one,
  // and this function would then report success for a buffer nobody filled.
  if (buffer == nullptr || size < kDbSaveImageSize || liveImage() == nullptr) return false;
  dbStoreSaveData(buffer);
  // The header marks go into the copy, not the live image. They must follow the whole-image copy,
  // which would overwrite them. Status 0 and the full size are what the load check asks for.
  dbImageSetU16(buffer, dbimg::kStatus, 0);
  dbImageSetU32(buffer, dbimg::kImageSize, static_cast<uint32_t>(kDbSaveImageSize));
  dbImageSetI32(buffer, dbimg::kSceneMode, dbGetSceneMode());
  return true;
}

// Copies the image in, repairs it, and only then sets the clock and applies the settings from it.
// With resetRunClock false the run clock is left as it is.
void dbLoadSaveData(const uint8_t* image, bool resetRunClock) {
  uint8_t* live = liveImage();
  if (live == nullptr || image == nullptr) return;
  // Passing the live image itself is allowed and applies it again in place; memcpy must not be
  // given overlapping ranges.
  if (live != image) std::memcpy(live, image, kDbSaveImageSize);
  dbSaveImageRepairRanges(live);
  if (CTimeStopWatch* play = dbGetPlayClock()) {
    const size_t t = dbimg::kPlayTime;
    play->SetTime(dbImageGetU32(live, t), dbImageGetU32(live, t + 4), dbImageGetU32(live, t + 8),
                  dbImageGetU32(live, t + 12), dbImageGetU32(live, t + 16), dbImageGetU32(live, t + 20));
  }
  if (resetRunClock) saveImageStopClock(dbGetRunClock());
  dbApplySettings();
  // Lifts the hold that dbApplySaveImage or dbOnGameOver put on the notice.
  dbHoldMissionNotice(false);
}

bool dbApplySaveImage(const uint8_t* buffer, size_t size, bool full) {
  if (!dbCoreExists()) return false;
  dbHoldMissionNotice(true);
  char reason[96];
  const DbImageCheck check = dbSaveImageCheck(buffer, size, reason, sizeof(reason));
  // Only the header failures refuse the buffer. A bad list count or id goes on, since
  // dbLoadSaveData repairs those in the live copy.
  if (check == DbImageCheck::kTooSmall || check == DbImageCheck::kStatus || check == DbImageCheck::kSizeWord) {
    QV_LOG_ERROR("database: the save image is refused (%s: %s)", dbImageCheckName(check), reason);
    return false;
  }
  // Runs while the live image still holds the old state, before the copy replaces it.
  if (full) dbEndLayersForFullLoad();
  dbLoadSaveData(buffer, full);
  return true;
}

void dbOnGameOver() {
  mmBgmStopAll(0);
  mmVoiceStopAll(0);
  mmSeStopAll(0);
  dbHoldMissionNotice(true);
}

// Seed and word count are stored in the header, which the XOR skips, so they stay readable for the
// way back. A full image gives (878576 - 24) / 4 = 219638 words; one to three odd bytes at the end
// would stay as they are. The scene mode at offset 24 is the first scrambled word, so it can only
// be read before scrambling or after undoing it.
bool dbScrambleSave(uint8_t* buffer, size_t size) {
  if (buffer == nullptr || size < dbimg::kHeaderSize) return false;
  const uint32_t seed = randGet();
  const uint32_t words = static_cast<uint32_t>((size - dbimg::kHeaderSize) / 4);
  dbImageSetU32(buffer, dbimg::kScrambleSeed, seed);
  dbImageSetU32(buffer, dbimg::kScrambleWords, words);
  dbImageScrambleWords(buffer, seed, words);
  return true;
}

// Reads the word kept in the live image. A save records the current mode only in its copy, so this
// can differ from dbGetSceneMode.
int32_t dbGetSavedSceneMode() {
  const uint8_t* image = liveImage();
  return image != nullptr ? dbImageGetI32(image, dbimg::kSceneMode) : 0;
}

// Modes 3 to 7 count as the field; 2 and 8 are outside, and so is having no image at all.
bool dbImageIsOutsideField(const uint8_t* image) {
  image = imageOrLive(image);
  if (image == nullptr) return true;
  const int32_t mode = dbImageGetI32(image, dbimg::kSceneMode);
  return !(mode >= 3 && mode <= 7);
}

uint16_t dbImageGetLastSlot(const uint8_t* image) {
  image = imageOrLive(image);
  return image != nullptr ? dbImageGetU16(image, dbimg::kLastSlot) : 0;
}

void dbSetLastSlot(uint8_t* image, uint16_t value) {
  if (image == nullptr) image = liveImage();
  if (image != nullptr) dbImageSetLastSlot(image, value);
}

void dbAddSaveCount(uint8_t* image, uint32_t n) {
  if (image == nullptr) image = liveImage();
  if (image != nullptr) dbImageAddSaveCount(image, n);
}

void dbAddSecondCounter(uint8_t* image, uint32_t n) {
  if (image == nullptr) image = liveImage();
  if (image != nullptr) {
    dbImageSetU32(image, dbimg::kSecondCounter, saturatingAdd(dbImageGetU32(image, dbimg::kSecondCounter), n));
  }
}

// The pointer leads into the image and is no copy, so the text changes when the image does.
const char* dbImageGetSaveTitle(const uint8_t* image) {
  image = imageOrLive(image);
  return image != nullptr ? reinterpret_cast<const char*>(image + dbimg::kSaveTitle) : "";
}

// Formats the stored words, not the running clock; for the live image they are as fresh as the
// last dbGetPlayTime or load. 12 h 5 min 9 s ends in "12:05:09", with the hours padded to five
// places. False is also returned when the text was cut to fit.
bool dbImageFormatPlayTime(const uint8_t* image, char* buffer, size_t size) {
  image = imageOrLive(image);
  if (image == nullptr || buffer == nullptr || size == 0) return false;
  const size_t t = dbimg::kPlayTime;
  const int n = std::snprintf(buffer, size, "Play time  %5u:%02u:%02u", dbImageGetU32(image, t),
                              dbImageGetU32(image, t + 4), dbImageGetU32(image, t + 8));
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool dbImageFormatCycle(const uint8_t* image, char* buffer, size_t size) {
  image = imageOrLive(image);
  if (image == nullptr || buffer == nullptr || size == 0) return false;
  const uint32_t cycles = dbImageGetU32(image, dbStatOffset(DbStat::CycleCount));
  if (cycles == 0) return false;
  const char* pattern = dbGetStrSystem(36);
  dbFormatNumberPattern(pattern != nullptr ? pattern : "%u", cycles, buffer, size);
  return true;
}

void dbUnlockEventAchievement(int32_t eventId) {
  switch (eventId) {
    case 1110: dbUnlockTrophy(26); break;
    case 1117: dbUnlockTrophy(12); break;
    case 1126: dbUnlockTrophy(11); break;
    case 1137: dbUnlockTrophy(13); break;
    default: break;
  }
}

// Pauses nest through a shared count, so each needs its own resume. After two pauses the first
// resume lowers the count to 1 and leaves the clocks stopped; the second reaches 0 and runs them.
void dbPausePlayTime() {
  uint32_t* count = dbGetPauseCount();
  if (count == nullptr) return;
  // Wrapping to 0 would make the clocks look unpaused, so the count stays at its top.
  if (*count != UINT32_MAX) ++*count;
  if (CTimeStopWatch* c = dbGetPlayClock()) c->Pause();
  if (CTimeStopWatch* c = dbGetRunClock()) c->Pause();
}

void dbResumePlayTime() {
  uint32_t* count = dbGetPauseCount();
  if (count == nullptr) return;
  // A resume without a pause keeps the count at 0 instead of wrapping to a huge one, and still
  // runs the clocks.
  if (*count != 0) --*count;
  if (*count != 0) return;
  if (CTimeStopWatch* c = dbGetPlayClock()) c->Run();
  if (CTimeStopWatch* c = dbGetRunClock()) c->Run();
}

// More than a getter: it also writes the six values into the live image, which dbStoreSaveData
// relies on. Null outputs are skipped, so it can be called for that effect alone.
void dbGetPlayTime(uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* us, uint32_t* ns) {
  uint32_t v[6] = {};
  if (CTimeStopWatch* c = dbGetPlayClock()) c->GetTime(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  if (uint8_t* image = liveImage()) {
    for (int i = 0; i < 6; ++i) dbImageSetU32(image, dbimg::kPlayTime + static_cast<size_t>(i) * 4, v[i]);
  }
  uint32_t* out[6] = {h, m, s, ms, us, ns};
  for (int i = 0; i < 6; ++i) {
    if (out[i] != nullptr) *out[i] = v[i];
  }
}

// Unlike the play time, nothing is written to the image here.
void dbGetRunTime(uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* us, uint32_t* ns) {
  uint32_t v[6] = {};
  if (CTimeStopWatch* c = dbGetRunClock()) c->GetTime(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  uint32_t* out[6] = {h, m, s, ms, us, ns};
  for (int i = 0; i < 6; ++i) {
    if (out[i] != nullptr) *out[i] = v[i];
  }
}

bool dbSetSaveTitle(const char* text) {
  uint8_t* image = liveImage();
  if (image == nullptr || text == nullptr) return true;
  const size_t n = std::strlen(text);
  // The longest accepted title is 47 bytes, which leaves one for the terminator.
  if (n >= dbimg::kSaveTitleSize) return true;
  // Zeroing the field removes the rest of a longer old title and supplies the terminator, which
  // the memcpy of n bytes leaves out. The text must therefore not point into this field.
  std::memset(image + dbimg::kSaveTitle, 0, dbimg::kSaveTitleSize);
  std::memcpy(image + dbimg::kSaveTitle, text, n);
  return true;
}

const char* dbGetSaveTitle() { return dbImageGetSaveTitle(nullptr); }

// The 512 words run from offset 28 to 2076, where the game flags begin, so the index check also
// protects the flags.
void dbSetGameVar(int32_t index, int32_t value) {
  uint8_t* image = liveImage();
  if (image == nullptr || !flagIndexOk("game variable", index, dbimg::kGameVarCount)) return;
  dbImageSetI32(image, dbimg::kGameVars + static_cast<size_t>(index) * 4, value);
}

int32_t dbGetGameVar(int32_t index) {
  const uint8_t* image = liveImage();
  if (image == nullptr || !flagIndexOk("game variable", index, dbimg::kGameVarCount)) return 0;
  return dbImageGetI32(image, dbimg::kGameVars + static_cast<size_t>(index) * 4);
}

// Stores the bit pattern, not a rounded number: 1.0f is kept as 0x3F800000, which dbGetGameVar
// would return as 1065353216. Each variable must be read back the way it was written.
void dbSetGameVarFloat(int32_t index, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  dbSetGameVar(index, static_cast<int32_t>(bits));
}

float dbGetGameVarFloat(int32_t index) {
  const uint32_t bits = static_cast<uint32_t>(dbGetGameVar(index));
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Only the variable index is checked; the bit number wraps at 32, so bit 33 changes bit 1.
void dbSetGameVarBit(int32_t index, int32_t bit, int32_t set) {
  uint32_t v = static_cast<uint32_t>(dbGetGameVar(index));
  const uint32_t mask = 1u << (static_cast<uint32_t>(bit) % 32);
  v = set != 0 ? (v | mask) : (v & ~mask);
  dbSetGameVar(index, static_cast<int32_t>(v));
}

int32_t dbGetGameVarBit(int32_t index, int32_t bit) {
  return static_cast<int32_t>((static_cast<uint32_t>(dbGetGameVar(index)) >> (static_cast<uint32_t>(bit) % 32)) & 1u);
}

// The five flag arrays lie back to back: 1024 game flags take 128 bytes, from 2076 to 2204, where
// the object flags start. Raising a count without moving the later offsets would make arrays
// overlap.
void dbSetGameFlag(int32_t n, int32_t set) { setBit(dbimg::kGameFlags, "game flag", dbimg::kGameFlagCount, n, set); }
int32_t dbGetGameFlag(int32_t n) { return getBit(dbimg::kGameFlags, "game flag", dbimg::kGameFlagCount, n); }
void dbSetObjectFlag(int32_t n, int32_t set) {
  setBit(dbimg::kObjectFlags, "object flag", dbimg::kObjectFlagCount, n, set);
}
int32_t dbGetObjectFlag(int32_t n) { return getBit(dbimg::kObjectFlags, "object flag", dbimg::kObjectFlagCount, n); }
void dbSetEventFlag(int32_t n, int32_t set) {
  setBit(dbimg::kEventFlags, "event flag", dbimg::kEventFlagCount, n, set);
  // setBit has already logged a bad index; the range is tested again so that a refused flag
  // unlocks nothing. Clearing a flag does not lock the video again.
  if (set == 0 || n < 0 || n >= dbimg::kEventFlagCount || liveImage() == nullptr) return;
  // A played event unlocks its video in the library.
  const stVideo* video = dbSearchVideoByEvent(n);
  if (video == nullptr) return;
  if (const auto unlock = dbStateOps().setVideoUnlocked) {
    unlock(video, true);
  } else {
    dbHookMissing("the video list");
  }
}
int32_t dbGetEventFlag(int32_t n) { return getBit(dbimg::kEventFlags, "event flag", dbimg::kEventFlagCount, n); }
void dbSetSystemFlag(int32_t n, int32_t set) {
  setBit(dbimg::kSystemFlags, "system flag", dbimg::kSystemFlagCount, n, set);
}
int32_t dbGetSystemFlag(int32_t n) { return getBit(dbimg::kSystemFlags, "system flag", dbimg::kSystemFlagCount, n); }
void dbSetMuseumFlag(int32_t n, int32_t set) {
  setBit(dbimg::kMuseumFlags, "museum flag", dbimg::kMuseumFlagCount, n, set);
}
int32_t dbGetMuseumFlag(int32_t n) { return getBit(dbimg::kMuseumFlags, "museum flag", dbimg::kMuseumFlagCount, n); }

// The three location words are stored without an id check, and their getters return 0 when there
// is no image.
void dbSetCurrentAreaId(uint16_t id) {
  if (uint8_t* image = liveImage()) dbImageSetU16(image, dbimg::kCurrentArea, id);
}
uint16_t dbGetCurrentAreaId() {
  const uint8_t* image = liveImage();
  return image != nullptr ? dbImageGetU16(image, dbimg::kCurrentArea) : 0;
}
void dbSetCurrentTownId(uint16_t id) {
  if (uint8_t* image = liveImage()) dbImageSetU16(image, dbimg::kCurrentTown, id);
}
uint16_t dbGetCurrentTownId() {
  const uint8_t* image = liveImage();
  return image != nullptr ? dbImageGetU16(image, dbimg::kCurrentTown) : 0;
}
void dbSetCurrentAvatarId(uint16_t id) {
  if (uint8_t* image = liveImage()) dbImageSetU16(image, dbimg::kCurrentAvatar, id);
}
uint16_t dbGetCurrentAvatarId() {
  const uint8_t* image = liveImage();
  return image != nullptr ? dbImageGetU16(image, dbimg::kCurrentAvatar) : 0;
}
