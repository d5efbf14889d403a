// Feeds damaged game tables (chunks as fuzz_db_tables takes them: {u8 kind, u8 index, u8 part, u32
// little-endian length, bytes}) and then reads them the way the world map and the library do: the
// area, dungeon and avatar symbols with their place blocks, every decision and avatar rule walk by
// trigger and key (the rule chains, results, placements and their messages), the pending-event tests,
// and the library's records: its dungeon list and monster-to-dungeon search, the gallery laid out on
// pages with its titles, and the help, video and museum texts. No game state is started, so what
// depends on it answers "none"; the walks over the records still run whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbState.h"
#include "database/state/DbWorldRecords.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "database/state/DbUnlocks.h"
#include "game/library/GalleryModel.h"
#include "game/library/LibDungeonInfo.h"
#include "game/library/LibMonsterInfo.h"
#include "game/world/SlgBase.h"
#include "game/world/SlgBaseInternal.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

volatile size_t gSink = 0;

// Every symbol field is read, as the base's build and draw do.
void touch(const SlgMapSymbol& s) {
  gSink = gSink + s.kind + s.areaId + s.pictureId + s.nameId + static_cast<uint32_t>(s.mapX) +
          static_cast<uint32_t>(s.mapY);
}

void walkPlacement(const DbAvatarPlacement& p) {
  for (int32_t m = 0; m < 3; ++m) {
    const stAvtMsg* msg = dbAvatarPlacementGetMessage(&p, m);
    if (msg == nullptr) continue;
    gSink = gSink + dbAvtMsgGetValue2(msg) + dbAvtMsgGetValue4(msg) + dbAvtMsgGetByte28(msg) +
            dbAvtMsgGetByte34(msg) + (dbAvtMsgGetText(msg) != nullptr) + dbAvtMsgGetGateEvent(msg);
    for (int32_t i = -1; i <= 5; ++i)
      gSink = gSink + static_cast<uint32_t>(dbAvtMsgGetValue8(msg, i)) + dbAvtMsgGetByte29(msg, i) +
              dbAvtMsgGetByte35(msg, i);
  }
  gSink = gSink + static_cast<uint32_t>(dbAvatarPlacementPendingMessageEvent(&p)) + dbAvatarHasPending(&p);
  SlgAvatarEntry entry{p};
  SlgMapSymbol symbol;
  if (slgBaseMakeAvatarSymbol(entry, &symbol)) touch(symbol);
}

void walkRules() {
  // Keys: 0 and the ids the records hold (areas and dungeons key the world map's rules).
  std::vector<int32_t> keys = {0, 1, 5};
  for (uint32_t i = 0; i < dbGetAreaNum() && i < 64; ++i) keys.push_back(dbAreaGetId(dbGetArea(i)));
  for (uint32_t i = 0; i < dbGetDungeonNum() && i < 64; ++i) keys.push_back(dbDungeonGetId(dbGetDungeon(i)));
  const uint32_t decisions = dbGetDecisionNum(), avatarRules = dbGetAvtDecNum();
  for (int32_t trigger = 0; trigger <= 7; ++trigger) {
    for (int32_t key : keys) {
      uint32_t steps = 0;
      for (DbRule r = dbRunDecision(trigger, key, 0); r != nullptr; r = dbRunDecisionFrom(trigger, key, 0, r)) {
        if (++steps > decisions + 1) std::abort();  // a walk that never ends
        const uint8_t* result = dbDecisionGetResult(r);
        for (int32_t a = -1; a <= 4; ++a) gSink = gSink + static_cast<uint32_t>(dbDecisionResultArg(result, a));
        gSink = gSink + static_cast<uint32_t>(dbDecisionResultKind(result));
      }
      steps = 0;
      for (DbAvtRule r = dbRunAvtDec(trigger, key, 0); r != nullptr; r = dbRunAvtDecFrom(trigger, key, 0, r)) {
        if (++steps > avatarRules + 1) std::abort();
        DbAvatarPlacement p;
        const uint8_t* result = dbDecisionGetResult(r);
        if (result != nullptr && dbAvatarPlacementFromResult(&p, result)) walkPlacement(p);
      }
    }
  }
}

void walkPlaces() {
  for (uint32_t i = 0; i < dbGetAreaNum() && i < 256; ++i) {
    const stArea* a = dbGetArea(i);
    SlgMapSymbol s;
    if (slgBaseMakePlaceSymbol(a, &s)) touch(s);
    DbPlaceSymbol place;
    place.kind = kDbPlaceArea;
    place.area = a;
    gSink = gSink + dbPlaceHasPending(&place);
  }
  for (uint32_t i = 0; i < dbGetDungeonNum() && i < 256; ++i) {
    const stDungeon* d = dbGetDungeon(i);
    SlgMapSymbol s;
    if (slgBaseMakeDungeonSymbol(d, &s)) touch(s);
    DbPlaceSymbol place;
    place.kind = kDbPlaceDungeon;
    place.dungeon = d;
    gSink = gSink + dbPlaceHasPending(&place) + dbIsDungeonKnown(d) + dbDungeonHasNews(d);
  }
  for (uint32_t i = 0; i < dbGetAvatarNum() && i < 256; ++i) {
    const stAvatar* a = dbGetAvatar(i);
    gSink = gSink + dbAvatarGetValue2(a) + dbAvatarGetValue10(a) + dbAvatarGetByte11(a) + dbAvatarGetValue12(a) +
            dbAvatarGetValue16(a);
  }
  const stDungeon* listed[64];
  const int32_t n = dungeonInfoListDungeons(listed, 64);
  if (n < 0 || n > 64) std::abort();
  for (uint32_t i = 0; i < dbGetCharaMonsterNum() && i < 256; ++i)
    gSink = gSink + (monsterInfoFindDungeon(dbGetCharaMonster(i)) != nullptr);
}

size_t textLength(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

void walkLibrary() {
  static GalleryModel gallery;  // too large for the stack
  galleryModelBuild(&gallery);
  if (gallery.entryCount < 0 || gallery.entryCount > kGalleryMaxEntries) std::abort();
  char title[96];
  for (int32_t i = 0; i < gallery.entryCount; ++i) {
    const stGallery* g = galleryModelEntry(gallery, i);
    if (g == nullptr) continue;
    galleryFormatTitle(title, sizeof title, dbGalleryGetTitle(g), dbGalleryGetCaption(g) != nullptr);
    if (std::memchr(title, 0, sizeof title) == nullptr) std::abort();
    gSink = gSink + textLength(dbGalleryGetCaption(g)) + dbGalleryGetKind(g) + dbGalleryGetValueA(g) +
            dbGalleryGetValueB(g) + dbGalleryGetMaNumber(g) + dbGalleryGetPicture(g);
  }
  for (int32_t page = 0; page < gallery.pageCount; ++page) {
    GalleryCursor at{};
    for (int32_t step = 0; step < 8; ++step) at = galleryMoveCursor(gallery, page, at, step % 2, 1 - step % 2);
    if (at.column < 0 || at.column >= kGalleryColumns || at.row < 0 || at.row >= kGalleryRows) std::abort();
  }
  gSink = gSink + galleryCompletion(gallery) + static_cast<uint32_t>(galleryNextUnlocked(gallery, 0, 1));
  for (uint32_t i = 0; i < dbGetHelpNum() && i < 256; ++i) {
    const stHelp* h = dbGetHelp(i);
    const int32_t pages = dbHelpCountPages(h);
    if (pages < 0 || pages > 8) std::abort();
    for (int32_t k = 0; k < pages; ++k) {
      const DbHelpPage* page = dbHelpGetPage(h, k);
      gSink = gSink + dbHelpPageGetPicture(page) + textLength(dbHelpPageGetText(page));
    }
    gSink = gSink + textLength(dbHelpGetTitle(h)) + dbHelpGetKey(h) + dbHelpGetCategory(h);
  }
  for (uint32_t i = 0; i < dbGetVideoNum() && i < 256; ++i) {
    const stVideo* v = dbGetVideo(i);
    gSink = gSink + dbVideoGetId(v) + dbVideoGetOrder(v) + static_cast<uint32_t>(dbVideoGetEventId(v));
  }
  for (uint32_t i = 0; i < dbGetMuseumNum() && i < 256; ++i) {
    const stMuseum* m = dbGetMuseum(i);
    gSink = gSink + static_cast<uint32_t>(dbMuseumGetFlag(m)) + textLength(dbMuseumGetText(m));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    dbStateRegisterHooks();
    return true;
  }();
  (void)setUp;
  qv::logSetSink(quiet, nullptr);
  std::vector<std::vector<uint8_t>> files;  // the set reads them in place: they live until release
  static DbTableSet set;
  size_t at = 0;
  while (size - at >= 7 && files.size() < 64) {
    const uint8_t kind = data[at], index = data[at + 1], part = data[at + 2];
    uint32_t length;
    std::memcpy(&length, data + at + 3, 4);
    at += 7;
    if (length > size - at) length = static_cast<uint32_t>(size - at);
    files.emplace_back(data + at, data + at + length);
    at += length;
    uint8_t* bytes = files.back().data();
    if (kind % 2 == 0) set.addTablePart(index % kDbTableCount, part, bytes, length);
    else set.addStrings(index % kDbStringFileCount, bytes, length);
  }
  set.finish();
  const DbTableSet* previous = dbTablesBind(&set);
  walkPlaces();
  walkRules();
  walkLibrary();
  dbTablesBind(previous);
  set.release(nullptr);
  return 0;
}
