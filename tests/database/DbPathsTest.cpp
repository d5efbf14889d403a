// The path builders: their checks, records, volumes, the add-on and patch override of sound files,
// the voice folder, and that a refused or too-long path leaves the caller's buffer alone.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "TempDataFolder.h"
#include "database/core/DbCore.h"
#include "database/core/DbTableSet.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTables.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::dbDraft;
using qvtools::DbRecordDraft;

// What one call produced: its answer, path and archive (the path "untouched" when the buffer kept its fill).
struct Built {
  bool ok;
  std::string path;
  int32_t archive;
};

// Calls one path builder with a marked buffer and a marked archive number, so a test can tell a
// refusal that wrote nothing from one that left a partial result. Builders with ids or records are
// wrapped in a lambda that supplies those and passes on the three common arguments.
template <typename Fn>
Built build(Fn fn) {
  char buffer[128];
  std::memset(buffer, '#', sizeof buffer);
  // The terminator keeps the string conversion below inside the buffer even if the builder writes
  // nothing.
  buffer[sizeof buffer - 1] = '\0';
  int32_t archive = -7;
  const bool ok = fn(&archive, buffer, static_cast<int32_t>(sizeof buffer));
  // The first character is enough to decide: the paths built here start with '/', so a '#' in
  // front means the fill is still there.
  const std::string path = buffer[0] == '#' ? std::string("untouched") : std::string(buffer);
  return {ok, path, archive};
}

TEST(DbPaths, EveryTableBuilderIsAnAbsolutePathOnItsVolumeWithAUniqueName) {
  int32_t count = 0;
  const DbPathInfo* table = dbPathTable(&count);
  // The five numbers add up to 171. Adding or removing a builder in the table changes the sum, and
  // this line has to follow.
  ASSERT_EQ(count, 6 + 2 + 147 + 13 + 3);
  std::set<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_TRUE(names.insert(table[i].name).second);
    EXPECT_EQ(table[i].format[0], '/');
    EXPECT_TRUE(table[i].archive == 0 || table[i].archive == 1);
    // A format holds a '%' exactly when the row is marked as taking ids, so a fixed path with a
    // stray '%' fails here, as does an id path that lost its placeholder.
    EXPECT_EQ(std::strchr(table[i].format, '%') != nullptr, table[i].ids == 1);
  }
  // The list is wired to the right functions.
  Built b = build([](int32_t* a, char* p, int32_t s) { return pathWindowFontAdvfontFfu(a, p, s); });
  EXPECT_EQ(b.path, "/window/font/advfont.ffu");
  EXPECT_EQ(b.archive, 0);
  b = build([](int32_t* a, char* p, int32_t s) { return pathConfigTitleTid(a, p, s); });
  EXPECT_EQ(b.path, "/CONFIG/title.tid");
  EXPECT_EQ(b.archive, 1);
  // The id is padded to two digits, so 3 becomes 03. A negative id is not refused by the unchecked
  // builders: -1 already fills the two places and goes out as it is.
  b = build([](int32_t* a, char* p, int32_t s) { return pathGameoverSsa(3, a, p, s); });
  EXPECT_EQ(b.path, "/gameover/gameover03.ssa");
  b = build([](int32_t* a, char* p, int32_t s) { return pathSymbolTalkwinSsa(-1, a, p, s); });
  EXPECT_EQ(b.path, "/SYMBOL/talkwin_-1.ssa") << "signed ids format as signed";
  b = build([](int32_t* a, char* p, int32_t s) { return pathTitlePartsTitleCursorokSsa(2, a, p, s); });
  EXPECT_EQ(b.path, "/TITLE/parts/title_cursor02ok.ssa");
}

TEST(DbPaths, CheckedIdsFormatOrRefuseWithoutTouchingTheBuffer) {
  // One builder call and the answer expected from it. The call runs while the array is being
  // filled, so the loop further down only compares results.
  struct Case {
    const char* what;
    Built got;
    bool ok;
    const char* path;
  };
  // Most cases sit on both sides of a limit. Ids may be shifted on the way to the name: hit level
  // 2 gives level3 and effect texture 0 gives tex001. The assist variant keeps its low byte, so
  // 0x105 becomes 5 after the padded character 03. Three-digit padding turns -1 into -01. Face
  // file 321 differs from the other refusals: the answer is false, yet the path has been written,
  // so a caller must look at the answer and not at the buffer.
  const Case cases[] = {
      {"hit level 2", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsAnmHitLevelSsa(2, a, p, s); }),
       true, "/BATTLE/PARTS/ANM/Hit/level3.ssa"},
      {"hit level 3", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsAnmHitLevelSsa(3, a, p, s); }),
       false, "untouched"},
      {"effect tex 0", build([](int32_t* a, char* p, int32_t s) { return pathSymbolEffectTexTid(0, a, p, s); }), true,
       "/SYMBOL/EFFECT/tex001.tid"},
      {"effect tex 1", build([](int32_t* a, char* p, int32_t s) { return pathSymbolEffectTexTid(1, a, p, s); }), false,
       "untouched"},
      {"effect 0", build([](int32_t* a, char* p, int32_t s) { return pathSymbolEffectSsa(0, a, p, s); }), false,
       "untouched"},
      {"effect 9", build([](int32_t* a, char* p, int32_t s) { return pathSymbolEffectSsa(9, a, p, s); }), true,
       "/SYMBOL/EFFECT/009.ssa"},
      {"event effect 1000", build([](int32_t* a, char* p, int32_t s) { return pathEventEffectCl3(1000, a, p, s); }),
       false, "untouched"},
      {"telop zero id", build([](int32_t* a, char* p, int32_t s) { return pathEventTelopAnmSsa(1, 0, 1, a, p, s); }),
       false, "untouched"},
      {"telop", build([](int32_t* a, char* p, int32_t s) { return pathEventTelopTexTid(1, 2, 3, a, p, s); }), true,
       "/EVENT/TELOP/001/02/Tex003.tid"},
      {"boss 4", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsSBoss(4, a, p, s); }), false,
       "untouched"},
      {"boss 2", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsSBoss(2, a, p, s); }), true,
       "/BATTLE/PARTS/SBossM/main.CL3"},
      {"button 4", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsButtonBattleButtonSsa(4, a, p, s); }),
       false, "untouched"},
      {"fever 4", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsFeverBattleFevertimeSsa(4, a, p, s); }),
       true, "/BATTLE/PARTS/VS/fever/battle_fevertime04.ssa"},
      {"combo damage", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsComboSsa(5, a, p, s); }),
       true, "/BATTLE/PARTS/VS/combo/battle_tdamage.ssa"},
      {"cut-in 14", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsAssistCutinSsa(14, a, p, s); }),
       true, "/BATTLE/PARTS/VS/assist/cutin_shikakuline02_end.ssa"},
      {"cut-in 15", build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsAssistCutinSsa(15, a, p, s); }),
       false, "untouched"},
      {"assist variant low byte",
       build([](int32_t* a, char* p, int32_t s) { return pathBattlePartsVsAssistCharaTid(3, 0x105, a, p, s); }), true,
       "/BATTLE/PARTS/VS/assist/chara035.tid"},
      {"face file past 320", build([](int32_t* a, char* p, int32_t s) { return pathModelCharaFaceAnm(321, a, p, s); }),
       false, "/MODEL/CHARA/321/face.anm"},
      {"chara texture", build([](int32_t* a, char* p, int32_t s) { return pathModelCharaTexture(-1, 2, "x.tid", a, p, s); }),
       true, "/MODEL/CHARA/-01/TEXTURE/002/x.tid"},
      {"no file name", build([](int32_t* a, char* p, int32_t s) { return pathModelWeaponIsm2(1, nullptr, a, p, s); }),
       false, "untouched"},
      {"shared map textures",
       build([](int32_t* a, char* p, int32_t s) { return pathModelDungeonMapTexture(nullptr, "g.tid", a, p, s); }), true,
       "/MODEL/DUNGEON/MAP/TEXTURE/g.tid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.ok, c.ok);
    EXPECT_EQ(c.got.path, c.path);
    // The archive is checked just for untouched paths, because face file 321 answers false but
    // still fills its buffer.
    if (c.path == std::string("untouched")) {
      EXPECT_EQ(c.got.archive, -7) << "a refused id leaves the archive alone";
    }
  }
  EXPECT_EQ(build([](int32_t* a, char* p, int32_t s) { return pathModelCharaIsm2(1, 2, a, p, s); }).archive, 2);
}

TEST(DbPaths, APathThatDoesNotFitIsRefusedAndAnExactFitIsTerminated) {
  const std::string expected = "/gameover/bg.tid";
  // The path has 16 characters and this buffer has 16 bytes, which leaves no room for the
  // terminator. The same call with 17 bytes succeeds, so the limit is length plus one.
  std::vector<char> buffer(expected.size(), '#');
  int32_t archive = -7;
  EXPECT_FALSE(pathGameoverBgTid(&archive, buffer.data(), static_cast<int32_t>(buffer.size())));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(archive, -7);
  buffer.assign(expected.size() + 1, '#');
  ASSERT_TRUE(pathGameoverBgTid(&archive, buffer.data(), static_cast<int32_t>(buffer.size())));
  EXPECT_EQ(std::string(buffer.data()), expected);
  // Event builders have another shape: they take the buffer first and return the archive number
  // itself, with -1 for failure, instead of a bool and an out parameter.
  EXPECT_EQ(pathEventScript(buffer.data(), 4, 12), -1) << "an event path that does not fit names no archive";
  char event[64];
  EXPECT_EQ(pathEventCharaMa(event, sizeof event, 7, 2), 1);
  EXPECT_STREQ(event, "/EVENT/CHARA/MA/007/02/main.MA");
}

// The rows are numbered from 0. Past the end or below zero a path lookup gives null and a volume
// lookup gives -1, so a caller has to test for these before opening a file.
TEST(DbPaths, MovieAndLogoTablesAnswerOnlyTheirRows) {
  EXPECT_STREQ(pathGetMoviePath(1), "/MOVIE/game_ed.usm");
  EXPECT_EQ(pathGetMovieVolume(2), 4);
  EXPECT_EQ(pathGetMoviePath(3), nullptr);
  EXPECT_EQ(pathGetMovieVolume(-1), -1);
  EXPECT_EQ(pathGetLogoVolume(4), 0) << "the notice picture lives on the system volume";
  EXPECT_EQ(pathGetLogoPath(5), nullptr);
}

// Builders that read table records, on records made by the table writer.
class DbRecordPaths : public ::testing::Test {
 protected:
  // The binding is global while the set belongs to the fixture, so it is dropped before the set is
  // destroyed.
  void TearDown() override { dbTablesBind(nullptr); }
  // Builds one table and adds it to the set; call it once per table and before bind. Growing
  // files_ moves the inner vectors without moving their bytes, so the data pointers handed over
  // for earlier tables stay valid.
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    files_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, files_.back().data(), files_.back().size()));
  }
  // Closes the set and makes it the one the record searches read. It comes after the last load and
  // before the first search.
  void bind() {
    set_.finish();
    dbTablesBind(&set_);
  }
  // Declared before set_, so the bytes are destroyed after the set that was built from them.
  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
};

TEST_F(DbRecordPaths, PicturesComeFromTheirRecordsAndKinds) {
  std::vector<DbRecordDraft> items = {dbDraft(kDbItem)};  // the table starts with the empty id-0 record
  // The rows cover the ways an item finds its picture. Item 2 uses its model number, 1234. Items 3
  // and 5 have model 0 and fall back to 90000 plus the category, giving 90045 and 90060. Item 1
  // has a model number, 7, that does not appear in its path, so category 20 does not go by model.
  for (auto [id, category, model] : {std::tuple{1, 20, 7}, {2, 45, 1234}, {3, 45, 0}, {4, 0, 5}, {5, 60, 0}}) {
    DbRecordDraft d = dbDraft(kDbItem);
    d.set("id", id).set("category", category).set("modelId", model);
    items.push_back(d);
  }
  load(kDbItem, items);
  std::vector<DbRecordDraft> gallery;
  // Picture numbers differ from the gallery ids on purpose of the checks below: a builder that
  // mixed up the two fields would give 001 to 003 instead of 42 to 44.
  for (auto [id, kind, picture] : {std::tuple{1, 0, 42}, {2, 1, 43}, {3, 2, 44}}) {
    DbRecordDraft d = dbDraft(kDbGallery);
    d.set("id", id).set("kind", kind).set("picture", picture);
    gallery.push_back(d);
  }
  load(kDbGallery, gallery);
  DbRecordDraft skill = dbDraft(kDbSkill);
  skill.set("id", 9).set("effect", 321);
  load(kDbSkill, {skill});
  DbRecordDraft dungeon = dbDraft(kDbDungeon);
  dungeon.set("id", 1).set("groupA", 12).set("groupB", 3);
  load(kDbDungeon, {dungeon});
  bind();

  // Listed in id order from 1, so the entry for an item is at id - 1.
  const char* const itemPaths[] = {"/PICTURE/ITEM/90001.tid", "/PICTURE/ITEM/01234.tid", "/PICTURE/ITEM/90045.tid",
                                   "untouched", "/PICTURE/ITEM/90060.tid"};
  for (int32_t id = 1; id <= 5; ++id) {
    SCOPED_TRACE(id);
    const stItem* item = dbSearchItem(id);
    ASSERT_NE(item, nullptr);
    const Built b = build([item](int32_t* a, char* p, int32_t s) { return pathPictureItemTid(item, a, p, s); });
    EXPECT_EQ(b.path, itemPaths[id - 1]);
    EXPECT_EQ(b.ok, id != 4) << "category 0 has no picture";
  }

  const stGallery* privilege = dbSearchGallery(1);
  const stGallery* background = dbSearchGallery(2);
  const stGallery* animation = dbSearchGallery(3);
  // Takes any gallery builder and record and keeps just the path. A record of the wrong kind must
  // leave the buffer untouched: privilege pictures need kind 0, backgrounds kind 1 and animations
  // kind 2.
  auto galleryPath = [](auto fn, const stGallery* g) {
    return build([fn, g](int32_t* a, char* p, int32_t s) { return fn(g, a, p, s); }).path;
  };
  EXPECT_EQ(galleryPath(pathPicturePrivilegeTid, privilege), "/PICTURE/PRIVILEGE/0042.tid");
  EXPECT_EQ(galleryPath(pathPicturePrivilegeTid, background), "untouched");
  EXPECT_EQ(galleryPath(pathGalleryEventBgTid, background), "/EVENT/BG/0043.tid");
  EXPECT_EQ(galleryPath(pathGalleryEventMa, animation), "/EVENT/MA/0044/main.MA");
  EXPECT_EQ(galleryPath(pathGalleryEventMaDir, privilege), "untouched");
  EXPECT_EQ(galleryPath(pathArchiveThumTid, animation), "/ARCHIVE/thum/003.tid") << "thumbnails go by gallery number";
  EXPECT_EQ(galleryPath(pathArchiveThumTid, nullptr), "untouched");

  // The folder comes from the skill's effect number, 321, padded to five digits, and not from its
  // id 9.
  const stSkill* s = dbSearchSkill(9);
  Built b = build([s](int32_t* a, char* p, int32_t size) { return pathSkill(s, a, p, size); });
  EXPECT_EQ(b.path, "/SKILL/00321/main.CL3");
  EXPECT_EQ(b.archive, 2);
  // The map folder joins groupA in four digits and groupB in three. The effect path uses groupA
  // with the effect number passed in, so groupB 3 does not show up there.
  const stDungeon* d = dbSearchDungeon(1);
  b = build([d](int32_t* a, char* p, int32_t size) { return pathModelDungeonMapDir(d, a, p, size); });
  EXPECT_EQ(b.path, "/MODEL/DUNGEON/MAP/0012/003");
  b = build([d](int32_t* a, char* p, int32_t size) { return pathModelDungeonMapEffect(d, 4, a, p, size); });
  EXPECT_EQ(b.path, "/MODEL/DUNGEON/MAP/0012/EFFECT/004/main.CL3");
}

// The record is plain zeroed memory with two bytes set, so no table or save image is needed. Byte
// 60 gives the picture number, and 0x20 in byte 0 is bit five, which adds the TRANS folder while
// the number stays 17.
TEST(DbPaths, CharacterPictureTakesTheTransformedFolderFromBitFive) {
  stChara chara{};
  chara.raw[60] = 17;  // face picture id
  Built b = build([&chara](int32_t* a, char* p, int32_t s) { return pathPictureCharaTid(&chara, a, p, s); });
  EXPECT_EQ(b.path, "/PICTURE/CHARA/017.tid");
  chara.raw[0] = 0x20;
  b = build([&chara](int32_t* a, char* p, int32_t s) { return pathPictureCharaTid(&chara, a, p, s); });
  EXPECT_EQ(b.path, "/PICTURE/CHARA/TRANS/017.tid");
  EXPECT_FALSE(build([](int32_t* a, char* p, int32_t s) { return pathPictureCharaTid(nullptr, a, p, s); }).ok);
}

// Sound files are looked for in the add-ons first, then the patch, else the sound archive; the voice
// folder follows the voice-language setting of the save image.
class DbSoundPaths : public ::testing::Test {
 protected:
  // The packs overlap on purpose of the order test: BGM 001 is in both add-ons and jingle 00002 is
  // in the second add-on and the patch. The add-ons are bound at offsets 1 and 3, which leaves a
  // gap the search has to step over. No sound archive is bound.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    ASSERT_TRUE(data_.writePack("data/ADDON1", {{"BGM/001.at9", qvtest::bytesOf("one")}}));
    ASSERT_TRUE(data_.writePack("data/ADDON2", {{"JINGLE/00002.at9", qvtest::bytesOf("two")},
                                                {"BGM/001.at9", qvtest::bytesOf("one again")}}));
    ASSERT_TRUE(data_.writePack("data/PATCH", {{"JINGLE/00002.at9", qvtest::bytesOf("patched")},
                                               {"JINGLE/00005.at9", qvtest::bytesOf("jingle")}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeAddonFirst + 1, "app0:/data/ADDON1.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeAddonFirst + 3, "app0:/data/ADDON2.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumePatch, "app0:/data/PATCH.CPK", 0, 0, 0));
  }
  // The file layer is shut down before the memory it was started on is released, the reverse of
  // SetUp.
  void TearDown() override {
    fsoTerm();
    mlMemory::Release();
  }
  qvtest::TempDataFolder data_;
};

TEST_F(DbSoundPaths, AddOnsOverridePatchOverridesSoundArchive) {
  struct Case {
    Built got;
    const char* path;
    int32_t archive;
  };
  // BGM 1 is in both add-ons and the lower volume wins. Jingle 2 is also in the patch, but the
  // add-on comes first. Jingle 5 is in the patch alone. BGM 7 is in none of the packs and still
  // succeeds, since the sound archive is the answer when the search finds nothing.
  const Case cases[] = {
      {build([](int32_t* a, char* p, int32_t s) { return pathBgmAt9(1, a, p, s); }), "/BGM/001.at9",
       kFsoVolumeAddonFirst + 1},
      {build([](int32_t* a, char* p, int32_t s) { return pathJingleAt9(2, a, p, s); }), "/JINGLE/00002.at9",
       kFsoVolumeAddonFirst + 3},
      {build([](int32_t* a, char* p, int32_t s) { return pathJingleAt9(5, a, p, s); }), "/JINGLE/00005.at9",
       kFsoVolumePatch},
      {build([](int32_t* a, char* p, int32_t s) { return pathBgmHca(7, a, p, s); }), "/BGM/007.hca",
       kFsoVolumeSound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(c.got.ok);
    EXPECT_EQ(c.got.path, c.path);
    EXPECT_EQ(c.got.archive, c.archive);
  }
}

TEST_F(DbSoundPaths, VoiceFolderFollowsTheSettingOnEveryCall) {
  qvtest::FakeDbFiles files;
  // The language setting lives in the save image, so the core has to exist before it can be set;
  // the fixture's SetUp has already prepared the memory.
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(dbSetConfigVoiceLanguage(0));
  EXPECT_EQ(build([](int32_t* a, char* p, int32_t s) { return pathVoiceEventLip(1234, a, p, s); }).path,
            "/VOICE/EVENT/lip/00001234.lip");
  // Changing the setting between two calls shows that the folder is worked out anew and not
  // remembered from the first call.
  ASSERT_TRUE(dbSetConfigVoiceLanguage(1));
  EXPECT_EQ(build([](int32_t* a, char* p, int32_t s) { return pathVoiceEventHca(1234, a, p, s); }).path,
            "/VOICE_EN/EVENT/00001234.hca");
  EXPECT_EQ(build([](int32_t* a, char* p, int32_t s) { return pathBgmAt9(3, a, p, s); }).path, "/BGM/003.at9")
      << "music has no language folder";
  // The core goes before TearDown releases the memory.
  dbCoreDestroy();
  files.completeAll();
}

}  // namespace
