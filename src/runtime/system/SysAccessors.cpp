/*
 * Answers queries about the system object by fetching it with sysGetWork on each call, falling
 * back to 0, false, null or -1 when there is none. Display, override and trophy values are read
 * from its configuration, while the add-on folder block, busy count and system flag are also
 * changed here. System texts need a reader and an image registered before sysTextOpen; after that
 * a message and the configured language give a record id, which the reader looks up. Formatted
 * texts go one step further and put a decimal value into the record. The save-service wrappers and
 * small helpers at the end stand apart from all this.
 */
#include "runtime/system/SysAccessors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/system/SystemInternal.h"
#include "runtime/system/SystemWork.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

constexpr const char kEngineVersion[] = "QZ:Lib/GAME-ENGINE Ver:2.00 Build:REL-WIN32 May 18 2017 16:28:25";
// Must stay equal to the length of the head in kEngineVersion: the banner uses it both to find its
// start and to work out its length.
constexpr size_t kEngineVersionHead = 7;  // "QZ:Lib/"

// Kept outside the system object, so it can be registered before the object exists. A table is
// opened, searched and closed through whatever reader is set at that moment, so keep the same one
// while a table is open.
SysTextReader g_reader;
const void* g_image = nullptr;
size_t g_imageSize = 0;

// The pointer leads into the system object, so use it at once and do not keep it.
const EngineConfig* config() {
  const SystemWork* work = sysGetWork();
  return work != nullptr ? &work->config : nullptr;
}

// The record of the configured language among the three of one message.
int32_t byLanguage(int32_t ja, int32_t ko, int32_t en) {
  const EngineConfig* c = config();
  // Without a system object the language counts as 1, so English ids are chosen. Note the
  // parameter order ja, ko, en, which differs from the order of the id groups.
  const int32_t language = c != nullptr ? c->systemTextLanguage : 1;
  if (language == 0) return ja;
  if (language == 3) return ko;
  return en;
}

// SelGameStart is 7, so it gives 27 + 7 = 34 in Japanese, 50 + 7 = 57 in Korean and 4 + 7 = 11 in
// English.
int32_t saveTextId(SysSaveText which) {
  const auto k = static_cast<int32_t>(which);
  return byLanguage(kSysTextSaveJa + k, kSysTextSaveKo + k, kSysTextSaveEn + k);
}

bool isConversion(char c) { return c == 'd' || c == 'i' || c == 'u' || c == 's'; }

// The text with its first number conversion replaced by the value. The records' own texts decide the
// conversion ("%s" in one of them), so the value is always written as a decimal: never read as a
// pointer or as another argument.
std::string formatOneNumber(const char* text, int32_t value) {
  std::string out;
  bool used = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      ++p;
      continue;
    }
    // flags and width are kept; precision and length modifiers are dropped
    const char* q = p + 1;
    // Rebuilds the conversion so that it fits an int: "%05.2ld" becomes "%05d", and 42 prints as
    // "00042". The test for the terminator is needed because strchr also finds '\0'. Digits past
    // the length cap are skipped by the third loop.
    std::string conversion = "%";
    while (*q != '\0' && std::strchr("-+ 0#", *q) != nullptr) conversion += *q++;
    while (*q >= '0' && *q <= '9' && conversion.size() < 8) conversion += *q++;
    while (*q == '.' || (*q >= '0' && *q <= '9') || *q == 'l' || *q == 'h') ++q;
    // Later conversions and unknown letters are copied as they stand: "%d of %d" with 5 gives "5
    // of %d".
    if (used || !isConversion(*q)) {
      out.append(p, static_cast<size_t>(q - p) + (*q != '\0' ? 1 : 0));
      // The text ended inside the conversion; going on would step p past the terminator.
      if (*q == '\0') break;
      p = q;
      continue;
    }
    // 'i' and 's' both become 'd'. Only 'u' prints unsigned, so there -1 shows as 4294967295.
    conversion += *q == 'u' ? "u" : "d";
    char number[48];
    if (*q == 'u') {
      std::snprintf(number, sizeof number, conversion.c_str(), static_cast<unsigned>(value));
    } else {
      std::snprintf(number, sizeof number, conversion.c_str(), value);
    }
    out += number;
    used = true;
    p = q;
  }
  return out;
}

int32_t copyFormatted(char* buffer, size_t size, const char* text, int32_t value) {
  if (buffer == nullptr || size == 0) return -1;
  // Emptied before the text is checked, so a missing record leaves an empty string and not the
  // buffer's old content.
  buffer[0] = '\0';
  if (text == nullptr) return -1;
  const std::string formatted = formatOneNumber(text, value);
  // With size 8, a text of 10 characters keeps 7, puts the terminator at index 7 and returns -1; a
  // text of 7 fits and returns 7.
  const size_t kept = formatted.size() < size ? formatted.size() : size - 1;
  std::memcpy(buffer, formatted.data(), kept);
  buffer[kept] = '\0';
  return kept == formatted.size() ? static_cast<int32_t>(kept) : -1;
}

}  // namespace

// Display, identity and add-ons ------------------------------------------------------------------------

int32_t sysGetScreenWidth() { return config() != nullptr ? config()->displayWidth : 0; }

int32_t sysGetScreenHeight() { return config() != nullptr ? config()->displayHeight : 0; }

const char* sysGetTitleId() {
  const SystemWork* work = sysGetWork();
  // This is the object's own name, not the titleId field of its configuration.
  return work != nullptr ? work->name : nullptr;
}

bool sysSetAddonFolders(const char* const* names, int32_t count) {
  SystemWork* work = sysGetWork();
  if (work == nullptr || names == nullptr || count <= 0) return false;
  // One block holds everything: a table of 4-byte offsets, then the terminated names. For "a" and
  // "bcd" the table takes 8 bytes, the names start at 8 and 10, and the block ends at 14. Offsets
  // are stored because realloc may move the block, which would break pointers.
  size_t size = 4 * static_cast<size_t>(count);
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    if (name == nullptr || name[0] == '\0') {
      QV_LOG_WARN("system: add-on folder %d has no name", i);
      std::free(block);
      return false;
    }
    const size_t length = std::strlen(name) + 1;
    auto* grown = static_cast<uint8_t*>(std::realloc(block, size + length));
    if (grown == nullptr) {
      // A failed realloc leaves the old block allocated, so it still has to be freed.
      std::free(block);
      return false;
    }
    block = grown;
    const auto offset = static_cast<uint32_t>(size);
    std::memcpy(block + 4 * static_cast<size_t>(i), &offset, 4);
    std::memcpy(block + size, name, length);
    size += length;
  }
  // The previous list is released only once the new one is complete, so a failure above leaves it
  // in place. The names passed in may therefore also point into the old block.
  sysFreeAddonFolders(*work);
  work->addonFolderBlock = block;
  work->addonFolderCount = count;
  return true;
}

int32_t sysGetAddonFolderCount() {
  const SystemWork* work = sysGetWork();
  return work != nullptr ? work->addonFolderCount : 0;
}

const char* sysGetAddonFolder(int32_t i) {
  const SystemWork* work = sysGetWork();
  if (work == nullptr || work->addonFolderBlock == nullptr || i < 0 || i >= work->addonFolderCount) {
    return nullptr;
  }
  uint32_t offset = 0;
  std::memcpy(&offset, work->addonFolderBlock + 4 * static_cast<size_t>(i), 4);
  // Points into the shared block, so it is valid only until the folders are next replaced or
  // freed.
  return reinterpret_cast<const char*>(work->addonFolderBlock + offset);
}

// Clearing both fields makes a second call harmless and makes the folder queries answer null and
// 0.
void sysFreeAddonFolders(SystemWork& work) {
  std::free(work.addonFolderBlock);
  work.addonFolderBlock = nullptr;
  work.addonFolderCount = 0;
}

// The fallback is -1, since 0 would name a volume.
int32_t sysGetOverrideVolume() { return config() != nullptr ? config()->overrideVolume : -1; }

// Busy count and system flag ---------------------------------------------------------------------------

bool sysChangeBusyCount(uint32_t up) {
  SystemWork* work = sysGetWork();
  if (work == nullptr) return false;
  // Only the low byte decides: 0x100 counts down. Each successful up needs its own down before
  // sysIsBusy turns false, and the limit checks keep the count from wrapping.
  if ((up & 0xFF) != 0) {
    if (work->busyCount == 0xFFFFFFFFu) return false;
    ++work->busyCount;
    return true;
  }
  if (work->busyCount == 0) return false;
  --work->busyCount;
  return true;
}

bool sysIsBusy() {
  const SystemWork* work = sysGetWork();
  return work != nullptr && work->busyCount != 0;
}

void sysSetSystemFlag(uint8_t flag) {
  if (SystemWork* work = sysGetWork()) work->systemFlag = flag;
}

uint8_t sysGetSystemFlag() {
  const SystemWork* work = sysGetWork();
  return work != nullptr ? work->systemFlag : 0;
}

// Trophy-service identification --------------------------------------------------------------------------

const void* sysGetTrophyServiceRecord() { return config() != nullptr ? config()->trophyServiceRecord : nullptr; }

const char* sysGetTrophySetId() { return config() != nullptr ? config()->trophySetId : nullptr; }

const void* sysGetTrophyPassphrase() { return config() != nullptr ? config()->trophyPassphrase : nullptr; }

const void* sysGetTrophyBlob() { return config() != nullptr ? config()->trophySignature : nullptr; }

bool sysGetEngineBanner(char* buffer, size_t size) {
  const char* text = kEngineVersion + kEngineVersionHead;
  const size_t length = sizeof kEngineVersion - 1 - kEngineVersionHead;
  // The buffer needs room for the terminator too, so a size equal to the length is refused.
  if (buffer == nullptr || size <= length) return false;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return true;
}

// Built-in system text ------------------------------------------------------------------------------------

void sysSetTextReader(const SysTextReader& reader) { g_reader = reader; }

// Only the pointer is stored, and nothing is read from it until sysTextOpen.
void sysSetSystemTextImage(const void* image, size_t size) {
  g_image = image;
  g_imageSize = size;
}

// A missing reader or image counts as success and leaves the texts unavailable; false is returned
// only when the reader cannot open the image.
bool sysTextOpen(SystemWork& work) {
  if (g_reader.open == nullptr || g_image == nullptr) {
    QV_LOG_DEBUG("system: no system text reader or image registered; system texts read as null");
    return true;
  }
  work.systemText = g_reader.open(g_image, g_imageSize);
  if (work.systemText == nullptr) {
    QV_LOG_ERROR("system: the built-in system text does not open");
    return false;
  }
  return true;
}

void sysTextClose(SystemWork& work) {
  if (work.systemText != nullptr && g_reader.close != nullptr) g_reader.close(work.systemText);
  // Cleared so that later lookups give null and do not reach a closed table.
  work.systemText = nullptr;
}

const char* sysGetSystemText(int32_t id) {
  const SystemWork* work = sysGetWork();
  if (work == nullptr || work->systemText == nullptr || g_reader.find == nullptr || id < 0 ||
      id >= kSysTextCount) {
    return nullptr;
  }
  return g_reader.find(work->systemText, id);
}

const char* sysGetTextReadError() {
  return sysGetSystemText(byLanguage(kSysTextReadErrorEn + 1, kSysTextReadErrorEn + 2, kSysTextReadErrorEn));
}

const char* sysGetSaveText(SysSaveText which) {
  // Keeps a value cast from an integer inside its language group: 23 would otherwise turn into id
  // 27 in English, the first Japanese message.
  if (which < SysSaveText::ErrNoOwner || which >= SysSaveText::Count) return nullptr;
  return sysGetSystemText(saveTextId(which));
}

const char* sysGetNetworkText(SysNetworkText which) {
  if (which < SysNetworkText::NotMatchUser || which >= SysNetworkText::Count) return nullptr;
  const auto k = static_cast<int32_t>(which);
  // Disconnect is 1, which gives 77 in Japanese, 80 in Korean and 74 in English.
  return sysGetSystemText(byLanguage(kSysTextNetworkJa + k, kSysTextNetworkKo + k, kSysTextNetworkEn + k));
}

const char* sysGetTextDeleteUtilityError() { return sysGetSaveText(SysSaveText::ErrOpenDeleteUi); }

const char* sysGetTextStartGame() { return sysGetSaveText(SysSaveText::SelGameStart); }

int32_t sysFormatSystemText(char* buffer, size_t size, int32_t id, int32_t value) {
  return copyFormatted(buffer, size, sysGetSystemText(id), value);
}

int32_t sysFormatSaveText(char* buffer, size_t size, SysSaveText which, int32_t value) {
  return copyFormatted(buffer, size, sysGetSaveText(which), value);
}

// Accessors by name ----------------------------------------------------------------------------------------

#define QV_SYS_DEFINE_PLAIN(id, name) \
  const char* sysGetText##name() { return sysGetSystemText(id); }
#define QV_SYS_DEFINE_FORMATTED(id, name)                                   \
  int32_t sysFormatText##name(char* buffer, size_t size, int32_t value) {   \
    return sysFormatSystemText(buffer, size, id, value);                    \
  }
// k is cast straight to SysSaveText, so the numbers in the lists must follow the order of that
// enum.
#define QV_SYS_DEFINE_SAVE_MESSAGE(k, name) \
  const char* sysGetText##name() { return sysGetSaveText(static_cast<SysSaveText>(k)); }
#define QV_SYS_DEFINE_SAVE_NOTICE(k, name)                                  \
  int32_t sysFormatText##name(char* buffer, size_t size, int32_t value) {   \
    return sysFormatSaveText(buffer, size, static_cast<SysSaveText>(k), value); \
  }
#define QV_SYS_DEFINE_NETWORK(k, name) \
  const char* sysGetTextNetwork##name() { return sysGetNetworkText(static_cast<SysNetworkText>(k)); }

// The header expands the same lists into declarations, so a new row there yields both the
// declaration and the definition. Names must differ between lists that build the same function
// prefix.
QV_SYS_TEXT_PLAIN(QV_SYS_DEFINE_PLAIN)
QV_SYS_TEXT_FORMATTED(QV_SYS_DEFINE_FORMATTED)
QV_SYS_SAVE_MESSAGES(QV_SYS_DEFINE_SAVE_MESSAGE)
QV_SYS_SAVE_NOTICES(QV_SYS_DEFINE_SAVE_NOTICE)
QV_SYS_NETWORK_MESSAGES(QV_SYS_DEFINE_NETWORK)

#undef QV_SYS_DEFINE_PLAIN
#undef QV_SYS_DEFINE_FORMATTED
#undef QV_SYS_DEFINE_SAVE_MESSAGE
#undef QV_SYS_DEFINE_SAVE_NOTICE
#undef QV_SYS_DEFINE_NETWORK

// Application utility -------------------------------------------------------------------------------------

int32_t sysAppUtilStart() {
  // Positive results of the service are folded into 0, so callers need to test only for a negative
  // value.
  const int32_t result = saveSvcInit();
  return result < 0 ? result : 0;
}

int32_t sysAppUtilShutdown() {
  const int32_t result = saveSvcShutdown();
  return result < 0 ? result : 0;
}

int32_t sysAppUtilCommonDialogUpdate(const void* displayBuffer, const void* sync) {
  // The record the console's common dialogs would draw over: 960 by 544, pitch 1024.
  struct FrameBufferRecord {
    const void* displayBuffer;
    int32_t width;
    int32_t height;
    int32_t pitch;
    const void* sync;
  };
  const FrameBufferRecord record{displayBuffer, 960, 544, 1024, sync};
  return commonDialogUpdate(&record);
}

// Small helpers ------------------------------------------------------------------------------------------

SysChainLink* sysChainNth(SysChainLink* head, int32_t n) {
  // Needs its own check: the loop would not run for a negative n and head would be returned.
  if (n < 0) return nullptr;
  SysChainLink* link = head;
  for (int32_t i = 0; i < n && link != nullptr; ++i) link = link->next;
  return link;
}

void sysFlagClear(uint32_t* word, uint32_t bits) {
  if (word != nullptr) *word &= ~bits;
}

void sysFlagSet(uint32_t* word, uint32_t bits) {
  if (word != nullptr) *word |= bits;
}

// True when at least one of the bits is set, not only when all are: word 4 with bits 6 is true.
bool sysFlagTest(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

bool sysIsTrue(int32_t value) { return value != 0; }

bool sysQueryClock() { return false; }

bool sysIsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool sysBuildPerspective(float* m16, float fov, float k, float nearZ, float farZ) {
  if (m16 == nullptr) return false;
  // Zeroed before the checks below, so a failed call leaves a zero matrix and not a half-written
  // one.
  for (int i = 0; i < 16; ++i) m16[i] = 0.0f;
  const float tx = std::tan(fov / 2.0f);
  // fov is in radians, and k scales the angle itself, not its tangent.
  const float ty = std::tan(fov * k / 2.0f);
  if (farZ == nearZ || tx == 0.0f || ty == 0.0f) return false;
  m16[0] = 1.0f / tx;
  m16[5] = 1.0f / ty;
  // Together with m16[14] this maps depth to 0 at nearZ and 1 at farZ. For 1 and 101 they are 1.01
  // and -1.01: z = 1 gives 0, and z = 101 gives 101, which is 1 after the division by w = z that
  // m16[11] sets up.
  m16[10] = farZ / (farZ - nearZ);
  m16[11] = 1.0f;
  m16[14] = -nearZ * farZ / (farZ - nearZ);
  return true;
}
