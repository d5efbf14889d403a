// The settings screen's working copy: reading it from where each setting lives, storing it, putting
// back what was there at opening, the defaults, and the texts of its rows.

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "game/menu/Config.h"
#include "game/menu/KeyAssign.h"
#include "runtime/settings/Settings.h"
#include "runtime/util/WideFormat.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/text/WndText.h"

namespace {

// Row 5 lists the languages as English, Japanese, Chinese; the mapping is its own inverse.
constexpr int32_t kLanguageRowOrder[3] = {1, 0, 2};

// The order must match libWin's own list of sizes: the row's value is an index from
// libWinNearestWindowSize, and configApply hands the same index to libWinGetWindowSize.
constexpr const char* kWindowSizeText[kConfigWindowSizes] = {
    "640x360",   "720x405",   "800x450",   "1024x576",  "1152x648",  "1280x720",
    "1360x765",  "1366x768",  "1600x900",  "1920x1080", "2880x1620", "3840x2160"};
// Entry 5 of the table above, 1280x720; configResetDefaults uses it as an index into libWin's
// list.
constexpr int32_t kDefaultWindowSize = 5;

// Shared by the three configTextLanguage functions below. Any negative value makes the next read
// go back to the settings file.
int32_t g_configTextLanguage = -1;  // -1: not read yet

// Language 0 sits on row value 1 and language 1 on row value 0, while 2 stays 2. A number outside
// 0 to 2 lands on 0.
int32_t languageRow(int32_t language) { return language >= 0 && language < 3 ? kLanguageRowOrder[language] : 0; }

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A missing text becomes an empty string, so the "%s" formats and the list lines that take the
// result never receive null.
const char* menuText(int32_t id) {
  const char* t = dbGetStrMenu(id);
  return t != nullptr ? t : "";
}

// Runs on every accepted row change, so the four volumes reach the settings state while the player
// is still choosing. Discarding therefore has to write the old volumes back, which configRestore
// does through configApply.
void applyVolumes(const ConfigData* d) {
  dbSetConfigBgmVolume(d->rows[0].value);
  dbSetConfigSeVolume(d->rows[1].value);
  dbSetConfigVoiceVolume(d->rows[2].value);
  dbSetConfigMovieVolume(d->rows[3].value);
  dbApplySettings();
}

// Looks for the nearest listed size instead of an exact match, so a configured width and height
// that are not in the table still give a row value.
int32_t currentWindowSizeRow() {
  const int32_t n = libWinNearestWindowSize(libWinGetConfigWidth(), libWinGetConfigHeight());
  return n < 0 ? 0 : n;  // no usable size at all: the first entry
}

// Appends to a bounded buffer, never splitting a UTF-8 character; false once the text was cut.
bool appendf(char* out, size_t outSize, size_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Each call continues at *used and moves it forward, so a row's text is built from several calls
// sharing one counter.
bool appendf(char* out, size_t outSize, size_t* used, const char* format, ...) {
  // At least one byte and the terminator must fit. This also keeps the subtraction for room below
  // from wrapping around.
  if (*used + 1 >= outSize) return false;
  char piece[kConfigValueTextSize * 2];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0) return false;
  size_t len = std::strlen(piece);
  // vsnprintf returns the length the full text would have had, so a larger n means that piece
  // itself was too small.
  bool whole = static_cast<size_t>(n) == len;
  const size_t room = outSize - 1 - *used;
  if (len > room) {
    // piece[len] is the first byte left out. If it is a continuation byte (10xxxxxx) the cut falls
    // inside a character, and the loop steps back to that character's lead byte. With room 4 and
    // the bytes a, b, c, C3, A9, len goes from 4 to 3 and only "abc" is copied.
    len = room;
    while (len > 0 && (static_cast<unsigned char>(piece[len]) & 0xC0) == 0x80) --len;
    whole = false;
  }
  std::memcpy(out + *used, piece, len);
  *used += len;
  out[*used] = '\0';
  return whole;
}

// The font's own widths when it has them; else the cell width (10 without a window) a character.
float textWidth(const ConfigData* d, const char* text) {
  // d->measure is the value column's window, and is null until configListBuild has made it.
  const float measured = d->measure != nullptr ? wndTextWidth(d->measure, text) : 0.0f;
  // Zero is a true answer only for an empty text; for other texts it means there is no
  // measurement, and the estimate below takes over.
  if (measured > 0.0f || text[0] == '\0') return measured;
  float cellW = 0.0f, cellH = 0.0f;
  if (d->measure == nullptr || !wndGetFontCell(d->measure, &cellW, &cellH) || cellW <= 0.0f) cellW = 10.0f;
  return static_cast<float>(wndCountChars(text, true)) * cellW;
}

// The x that centres a text on 170.
int32_t centredOn170(const ConfigData* d, const char* text) {
  // A text 70 wide starts at 170 - 35 = 135. One wider than 340 would start left of the row, so it
  // is held at 0.
  const auto x = static_cast<int32_t>(170.0f - textWidth(d, text) * 0.5f);
  return x < 0 ? 0 : x;
}

// Drops whole characters from the end until the text with "..." fits the row (and the buffer).
void fitDeviceName(const ConfigData* d, char* name, size_t size) {
  constexpr float kMaxWidth = 276.0f;
  // Four bytes are the least that can hold "..." and its terminator, which is what remains if
  // every character is dropped.
  if (size < 4 || textWidth(d, name) <= kMaxWidth) return;
  size_t len = std::strlen(name);
  char shown[80];
  do {
    --len;
    while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) --len;
    // The shortened text goes to a second buffer, so name stays whole while ever shorter versions
    // are tried.
    std::snprintf(shown, sizeof shown, "%.*s...", static_cast<int>(len), name);
  } while (len > 0 && (len + 3 >= size || textWidth(d, shown) > kMaxWidth));
  // len + 4 covers the kept bytes, the three dots and the terminator. The loop ends only when len
  // + 3 is below size or len is 0, so the copy fits in name.
  std::memcpy(name, shown, len + 4);
}

}  // namespace

int32_t configTextLanguageGet() {
  if (g_configTextLanguage < 0) {
    // A missing entry reads as 1, and a stored number outside 0 to 2 is also taken as 1 without
    // being corrected in the file.
    const long v = iniGetConfigNumber(L"SYSTEM", L"LanguageText", L"1");
    g_configTextLanguage = v >= 0 && v <= 2 ? static_cast<int32_t>(v) : 1;
  }
  return g_configTextLanguage;
}

void configTextLanguageSet(int32_t language) {
  // An unknown language is ignored, leaving both the file entry and the cached value as they were.
  if (language < 0 || language > 2) return;
  wchar_t text[16];
  wstrFormat(text, 16, L"%d", language);
  iniSetConfigValue(L"SYSTEM", L"LanguageText", text);
  g_configTextLanguage = language;
}

void configTextLanguageForget() { g_configTextLanguage = -1; }

const char* configWindowSizeText(int32_t index) {
  return index >= 0 && index < kConfigWindowSizes ? kWindowSizeText[index] : "";
}

// The table always has all its entries, but only the first libWinGetWindowSizeCount() of them can
// be used. The others can still be selected: they get another colour and help text, and
// configApply lowers them.
bool configWindowSizeUsable(int32_t index) { return index >= 0 && index < libWinGetWindowSizeCount(); }

// Fills each row with its current value and its highest allowed value; the lowest is 0 throughout.
// Choices in rows that were not stored yet are overwritten, but the saved copy is left alone.
void configReadValues(ConfigData* d) {
  if (d == nullptr) return;
  // Replaces value and limit together. configSetRowValue clamps against this limit, so it has to
  // be right before any input is taken.
  auto set = [d](int32_t row, int32_t value, int32_t max) { d->rows[row] = {value, max}; };
  set(0, dbGetConfigBgmVolume(), 100);
  set(1, dbGetConfigSeVolume(), 100);
  set(2, dbGetConfigVoiceVolume(), 100);
  set(3, dbGetConfigMovieVolume(), 100);
  set(4, 1 - dbGetConfigVoiceLanguage(), 1);
  set(5, languageRow(configTextLanguageGet()), 2);
  set(6, dbGetConfigCameraInvertX(), 1);
  set(7, dbGetConfigCameraInvertY(), 1);
  set(8, dbGetConfigCameraSpeed(), 100);
  set(9, dbGetConfigMapRotate(), 1);
  set(10, dbGetConfigTextSpeed(), 3);
  set(11, dbGetConfigAutoWait(), 100);
  set(12, dbGetConfigBattleCamera(), 1);
  set(kConfigRowWindowSize, currentWindowSizeRow(), kConfigWindowSizes - 1);
  set(kConfigRowDisplayMode, clampTo(libWinGetFullScreenMode(), 0, 2), 2);
  // With no device the limit is 0, which leaves the row without a step in either direction.
  const int32_t devices = keyAssignDeviceCount();
  set(kConfigRowDevice, keyAssignDeviceIndex(), devices > 0 ? devices - 1 : 0);
  // A key row holds no setting: its value only says which of the two binding columns is being
  // edited, so it starts at 0 with a limit of 1.
  for (int32_t r = kConfigRowFirstKey; r <= kConfigRowLastKey; ++r) set(r, 0, 1);
  set(kConfigRowDefaults, 0, 0);
}

// Records the state that configIsChanged compares with and configRestore returns to. It must run
// before the player can change anything.
void configSnapshot(ConfigData* d) {
  if (d == nullptr) return;
  configReadValues(d);
  // Key rows are saved as 0 because their value is only the edited column; the bindings themselves
  // are kept by keyAssignSnapshot.
  for (int32_t r = 0; r < kConfigRows; ++r) d->saved[r] = r < kConfigRowFirstKey ? d->rows[r].value : 0;
  d->adjust[0] = d->savedAdjust[0] = dbGetConfigScreenAdjust1();
  d->adjust[1] = d->savedAdjust[1] = dbGetConfigScreenAdjust2();
  d->savedTextLanguage = d->rows[5].value;
  d->languageChanged = false;
  keyAssignSnapshot();
}

// The one way in for a player's change, from pad or mouse. Returns true only if the clamped value
// differs from the old one, which callers use to decide on the sound and the redraw. Apart from
// the volumes and the device, a new value stays in the row until configApply.
bool configSetRowValue(ConfigData* d, int32_t row, int32_t value) {
  if (d == nullptr || row < 0 || row >= kConfigRows) return false;
  value = clampTo(value, 0, d->rows[row].max);
  if (value == d->rows[row].value) return false;
  d->rows[row].value = value;
  applyVolumes(d);
  if (row == kConfigRowDevice) keyAssignSelectDevice(value);
  return true;
}

// Writes all rows to where each setting lives. The screen adjustments are not among them;
// configRestore writes those itself.
void configApply(ConfigData* d) {
  if (d == nullptr) return;
  // Opens a batch that the iniEndBatch below closes, so the outcome of writing the file is tested
  // once for all entries.
  iniBeginBatch();
  dbSetConfigBgmVolume(d->rows[0].value);
  dbSetConfigSeVolume(d->rows[1].value);
  dbSetConfigVoiceVolume(d->rows[2].value);
  dbSetConfigMovieVolume(d->rows[3].value);
  dbSetConfigVoiceLanguage(1 - d->rows[4].value);
  // Read before the new language is set, since configTextLanguageSet replaces the cached value and
  // the comparison would then find no difference.
  const int32_t storedRow = languageRow(configTextLanguageGet());
  d->languageChanged = d->rows[5].value != storedRow;
  if (d->languageChanged) configTextLanguageSet(kLanguageRowOrder[clampTo(d->rows[5].value, 0, 2)]);
  dbSetConfigCameraInvertX(d->rows[6].value);
  dbSetConfigCameraInvertY(d->rows[7].value);
  dbSetConfigCameraSpeed(d->rows[8].value);
  dbSetConfigMapRotate(d->rows[9].value);
  dbSetConfigTextSpeed(d->rows[10].value);
  dbSetConfigAutoWait(d->rows[11].value);
  dbSetConfigBattleCamera(d->rows[12].value);
  // The mode is switched only when it differs, and before the usable sizes are counted and the
  // window size is set.
  if (d->rows[kConfigRowDisplayMode].value != libWinGetFullScreenMode()) {
    libWinChangeDisplayMode(d->rows[kConfigRowDisplayMode].value);
  }
  // A size the display cannot offer is stored as the largest it can; with none usable the window
  // keeps its size.
  const int32_t usable = libWinGetWindowSizeCount();
  if (usable > 0) {
    // With 6 usable sizes, row value 9 (1920x1080) becomes index 5 (1280x720). The row itself
    // keeps the 9.
    const int32_t index = clampTo(d->rows[kConfigRowWindowSize].value, 0, usable - 1);
    float w = 0.0f, h = 0.0f;
    if (libWinGetWindowSize(index, &w, &h, true)) libWinSetWindowSize(w, h, true);
  }
  libWinSaveGraphicsConfig();
  // The device is selected before the bindings are saved, so ctrlSaveBindings runs with the row's
  // choice in force.
  keyAssignSelectDevice(d->rows[kConfigRowDevice].value);
  ctrlSaveBindings();
  wchar_t voice[16];
  // Read back from the settings state, where voice language is 1 minus the row value, so the
  // number written is not the row's.
  wstrFormat(voice, 16, L"%d", dbGetConfigVoiceLanguage());
  iniSetConfigValue(L"SYSTEM", L"LastVoice", voice);
  if (!iniEndBatch()) QV_LOG_WARN("settings: the settings file could not be written; the changes last until the game ends");
  QV_LOG_INFO("settings: stored (display mode %d, window size %d, text language %d)",
              d->rows[kConfigRowDisplayMode].value, d->rows[kConfigRowWindowSize].value,
              kLanguageRowOrder[clampTo(d->rows[5].value, 0, 2)]);
}

// Puts the saved values into the rows and then stores them like any other choice, so discarding
// also writes the settings file.
void configRestore(ConfigData* d) {
  if (d == nullptr) return;
  // The limits can have shrunk since the snapshot, for instance when a device was removed, so the
  // saved values are clamped again.
  for (int32_t r = 0; r < kConfigRowFirstKey; ++r) d->rows[r].value = clampTo(d->saved[r], 0, d->rows[r].max);
  d->adjust[0] = d->savedAdjust[0];
  d->adjust[1] = d->savedAdjust[1];
  dbSetConfigScreenAdjust1(d->adjust[0]);
  dbSetConfigScreenAdjust2(d->adjust[1]);
  // Must come before configApply, which saves whatever bindings are in force at that moment.
  keyAssignRestore();
  configApply(d);
  // configApply may have set this flag, but after discarding there is no new language to tell the
  // player about.
  d->languageChanged = false;
  QV_LOG_INFO("settings: changes discarded");
}

// Resets the settings state, bindings and window, then reads the rows again. The saved copy is
// untouched, so leaving afterwards still asks about the differences and can bring the old values
// back. The text language is not reset: its row returns to the stored language.
void configResetDefaults(ConfigData* d) {
  if (d == nullptr) return;
  dbResetSettings();
  keyAssignResetAll();
  if (libWinGetFullScreenMode() != 0) libWinChangeDisplayMode(0);
  float w = 0.0f, h = 0.0f;
  if (libWinGetWindowSize(kDefaultWindowSize, &w, &h, true)) libWinSetWindowSize(w, h, true);
  configReadValues(d);
  d->adjust[0] = dbGetConfigScreenAdjust1();
  d->adjust[1] = dbGetConfigScreenAdjust2();
}

// The device row counts as a change, but the edited column of a key row does not; changed bindings
// are reported by keyAssignIsChanged.
bool configIsChanged(const ConfigData* d) {
  if (d == nullptr) return false;
  for (int32_t r = 0; r < kConfigRowFirstKey; ++r) {
    if (d->rows[r].value != d->saved[r]) return true;
  }
  if (d->adjust[0] != d->savedAdjust[0] || d->adjust[1] != d->savedAdjust[1]) return true;
  return keyAssignIsChanged();
}

int32_t configRowsOfTab(int32_t tab, int32_t n) {
  static constexpr int32_t kFirst[6] = {0, 0, 9, 13, 15, 16};
  static constexpr int32_t kCount[6] = {0, 9, 4, 2, 1, 20};
  if (tab < 1 || tab > 5 || n < 1 || n > kCount[tab]) return kConfigRowNone;
  return kFirst[tab] + n - 1;
}

const char* configRowName(int32_t row) {
  static constexpr int32_t kIds[kConfigRows] = {256, 257, 258, 259, 273, 431, 260, 261, 263, 265, 266, 267, 268,
                                                432, 433, 434, 435, 436, 437, 438, 439, 440, 441, 442, 443, 444,
                                                445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 272};
  return row >= 0 && row < kConfigRows ? menuText(kIds[row]) : "";
}

// The text depends on the value as well as the row. A volume of 0 gives 324, 1 to 29 gives 325, 30
// to 69 gives 326 and 70 or more gives 327. Rows without a text give a single space.
const char* configRowHelp(int32_t row, int32_t value) {
  int32_t id = -1;
  if (row >= 0 && row <= 3) {
    id = value == 0 ? 324 : value < 30 ? 325 : value > 69 ? 327 : 326;
  } else if (row == 8) {
    id = value < 30 ? 349 : value > 69 ? 351 : 350;
  } else {
    const bool on = value != 0;
    switch (row) {
      case 4: id = on ? 307 : 308; break;
      case 5: id = 455; break;
      case 6: id = on ? 346 : 345; break;
      case 7: id = on ? 348 : 347; break;
      case 9: id = on ? 344 : 343; break;
      case 10: id = 332 + clampTo(value, 0, 3); break;
      case 11: id = 336; break;
      case 12: id = on ? 340 : 339; break;
      case 13: id = configWindowSizeUsable(value) ? 457 : 456; break;
      case 36: id = 361; break;
      default:
        // Row 14 gives 458 and row 35 gives 479, so these ids must stay consecutive in row order.
        if (row >= 14 && row <= 35) id = 458 + (row - 14);
        break;
    }
  }
  return id >= 0 ? menuText(id) : " ";
}

// Builds the value column's text with its position and colour tags. The tag positions depend on
// the kernel's language, not on the text language row being edited. The defaults row and bad
// arguments give an empty text.
void configRowValueText(const ConfigData* d, int32_t row, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = '\0';
  if (d == nullptr || row < 0 || row > kConfigRowLastKey) return;
  size_t used = 0;
  const int32_t lang = clampTo(kernelGetLanguage(), 0, 2);
  const int32_t v = d->rows[row].value;
  // The option equal to the row's value gets colour 7 and the others 12.
  auto colour = [v](int32_t option) { return v == option ? 7 : 12; };
  switch (row) {
    case 0: case 1: case 2: case 3:
      if (v == 0) {
        appendf(out, outSize, &used, "#FontPos[%u,@]%s", 32u, menuText(282));
      } else {
        appendf(out, outSize, &used, "#FontPos[%u,@]#Num[%d]%%", 32u, v);
      }
      break;
    case 4: {
      const int32_t a = lang == 1 ? 40 : 60, b = lang == 1 ? 210 : 230;
      appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s#FontPos[%d,@]#FontColor[%d]%s", a, colour(0),
              menuText(308), b, colour(1), menuText(307));
      break;
    }
    case 5: case 14: {
      static constexpr int32_t kPos5[3][3] = {{22, 137, 262}, {12, 117, 252}, {22, 137, 262}};
      static constexpr int32_t kPos14[3][3] = {{7, 112, 257}, {7, 117, 242}, {22, 122, 252}};
      const int32_t(&p)[3] = row == 5 ? kPos5[lang] : kPos14[lang];
      const int32_t ids[3] = {row == 5 ? 308 : 480, row == 5 ? 307 : 481, row == 5 ? 427 : 482};
      for (int32_t i = 0; i < 3; ++i) {
        appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s", p[i], colour(i), menuText(ids[i]));
      }
      break;
    }
    case 6: case 7: {
      static constexpr uint32_t kA[3] = {12, 40, 52}, kB[3] = {203, 213, 232};
      appendf(out, outSize, &used, "#FontPos[%u,@]#FontColor[%d]%s#FontPos[%u,@]#FontColor[%d]%s", kA[lang], colour(0),
              menuText(row == 6 ? 283 : 285), kB[lang], colour(1), menuText(row == 6 ? 284 : 286));
      break;
    }
    case 8: case 11: {
      const bool speed = row == 8;
      const uint32_t num = speed ? 32u : (lang == 1 ? 26u : 32u);
      const uint32_t a = speed ? 44u : (lang == 1 ? 34u : 44u);
      const uint32_t b = speed ? (lang == 1 ? 302u : 318u) : (lang == 1 ? 288u : 308u);
      // The two end words fade against each other as the value moves. At 0 the left grey is 1.0
      // and the right 0.3, at half both are 0.65, and at the limit they are 0.3 and 1.0. A limit
      // of 0 skips the division.
      const float f = d->rows[row].max > 0 ? static_cast<float>(v) / static_cast<float>(d->rows[row].max) * 0.7f : 0.0f;
      char greyA[64], greyB[64];
      std::snprintf(greyA, sizeof greyA, "#FontColorD[%f,%f,%f]", 1.0f - f, 1.0f - f, 1.0f - f);
      std::snprintf(greyB, sizeof greyB, "#FontColorD[%f,%f,%f]", 0.3f + f, 0.3f + f, 0.3f + f);
      appendf(out, outSize, &used, "#FontPos[%u,@]#Num[%d]#FontPos[%u,@]%s%s#FontColorB#FontPos[%u,@]%s%s#FontColorB",
              num, v, a, greyA, menuText(speed ? 289 : 299), b, greyB, menuText(speed ? 290 : 300));
      break;
    }
    case 9: case 12:
      appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s#FontPos[%d,@]#FontColor[%d]%s", row == 9 ? 62 : 35,
              colour(0), menuText(row == 9 ? 293 : 301), 258, colour(1), menuText(row == 9 ? 294 : 302));
      break;
    case 10: {
      static constexpr int32_t kPos[3][4] = {{12, 111, 210, 308}, {10, 100, 225, 290}, {10, 100, 225, 310}};
      for (int32_t i = 0; i < 4; ++i) {
        appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s", kPos[lang][i], colour(i), menuText(295 + i));
      }
      break;
    }
    case kConfigRowWindowSize: {
      const char* text = configWindowSizeText(v);
      appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s", centredOn170(d, text),
              configWindowSizeUsable(v) ? 7 : 12, text);
      break;
    }
    case kConfigRowDevice: {
      // Device names come from the system; they are cut to 63 bytes at a character boundary.
      char name[64];
      size_t n = 0;
      appendf(name, sizeof name, &n, "%s", keyAssignDeviceName(v));
      // Shortened before it is centred, because the centring needs the width of the name as shown.
      fitDeviceName(d, name, sizeof name);
      appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s", centredOn170(d, name), 7, name);
      break;
    }
    default: {
      char first[64], second[64];
      keyAssignBindingName(row, 0, first, sizeof first);
      keyAssignBindingName(row, 1, second, sizeof second);
      const int32_t column = v;  // a key row's value is the binding column it edits
      appendf(out, outSize, &used, "#FontPos[%d,@]#FontColor[%d]%s#FontPos[%d,@]#FontColor[%d]%s", 15,
              column == 0 ? 7 : 12, first, 192, column == 1 ? 7 : 12, second);
      break;
    }
  }
}
