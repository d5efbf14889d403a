// Field access on a save image, the checks a load runs on it and the unscramble. Kept apart from the lifecycle so
// tools can inspect a save file without the game-data block.

#include <cstdarg>
#include <cstdio>

#include "base/Log.h"
#include "database/state/DbSaveImage.h"

namespace {

// Each row holds the list's name for messages, the offset of its count, the largest count allowed
// and whether that count is 16 bits wide. The check and the repair both walk this table, so a new
// list needs one row and no further code there. A count equal to the capacity is valid: 3000
// inventory entries pass, 3001 do not.
const DbImageList kLists[] = {
    {"inventory", dbimg::kInventoryCount, 3000, true},
    {"areas", dbimg::kAreaCount, 16, false},
    {"avatars", dbimg::kAvatarCount, 64, false},
    {"dungeon states", dbimg::kDungeonCount, 60, false},
    {"help unlocks", dbimg::kHelpCount, 128, false},
    {"gallery unlocks", dbimg::kGalleryCount, 256, false},
    {"monster library", dbimg::kMonsterCount, 1024, false},
    {"seen avatar messages", dbimg::kSeenMessageCount, 2048, false},
    {"video unlocks", dbimg::kVideoCount, 512, false},
    {"shop items", dbimg::kShopCount, 3000, false},
};
constexpr int32_t kListCount = static_cast<int32_t>(sizeof(kLists) / sizeof(kLists[0]));

// Widens both count widths to 32 bits so callers can compare all lists alike. Reading a 16-bit
// count as 32 bits would mix in the two bytes that follow it.
uint32_t listCount(const uint8_t* image, const DbImageList& list) {
  return list.count16 ? dbImageGetU16(image, list.countOffset) : dbImageGetU32(image, list.countOffset);
}

// Single words that index something: where they live, their width and the largest valid value.
struct DbImageId {
  const char* name;
  size_t offset;
  // Either 2 or 4. idValue and the repair handle anything other than 2 as a 4-byte word.
  int32_t bytes;
  uint32_t max;
};
// The repair sets an out-of-range word to 0, so a word belongs in this table only when 0 is
// acceptable for it. The formation slots are 16-bit words lying 2 bytes apart. The mission limit
// is the count minus 1 because indexes start at 0.
const DbImageId kIds[] = {
    {"leader", dbimg::kLeader, 4, 1024},
    {"formation slot 0", dbimg::kFormationSlots + 0, 2, 1024},
    {"formation slot 1", dbimg::kFormationSlots + 2, 2, 1024},
    {"formation slot 2", dbimg::kFormationSlots + 4, 2, 1024},
    {"formation slot 3", dbimg::kFormationSlots + 6, 2, 1024},
    {"formation choice", dbimg::kFormationChoice, 4, 63},
    {"active mission", dbimg::kActiveMission, 4, dbimg::kMissionCount - 1},
    {"plan item counter", dbimg::kPlanItemCounter, 4, 100},
};

uint32_t idValue(const uint8_t* image, const DbImageId& id) {
  return id.bytes == 2 ? dbImageGetU16(image, id.offset) : dbImageGetU32(image, id.offset);
}

// Roster records: players have ids 1..32 (skill sets and Bond pairs are indexed by them), class
// ids index the 256 class records, and names are read as terminated text.
constexpr uint32_t kRosterMaxId = 32;
constexpr uint32_t kRosterMaxClass = 255;
// Byte offsets within one roster record, to be added to rosterAt(i). The id and the class are both
// 16-bit words.
constexpr size_t kRosterId = 8;
constexpr size_t kRosterClass = 10;
// The last byte of the name field. The name starts at offset 14, so at most 33 bytes of text can
// come before the terminator at offset 47.
constexpr size_t kRosterNameEnd = 14 + 33;

size_t rosterAt(int32_t i) { return dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(i); }

// The format attribute lets the compiler check the arguments against fmt. With a null or
// zero-sized reason the caller wants only the result code, so nothing is formatted. Text that is
// too long is cut by vsnprintf, which still terminates it.
__attribute__((format(printf, 3, 4))) void reasonf(char* reason, size_t size, const char* fmt, ...) {
  if (reason == nullptr || size == 0) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(reason, size, fmt, args);
  va_end(args);
}

}  // namespace

uint16_t dbImageGetU16(const uint8_t* image, size_t offset) {
  return static_cast<uint16_t>(image[offset] | (image[offset + 1] << 8));
}
uint32_t dbImageGetU32(const uint8_t* image, size_t offset) {
  // Each byte becomes unsigned before its shift, because a byte of 128 or more shifted by 24 would
  // not fit a signed int. Assembling single bytes also makes the result independent of the host's
  // byte order and of alignment.
  return static_cast<uint32_t>(image[offset]) | (static_cast<uint32_t>(image[offset + 1]) << 8) |
         (static_cast<uint32_t>(image[offset + 2]) << 16) | (static_cast<uint32_t>(image[offset + 3]) << 24);
}
uint64_t dbImageGetU64(const uint8_t* image, size_t offset) {
  // The high half must be 64 bits wide before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return static_cast<uint64_t>(dbImageGetU32(image, offset)) |
         (static_cast<uint64_t>(dbImageGetU32(image, offset + 4)) << 32);
}
void dbImageSetU16(uint8_t* image, size_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void dbImageSetU32(uint8_t* image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
void dbImageSetLastSlot(uint8_t* image, uint16_t value) { dbImageSetU16(image, dbimg::kLastSlot, value); }
void dbImageAddSaveCount(uint8_t* image, uint32_t n) {
  const uint32_t count = dbImageGetU32(image, dbimg::kSaveCount);
  // Comparing with UINT32_MAX - n avoids a sum that wraps. With the count at UINT32_MAX - 1 and n
  // = 3 the counter stops at UINT32_MAX, where a plain addition would give 1.
  dbImageSetU32(image, dbimg::kSaveCount, count > UINT32_MAX - n ? UINT32_MAX : count + n);
}
void dbImageSetU64(uint8_t* image, size_t offset, uint64_t value) {
  dbImageSetU32(image, offset, static_cast<uint32_t>(value));
  dbImageSetU32(image, offset + 4, static_cast<uint32_t>(value >> 32));
}

const char* dbImageCheckName(DbImageCheck check) {
  switch (check) {
    case DbImageCheck::kOk: return "ok";
    case DbImageCheck::kTooSmall: return "size of the buffer";
    case DbImageCheck::kStatus: return "status word";
    case DbImageCheck::kSizeWord: return "size word";
    case DbImageCheck::kListCount: return "list count";
    case DbImageCheck::kIdRange: return "id range";
  }
  return "unknown";
}

const DbImageList* dbImageLists(int32_t* count) {
  if (count != nullptr) *count = kListCount;
  return kLists;
}

// Stops at the first failure, so reason describes one problem even if there are more. The size
// test comes first because everything after it reads at fixed offsets inside the image; a buffer
// larger than the image passes. A scrambled image goes through dbUnscrambleSave first, as the
// values are compared as plain numbers.
DbImageCheck dbSaveImageCheck(const uint8_t* buffer, size_t size, char* reason, size_t reasonSize) {
  // Emptied up front so that kOk leaves an empty string and not text from an earlier call.
  if (reason != nullptr && reasonSize > 0) reason[0] = '\0';
  if (buffer == nullptr || size < kDbSaveImageSize) {
    reasonf(reason, reasonSize, "%u bytes, %u needed", static_cast<uint32_t>(buffer == nullptr ? 0 : size),
            static_cast<uint32_t>(kDbSaveImageSize));
    return DbImageCheck::kTooSmall;
  }
  const uint32_t status = dbImageGetU16(buffer, dbimg::kStatus);
  if (status != 0) {
    reasonf(reason, reasonSize, "status %u, 0 expected", status);
    return DbImageCheck::kStatus;
  }
  const uint32_t sizeWord = dbImageGetU32(buffer, dbimg::kImageSize);
  if (sizeWord != kDbSaveImageSize) {
    reasonf(reason, reasonSize, "size word %u, %u expected", sizeWord, static_cast<uint32_t>(kDbSaveImageSize));
    return DbImageCheck::kSizeWord;
  }
  for (const DbImageList& list : kLists) {
    const uint32_t n = listCount(buffer, list);
    if (n > list.capacity) {
      reasonf(reason, reasonSize, "%s count %u above %u", list.name, n, list.capacity);
      return DbImageCheck::kListCount;
    }
  }
  for (const DbImageId& id : kIds) {
    const uint32_t v = idValue(buffer, id);
    if (v > id.max) {
      reasonf(reason, reasonSize, "%s %u above %u", id.name, v, id.max);
      return DbImageCheck::kIdRange;
    }
  }
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const size_t at = rosterAt(i);
    const uint32_t id = dbImageGetU16(buffer, at + kRosterId);
    const uint32_t classId = dbImageGetU16(buffer, at + kRosterClass);
    if (id > kRosterMaxId) {
      reasonf(reason, reasonSize, "roster entry %d character id %u above %u", i, id, kRosterMaxId);
      return DbImageCheck::kIdRange;
    }
    if (classId > kRosterMaxClass) {
      reasonf(reason, reasonSize, "roster entry %d class id %u above %u", i, classId, kRosterMaxClass);
      return DbImageCheck::kIdRange;
    }
    if (buffer[at + kRosterNameEnd] != 0) {
      reasonf(reason, reasonSize, "roster entry %d name not terminated", i);
      return DbImageCheck::kIdRange;
    }
  }
  return DbImageCheck::kOk;
}

// Covers the counts, ids and roster fields that dbSaveImageCheck tests, but not the status word,
// the size word or the buffer size, so the caller must pass a complete image. Returns the number
// of fields changed; a single roster entry can add up to three.
int32_t dbSaveImageRepairRanges(uint8_t* image) {
  if (image == nullptr) return 0;
  int32_t repairs = 0;
  for (const DbImageList& list : kLists) {
    const uint32_t n = listCount(image, list);
    if (n <= list.capacity) continue;
    QV_LOG_WARN("database: the loaded %s count %u is above %u; cut to %u", list.name, n, list.capacity, list.capacity);
    if (list.count16) {
      dbImageSetU16(image, list.countOffset, static_cast<uint16_t>(list.capacity));
    } else {
      dbImageSetU32(image, list.countOffset, list.capacity);
    }
    ++repairs;
  }
  for (const DbImageId& id : kIds) {
    const uint32_t v = idValue(image, id);
    if (v <= id.max) continue;
    QV_LOG_WARN("database: the loaded %s %u is above %u; cleared", id.name, v, id.max);
    if (id.bytes == 2) {
      dbImageSetU16(image, id.offset, 0);
    } else {
      dbImageSetU32(image, id.offset, 0);
    }
    ++repairs;
  }
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const size_t at = rosterAt(i);
    const uint32_t id = dbImageGetU16(image, at + kRosterId);
    if (id > kRosterMaxId) {
      QV_LOG_WARN("database: the loaded roster entry %d has character id %u above %u; the entry is emptied", i, id,
                  kRosterMaxId);
      // Only the id word is written. That is enough for code walking the roster, such as
      // dbCountEquipped, which passes over entries with id 0.
      dbImageSetU16(image, at + kRosterId, 0);
      ++repairs;
    }
    const uint32_t classId = dbImageGetU16(image, at + kRosterClass);
    if (classId > kRosterMaxClass) {
      QV_LOG_WARN("database: the loaded roster entry %d has class id %u above %u; cleared", i, classId,
                  kRosterMaxClass);
      dbImageSetU16(image, at + kRosterClass, 0);
      ++repairs;
    }
    if (image[at + kRosterNameEnd] != 0) {
      QV_LOG_WARN("database: the loaded roster entry %d has a name without an end; cut to 33 bytes", i);
      image[at + kRosterNameEnd] = 0;
      ++repairs;
    }
  }
  return repairs;
}

const stChara* dbImageFindLeader(const uint8_t* image) {
  if (image == nullptr) return nullptr;
  const uint32_t leader = dbImageGetU32(image, dbimg::kLeader);
  // This has to come before the loop: empty roster entries also have id 0, so a leader of 0 would
  // match the first of them.
  if (leader == 0) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    // The result points into the image and is not a copy, so it is valid only as long as the
    // buffer is.
    if (dbImageGetU16(image, rosterAt(i) + kRosterId) == leader) return reinterpret_cast<const stChara*>(image + rosterAt(i));
  }
  return nullptr;
}

// XOR undoes itself, so the same seed and word count both scramble and unscramble. The header
// stays as it is. The key turns left by one bit after each word: seed 6 gives 6 << 2 = 24 for the
// first word, then 48 and 96. The caller makes sure that the buffer holds the header plus 4 bytes
// per word.
void dbImageScrambleWords(uint8_t* buffer, uint32_t seed, uint32_t words) {
  uint32_t key = seed << (seed % 4);
  for (uint32_t i = 0; i < words; ++i) {
    const size_t at = dbimg::kHeaderSize + static_cast<size_t>(i) * 4;
    dbImageSetU32(buffer, at, dbImageGetU32(buffer, at) ^ key);
    key = (key << 1) | (key >> 31);
  }
}

// There is no size parameter, so the buffer must hold at least kDbSaveImageSize bytes. The seed
// and word count are not reset here, so a second call on the same buffer would scramble the data
// again.
bool dbUnscrambleSave(uint8_t* buffer) {
  if (buffer == nullptr) return false;
  const uint32_t words = dbImageGetU32(buffer, dbimg::kScrambleWords);
  // The word count comes from the buffer; the only buffers scrambled are whole images.
  if (words > (kDbSaveImageSize - dbimg::kHeaderSize) / 4) {
    QV_LOG_ERROR("database: scramble word count %u does not fit a save image", words);
    return false;
  }
  dbImageScrambleWords(buffer, dbImageGetU32(buffer, dbimg::kScrambleSeed), words);
  return true;
}
