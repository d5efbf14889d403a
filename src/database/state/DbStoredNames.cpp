// Stored-name localisation on the save image.

#include "database/state/DbStoredNames.h"

#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "platform/os/CodePage.h"
#include "runtime/util/StrConv.h"
#include "sources/kernel/Kernel.h"

namespace {

// Moves names held as text in the save image into the current language, using table rows as the
// bridge: a stored text is looked up in the other languages' tables, and the row index found there
// picks the replacement. dbLocaliseStoredNames takes the roster, the add-on entries and the save
// title through localiseField, which joins findIndex with dbCopyStoredName. Lookups by text, index
// and slot title read the same tables through gTables, so dbSetStoredNameTables has to run first;
// until then they answer 0 or "" and the image stays untouched.
constexpr size_t kAddOnName = 4;
constexpr size_t kAddOnNameSize = 64;
constexpr int32_t kStoredNamesAddOnCount = 200;
constexpr size_t kConvertedSize = 256;
// Order matters when one text stands at different rows in two languages: the language searched
// first decides the index.
constexpr int32_t kSearchOrder[kDbNameLanguages] = {2, 0, 1};

const DbStoredNameTables* gTables = nullptr;

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// The first index of a table row whose text equals `name` (NUL or the field end closes it), searching
// languages 2, 0, 1 and skipping `skip`; -1 when none.
struct Rows {
  const char* const* language[kDbNameLanguages];
  int32_t n;
};

// The three row builders read gTables unchecked; callers test it for null first.
Rows charaRows() { return {{gTables->chara[0], gTables->chara[1], gTables->chara[2]}, kDbCharaNames}; }
Rows addOnRows() { return {{gTables->addOn[0], gTables->addOn[1], gTables->addOn[2]}, kDbAddOnTitles}; }
Rows chapterRows() { return {{gTables->chapter[0], gTables->chapter[1], gTables->chapter[2]}, kDbChapterTitles}; }

int32_t findIndex(const Rows& rows, const char* name, size_t field, int32_t skip) {
  // The scan is bounded because a full field may lack a terminator. Comparing lengths as well
  // rules out a match on a mere prefix.
  const size_t len = strnlen(name, field);
  // Without this an empty field would equal an empty table text and get its index.
  if (len == 0) return -1;
  for (int32_t language : kSearchOrder) {
    if (language == skip) continue;
    const char* const* row = rows.language[language];
    for (int32_t i = 0; i < rows.n; ++i) {
      const char* candidate = row[i];
      if (candidate != nullptr && std::strlen(candidate) == len && std::memcmp(candidate, name, len) == 0) return i;
    }
  }
  return -1;
}

// Rewrites one stored name field; true when it changed.
bool localiseField(char* field, size_t size, const Rows& rows, int32_t language) {
  // The current language is skipped, so a name found only there gives -1 and stays as it is.
  const int32_t i = findIndex(rows, field, size, language);
  if (i < 0) return false;
  const char* local = rows.language[language][i];
  if (local == nullptr || local[0] == '\0') return false;  // no text in this language: keep the stored one
  // A name spelled alike in both languages is still found through the other one; it is neither
  // rewritten nor counted.
  if (strnlen(field, size) == std::strlen(local) && std::memcmp(field, local, std::strlen(local)) == 0) return false;
  // A cut name still counts as changed. It is shorter than its table text, so a later search no
  // longer matches that entry.
  if (!dbCopyStoredName(field, size, local, language))
    QV_LOG_WARN("database: the stored name \"%s\" was cut to %zu bytes", local, size - 1);
  return true;
}

}  // namespace

void dbSetStoredNameTables(const DbStoredNameTables* tables) { gTables = tables; }
const DbStoredNameTables* dbGetStoredNameTables() { return gTables; }

int32_t dbGetNameLanguage() {
  const int32_t language = kernelGetLanguage();
  return language >= 0 && language < kDbNameLanguages ? language : 1;
}

bool dbCopyStoredName(char* field, size_t size, const char* text, int32_t language) {
  // Size 0 is refused because size - 1 below would wrap.
  if (field == nullptr || size == 0) return false;
  const char* src = orEmpty(text);
  const size_t len = std::strlen(src);
  size_t cut = 0;
  // Strictly less keeps a byte for the terminator: 33 bytes fit a field of 34, 34 do not.
  if (len < size) {
    cut = len;
  } else if (language == 0) {
    // A trail byte can look like a lead byte or ASCII, so boundaries are found by walking from the
    // start. With size 4 and two double-byte characters, the second would end at 4 > 3, and cut
    // stays 2.
    while (cut < len) {
      const size_t step = platform::os::isCp932LeadByte(static_cast<unsigned char>(src[cut])) ? 2 : 1;
      if (cut + step > size - 1) break;
      cut += step;
    }
  } else {
    // Here src[cut] is the first byte dropped. With size 5 and two three-byte characters, cut
    // starts at 4, inside the second, and steps back to 3.
    cut = size - 1;
    while (cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0u) == 0x80u) --cut;  // not a continuation
  }
  std::memset(field, 0, size);
  std::memcpy(field, src, cut);
  return cut == len;
}

int32_t dbFindCharacterNameIndex(const char* text) {
  if (gTables == nullptr || text == nullptr) return 0;
  // SIZE_MAX means no field end, so text must be terminated; skip -1 leaves no language out.
  const int32_t i = findIndex(charaRows(), text, SIZE_MAX, -1);
  return i < 0 ? 0 : i;
}

const char* dbGetCharacterNameText(int32_t index) {
  if (gTables == nullptr) return "";
  if (index < 0 || index >= kDbCharaNames) index = 0;
  return orEmpty(gTables->chara[dbGetNameLanguage()][index]);
}

const char* dbLocaliseSlotTitle(const char* text) {
  if (gTables == nullptr || text == nullptr) return "";
  const char* const* local = gTables->chapter[dbGetNameLanguage()];
  for (int32_t i = 0; i < kDbChapterTitles; ++i) {
    const char* t = gTables->chapter[2][i];
    if (t != nullptr && std::strcmp(t, text) == 0) return orEmpty(local[i]);
  }
  // From here on there is no return before strConvEnd, which keeps the pair balanced.
  if (!strConvBegin()) return "";
  int32_t found = -1;
  for (int32_t language : {0, 1}) {
    for (int32_t i = 0; i < kDbChapterTitles && found < 0; ++i) {
      const char* t = gTables->chapter[language][i];
      if (t == nullptr) continue;
      char converted[kConvertedSize];
      // A title that does not convert whole cannot equal the text.
      if (strConvMbcsToUtf8(converted, sizeof converted, t) && std::strcmp(converted, text) == 0) found = i;
    }
    if (found >= 0) break;
  }
  strConvEnd();
  return found >= 0 ? orEmpty(local[found]) : "";
}

int32_t dbLocaliseStoredNames() {
  uint8_t* im = dbGetSaveImage();
  if (im == nullptr) return 0;
  if (gTables == nullptr) {
    QV_LOG_INFO("database: no stored-name tables; names stay as saved");
    return 0;
  }
  const int32_t language = dbGetNameLanguage();
  int32_t changed = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    uint8_t* c = im + dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(i);
    if (dbImageGetU16(c, dbchara::kId) == 0) continue;
    char* name = reinterpret_cast<char*>(c + dbchara::kName);
    if (localiseField(name, dbchara::kNameSize, charaRows(), language)) ++changed;
  }
  // All 200 entries are visited; unused ones with an empty title drop out in findIndex.
  for (int32_t i = 0; i < kStoredNamesAddOnCount; ++i) {
    char* name = reinterpret_cast<char*>(im + dbimg::kAddOns + dbimg::kAddOnSize * static_cast<size_t>(i) + kAddOnName);
    if (localiseField(name, kAddOnNameSize, addOnRows(), language)) ++changed;
  }
  char* title = reinterpret_cast<char*>(im + dbimg::kSaveTitle);
  if (localiseField(title, dbimg::kSaveTitleSize, chapterRows(), language)) ++changed;
  return changed;
}
