#pragma once
// The 22 parameters of a character, computed on every request from the base value, equipment,
// class, derived bonus, transformation, link and aura state and the two monster plans; and the
// effect sums (summed values of ability effects) that the getters and other systems read. Nothing
// is cached.

#include <cstdint>

#include "database/tables/DbRecords.h"

enum DbParam : int32_t {
  kParamMaxHp = 0,
  kParamCapacity = 1,
  kParamMaxSp = 2,
  kParamAttack = 3,
  kParamDefense = 4,
  kParamMagicAttack = 5,
  kParamMagicDefense = 6,
  kParamSpeed = 7,
  kParamAccuracy = 8,
  kParam9 = 9,
  kParamAccuracy2 = 10,
  kParamMove = 11,
  kParamResist0 = 12,  // 12..16 elements 0..4, 17..21 skill classes 1..5
};

// Current value of parameter k (0..21; 0 outside). Parameter 1 is the base value only.
int32_t dbCharaGetParam(const stChara* c, int32_t k);
inline int32_t dbCharaGetMaxHp(const stChara* c) { return dbCharaGetParam(c, kParamMaxHp); }
inline int32_t dbCharaGetParam1(const stChara* c) { return dbCharaGetParam(c, kParamCapacity); }
inline int32_t dbCharaGetMaxSp(const stChara* c) { return dbCharaGetParam(c, kParamMaxSp); }
inline int32_t dbCharaGetAttack(const stChara* c) { return dbCharaGetParam(c, kParamAttack); }
inline int32_t dbCharaGetDefense(const stChara* c) { return dbCharaGetParam(c, kParamDefense); }
inline int32_t dbCharaGetMagicAttack(const stChara* c) { return dbCharaGetParam(c, kParamMagicAttack); }
inline int32_t dbCharaGetMagicDefense(const stChara* c) { return dbCharaGetParam(c, kParamMagicDefense); }
inline int32_t dbCharaGetSpeed(const stChara* c) { return dbCharaGetParam(c, kParamSpeed); }
inline int32_t dbCharaGetParam8(const stChara* c) { return dbCharaGetParam(c, kParamAccuracy); }
inline int32_t dbCharaGetParam9(const stChara* c) { return dbCharaGetParam(c, kParam9); }
inline int32_t dbCharaGetParam10(const stChara* c) { return dbCharaGetParam(c, kParamAccuracy2); }
inline int32_t dbCharaGetMove(const stChara* c) { return dbCharaGetParam(c, kParamMove); }
inline int32_t dbCharaGetResist(const stChara* c, int32_t n) {  // n 0..9
  return n >= 0 && n < 10 ? dbCharaGetParam(c, kParamResist0 + n) : 0;
}

#define QV_DB_CHARA_RESIST(n) \
  inline int32_t dbCharaGetResist##n(const stChara* c) { return dbCharaGetParam(c, kParamResist0 + (n)); }
QV_DB_CHARA_RESIST(0) QV_DB_CHARA_RESIST(1) QV_DB_CHARA_RESIST(2) QV_DB_CHARA_RESIST(3) QV_DB_CHARA_RESIST(4)
QV_DB_CHARA_RESIST(5) QV_DB_CHARA_RESIST(6) QV_DB_CHARA_RESIST(7) QV_DB_CHARA_RESIST(8) QV_DB_CHARA_RESIST(9)
#undef QV_DB_CHARA_RESIST

void dbCharaGetParams(const stChara* c, int32_t* out);      // 22 values
void dbCharaGetBaseParams(const stChara* c, int32_t* out);  // without equipment, aura, doubling, plans
int32_t dbCharaGetFreeCapacity(const stChara* c);

// The value (or block) as it would be with `item` in `slot`; the record is left as it was, except
// that statuses cleared by the equipment change outside a dungeon stay cleared.
int32_t dbCharaPreviewParam(stChara* c, int32_t slot, const stItem* item, int32_t k);
void dbCharaPreviewParams(stChara* c, int32_t slot, const stItem* item, int32_t* out);

// Summed value of one effect id (0 above 128), skill set included, unclamped.
int32_t dbCharaGetAbility(const stChara* c, int32_t effectId);
// Fills a 130-word effect table; words 2..19 (effects 1..18) are clamped to -100..100.
void dbCharaGetAbilityTable(const stChara* c, int32_t* table, bool withSkillSet);
void dbCharaGetAbilityTableFor(const stChara* c, const uint8_t* skillSet, int32_t* table, bool withSkillSet);
int32_t dbCharaGetLinkBonus(const stChara* c);
bool dbCharaIsLinkedForm(const stChara* c);
