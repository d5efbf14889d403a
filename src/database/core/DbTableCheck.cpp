#include "database/core/DbTableCheck.h"

#include <cstdarg>
#include <cstdio>

#include "base/Log.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"

namespace {

constexpr int32_t kListed = 3;  // findings of one check in one table logged one by one

// The findings of one check over one table: the first few logged in full, the rest counted at the end.
class Findings {
 public:
  Findings(int32_t table, const char* what, int32_t* total) : name_(dbTableDef(table)->name), what_(what), total_(total) {}
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;
  ~Findings() {
    if (count_ <= kListed) return;
    QV_LOG_WARN("database: %s: %d more records where %s", name_, count_ - kListed, what_);
    ++*total_;
  }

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
    QV_LOG_WARN("database: %s %s: %s", name_, where, text);
    ++*total_;
  }

 private:
  const char* name_;
  const char* what_;
  int32_t* total_;
  int32_t count_ = 0;
};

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
    if (key < INT32_MIN || key > INT32_MAX) return false;
    const auto k = static_cast<int32_t>(key);
    const DbTableDef* def = dbTableDef(table);
    if (def->indexSize != 0) return k >= 0 && static_cast<size_t>(k) < t.index.size() && t.index[static_cast<size_t>(k)] != nullptr;
    if (t.searches[0].built()) return t.searches[0].find(k) != nullptr;
    for (const uint8_t* r : t.records)
      if (dbKeyRead(r, def->searchKey) == k) return true;
    return false;
  }


 private:
  const DbTableSet& set_;
};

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
      const int32_t item = dbI32(r, 4 + 16 * k), pct = dbI32(r, 8 + 16 * k);
      const int32_t lo = dbI32(r, 12 + 16 * k), hi = dbI32(r, 16 + 16 * k);
      if (item == 0 && pct == 0) continue;  // an unused entry
      if (pct < 0 || pct > 100) chance.add(p, i, "drop %u has a %d%% chance, outside 0..100", k, pct);
      if (lo < 0 || hi < lo) counts.add(p, i, "drop %u counts %d to %d are not a range of counts", k, lo, hi);
      if (item != 0 && !c.has(kDbItem, item))
        items.add(p, i, "drop %u names item %d, which has no stItem record; it never drops", k, item);
    }
  });
  Findings boxes(kDbDungeon, "a box names a treasure without a record", &total);
  c.each(kDbDungeon, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (int32_t k = 0; k < 10; ++k) {
      const int32_t key = dbDungeonGetTreasureObject(reinterpret_cast<const stDungeon*>(r), k);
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
      if (kind <= 0 || (kind >= 101 && kind <= 104)) continue;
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
    if ((word & 0x8000) == 0 && word != 0 && !c.has(kDbSkillScope, word))
      missing.add(p, i, "(id %u) scope %u has no stSkillScope record; the skill covers no cells", dbU16(r, 0), word);
  });
  Findings rows(kDbSkillScope, "a row marks a sixteenth cell", &total);
  c.each(kDbSkillScope, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t row = 0; row < 15; ++row) {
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
  static constexpr Range kRanges[] = {{2, 0, 101}, {3, 0, 101}, {4, 0, 101}, {5, 0, 7}, {6, 0, 101}, {7, 0, 2}, {8, 0, 2}};
  Findings values(kDbBattleAI, "a value is outside the battle's range", &total);
  c.each(kDbBattleAI, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (const Range& g : kRanges) {
      const int32_t v = dbI32(r, 4 * static_cast<uint32_t>(g.value));
      if (v < g.lo || v > g.hi) {
        values.add(p, i, "(key %d) value %d is %d, outside %d..%d; an enemy using it only defends", dbI32(r, 0),
                   g.value, v, g.lo, g.hi);
        break;
      }
    }
  });
  Findings ids(kDbCharaMonster, "a battle AI id has no record", &total);
  c.each(kDbCharaMonster, [&](uint32_t p, uint32_t i, const uint8_t* r) {
    for (uint32_t state = 0; state < 3; ++state) {
      const int32_t id = dbI32(r, 1448 + 4 * state);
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
      const uint8_t* entry = r + 4 + 36 * e;
      if (dbU32(entry, 0) == 0) break;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t skill = dbU32(entry, 4 + 4 * k), ability = dbU32(entry, 20 + 4 * k);
        if (skill != 0 && !c.has(kDbSkill, skill)) {
          refs.add(p, i, "(key %u) entry %u names skill %u, which has no stSkill record; it is not granted",
                   dbU32(r, 0), e, skill);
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
    if (const uint16_t skill = dbItemGetSkillId(item); skill != 0 && !c.has(kDbSkill, skill))
      skills.add(p, i, "(id %d) skill %u has no stSkill record; the item grants none", dbItemGetId(item), skill);
    if (const uint16_t ability = dbItemGetAbilityKey(item); ability != 0 && !c.has(kDbAbility, ability))
      abilities.add(p, i, "(id %d) ability %u has no stAbility record; the item grants none", dbItemGetId(item),
                    ability);
  });
}

}  // namespace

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
  return total;
}
