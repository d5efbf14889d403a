/*
 * Gathers record drafts, strings and level tables, writes them as table files in memory and binds
 * the set for database lookups. Drafting comes first; bind() then writes the collected drafts and
 * strings in one go, and addMember() and setAbility() work on the game state once the tables can
 * be searched. The buffers live in files_ as long as the object does.
 */
#include "FakeDb.h"

#include <cstring>

#include "GstWriter.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"

namespace qvtest {

FakeDb::FakeDb() {
  dbStateRegisterHooks();
  dbCoreCreate();
}

FakeDb::~FakeDb() {
  // The earlier binding is put back before set_ and files_ are destroyed; without a bind() there
  // is nothing to restore.
  if (bound_) dbTablesBind(previous_);
  dbCoreDestroy();
  // Reads still queued are delivered here so their callbacks run while the file service still
  // exists.
  files.completeAll();
}

qvtools::DbRecordDraft& FakeDb::draft(int32_t table) {
  drafts_[table].push_back(qvtools::dbDraft(table));
  return drafts_[table].back();
}

qvtools::DbRecordDraft& FakeDb::player(int32_t id, int32_t hp, int32_t speed) {
  qvtools::DbRecordDraft& d = draft(kDbCharaPlayer);
  d.set("flags", 4).set("charaId", id).set("modelId", id).set("faceId", id).set("level", 1).set("hp", hp);
  // The last argument is the array index: HP goes to 0 and speed to 7, as in monster().
  d.set("baseParam", hp, 0).set("baseParam", 20, 2).set("baseParam", speed, 7);
  return d;
}

qvtools::DbRecordDraft& FakeDb::monster(int32_t id, int32_t hp, int32_t speed) {
  qvtools::DbRecordDraft& d = draft(kDbCharaMonster);
  d.set("charaId", id).set("modelId", id).set("faceId", id).set("level", 1).set("hp", hp);
  d.set("baseParam", hp, 0).set("baseParam", speed, 7);
  return d;
}

qvtools::DbRecordDraft& FakeDb::skill(int32_t id) { return draft(kDbSkill).set("id", id); }
qvtools::DbRecordDraft& FakeDb::dungeon(int32_t id) {
  // Each dungeon gets its own music number: dungeon 3 asks for 23.
  return draft(kDbDungeon).set("id", id).set("groupA", 1).set("groupB", id).set("bgm", 20 + id);
}
qvtools::DbRecordDraft& FakeDb::battleAi(int32_t key) { return draft(kDbBattleAI).set("key", key); }
qvtools::DbRecordDraft& FakeDb::item(int32_t id) { return draft(kDbItem).set("id", id); }

void FakeDb::setEncounter(qvtools::DbRecordDraft& d, int32_t variant, int32_t entry, const BattleParam& p) {
  // A variant spans 1620 bytes, which is 15 entries of 108; variant 1, entry 2 lands at 356 + 1620
  // + 216 = 2192. Neither index is checked.
  d.setBytes(static_cast<uint32_t>(356 + 1620 * variant + 108 * entry), std::vector<uint8_t>(p.raw, p.raw + 108));
}

void FakeDb::string(int32_t file, int32_t id, const std::string& text) { strings_[file].emplace_back(id, text); }

void FakeDb::levels(int32_t table, const std::vector<uint32_t>& thresholds) {
  std::vector<qvtools::DbRecordDraft> drafts;
  for (uint32_t t : thresholds) drafts.push_back(qvtools::dbLevelDraft(t).set("param", 10, 0));
  files_.push_back(qvtools::writeDbTable(dbLevelEntryLayout(), drafts));
  // Level tables enter the set at once, not in bind(), so they must come before its finish().
  // Growing files_ moves the inner vectors but leaves their bytes at the same address.
  set_.addLevelUp(table, files_.back().data(), files_.back().size());
}

bool FakeDb::bind() {
  bool ok = true;
  // The item search wants its empty id-0 record.
  if (drafts_.count(kDbItem) == 0 || drafts_[kDbItem].empty()) draft(kDbItem).set("id", 0);
  for (auto& [table, records] : drafts_) {
    // A table drafted on a layout of its own (one that names more text fields) is written with it.
    files_.push_back(records.empty() ? qvtools::writeDbTable(table, records)
                                     : qvtools::writeDbTable(records.front().layout(), records));
    // The call stands left of && so that later tables are still added after one was refused.
    ok = set_.addTablePart(table, 0, files_.back().data(), files_.back().size()) && ok;
  }
  for (auto& [file, entries] : strings_) {
    qvtools::GstDocument doc;
    for (auto& [id, text] : entries) doc.entries.push_back({"s" + std::to_string(id), id, text});
    files_.push_back(qvtools::writeGst(doc));
    ok = set_.addStrings(file, files_.back().data(), files_.back().size()) && ok;
  }
  set_.finish();
  previous_ = dbTablesBind(&set_);
  bound_ = true;
  return ok;
}

stChara* FakeDb::addMember(int32_t id, int32_t slot, int32_t hp) {
  const stChara* table = dbSearchCharaPlayer(id);
  // The roster index moves on even when the player id is unknown.
  stChara* c = dbGetRosterRecord(rosterNext_++);
  if (table == nullptr || c == nullptr) return nullptr;
  std::memcpy(c, table, sizeof(stChara));
  // The copied table flags are replaced, while a negative hp keeps the HP of the table.
  dbPutU32(c, dbchara::kFlags, kCharaPlayer);
  if (hp >= 0) dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(hp));
  if (slot >= 0 && slot < 4) {
    dbSetFormationSlot(id, slot);
    if (dbGetLeader() == 0) dbSetLeader(id, false);
  }
  return c;
}

// Writes the first effect pair, the id and then the value two bytes on, so a second call replaces
// the first. A value of -5 is stored as 0xFFFB.
void FakeDb::setAbility(int32_t id, int32_t effectId, int32_t value) {
  stChara* c = dbSearchPartyMember(id);
  if (c == nullptr) return;
  dbPutU16(c, dbchara::kEffects, static_cast<uint16_t>(effectId));
  dbPutU16(c, dbchara::kEffects + 2, static_cast<uint16_t>(static_cast<int16_t>(value)));
}

}  // namespace qvtest
