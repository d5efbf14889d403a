/*
 * Walks the raw records of a loaded table set at fixed byte offsets and logs values that the
 * game's readers would not accept. Each check function opens one Findings per kind of complaint,
 * walks a table through Checker::each, resolves references through Checker::has and hands misses
 * to Findings::add. The running total is passed by reference through the checks, and a Findings
 * may raise it once more when it goes out of scope, so the sum is complete only after a check
 * function has returned. The checks do not depend on each other, so their order only sets the
 * order of the log.
 */
#include "database/core/DbTableCheck.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/Log.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"

namespace {

constexpr int32_t kListed = 3;  // findings of one check in one table logged one by one

// The findings of one check over one table: the first few logged in full, the rest counted at the end.
class Findings {
 public:
  // The table number must be a valid one here, because the definition is read without a null
  // check. Growth files have no table number and use the constructor that takes a name.
  Findings(int32_t table, const char* what, int32_t* total) : Findings(dbTableDef(table)->name, what, total) {}
  Findings(std::string name, const char* what, int32_t* total) : name_(std::move(name)), what_(what), total_(total) {}
  // The destructor logs and counts the remainder, so a copy would report the same remainder twice.
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;
  // Adds the closing line when the check function or loop body that owns the object ends. With 10
  // findings, add logged 3, this logs "7 more" and the total has risen by 4; with 3 or fewer
  // nothing is added.
  ~Findings() {
    if (count_ <= kListed) return;
    QV_LOG_WARN("database: %s: %d more records where %s", name_.c_str(), count_ - kListed, what_);
    ++*total_;
  }

  // Takes printf arguments; the attribute counts the implicit object as argument 1, so the format
  // is argument 4. Findings past the limit still raise count_, which the destructor needs, but
  // they are neither formatted nor added to the total. Text over 255 characters is cut.
  void add(uint32_t part, uint32_t position, const char* format, ...) __attribute__((format(printf, 4, 5))) {
    if (++count_ > kListed) return;
    char where[48];
    if (part == 0) {
      std::snprintf(where, sizeof where, "record %u", position);
    } else {
      std::snprintf(where, sizeof where, "part %u record %u", part, position);
    }
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QV_LOG_WARN("database: %s %s: %s", name_.c_str(), where, text);
    ++*total_;
  }

 private:
  std::string name_;
  // Only the pointer is kept and the destructor still reads it, so the text must outlive the
  // object; the callers pass string literals. The same holds for the counter behind total_.
  const char* what_;
  int32_t* total_;
  int32_t count_ = 0;
};

// Read access to the set for the checks. It holds a reference only, so the set must outlive it and
// must not be released during a check.
class Checker {
 public:
  explicit Checker(const DbTableSet& set) : set_(set) {}

  // Calls f(part, position, record) for every loaded record of a table, in file order.
  template <typename F>
  void each(int32_t table, F&& f) const {
    const DbTable& t = set_.tables[table];
    const uint32_t size = dbTableDef(table)->recordSize;
    for (uint32_t p = 0; p < t.partCount; ++p) {
      const DbFileSlot& slot = t.parts[p];
      // A part that never loaded has null records and is skipped. The stride comes from the table
      // definition, which matches the file because dbCheckTablePart drops parts with another
      // record size. The index is widened before the multiplication so that the offset cannot wrap
      // at 32 bits.
      for (uint32_t i = 0; slot.records != nullptr && i < slot.recordCount; ++i)
        f(p, i, slot.records + static_cast<size_t>(i) * size);
    }
  }

  bool empty(int32_t table) const { return set_.tables[table].records.empty(); }

  // Whether a search of the table (by id index where it has one, else by its search key) finds `key`.
  // A table without records answers yes: its absence is the loader's to report, not every reference's.
  bool has(int32_t table, int64_t key) const {
    const DbTable& t = set_.tables[table];
    if (t.records.empty()) return true;
    // Keys arrive as 64-bit values because some fields are unsigned and some signed. An unsigned
    // 4294967295 is rejected here as a miss; narrowed first, it would become -1 and could match a
    // record keyed -1.
    if (key < INT32_MIN || key > INT32_MAX) return false;
    const auto k = static_cast<int32_t>(key);
    const DbTableDef* def = dbTableDef(table);
    // For a table with an id index this answer is final: a record whose id lies outside the index
    // counts as missing even though it is loaded, just as a search by id would miss it.
    if (def->indexSize != 0) return k >= 0 && static_cast<size_t>(k) < t.index.size() && t.index[static_cast<size_t>(k)] != nullptr;
    if (t.searches[0].built()) return t.searches[0].find(k) != nullptr;
    // Reached only for a table with neither an id index nor a built search. The walk costs one key
    // read per record for each lookup.
    for (const uint8_t* r : t.records)
      if (dbKeyRead(r, def->searchKey) == k) return true;
    return false;
  }


 private:
  const DbTableSet& set_;
};

// Tables without an id index are skipped. Elsewhere addTablePart leaves records with an outside id
// out of the index, so they stay in the record list but has() cannot find them. With an index of
// 100 entries, ids 0 to 99 pass and 100 is reported.
void checkIndexRanges(const Checker& c, int32_t& total) {
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    const DbTableDef* def = dbTableDef(t);
    if (def->indexSize == 0) continue;
    Findings f(t, "the id is outside the id index", &total);
    c.each(t, [&](uint32_t p, uint32_t i, const uint8_t* r) {
      const int32_t id = dbKeyRead(r, def->indexKey);
      if (id < 0 || static_cast<uint32_t>(id) >= def->indexSize)
        f.add(p, i, "id %d is outside 0..%u; no search by id finds it", id, def->indexSize - 1);
    });
  }
}

// Treasure drops: {item, chance, minimum, maximum} at 4 + 16k; the dungeon boxes that name them.
void checkTreasures(const Checker& c, int32_t& total) {
  Findings chance(kDbTreasure, "a drop chance is outside 0..100", &total);
  Findings counts(kDbTreasure, "a drop's counts are not a range of counts", &total);
  Findings items(kDbTreasure, "a drop names an item without a record", &total);
  c.each(kDbTreasure, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t k = 0; k < 3; ++k) {
      // The three entries are 16 bytes apart, so the last one (k = 2) has its item at 36, its
      // chance at 40 and its counts at 44 and 48.
      const int32_t item = dbI32(r, 4 + 16 * k), pct = dbI32(r, 8 + 16 * k);
      const int32_t lo = dbI32(r, 12 + 16 * k), hi = dbI32(r, 16 + 16 * k);
      // Both fields must be 0 to skip the entry. An entry with item 0 and a chance of 50 still has
      // its chance and counts checked, but not its item.
      if (item == 0 && pct == 0) continue;  // an unused entry
      if (pct < 0 || pct > 100) chance.add(p, i, "drop %u has a %d%% chance, outside 0..100", k, pct);
      // Equal counts pass, so 0 to 0 and 2 to 2 are ranges, while 3 to 2 and -1 to 4 are reported.
      if (lo < 0 || hi < lo) counts.add(p, i, "drop %u counts %d to %d are not a range of counts", k, lo, hi);
      if (item != 0 && !c.has(kDbItem, item))
        items.add(p, i, "drop %u names item %d, which has no stItem record; it never drops", k, item);
    }
  });
  Findings boxes(kDbDungeon, "a box names a treasure without a record", &total);
  c.each(kDbDungeon, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (int32_t k = 0; k < 10; ++k) {
      const int32_t key = dbDungeonGetTreasureObject(reinterpret_cast<const stDungeon*>(r), k);
      // Key 0 means the box names no treasure. Each bad box of a record is its own finding, so one
      // dungeon can use up all the lines logged in full.
      if (key != 0 && !c.has(kDbTreasure, key))
        boxes.add(p, i, "(id %u) box %d names treasure %d, which has no stTreasure record; the first record's drops "
                  "are rolled", dbU16(r, 0), k, key);
    }
  });
}

// Breakable objects name their break effect; an effect names up to six particle kinds (101 to 104 are
// built in, the others are stDungeonObjectEmit ids); an emitter holds 64 particles.
void checkDungeonObjects(const Checker& c, int32_t& total) {
  Findings effects(kDbDungeonObject, "the break effect has no record", &total);
  c.each(kDbDungeonObject, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    const uint16_t effect = dbU16(r, 24);
    if (effect != 0 && !c.has(kDbDungeonObjectEffect, effect))
      effects.add(p, i, "(id %d) break effect %u has no stDungeonObjectEffect record; breaking it shows no burst",
                  dbI32(r, 0), effect);
  });
  Findings kinds(kDbDungeonObjectEffect, "a burst names a particle kind without a record", &total);
  c.each(kDbDungeonObjectEffect, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t k = 0; k < 6; ++k) {
      const int32_t kind = dbI32(r, 8 + 4 * k);
      // Zero and negative kinds count as unused, and the built-in kinds have no record to look
      // for, so neither reaches the lookup.
      if (kind <= 0 || (kind >= 101 && kind <= 104)) continue;
      // A kind above 255 is reported even when the table has a record with that id. The range test
      // comes first and settles it without a search.
      if (kind > 255 || !c.has(kDbDungeonObjectEmit, kind))
        kinds.add(p, i, "(id %d) burst %u names particle kind %d, which has no stDungeonObjectEmit record; nothing "
                  "is emitted", dbI32(r, 0), k, kind);
    }
  });
  Findings particles(kDbDungeonObjectEmit, "the particle count is outside 0..64", &total);
  c.each(kDbDungeonObjectEmit, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    const int32_t a = dbI32(r, 12), b = dbI32(r, 16);
    if (a < 0 || b < 0 || a > 64 || b > 64)
      particles.add(p, i, "(id %d) particle count %d to %d is outside 0..64; an emitter holds 64", dbI32(r, 0), a, b);
  });
}

// Skills name their grid scope by id when bit 15 of the scope word is clear; a scope row has 15 cells.
void checkScopes(const Checker& c, int32_t& total) {
  Findings missing(kDbSkill, "the grid scope has no record", &total);
  c.each(kDbSkill, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    const uint16_t word = dbSkillGetScopeWord(reinterpret_cast<const stSkill*>(r));
    // Bit 15 must be tested before the word is used as an id: 0x8003 is not scope 32771 but a word
    // of the other form, which has no record to check. Word 0 names no scope.
    if ((word & 0x8000) == 0 && word != 0 && !c.has(kDbSkillScope, word))
      missing.add(p, i, "(id %u) scope %u has no stSkillScope record; the skill covers no cells", dbU16(r, 0), word);
  });
  Findings rows(kDbSkillScope, "a row marks a sixteenth cell", &total);
  c.each(kDbSkillScope, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t row = 0; row < 15; ++row) {
      // Rows are 16-bit masks from byte 2 on, so row 14 lies at byte 30. Columns 0 to 14 use bits
      // 0 to 14, which leaves bit 15 without a cell. The first such row ends the record, giving
      // one finding at most.
      if ((dbU16(r, 2 + 2 * row) & 0x8000) != 0) {
        rows.add(p, i, "(id %u) row %u marks column 15 of columns 0..14; the cell is ignored", dbU16(r, 0), row);
        break;
      }
    }
  });
}

// The eight battle-AI values and the ranges the battle accepts (outside them the enemy only defends);
// the three AI ids of a monster (by HP state).
void checkBattleAi(const Checker& c, int32_t& total) {
  struct Range {
    int32_t value, lo, hi;
  };
  // The first number is the position of a value in 32-bit words from the start of the record, and
  // the other two are inclusive limits. The entry {5, 0, 7} reads the word at byte 20 and accepts
  // 0 to 7.
  static constexpr Range kRanges[] = {{2, 0, 101}, {3, 0, 101}, {4, 0, 101}, {5, 0, 7}, {6, 0, 101}, {7, 0, 2}, {8, 0, 2}};
  Findings values(kDbBattleAI, "a value is outside the battle's range", &total);
  c.each(kDbBattleAI, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (const Range& g : kRanges) {
      const int32_t v = dbI32(r, 4 * static_cast<uint32_t>(g.value));
      if (v < g.lo || v > g.hi) {
        values.add(p, i, "(key %d) value %d is %d, outside %d..%d; an enemy using it only defends", dbI32(r, 0),
                   g.value, v, g.lo, g.hi);
        // One value out of range is enough for the stated effect, so each record gives at most one
        // finding, for the first bad value in table order.
        break;
      }
    }
  });
  Findings ids(kDbCharaMonster, "a battle AI id has no record", &total);
  c.each(kDbCharaMonster, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t state = 0; state < 3; ++state) {
      const int32_t id = dbI32(r, 1448 + 4 * state);
      // The three ids lie at bytes 1448, 1452 and 1456. Id 0 is passed over as no reference, and
      // the first id without a record ends the walk of this monster.
      if (id != 0 && !c.has(kDbBattleAI, id)) {
        ids.add(p, i, "(id %u) battle AI %d of HP state %u has no stBattleAI record; the enemy only defends",
                dbU16(r, 8), id, state);
        break;
      }
    }
  });
}

// Transformation skill entries: 128 of 36 bytes from 4, a threshold then four skill ids and four ability
// keys; the walk stops at the first threshold of 0, so only the entries before it are read.
void checkTransSkills(const Checker& c, int32_t& total) {
  Findings refs(kDbVornakTransSkill, "an entry names a skill or ability without a record", &total);
  c.each(kDbVornakTransSkill, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t e = 0; e < 128; ++e) {
      // Entry 2 starts at byte 76 of the record. Within an entry the threshold is at 0, the skills
      // at 4 to 16 and the abilities at 20 to 32, which fills the 36 bytes.
      const uint8_t* entry = r + 4 + 36 * e;
      if (dbU32(entry, 0) == 0) break;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t skill = dbU32(entry, 4 + 4 * k), ability = dbU32(entry, 20 + 4 * k);
        if (skill != 0 && !c.has(kDbSkill, skill)) {
          refs.add(p, i, "(key %u) entry %u names skill %u, which has no stSkill record; it is not granted",
                   dbU32(r, 0), e, skill);
          // Leaves the lambda, and so only this record; each() goes on with the next one. A break
          // would leave just the inner loop, and the later entries of the same record would be
          // reported too.
          return;
        }
        if (ability != 0 && !c.has(kDbAbility, ability)) {
          refs.add(p, i, "(key %u) entry %u names ability %u, which has no stAbility record; it is not granted",
                   dbU32(r, 0), e, ability);
          return;
        }
      }
    }
  });
}

void checkItems(const Checker& c, int32_t& total) {
  Findings skills(kDbItem, "the item's skill has no record", &total);
  Findings abilities(kDbItem, "the item's ability has no record", &total);
  c.each(kDbItem, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    const auto* item = reinterpret_cast<const stItem*>(r);
    // Skill and ability are checked apart, each with its own Findings, so one item can be reported
    // for both. Id 0 stands for none and is not looked up.
    if (const uint16_t skill = dbItemGetSkillId(item); skill != 0 && !c.has(kDbSkill, skill))
      skills.add(p, i, "(id %d) skill %u has no stSkill record; the item grants none", dbItemGetId(item), skill);
    if (const uint16_t ability = dbItemGetAbilityKey(item); ability != 0 && !c.has(kDbAbility, ability))
      abilities.add(p, i, "(id %d) ability %u has no stAbility record; the item grants none", dbItemGetId(item),
                    ability);
  });
}

// Effect blocks (five {u16 id, i16 value} at 264) of items and abilities: the effect sums end at id 128.
void checkEffectIds(const Checker& c, int32_t& total) {
  for (const int32_t table : {kDbItem, kDbAbility}) {
    // Made inside the loop, so items and abilities each get their own limit of full lines and
    // their own closing line.
    Findings ids(table, "an effect id is outside 0..128", &total);
    c.each(table, [&](uint32_t p, uint32_t i, const uint8_t* r) {
      for (uint32_t k = 0; k < 5; ++k) {
        const uint16_t id = dbU16(r, 264 + 4 * k);
        // The id is unsigned, so only the upper limit needs a test. Id 128 passes and 129 is
        // reported; a stored -1 reads as 65535 and is caught as well.
        if (id > 128) {
          ids.add(p, i, "(id %d) effect %u has id %u, outside 0..128; it adds nothing", dbI32(r, 4), k, id);
          break;
        }
      }
    });
  }
}

// Character records: the class, level table, equipment, learnable abilities and link a record names.
void checkCharas(const Checker& c, int32_t& total) {
  for (const int32_t table : {kDbCharaPlayer, kDbCharaMonster}) {
    Findings abilities(table, "a learnable ability has no record", &total);
    c.each(table, [&](uint32_t p, uint32_t i, const uint8_t* r) {
      for (uint32_t k = 0; k < 5; ++k) {
        // The five entries are 12 bytes apart, with keys at 600 to 648. This layout is read for
        // players and monsters alike, while the checks after this loop apply to player records
        // only.
        const uint32_t key = dbU32(r, 600 + 12 * k);
        if (key != 0 && !c.has(kDbAbility, key)) {
          abilities.add(p, i, "(id %u) learnable ability %u names ability %u, which has no stAbility record; it is "
                        "never learned", dbU16(r, 8), k, key);
          break;
        }
      }
    });
  }
  Findings classes(kDbCharaPlayer, "the class has no record", &total);
  Findings levels(kDbCharaPlayer, "the level table is not loaded", &total);
  Findings equipment(kDbCharaPlayer, "an equipment slot names an item without a record", &total);
  Findings links(kDbCharaPlayer, "the link value names no character", &total);
  c.each(kDbCharaPlayer, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    const uint16_t id = dbU16(r, 8);
    if (const uint16_t cls = dbU16(r, 10); cls != 0 && !c.has(kDbClassHeader, cls))
      classes.add(p, i, "(id %u) class %u has no stClassHeader record; the class grants nothing", id, cls);
    // Stored 1-based (0 and 1 both mean the first table).
    if (const uint8_t n = dbU8(r, 52); n > kDbLevelTablesLoaded)
      levels.add(p, i, "(id %u) level table %u is past the %d loaded; the character never gains a level", id, n,
                 kDbLevelTablesLoaded);
    // Eleven item ids stand in a row from byte 360 to 400. Only the first slot without an item
    // record is reported, so correcting one slot can bring up another on the next run.
    for (uint32_t k = 0; k < 11; ++k) {
      const uint32_t item = dbU32(r, 360 + 4 * k);
      if (item != 0 && !c.has(kDbItem, item)) {
        equipment.add(p, i, "(id %u) equipment slot %u holds item %u, which has no stItem record; the slot is "
                      "refilled from this record", id, k, item);
        break;
      }
    }
    // Values 0 and 1 are not treated as links, so the lookup starts at 2.
    if (const uint32_t link = dbU32(r, 1516); link > 1 && !c.has(kDbCharaPlayer, link))
      links.add(p, i, "(id %u) link value %u names no stCharaPlayer record; the linked form has no model or "
                "parameters", id, link);
  });
}

// The rule records of stDecision and stAvtDec: an unknown condition kind is always false, so its rule
// never fires; an unknown result kind stops the walk there.
void checkRules(const Checker& c, int32_t& total) {
  for (const int32_t table : {kDbDecision, kDbAvtDec}) {
    Findings conditions(table, "a condition has a kind no check knows", &total);
    Findings results(table, "the result kind is none the rule walk knows", &total);
    c.each(table, [&](uint32_t p, uint32_t i, const uint8_t* r) {
      for (uint32_t k = 0; k < 4; ++k) {
        // The four conditions are 20 bytes apart, with kinds at 12, 32, 52 and 72. Kinds 0 to 15
        // are known except 11 and 12, so the gap needs its own test besides the range.
        const int32_t kind = dbI32(r, 12 + 20 * k);
        if (kind < 0 || kind > 15 || kind == 11 || kind == 12) {
          conditions.add(p, i, "(trigger %d) condition %u has kind %d, which no check knows; the rule never fires",
                         dbI32(r, 0), k, kind);
          break;
        }
      }
      // Placed after the condition loop, whose break does not skip it, so one record can be
      // reported for both a condition and its result. Byte 92 follows directly after the four
      // conditions.
      if (const int32_t kind = dbI32(r, 92); kind < 0 || kind > 20)
        results.add(p, i, "(trigger %d) result kind %d is none the rule walk knows; the walk stops at it",
                    dbI32(r, 0), kind);
    });
  }
}

// Gallery kinds (0 a picture, 1 an event background, 2 an MA event, 3 a picture pair) and help keys,
// which the help list keeps in one byte.
void checkLibrary(const Checker& c, int32_t& total) {
  Findings kinds(kDbGallery, "the kind is none the gallery shows", &total);
  c.each(kDbGallery, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    // The kind is unsigned, so a stored negative value reads as a large one and is reported too.
    if (const uint16_t kind = dbU16(r, 6); kind > 3)
      kinds.add(p, i, "(id %u) kind %u is none of 0..3; the gallery has nothing to show for it", dbU16(r, 4), kind);
  });
  Findings keys(kDbHelp, "the key does not fit the help list", &total);
  c.each(kDbHelp, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    if (const uint16_t key = dbU16(r, 4); key > 255)
      keys.add(p, i, "key %u is outside 0..255, which the help list holds; the page can never be opened", key);
  });
}

void checkRewards(const Checker& c, int32_t& total) {
  Findings boss(kDbBossPowerUp, "the ability has no record", &total);
  c.each(kDbBossPowerUp, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    if (const int32_t key = dbI32(r, 4); key != 0 && !c.has(kDbAbility, key))
      boss.add(p, i, "(threshold %d) ability %d has no stAbility record; the power-up adds nothing", dbI32(r, 0), key);
  });
  Findings items(kDbRandomItem, "an entry names an item without a record", &total);
  c.each(kDbRandomItem, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t k = 0; k < 8; ++k) {
      // The eight entries are 12 bytes apart, with item ids at 4 to 88. Item 0 is skipped, and the
      // first item without a record ends the walk of this record.
      const uint32_t item = dbU32(r, 4 + 12 * k);
      if (item != 0 && !c.has(kDbItem, item)) {
        items.add(p, i, "(key %u) entry %u names item %u, which has no stItem record; drawing it gives nothing",
                  dbU32(r, 0), k, item);
        break;
      }
    }
  });
}

// The most a parameter holds (players' 0..11 are capped, 12..21 are percentages in -100..100): one
// level or class level that moves a parameter further is damage, not growth.
int32_t paramCap(uint32_t k) { return k == 0 ? 99999 : k == 11 ? 10 : k >= 12 ? 100 : 9999; }

// Looks through 22 consecutive 32-bit increments and stops at the first that moves a parameter
// further than its cap, up or down. On true, k and v hold that parameter and its value: an
// increment of 12 at position 11, where the cap is 10, gives k = 11 and v = 12. On false they hold
// nothing of use, with k at 22.
bool paramPastCap(const uint8_t* increments, uint32_t* k, int32_t* v) {
  for (*k = 0; *k < 22; ++*k) {
    *v = dbI32(increments, 4 * *k);
    // Widened before taking the absolute value, since the lowest 32-bit integer has no positive
    // counterpart in 32 bits. An increment equal to the cap passes.
    if (std::llabs(static_cast<long long>(*v)) > paramCap(*k)) return true;
  }
  return false;
}

// Builds the file name shown in warnings. A format with one placeholder leaves b unused, which
// snprintf allows. Formats must suit two ints, and names are cut at 47 characters.
std::string fileName(const char* format, int32_t a, int32_t b = 0) {
  char name[48];
  std::snprintf(name, sizeof name, format, a, b);
  return name;
}

// Level entries {u32 threshold, i32[22] increments}: thresholds are totals, so they never fall.
void checkLevelFile(const DbFileSlot& slot, const std::string& name, int32_t& total) {
  Findings falling(name, "the experience threshold falls", &total);
  Findings steps(name, "a parameter grows past its cap in one level", &total);
  uint32_t last = 0;
  for (uint32_t i = 0; i < slot.recordCount; ++i) {
    const uint8_t* r = slot.records + static_cast<size_t>(i) * kDbLevelEntrySize;
    const uint32_t threshold = dbU32(r, 0);
    if (i > 0 && threshold < last)
      falling.add(0, i, "threshold %u is below the %u before it; that level takes no experience", threshold, last);
    // Updated even after a fall, so each threshold is compared with its direct neighbour.
    // Thresholds 100, 50, 60 give one finding, for 50; equal neighbours pass.
    last = threshold;
    uint32_t k;
    int32_t v;
    if (paramPastCap(r + 4, &k, &v))
      steps.add(0, i, "parameter %u grows by %d in one level, past its cap of %d", k, v, paramCap(k));
  }
}

// Class level entries: increments at 8, skill-slot count at 96 (the set holds 0..5), skill and ability.
void checkClassFile(const Checker& c, const DbFileSlot& slot, const std::string& name, int32_t& total) {
  Findings steps(name, "a parameter grows past its cap in one level", &total);
  Findings slots(name, "the skill-slot count is outside 0..5", &total);
  Findings grants(name, "a skill or ability has no record", &total);
  for (uint32_t i = 0; i < slot.recordCount; ++i) {
    const uint8_t* r = slot.records + static_cast<size_t>(i) * kDbClassParamEntrySize;
    uint32_t k;
    int32_t v;
    // The 22 increments take 88 bytes from byte 8 and end at 96, where the skill-slot count
    // begins.
    if (paramPastCap(r + 8, &k, &v))
      steps.add(0, i, "parameter %u grows by %d in one class level, past its cap of %d", k, v, paramCap(k));
    if (const int32_t n = dbI32(r, 96); n < 0 || n > dbskillset::kMaxSlots)
      slots.add(0, i, "skill-slot count %d is outside 0..%d; it is cut to that range", n, dbskillset::kMaxSlots);
    // The ability is looked at only when the skill is 0 or has a record, so a class level gives at
    // most one finding here, and a bad ability beside a bad skill stays unreported.
    if (const uint32_t skill = dbU32(r, 100); skill != 0 && !c.has(kDbSkill, skill)) {
      grants.add(0, i, "skill %u has no stSkill record; the class level grants none", skill);
    } else if (const uint32_t ability = dbU32(r, 104); ability != 0 && !c.has(kDbAbility, ability)) {
      grants.add(0, i, "ability %u has no stAbility record; the class level grants none", ability);
    }
  }
}

// Only the files that loaded are named and walked: most of the slots stay empty.
void checkGrowthFiles(const Checker& c, const DbTableSet& set, int32_t& total) {
  for (int32_t n = 0; n < kDbLevelTableSlots; ++n) {
    // Slots count from 0 and file names from 1: slot 3 is shown as stCharaLevelUp04, and its cap
    // part 1 as stLvCap0402.
    if (set.levelUp[n].records != nullptr) checkLevelFile(set.levelUp[n], fileName("stCharaLevelUp%02d", n + 1), total);
    for (int32_t part = 0; part < kDbLevelCapParts; ++part) {
      const DbFileSlot& slot = set.levelCaps[n].parts[part];
      if (slot.records != nullptr) checkLevelFile(slot, fileName("stLvCap%02d%02d", n + 1, part + 1), total);
    }
  }
  // Starts at 1 because addClassParam and addClassParamPart refuse class 0. Class numbers and
  // parts go into the name as they are, so class 7 part 2 is stClassParameter00702.
  for (int32_t cls = 1; cls < kDbClassSlots; ++cls) {
    if (set.classParams[cls].records != nullptr)
      checkClassFile(c, set.classParams[cls], fileName("stClassParameter%03d", cls), total);
    for (int32_t part = 0; part < kDbLevelCapParts; ++part) {
      const DbFileSlot& slot = set.classParamSets[cls].parts[part];
      if (slot.records != nullptr) checkClassFile(c, slot, fileName("stClassParameter%03d%02d", cls, part), total);
    }
  }
}

}  // namespace

// Meant for a set that finish() has completed: has() then answers through the id index or the
// built search rather than a linear walk. A set without files gives 0, as there is no record to
// walk and lookups in empty tables succeed.
int32_t dbCheckTableRecords(const DbTableSet& set) {
  Checker c(set);
  int32_t total = 0;
  checkIndexRanges(c, total);
  checkTreasures(c, total);
  checkDungeonObjects(c, total);
  checkScopes(c, total);
  checkBattleAi(c, total);
  checkTransSkills(c, total);
  checkItems(c, total);
  checkEffectIds(c, total);
  checkCharas(c, total);
  checkRules(c, total);
  checkLibrary(c, total);
  checkRewards(c, total);
  checkGrowthFiles(c, set, total);
  return total;
}
