/*
 * Builds the world the character window tests run in and takes it down again. SetUp starts memory,
 * windows, pad and database, writes two small tables, and redirects face icons and the frame rate
 * to values the test controls. A test then fills the roster with put(), orders it with formation()
 * and advances time with frame(). The icon and rate callbacks are plain functions without a
 * context argument, so they reach the running test through two file-level variables.
 */
#include "CharaWindowFixture.h"

#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace charatest {
namespace {

// Valid only between SetUp and TearDown; the icon callbacks return null outside that time.
CharaWindowTest* gTest = nullptr;
// Follows rate_, which frame() copies here, so a test that changes rate_ sees the change from its
// next frame().
float gRate = 60.0f;

float frameRate() { return gRate; }

TextureRecord* faceIcon(int32_t face, float* x, float* y, float* w, float* h) {
  // Face ids start at 1 and entry 0 is never filled. A rejected id leaves the four outputs
  // unwritten.
  if (gTest == nullptr || face < 1 || face > 4) return nullptr;
  *x = *y = 0;
  *w = *h = 48;
  return gTest->faces[face];
}
TextureRecord* faceIconAlt(int32_t face, float* x, float* y, float* w, float* h) {
  if (gTest == nullptr || face < 1 || face > 4) return nullptr;
  *x = *y = 0;
  *w = *h = 36;
  return gTest->altFaces[face];
}

}  // namespace

void CharaWindowTest::SetUp() {
  SpriteRecorderTest::SetUp();
  gTest = this;
  mouseState() = MouseState();
  // The memory comes before the window system here and is released after it in TearDown.
  ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
  system_ = std::make_unique<uitest::WindowSystem>(false);
  ASSERT_TRUE(system_->ok());
  ASSERT_TRUE(padInit(0, 32));
  dbHookMissingReset();
  dbStateRegisterHooks();
  ASSERT_TRUE(dbCoreCreate());

  std::vector<qvtools::DbRecordDraft> players;
  for (int32_t id = 1; id <= 4; ++id) {
    qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
    d.set("flags", 4).set("charaId", id).set("faceId", id).set("level", 1).set("baseParam", kBaseHp, 0);
    // Each parameter gets its own value, such as 30 for index 3 and 40 for index 4, so reading the
    // wrong index shows up in a result.
    for (int32_t k = 2; k <= 16; ++k) d.set("baseParam", 10 * k, k);
    players.push_back(d);
  }
  load(kDbCharaPlayer, players);
  std::vector<qvtools::DbRecordDraft> items;
  // The empty item is a record of its own and shares its slot kind with the potion, so neither
  // counts as equipment.
  items.push_back(qvtools::dbDraft(kDbItem).set("id", 0).set("slotKind", 11));
  items.push_back(qvtools::dbDraft(kDbItem).set("id", kPotion).set("slotKind", 11).set("stackMax", 99));
  items.push_back(qvtools::dbDraft(kDbItem).set("id", kSword).set("slotKind", 0).set("charaMask", 0x3).set(
      "param", kSwordAttack, 3));
  items.push_back(qvtools::dbDraft(kDbItem).set("id", kRing).set("slotKind", 2).set("param", kRingHp, 0));
  load(kDbItem, items);
  // The set is finished only after both tables are in it, and bound after that.
  set_.finish();
  dbTablesBind(&set_);

  for (int32_t n = 1; n <= 4; ++n) {
    faces[n] = fakeTexture(48, 48);
    altFaces[n] = fakeTexture(36, 36);
  }
  // Starts from the hooks in place and replaces just two, so the others keep working.
  DbCharaHooks hooks = dbCharaHooks();
  hooks.faceIcon = faceIcon;
  hooks.faceIconAlt = faceIconAlt;
  dbSetCharaHooks(hooks);
  host_.charaFaceMini2 = [](const void* c, float* x, float* y, float* w, float* h) {
    return dbCharaGetFaceMini2(static_cast<const stChara*>(c), x, y, w, h);
  };
  host_.charaFaceMiniAlt = [](const void* c, float* x, float* y, float* w, float* h) {
    return dbCharaGetFaceMiniAlt(static_cast<const stChara*>(c), x, y, w, h);
  };
  uiSpriteSetHost(host_);
  // gRate outlives a single test, so it is reset here in case an earlier test ended at another
  // rate.
  gRate = rate_ = 60.0f;
  frameRateSetSource(frameRate);
}

void CharaWindowTest::TearDown() {
  frameRateSetSource(nullptr);
  // Windows go first, while the tables, hooks and memory they were using still exist.
  wndDestroyAll();
  dbTablesBind(nullptr);
  dbCoreDestroy();
  files_.completeAll();
  dbSetCharaHooks({});
  dbSetStateOps({});
  dbSetStateHooks({});
  padTerm();
  system_.reset();
  mlMemory::Release();
  gTest = nullptr;
  mouseState() = MouseState();
  SpriteRecorderTest::TearDown();
}

void CharaWindowTest::load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
  // tables_ owns the written bytes, so the pointer given to set_ stays good for the life of the
  // fixture. Growing the outer vector moves the inner ones without relocating their bytes.
  tables_.push_back(qvtools::writeDbTable(table, records));
  ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
}

stChara* CharaWindowTest::put(int32_t index, int32_t id, int32_t equip, int32_t slot) {
  stChara* c = dbGetRosterRecord(index);
  // The copy brings in the player's master data; flags, id, HP and equipment are then overwritten,
  // so a record used before keeps nothing of its old gear.
  dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
  dbPutU32(c, dbchara::kFlags, kCharaPlayer);
  dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
  dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(kBaseHp));
  // Written straight into the record: the skill-set rebuild of an equipment change is not wanted here.
  for (int32_t s = 0; s < dbchara::kEquipSlots; ++s) dbPutU32(c, dbchara::kEquip + 4u * s, 0);
  // Equipment ids lie four bytes apart, so slot 2 is written at kEquip + 8. With equip 0, every
  // slot stays empty.
  if (equip != 0) dbPutU32(c, dbchara::kEquip + 4u * slot, static_cast<uint32_t>(equip));
  return c;
}

void CharaWindowTest::formation(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t ids[4] = {a, b, c, d};
  // All four slots are written each time, so an omitted argument also clears what an earlier call
  // left there.
  for (int32_t s = 0; s < 4; ++s) dbSetFormationSlotId(s, static_cast<uint16_t>(ids[s]));
}

void CharaWindowTest::frame() {
  gRate = rate_;
  padUpdateAll(rate_, 0);
  wndTickAll();
  wndUpdateAll(rate_);
  wndDrawAll(rate_);
  // A click lasts for one frame. Windows see it during the calls above, but code that runs after
  // frame() does not.
  mouseState().click[kMouseButtonLeft] = 0;
}

const stItem* CharaWindowTest::item(int32_t id) { return dbSearchItem(id); }

}  // namespace charatest
