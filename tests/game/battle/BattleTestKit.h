#pragma once
// The battle arithmetic on the RPG test world: units of the battle list with private, writable
// records (described field by field), the calculation block and the core's battle source.

#include <deque>

#include "RpgTestWorld.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/tables/DbField.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RpgBattleList.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgWorld.h"

namespace qvtest {

struct UnitSpec {
  bool party = true;
  bool player = true;
  int32_t hp = 100;
  int32_t maxHp = 100;
  int32_t speed = 10;
  int32_t counter = 0;
  int32_t id = 0;  // 0: numbered by the kit
};

class BattleKit : public RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    draftRecords();
    bindDb();
    rbCalcRegister();
    ASSERT_TRUE(rbCalcCreate());
  }
  void TearDown() override {
    rbCalcDestroy();
    // The records belong to the kit, not to the pool.
    if (RpgWorld* w = rpgCoreGetWorld()) {
      for (ListNode* n = w->battleList.GetHead(); n != nullptr; n = n->next) {
        rpgUnitOf(n)->record = rpgUnitOf(n)->recordCopy = nullptr;
      }
    }
    rpgBattleSetSource(RpgBattleSource{});
    RpgTestWorld::TearDown();
  }

  // Table records a test needs, drafted before the tables are bound.
  virtual void draftRecords() {}

  RpgUnit* add(const UnitSpec& s) {
    RpgWorld* w = rpgCoreGetWorld();
    RpgUnit* u = rpgUnitOf(w->freeList.GetHead());
    rpgWorldMoveUnit(u, &w->battleList);
    records_.emplace_back();
    stChara* c = &records_.back();
    const int32_t id = s.id != 0 ? s.id : 200 + static_cast<int32_t>(records_.size());
    dbPutU32(c, dbchara::kFlags, s.player ? static_cast<uint32_t>(kCharaPlayer) : 0u);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(s.hp));
    setParam(c, kParamMaxHp, s.maxHp);
    setParam(c, kParamSpeed, s.speed);
    u->kind = s.party ? kRpgUnitParty : kRpgUnitEnemy;
    u->charId = id;
    u->record = c;
    if (!s.party) u->recordCopy = c;
    u->waitCounter = s.counter;
    return u;
  }
  RpgUnit* hero(int32_t counter = 0, int32_t speed = 10) { return add({true, true, 100, 100, speed, counter}); }
  RpgUnit* slime(int32_t counter = 0, int32_t speed = 10) { return add({false, false, 50, 50, speed, counter}); }

  static stChara* rec(RpgUnit* u) { return rpgUnitGetRecord(u); }
  static void setParam(stChara* c, int32_t k, int32_t v) {
    dbPutU32(c, dbchara::kBaseParams + 4u * static_cast<uint32_t>(k), static_cast<uint32_t>(v));
  }
  static void setParam(RpgUnit* u, int32_t k, int32_t v) { setParam(rec(u), k, v); }
  // Effect pair i (0..4) of the record.
  static void setAbility(RpgUnit* u, int32_t n, int32_t v, int32_t pair = 0) {
    const uint32_t at = dbchara::kEffects + 4u * static_cast<uint32_t>(pair);
    dbPutU16(rec(u), at, static_cast<uint16_t>(n));
    dbPutU16(rec(u), at + 2, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  static void setStatus(RpgUnit* u, int32_t k, int32_t count, int32_t turns = 0) {
    dbCharaSetStatusCount(rec(u), k, count);
    dbCharaSetStatusValue(rec(u), k, turns);
  }

  std::deque<stChara> records_;
};

// A skill record built field by field (the layout the game's skill accessors read).
struct SkillSpec {
  int32_t group = 0, type = 0, kind = 0, element = 0, category = 0;
  int32_t hits = 1, power = 100, altHits = 0, altPower = 0;
  int32_t cost = 0;
  int32_t id = 1;
};
inline stSkill makeSkill(const SkillSpec& s) {
  stSkill k{};
  dbPutU16(&k, 0, static_cast<uint16_t>(s.id));
  dbPutU16(&k, 16, static_cast<uint16_t>(s.cost));
  k.raw[24] = static_cast<uint8_t>(s.group);
  k.raw[25] = static_cast<uint8_t>(s.type);
  k.raw[26] = static_cast<uint8_t>(s.kind);
  k.raw[27] = static_cast<uint8_t>(s.element);
  k.raw[28] = static_cast<uint8_t>(s.category);
  dbPutU16(&k, 40, static_cast<uint16_t>(s.hits));
  dbPutU16(&k, 42, static_cast<uint16_t>(s.power));
  dbPutU16(&k, 44, static_cast<uint16_t>(s.altHits));
  dbPutU16(&k, 46, static_cast<uint16_t>(s.altPower));
  return k;
}

}  // namespace qvtest
