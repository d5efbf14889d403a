#pragma once
// A small game database for the RPG and battle tests: the game-data block (its save image is the live
// game state) with character, monster, skill, dungeon and battle-AI tables written by the table writer
// and bound, and party members put on the roster. Records are drafted by field name; anything the
// drafts do not name can be written at its raw offset before the tables are bound. While one exists it
// is the database every lookup reads; it needs the heaps set up (mlMemory) and leaves them be.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbRecords.h"

namespace qvtest {

class FakeDb {
 public:
  FakeDb();
  ~FakeDb();
  FakeDb(const FakeDb&) = delete;
  FakeDb& operator=(const FakeDb&) = delete;

  // Drafts; each returns the draft to fill further (valid until the next add of that table).
  qvtools::DbRecordDraft& player(int32_t id, int32_t hp = 100, int32_t speed = 10);
  qvtools::DbRecordDraft& monster(int32_t id, int32_t hp = 50, int32_t speed = 10);
  qvtools::DbRecordDraft& skill(int32_t id);
  qvtools::DbRecordDraft& dungeon(int32_t id);
  qvtools::DbRecordDraft& battleAi(int32_t key);
  qvtools::DbRecordDraft& item(int32_t id);
  qvtools::DbRecordDraft& draft(int32_t table);
  // Encounter entry i (0..14) of variant v of a dungeon draft, raw: flags, music, min slots, slots.
  static void setEncounter(qvtools::DbRecordDraft& dungeon, int32_t variant, int32_t entry, const BattleParam& p);

  // A string of a string file (kDbStrSystem ...), written with the tables.
  void string(int32_t file, int32_t id, const std::string& text);

  // Level table `table` (before bind): entry e is the total experience level e + 2 needs.
  void levels(int32_t table, const std::vector<uint32_t>& thresholds);

  // Writes the drafted tables and binds them; true when every table was taken.
  bool bind();

  // The party (after bind): roster entry for a player id with its HP (the record of the player table
  // copied), placed in the formation when slot is 0..3; the first placed member leads.
  stChara* addMember(int32_t id, int32_t slot, int32_t hp = -1);
  void setAbility(int32_t id, int32_t effectId, int32_t value);  // via an effect pair of the member's record

 private:
  std::map<int32_t, std::vector<qvtools::DbRecordDraft>> drafts_;
  std::map<int32_t, std::vector<std::pair<int32_t, std::string>>> strings_;
  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
  FakeDbFiles files;
  const DbTableSet* previous_ = nullptr;
  bool bound_ = false;
  int32_t rosterNext_ = 0;
};

}  // namespace qvtest
