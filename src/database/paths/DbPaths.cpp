// Graphics, interface and model path builders.

#include "database/paths/DbPaths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPathFormat.h"
#include "database/tables/DbField.h"

namespace dbpath {

// The size includes the terminator, so a path of 20 characters needs a size of 21. The archive
// pointer is optional and receives the volume only on success.
bool formatPath(int32_t volume, int32_t* archive, char* buffer, int32_t size, const char* format, ...) {
  if (buffer == nullptr || size <= 0) return false;
  // This buffer caps a path at 511 characters plus the terminator, however large the caller's
  // buffer is.
  char path[kMaxPath];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(path, sizeof path, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs, not what it stored, so a count at or above
  // either size means no room for the text and its terminator. A negative count is a formatting
  // error.
  if (n < 0 || n >= size || n >= static_cast<int>(sizeof path)) {
    // The format is logged instead of the result, because the scratch text may be cut short or
    // unusable here.
    QV_LOG_WARN("path: \"%s\" does not fit in %d bytes", format, size);
    return false;
  }
  // The extra byte carries the terminator; the rest of the caller's buffer keeps its contents.
  std::memcpy(buffer, path, static_cast<size_t>(n) + 1);
  if (archive != nullptr) *archive = volume;
  return true;
}

}  // namespace dbpath

using dbpath::formatPath;

// The path list is included twice, first with these macros to define the functions and again in
// dbPathTable to make rows, so one list entry yields both. The path goes through "%s", so a
// percent sign in it would stay literal.
#define QV_PATH_FIXED(name, volume, path) \
  bool name(int32_t* archive, char* buffer, int32_t size) { return formatPath(volume, archive, buffer, size, "%s", path); }
// These builders do no range check on n. The format must take exactly one unsigned argument, which
// the format attribute of formatPath lets the compiler check.
#define QV_PATH_NUMBER(name, volume, format)                                    \
  bool name(uint32_t n, int32_t* archive, char* buffer, int32_t size) {          \
    return formatPath(volume, archive, buffer, size, format, n);                  \
  }
// For formats that take a signed number; a negative n is formatted with its minus sign and not
// refused.
#define QV_PATH_SIGNED(name, volume, format)                                    \
  bool name(int32_t n, int32_t* archive, char* buffer, int32_t size) {           \
    return formatPath(volume, archive, buffer, size, format, n);                  \
  }
#include "database/paths/DbPathList.inc"
#undef QV_PATH_FIXED
#undef QV_PATH_NUMBER
#undef QV_PATH_SIGNED

// Describes the builders of the path list only; the handwritten ones below have no row. The table
// is static, so the returned pointer stays valid, and the count may be left out by passing null.
const DbPathInfo* dbPathTable(int32_t* count) {
// The builder's name is turned into text for the row. The last field is 0 for a builder without a
// number and 1 for one that takes a number.
#define QV_PATH_FIXED(name, volume, path) {#name, volume, path, 0},
#define QV_PATH_NUMBER(name, volume, format) {#name, volume, format, 1},
// Signed and unsigned builders both get 1, so a row alone doesn't tell which integer type its
// function takes; the format does.
#define QV_PATH_SIGNED(name, volume, format) {#name, volume, format, 1},
  static const DbPathInfo kTable[] = {
#include "database/paths/DbPathList.inc"
  };
#undef QV_PATH_FIXED
#undef QV_PATH_NUMBER
#undef QV_PATH_SIGNED
  if (count != nullptr) *count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

// Numbered builders with checks ------------------------------------------------------------------------------

namespace {
// Volume numbers that formatPath hands back through the archive pointer, so a caller knows which
// volume the path belongs to.
constexpr int32_t kGame = 1;
constexpr int32_t kModels = 2;

// The last number is inclusive: 3 admits the four files 0 to 3. A number above it fails before
// formatting, so no warning is logged and the outputs stay as they were.
bool upTo(uint32_t n, uint32_t last, int32_t* archive, char* buffer, int32_t size, const char* format) {
  return n <= last && formatPath(kGame, archive, buffer, size, format, n);
}
}  // namespace

// Files are numbered from 1; n = 9 gives /SYMBOL/EFFECT/009.ssa, while 0 and 10 are refused.
bool pathSymbolEffectSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return n >= 1 && n <= 9 && formatPath(kGame, archive, buffer, size, "/SYMBOL/EFFECT/%03u.ssa", n);
}
// The index counts from 0 but the file from 1, and the only index accepted is 0, which gives
// tex001.tid.
bool pathSymbolEffectTexTid(uint32_t index, int32_t* archive, char* buffer, int32_t size) {
  return index == 0 && formatPath(kGame, archive, buffer, size, "/SYMBOL/EFFECT/tex%03u.tid", index + 1);
}
// The upper limit keeps the name at three digits, since %03u sets only a minimum width and would
// print 1000 in full.
bool pathEventEffectCl3(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return n >= 1 && n <= 999 && formatPath(kGame, archive, buffer, size, "/EVENT/EFFECT/%03u.CL3", n);
}
// A zero in one of the three numbers refuses the path. 1, 2 and 3 give
// /EVENT/TELOP/001/02/Anm003.ssa; there is no upper limit, so larger numbers widen the name.
bool pathEventTelopAnmSsa(uint32_t a, uint32_t b, uint32_t c, int32_t* archive, char* buffer, int32_t size) {
  return a != 0 && b != 0 && c != 0 &&
         formatPath(kGame, archive, buffer, size, "/EVENT/TELOP/%03u/%02u/Anm%03u.ssa", a, b, c);
}
// Uses the same directory and zero rule as the Anm path, so equal a and b lead to files lying side
// by side.
bool pathEventTelopTexTid(uint32_t a, uint32_t b, uint32_t c, int32_t* archive, char* buffer, int32_t size) {
  return a != 0 && b != 0 && c != 0 &&
         formatPath(kGame, archive, buffer, size, "/EVENT/TELOP/%03u/%02u/Tex%03u.tid", a, b, c);
}
bool pathEventCharaFaceTid(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return n != 0 && formatPath(kGame, archive, buffer, size, "/EVENT/CHARA/FACE/%03u.tid", n);
}
bool pathBattlePartsSBoss(int32_t bossSize, int32_t* archive, char* buffer, int32_t size) {
  static const char* const kPaths[] = {"/BATTLE/PARTS/SBossS/main.CL3", "/BATTLE/PARTS/SBossM/main.CL3",
                                       "/BATTLE/PARTS/SBossL/main.CL3"};
  // The range test must come before the lookup, which shifts sizes 1 to 3 to array positions 0 to
  // 2: size 1 picks SBossS and 3 picks SBossL. Zero and negative sizes are refused.
  return bossSize >= 1 && bossSize <= 3 && formatPath(kGame, archive, buffer, size, "%s", kPaths[bossSize - 1]);
}
// Index 0 to 2 becomes level1 to level3, with no zero padding in the name.
bool pathBattlePartsAnmHitLevelSsa(uint32_t index, int32_t* archive, char* buffer, int32_t size) {
  return index <= 2 && formatPath(kGame, archive, buffer, size, "/BATTLE/PARTS/ANM/Hit/level%u.ssa", index + 1);
}
bool pathBattlePartsVsActiveBattleActiveSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/active/battle_active%02u.ssa");
}
bool pathBattlePartsVsButtonBattleButtonSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 3, archive, buffer, size, "/BATTLE/PARTS/VS/button/battle_button%02u.ssa");
}
bool pathBattlePartsVsEscapeBattleEscapeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/escape/battle_escape%02u.ssa");
}
bool pathBattlePartsVsEscapeTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/escape/tex%02u.tid");
}
bool pathBattlePartsVsGaugeBattleGaugeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/gauge/battle_gauge%02u.ssa");
}
bool pathBattlePartsVsGaugeTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/gauge/tex%02u.tid");
}
// No value is refused: 0 picks the hit animation and each other value, negative ones included, the
// total damage one.
bool pathBattlePartsVsComboSsa(int32_t totalDamage, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kGame, archive, buffer, size, "%s",
                    totalDamage == 0 ? "/BATTLE/PARTS/VS/combo/battle_hit.ssa"
                                     : "/BATTLE/PARTS/VS/combo/battle_tdamage.ssa");
}
bool pathBattlePartsVsFGaugeTid(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/f_gauge%02u.tid");
}
bool pathBattlePartsVsFeverBattleFevertimeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 4, archive, buffer, size, "/BATTLE/PARTS/VS/fever/battle_fevertime%02u.ssa");
}
bool pathBattlePartsVsFeverTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return upTo(n, 1, archive, buffer, size, "/BATTLE/PARTS/VS/fever/tex%02u.tid");
}
bool pathBattlePartsVsAssistCutinSsa(uint32_t part, int32_t* archive, char* buffer, int32_t size) {
  // The order is the part number callers pass, so a new name must not shift the others. The _end
  // names start at 8 but don't mirror the first eight: heart has none, and moji (7) ends with 13
  // while shikakuline02 (6) ends with 14.
  static const char* const kParts[] = {"shitaji",     "shikaku",           "line",        "shikakuline01",
                                       "chara",       "heart",             "shikakuline02", "moji",
                                       "shitaji_end", "shikaku_end",       "line_end",    "shikakuline01_end",
                                       "chara_end",   "moji_end",          "shikakuline02_end"};
  // The limit follows the array length, so the check still holds when names are appended.
  return part < sizeof kParts / sizeof kParts[0] &&
         formatPath(kGame, archive, buffer, size, "/BATTLE/PARTS/VS/assist/cutin_%s.ssa", kParts[part]);
}
// Only the low byte of the variant counts, so 0x102 acts as 2. It follows the character number
// without a separator: character 5 with variant 2 gives chara052.tid.
bool pathBattlePartsVsAssistCharaTid(uint32_t chara, uint32_t variant, int32_t* archive, char* buffer,
                                     int32_t size) {
  return formatPath(kGame, archive, buffer, size, "/BATTLE/PARTS/VS/assist/chara%02u%01u.tid", chara,
                    variant & 0xffu);
}

// Builders from table records ---------------------------------------------------------------------------------

namespace {
constexpr uint32_t kCharaFlagTransformed = 0x20;
// These offsets are in bytes from the start of the record. The flags are read as 32 bits, the face
// and the town picture as 16 bits; changing a width would pull in neighbouring bytes.
constexpr uint32_t kCharaFlagsOffset = 0;
constexpr uint32_t kCharaFaceOffset = 60;
constexpr uint32_t kTownPictureOffset = 28;
}  // namespace

// The map, name and minimap of an area share one picture number and differ only in directory. The
// null test comes first, so the accessor runs only on a real record.
bool pathAreaMapTid(const stArea* area, int32_t* archive, char* buffer, int32_t size) {
  return area != nullptr && formatPath(kGame, archive, buffer, size, "/AREA/MAP/%03u.tid", dbAreaGetPicture(area));
}
bool pathAreaNameTid(const stArea* area, int32_t* archive, char* buffer, int32_t size) {
  return area != nullptr && formatPath(kGame, archive, buffer, size, "/AREA/NAME/%03u.tid", dbAreaGetPicture(area));
}
bool pathAreaMinimapTid(const stArea* area, int32_t* archive, char* buffer, int32_t size) {
  return area != nullptr &&
         formatPath(kGame, archive, buffer, size, "/AREA/MINIMAP/%03u.tid", dbAreaGetPicture(area));
}
// The picture number is read straight from the record at byte 28, the same field that
// pathTownNameTid uses.
bool pathTownMapTid(const DbTownRecord* town, int32_t* archive, char* buffer, int32_t size) {
  return town != nullptr &&
         formatPath(kGame, archive, buffer, size, "/TOWN/MAP/%03u.tid", dbU16(town, kTownPictureOffset));
}
bool pathTownNameTid(const DbTownRecord* town, int32_t* archive, char* buffer, int32_t size) {
  return town != nullptr &&
         formatPath(kGame, archive, buffer, size, "/TOWN/NAME/%03u.tid", dbU16(town, kTownPictureOffset));
}
bool pathPictureCharaTid(const stChara* chara, int32_t* archive, char* buffer, int32_t size) {
  if (chara == nullptr) return false;
  // Bit 0x20 chooses the directory while the face number stays the same: flags 0x21 with face 12
  // give /PICTURE/CHARA/TRANS/012.tid, and flags 0x01 give /PICTURE/CHARA/012.tid.
  const bool transformed = (dbU32(chara, kCharaFlagsOffset) & kCharaFlagTransformed) != 0;
  return formatPath(kGame, archive, buffer, size,
                    transformed ? "/PICTURE/CHARA/TRANS/%03u.tid" : "/PICTURE/CHARA/%03u.tid",
                    dbU16(chara, kCharaFaceOffset));
}
// The thumbnail is named by the gallery id and exists for each kind, unlike the full-size builders
// below, which use the picture or MA number.
bool pathArchiveThumTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size) {
  return gallery != nullptr &&
         formatPath(kGame, archive, buffer, size, "/ARCHIVE/thum/%03u.tid", dbGalleryGetId(gallery));
}
// Kind 0 leads here, kind 1 to pathGalleryEventBgTid and kind 2 to the two MA builders. A record
// of the wrong kind is refused, so its number isn't taken for a file of another directory.
bool pathPicturePrivilegeTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size) {
  return gallery != nullptr && dbGalleryGetKind(gallery) == 0 &&
         formatPath(kGame, archive, buffer, size, "/PICTURE/PRIVILEGE/%04u.tid", dbGalleryGetPicture(gallery));
}
bool pathGalleryEventBgTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size) {
  return gallery != nullptr && dbGalleryGetKind(gallery) == 1 &&
         formatPath(kGame, archive, buffer, size, "/EVENT/BG/%04u.tid", dbGalleryGetPicture(gallery));
}
// Gives the directory without a trailing slash; pathGalleryEventMa names main.MA inside it from
// the same number.
bool pathGalleryEventMaDir(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size) {
  return gallery != nullptr && dbGalleryGetKind(gallery) == 2 &&
         formatPath(kGame, archive, buffer, size, "/EVENT/MA/%04u", dbGalleryGetMaNumber(gallery));
}
bool pathGalleryEventMa(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size) {
  return gallery != nullptr && dbGalleryGetKind(gallery) == 2 &&
         formatPath(kGame, archive, buffer, size, "/EVENT/MA/%04u/main.MA", dbGalleryGetMaNumber(gallery));
}
bool pathPictureHelpTid(const DbHelpPage* page, int32_t* archive, char* buffer, int32_t size) {
  const uint32_t picture = dbHelpPageGetPicture(page);
  // Picture 0 means the page has no picture, so it is refused instead of giving 0000.tid.
  return page != nullptr && picture != 0 &&
         formatPath(kGame, archive, buffer, size, "/PICTURE/HELP/%04u.tid", picture);
}
bool pathPictureHistoryTid(const stHistory* history, int32_t* archive, char* buffer, int32_t size) {
  const uint32_t picture = dbHistoryGetPicture(history);
  return history != nullptr && picture != 0 &&
         formatPath(kGame, archive, buffer, size, "/PICTURE/HISTORY/%04u.tid", picture);
}

// Gives the number used in the item's picture file name, or 0 when there is none. Either it is the
// item's own model number or a shared picture numbered from 90000.
uint32_t dbItemGetPictureId(const stItem* item) {
  if (item == nullptr) return 0;
  const uint32_t category = dbItemGetCategory(item);
  const uint32_t model = dbItemGetModelId(item);
  // This has to precede the shared pictures, because these categories fall back to them when the
  // model is 0: category 45 with model 120 gives 120, with model 0 it gives 90045.
  if (category >= 43 && category <= 51 && model != 0) return model;
  if (category == 0) return 0;
  // Categories 1 to 32 share one picture; 0 has already been sorted out above. From 33 on each
  // category has its own, so 33 gives 90033.
  if (category <= 32) return 90001;
  return 90000 + category;
}
bool pathPictureItemTid(const stItem* item, int32_t* archive, char* buffer, int32_t size) {
  const uint32_t picture = dbItemGetPictureId(item);
  // A null item needs no test of its own, since dbItemGetPictureId gives 0 for it.
  return picture != 0 && formatPath(kGame, archive, buffer, size, "/PICTURE/ITEM/%05u.tid", picture);
}

// Model and map builders -------------------------------------------------------------------------------------

bool pathModelCharaIsm2(uint32_t model, uint32_t variant, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/%03u.ism2", model, variant);
}
// Model and motion numbers are not checked here: 12 and 5 give /MODEL/CHARA/012/MOTION/005.ism2,
// and numbers from 1000 on simply print with more digits.
bool pathModelCharaMotionIsm2(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/MOTION/%03u.ism2", model, n);
}
bool pathModelCharaScopeBin(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/SCOPE/%03u.bin", model, n);
}
// Same directory and numbering as the ism2 motion, so one motion number leads to both files.
bool pathModelCharaMotionCl3(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/MOTION/%03u.cl3", model, n);
}
bool pathModelCharaFaceAnm(uint32_t model, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/face.anm", model) && model <= 320;
}
bool pathModelCharaSoundAcb(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03u/SOUND/%03u.acb", model, n);
}
// Only the weapon directory varies; the sound file name is fixed.
bool pathModelWeaponSe001Acb(uint32_t weapon, int32_t* archive, char* buffer, int32_t size) {
  return formatPath(kModels, archive, buffer, size, "/MODEL/WEAPON/%03u/se001.acb", weapon);
}

namespace {
// Builders test this before formatting because passing null to %s is undefined behaviour. An empty
// name passes and is formatted as it is.
bool hasName(const char* name) { return name != nullptr; }  // a null name has no path
}  // namespace

// The file name must bring its own extension, since the format adds none. The model is signed
// here, unlike in the other character builders, and so is formatted with %03d.
bool pathModelCharaTexture(int32_t model, uint32_t set, const char* file, int32_t* archive, char* buffer,
                           int32_t size) {
  return hasName(file) &&
         formatPath(kModels, archive, buffer, size, "/MODEL/CHARA/%03d/TEXTURE/%03u/%s", model, set, file);
}
bool pathModelWeaponIsm2(uint32_t weapon, const char* name, int32_t* archive, char* buffer, int32_t size) {
  return hasName(name) && formatPath(kModels, archive, buffer, size, "/MODEL/WEAPON/%03u/%s.ism2", weapon, name);
}
bool pathModelWeaponTexture(uint32_t weapon, uint32_t set, const char* file, int32_t* archive, char* buffer,
                            int32_t size) {
  return hasName(file) &&
         formatPath(kModels, archive, buffer, size, "/MODEL/WEAPON/%03u/TEXTURE/%03u/%s", weapon, set, file);
}
bool pathModelWeaponCl3(uint32_t weapon, const char* name, int32_t* archive, char* buffer, int32_t size) {
  return hasName(name) && formatPath(kModels, archive, buffer, size, "/MODEL/WEAPON/%03u/%s.cl3", weapon, name);
}
bool pathModelAccessoryIsm2(uint32_t accessory, const char* name, int32_t* archive, char* buffer, int32_t size) {
  return hasName(name) &&
         formatPath(kModels, archive, buffer, size, "/MODEL/ACCESSORY/%03u/%s.ism2", accessory, name);
}
bool pathModelAccessoryTexture(uint32_t accessory, uint32_t set, const char* file, int32_t* archive,
                               char* buffer, int32_t size) {
  return hasName(file) && formatPath(kModels, archive, buffer, size, "/MODEL/ACCESSORY/%03u/TEXTURE/%03u/%s",
                                      accessory, set, file);
}
bool pathModelProcessorIsm2(uint32_t processor, const char* name, int32_t* archive, char* buffer, int32_t size) {
  return hasName(name) &&
         formatPath(kModels, archive, buffer, size, "/MODEL/PROCESSOR/%03u/%s.ism2", processor, name);
}
bool pathModelProcessorTexture(uint32_t processor, uint32_t set, const char* file, int32_t* archive,
                               char* buffer, int32_t size) {
  return hasName(file) && formatPath(kModels, archive, buffer, size, "/MODEL/PROCESSOR/%03u/TEXTURE/%03u/%s",
                                      processor, set, file);
}
// A null dungeon is not refused here as in the other dungeon builders: it selects the common
// texture directory. With a dungeon, only group A counts, so dungeons of one group share their
// textures.
bool pathModelDungeonMapTexture(const stDungeon* dungeon, const char* file, int32_t* archive, char* buffer,
                                int32_t size) {
  if (!hasName(file)) return false;
  if (dungeon == nullptr) return formatPath(kModels, archive, buffer, size, "/MODEL/DUNGEON/MAP/TEXTURE/%s", file);
  return formatPath(kModels, archive, buffer, size, "/MODEL/DUNGEON/MAP/%04u/TEXTURE/%s",
                    dbDungeonGetGroupA(dungeon), file);
}
// Needs both groups: A = 12 and B = 3 give /MODEL/DUNGEON/MAP/0012/003, without a trailing slash.
bool pathModelDungeonMapDir(const stDungeon* dungeon, int32_t* archive, char* buffer, int32_t size) {
  return dungeon != nullptr && formatPath(kModels, archive, buffer, size, "/MODEL/DUNGEON/MAP/%04u/%03u",
                                          dbDungeonGetGroupA(dungeon), dbDungeonGetGroupB(dungeon));
}
// Objects hang on group A alone, so group B doesn't alter the path; n = 4 gives mobj04.ism2.
bool pathModelDungeonMapObjectMobjIsm2(const stDungeon* dungeon, uint32_t n, int32_t* archive, char* buffer,
                                       int32_t size) {
  return dungeon != nullptr && formatPath(kModels, archive, buffer, size, "/MODEL/DUNGEON/MAP/%04u/OBJECT/mobj%02u.ism2",
                                          dbDungeonGetGroupA(dungeon), n);
}
bool pathModelDungeonMapEffect(const stDungeon* dungeon, uint32_t n, int32_t* archive, char* buffer,
                               int32_t size) {
  return dungeon != nullptr && formatPath(kModels, archive, buffer, size, "/MODEL/DUNGEON/MAP/%04u/EFFECT/%03u/main.CL3",
                                          dbDungeonGetGroupA(dungeon), n);
}
// The id only decides whether there is a path; the directory comes from the effect number, so
// skills with the same effect number share one file. An effect number of 0 is not refused.
bool pathSkill(const stSkill* skill, int32_t* archive, char* buffer, int32_t size) {
  return skill != nullptr && dbSkillGetId(skill) != 0 &&
         formatPath(kModels, archive, buffer, size, "/SKILL/%05u/main.CL3", dbSkillGetEffectNumber(skill));
}
// Writes only a code, not a path, so the volume 0 is a filler that goes nowhere with a null
// archive. Unlike dbFormatCharaCode it returns false when the code doesn't fit; "C320" needs 5
// bytes.
bool pathCharaNameFormat(uint32_t model, char* buffer, int32_t size) {
  return model <= 320 && formatPath(0, nullptr, buffer, size, "C%03u", model);
}
