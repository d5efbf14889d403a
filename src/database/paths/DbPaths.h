#pragma once
// The path builders: one function per asset kind turns ids or a table record into the asset's path
// inside an archive and reports the file volume that holds it (0 system, 1 game, 2 models, 3 sound,
// 4 movies, 5..12 add-ons, 13 patch). Keeping every path here keeps the archive layout in one place.
//
// Shape: bool pathX(ids or record..., int32_t* archive, char* buffer, int32_t size). A builder that
// refuses its ids, or whose path would not fit in size bytes (terminator included), returns false and
// leaves buffer and archive untouched; on success the path is always terminated.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

#define QV_PATH_FIXED(name, volume, path) bool name(int32_t* archive, char* buffer, int32_t size);
#define QV_PATH_NUMBER(name, volume, format) bool name(uint32_t n, int32_t* archive, char* buffer, int32_t size);
#define QV_PATH_SIGNED(name, volume, format) bool name(int32_t n, int32_t* archive, char* buffer, int32_t size);
#include "database/paths/DbPathList.inc"
#undef QV_PATH_FIXED
#undef QV_PATH_NUMBER
#undef QV_PATH_SIGNED

// One row of the table above, for tools and tests that walk every simple builder.
struct DbPathInfo {
  const char* name;
  int32_t archive;
  const char* format;  // the path itself for builders without an id
  int32_t ids;         // 0 or 1
};
const DbPathInfo* dbPathTable(int32_t* count);

// Numbered builders with checks, archive 1.
bool pathSymbolEffectSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);       // n 1..9
bool pathSymbolEffectTexTid(uint32_t index, int32_t* archive, char* buffer, int32_t size);  // index 0
bool pathEventEffectCl3(uint32_t n, int32_t* archive, char* buffer, int32_t size);        // n 1..999
bool pathEventTelopAnmSsa(uint32_t a, uint32_t b, uint32_t c, int32_t* archive, char* buffer, int32_t size);
bool pathEventTelopTexTid(uint32_t a, uint32_t b, uint32_t c, int32_t* archive, char* buffer, int32_t size);
bool pathEventCharaFaceTid(uint32_t n, int32_t* archive, char* buffer, int32_t size);  // n nonzero
bool pathBattlePartsSBoss(int32_t bossSize, int32_t* archive, char* buffer, int32_t size);  // 1, 2, 3
bool pathBattlePartsAnmHitLevelSsa(uint32_t index, int32_t* archive, char* buffer, int32_t size);  // 0..2
bool pathBattlePartsVsActiveBattleActiveSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsButtonBattleButtonSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsEscapeBattleEscapeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsEscapeTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsGaugeBattleGaugeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsGaugeTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsComboSsa(int32_t totalDamage, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsFGaugeTid(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsFeverBattleFevertimeSsa(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsFeverTexTid(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBattlePartsVsAssistCutinSsa(uint32_t part, int32_t* archive, char* buffer, int32_t size);  // 0..14
bool pathBattlePartsVsAssistCharaTid(uint32_t chara, uint32_t variant, int32_t* archive, char* buffer,
                                     int32_t size);

// Builders from table records, archive 1. Null records are refused.
bool pathAreaMapTid(const stArea* area, int32_t* archive, char* buffer, int32_t size);
bool pathAreaNameTid(const stArea* area, int32_t* archive, char* buffer, int32_t size);
bool pathAreaMinimapTid(const stArea* area, int32_t* archive, char* buffer, int32_t size);
bool pathTownMapTid(const DbTownRecord* town, int32_t* archive, char* buffer, int32_t size);
bool pathTownNameTid(const DbTownRecord* town, int32_t* archive, char* buffer, int32_t size);
bool pathPictureCharaTid(const stChara* chara, int32_t* archive, char* buffer, int32_t size);
bool pathArchiveThumTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size);
bool pathPicturePrivilegeTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size);  // kind 0
bool pathGalleryEventBgTid(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size);    // kind 1
bool pathGalleryEventMaDir(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size);    // kind 2
bool pathGalleryEventMa(const stGallery* gallery, int32_t* archive, char* buffer, int32_t size);       // kind 2
bool pathPictureHelpTid(const DbHelpPage* page, int32_t* archive, char* buffer, int32_t size);
bool pathPictureHistoryTid(const stHistory* history, int32_t* archive, char* buffer, int32_t size);
bool pathPictureItemTid(const stItem* item, int32_t* archive, char* buffer, int32_t size);
// The item picture number: the model id for categories 43..51 when set, 0 (none) for category 0,
// 90001 for 1..32, else 90000 + category.
uint32_t dbItemGetPictureId(const stItem* item);

// Model and map builders, archive 2.
bool pathModelCharaIsm2(uint32_t model, uint32_t variant, int32_t* archive, char* buffer, int32_t size);
bool pathModelCharaMotionIsm2(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathModelCharaScopeBin(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathModelCharaMotionCl3(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size);
// Formats for every id but answers true only for ids up to 320 (later ids have no face file).
bool pathModelCharaFaceAnm(uint32_t model, int32_t* archive, char* buffer, int32_t size);
bool pathModelCharaSoundAcb(uint32_t model, uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathModelWeaponSe001Acb(uint32_t weapon, int32_t* archive, char* buffer, int32_t size);
bool pathModelCharaTexture(int32_t model, uint32_t set, const char* file, int32_t* archive, char* buffer,
                           int32_t size);
bool pathModelWeaponIsm2(uint32_t weapon, const char* name, int32_t* archive, char* buffer, int32_t size);
bool pathModelWeaponTexture(uint32_t weapon, uint32_t set, const char* file, int32_t* archive, char* buffer,
                            int32_t size);
bool pathModelWeaponCl3(uint32_t weapon, const char* name, int32_t* archive, char* buffer, int32_t size);
bool pathModelAccessoryIsm2(uint32_t accessory, const char* name, int32_t* archive, char* buffer, int32_t size);
bool pathModelAccessoryTexture(uint32_t accessory, uint32_t set, const char* file, int32_t* archive,
                               char* buffer, int32_t size);
bool pathModelProcessorIsm2(uint32_t processor, const char* name, int32_t* archive, char* buffer, int32_t size);
bool pathModelProcessorTexture(uint32_t processor, uint32_t set, const char* file, int32_t* archive,
                               char* buffer, int32_t size);
// A null dungeon names the shared texture folder of every map.
bool pathModelDungeonMapTexture(const stDungeon* dungeon, const char* file, int32_t* archive, char* buffer,
                                int32_t size);
bool pathModelDungeonMapDir(const stDungeon* dungeon, int32_t* archive, char* buffer, int32_t size);
bool pathModelDungeonMapObjectMobjIsm2(const stDungeon* dungeon, uint32_t n, int32_t* archive, char* buffer,
                                       int32_t size);
bool pathModelDungeonMapEffect(const stDungeon* dungeon, uint32_t n, int32_t* archive, char* buffer,
                               int32_t size);
bool pathSkill(const stSkill* skill, int32_t* archive, char* buffer, int32_t size);  // false for skill id 0
// The model name of a character, "C%03u", for ids up to 320.
bool pathCharaNameFormat(uint32_t model, char* buffer, int32_t size);

// Sound and voice --------------------------------------------------------------------------------------------
// The volume that holds path: the first add-on (5..12) with the file, else the patch (13) when it has
// it, else the sound archive (3), where a missing file then fails to load.
int32_t pathFindArchive(const char* path);
// Voice paths use "/VOICE_EN" while the voice-language setting is nonzero, read on every call.
bool pathBgmHca(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathJingleHca(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathBgmAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathJingleAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceEventHca(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceEventLip(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceEventAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceBattleHca(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceBattleLip(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceBattleAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceSystemAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceBattleHca2(uint32_t n, int32_t* archive, char* buffer, int32_t size);
bool pathVoiceBattleLip2(uint32_t n, int32_t* archive, char* buffer, int32_t size);

// Event scenes: the result is the archive (1), or -1 when the path does not fit.
int32_t pathEventBgTid(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMaDir(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMa(char* buffer, int32_t size, uint32_t n);
int32_t pathEventScript(char* buffer, int32_t size, uint32_t n);
int32_t pathEventChapterAnimationSsa(char* buffer, int32_t size);
int32_t pathEventChapterTid(char* buffer, int32_t size, uint32_t n);
int32_t pathEventChapterBgTid(char* buffer, int32_t size);
int32_t pathEventChapterPartsTid(char* buffer, int32_t size);
int32_t pathEventCharaMaDir(char* buffer, int32_t size, uint32_t chara, uint32_t costume);
int32_t pathEventCharaMa(char* buffer, int32_t size, uint32_t chara, uint32_t costume);
int32_t pathEventMpDir(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMpFaceMpb(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMpTexAllTid(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMp(char* buffer, int32_t size, uint32_t n);
int32_t pathEventMpAnmAmb(char* buffer, int32_t size, uint32_t n, uint32_t motion);

// Full-screen movies (rows 0..2) and the start-up logos (rows 0..4: four movies, then the notice
// picture on the system volume). Other rows give volume -1 and a null path.
int32_t pathGetMovieVolume(int32_t n);
const char* pathGetMoviePath(int32_t n);
int32_t pathGetLogoVolume(int32_t n);
const char* pathGetLogoPath(int32_t n);
