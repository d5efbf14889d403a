// Parameter calculation and effect sums of the character record. Sums are taken in 64 bits and
// clamped at the end, so extreme table values saturate instead of wrapping.

#include "database/state/DbCharaParams.h"

#include <cstring>

#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

using namespace dbchara;

// Byte offset of the effect block in an item record; ability records are read at the same offset.
constexpr uint32_t kItemEffects = 264;
constexpr uint32_t kClassBonus = 16;  // after the ClassRecord's four leading words
constexpr uint32_t kPlanPercent = 40;
constexpr uint32_t kSkillSetAbilityKeys = 208;
constexpr uint32_t kSkillSetAbilityCount = 336;
// 32 keys of 4 bytes starting at byte 208 end at byte 336, where the count is stored, so reading
// further keys would take the count for a key.
constexpr uint32_t kSkillSetCapacity = 32;
constexpr int32_t kBossPowerUpChara = 1019;

// Selects the parameters that take the link bonus and also those that take the aura bonus; 9 lies
// between them but gets neither.
bool linkBonusParam(int32_t k) { return (k >= 3 && k <= 8) || k == 10; }

// Resistances stay within -100..100 for everyone. The other parameters stop at 0 below, and only
// players have the lower upper limits: a sum of 12000 for parameter 3 becomes 9999 for a player
// but stays 12000 for a monster.
int32_t clampParam(int64_t a, int32_t k, bool player, int32_t capacityCap) {
  if (k >= kParamResist0) return static_cast<int32_t>(a < -100 ? -100 : (a > 100 ? 100 : a));
  if (a < 0) a = 0;
  int64_t cap = INT32_MAX;
  if (player) cap = k == 0 ? 99999 : k == 1 ? capacityCap : k == 11 ? 10 : 9999;
  return static_cast<int32_t>(a > cap ? cap : a);
}

// A missing hook is reported and counts as 0, while a null record counts as 0 silently. Parameter
// 3 is read at byte 16 + 12 = 28 of the record.
int32_t classValue(const stChara* c, int32_t k) {
  const auto fn = dbCharaHooks().classRecord;
  if (fn == nullptr) {
    dbHookMissing("class records");
    return 0;
  }
  const uint8_t* record = fn(dbCharaGetClassId(c));
  return record != nullptr ? dbI32(record, kClassBonus + 4u * static_cast<uint32_t>(k)) : 0;
}

bool planDone(int32_t plan) {
  const auto fn = dbCharaHooks().planDone;
  if (fn == nullptr) {
    dbHookMissing("plan states");
    return false;
  }
  return fn(plan);
}

// The percentages start with parameter 3, so k must be at least 3; a smaller k would read the
// words in front of them.
int32_t planPercent(int32_t plan, int32_t k) {
  const uint8_t* record = dbTableIndex(kDbPlan, plan);
  return dbI32(record, kPlanPercent + 4u * static_cast<uint32_t>(k - 3));
}

int64_t itemParam(const stChara* c, int32_t slot, int32_t k) {
  return dbItemGetParam(dbCharaGetEquipItem(c, slot), k);
}

// The terms shared by the current value and the base block: link bonus, class value, bonus value.
int64_t commonTerms(const stChara* c, int32_t k) {
  int64_t a = 0;
  if (linkBonusParam(k)) a += dbCharaGetLinkBonus(c);
  // A linked form takes no class value, so the class hook is not consulted for it.
  if (!dbCharaIsLinkedForm(c)) a += classValue(c, k);
  a += dbI32(c, kBonusParams + 4u * static_cast<uint32_t>(k));
  return a;
}

int32_t baseValue(const stChara* c, int32_t k) { return dbI32(c, kBaseParams + 4u * static_cast<uint32_t>(k)); }

// Every effect block a character carries, in the order the sums take them.
template <typename Visit>
void forEachEffectBlock(const stChara* c, const uint8_t* skillSet, bool withSkillSet, Visit visit) {
  visit(c->raw + kEffects);
  // Slots from 5 upwards count only while transformed, the same split that dbCharaGetParam makes
  // for item parameters.
  const int32_t slots = dbCharaIsTransformed(c) ? kEquipSlots : 5;
  for (int32_t slot = 0; slot < slots; ++slot) {
    const stItem* item = dbCharaGetEquipItem(c, slot);
    // Id 0 stands for an empty slot and contributes nothing.
    if (dbItemGetId(item) != 0) visit(item->raw + kItemEffects);
  }
  auto visitAbility = [&](int32_t key) {
    const stAbility* a = dbSearchAbility(key);
    if (a != nullptr && dbItemGetId(a) != 0) visit(a->raw + kItemEffects);
  };
  if (withSkillSet) {
    const bool player = dbCharaIsPlayer(c);
    // A skill set passed in wins over the hook, which lets a caller sum effects for a set other
    // than the current one.
    if (player && skillSet == nullptr && dbCharaHooks().skillSet != nullptr) {
      skillSet = dbCharaHooks().skillSet(dbCharaGetId(c));
    }
    // A player for whom no skill set is found falls through to the learnable list, as monsters do.
    if (player && skillSet != nullptr) {
      uint32_t n = dbU32(skillSet, kSkillSetAbilityCount);
      // The count comes from the block itself, so it is capped before it is used to walk the keys.
      if (n > kSkillSetCapacity) n = kSkillSetCapacity;
      for (uint32_t i = 0; i < n; ++i) visitAbility(dbI32(skillSet, kSkillSetAbilityKeys + 4 * i));
    } else {
      // The learnable list: entries with a key, some condition, the level reached and the event played.
      for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t at = kLearnable + 12 * i;
        const uint32_t key = dbU32(c, at), level = dbU32(c, at + 4), flag = dbU32(c, at + 8);
        if (key == 0 || (level == 0 && flag == 0)) continue;
        if (static_cast<uint32_t>(dbCharaGetLevel(c)) < level) continue;
        // The range test comes first so that a flag number beyond the event flags is never looked
        // up; such an entry is treated as not played.
        if (flag != 0 && (flag >= static_cast<uint32_t>(dbimg::kEventFlagCount) ||
                          dbGetEventFlag(static_cast<int32_t>(flag)) == 0)) {
          continue;
        }
        visitAbility(static_cast<int32_t>(key));
      }
    }
    if (dbCharaGetId(c) == kBossPowerUpChara) {
      const auto count = dbCharaHooks().bossPowerUpCount;
      int64_t n = count != nullptr ? count() : 0;
      const uint32_t records = dbTableGetNum(kDbBossPowerUp);
      // The hook's count is limited to the table size: a count of 7 with 5 records visits records
      // 0 to 4. A negative count visits none.
      if (n > records) n = records;
      for (uint32_t i = 0; i < static_cast<uint32_t>(n < 0 ? 0 : n); ++i) visitAbility(dbI32(dbTableGet(kDbBossPowerUp, i), 4));
    }
  }
  // The category number is itself used as an ability key, and it is visited even when the skill
  // set is left out.
  visitAbility(dbCharaGetCategory(c));
}

}  // namespace

// Link value 1 earns a link bonus below but is not a linked form, so such a character keeps its
// class values.
bool dbCharaIsLinkedForm(const stChara* c) {
  const uint32_t link = dbCharaGetLinkValue(c);
  return (dbCharaGetFlags(c) & kCharaLink) != 0 && link >= 7 && link <= 10;
}

int32_t dbCharaGetLinkBonus(const stChara* c) {
  const uint32_t link = dbCharaGetLinkValue(c);
  if ((dbCharaGetFlags(c) & kCharaLink) == 0 || !(link == 1 || (link >= 7 && link <= 10))) return 0;
  const int32_t level = dbCharaGetLevel(c);
  switch (dbCharaGetId(c)) {
    // Level counts up to 99 here, but without limit for id 6. At level 50 the bonus is 150, and
    // effect 111 with a sum of 20 raises it to 180.
    case 1: {
      int64_t b = (level < 99 ? level : 99) * 2 + 50;
      const int32_t e = dbCharaGetAbility(c, 111);
      if (e >= 1) b += b * e / 100;
      return static_cast<int32_t>(b);
    }
    case 6: return level * 2 + 50;
    default: return 0;
  }
}

// The order of the steps decides the result: equipment, class and bonus values are summed first,
// then HP is doubled, then aura and plan changes apply, and the clamp comes last so that no
// intermediate value is cut.
int32_t dbCharaGetParam(const stChara* c, int32_t k) {
  if (c == nullptr || k < 0 || k >= kParamCount) return 0;
  const bool player = dbCharaIsPlayer(c);
  if (k == kParamCapacity) return clampParam(baseValue(c, k), k, player, 999);
  int64_t a = baseValue(c, k);
  for (int32_t slot = 0; slot < 5; ++slot) a += itemParam(c, slot, k);
  if (dbCharaIsTransformed(c)) {
    int64_t f = 0;
    for (int32_t slot = 5; slot < kEquipSlots; ++slot) f += itemParam(c, slot, k);
    const int32_t scale = dbCharaGetAbility(c, 112);
    // Effect 112 scales only the items of the transformation slots: 200 points with a sum of 25
    // give 250. A sum below 1 leaves them unscaled, so a negative effect cannot shrink them.
    a += scale < 1 ? f : f * (scale + 100) / 100;
  }
  a += commonTerms(c, k);
  if (k == kParamMaxHp && dbCharaIsDoubleHp(c)) a *= 2;
  if (linkBonusParam(k) && dbCharaHasAura(c)) a += dbCharaGetLevel(c) + 20;
  if (!player && k >= 3 && k <= 6) {
    // Plan 1 is tested first, so when both are done only the increase applies. With 20 percent,
    // 500 becomes 600 under plan 1 or 400 under plan 2; the percentage is taken of the whole sum,
    // aura included.
    if (planDone(1)) {
      a += a * planPercent(1, k) / 100;
    } else if (planDone(2)) {
      a -= a * planPercent(2, k) / 100;
    }
  }
  return clampParam(a, k, player, 999);
}

void dbCharaGetParams(const stChara* c, int32_t* out) {
  if (out == nullptr) return;
  for (int32_t k = 0; k < kParamCount; ++k) out[k] = dbCharaGetParam(c, k);
}

// Parameter 1 receives the common terms here, whereas dbCharaGetParam returns its clamped base
// value alone. A null record fills the block with zeros.
void dbCharaGetBaseParams(const stChara* c, int32_t* out) {
  if (out == nullptr) return;
  const bool player = dbCharaIsPlayer(c);
  for (int32_t k = 0; k < kParamCount; ++k) {
    out[k] = c != nullptr ? clampParam(baseValue(c, k) + commonTerms(c, k), k, player, 999) : 0;
  }
}

// Each slot holds an owner id and a 1-based position in that owner's skill list, so position 3
// reads the entry 16 bytes into the list. If the costs exceed the capacity the result is 0, not a
// negative number.
int32_t dbCharaGetFreeCapacity(const stChara* c) {
  if (c == nullptr) return 0;
  const int32_t capacity = dbCharaGetParam1(c);
  const auto search = dbCharaHooks().searchPartyMember;
  int64_t used = 0;
  for (uint32_t j = 0; j < 15; ++j) {
    const uint16_t owner = dbU16(c, kSkillSlots + 4 * j);
    const uint16_t position = dbU16(c, kSkillSlots + 4 * j + 2);
    // Tested before the empty case, so a position outside the list costs nothing even when the
    // owner is 0.
    if (position >= 91) continue;
    if (owner == 0 || position == 0) {
      used += dbSkillGetSlotCost(dbGetSkill(0));
      continue;
    }
    const stChara* record = search != nullptr ? search(owner) : nullptr;
    // A slot whose owner is not in the party, or cannot be searched for, costs nothing.
    if (record == nullptr) continue;
    const stSkill* skill = dbSearchSkill(dbI32(record, kSkills + 8u * (position - 1u)));
    // The owner's transformation decides the variant, not that of the character whose capacity is
    // counted.
    if (dbCharaIsTransformed(record)) skill = dbSkillGetTransVariant(skill);
    used += dbSkillGetSlotCost(skill);
  }
  return capacity > used ? static_cast<int32_t>(capacity - used) : 0;
}

namespace {
template <typename Read>
void preview(stChara* c, int32_t slot, const stItem* item, Read read) {
  if (!dbCharaIsWritable(c) || slot < 0 || slot >= kEquipSlots) {
    read();
    return;
  }
  const int32_t hp = dbCharaGetHp(c);
  const int32_t sp = dbCharaGetSp(c);
  const uint32_t old = static_cast<uint32_t>(dbItemGetId(dbCharaGetEquipItem(c, slot)));
  dbCharaSetEquip(c, slot, static_cast<uint32_t>(dbItemGetId(item)), false);
  read();
  dbCharaSetEquip(c, slot, old, false);
  // Written only after the old item is back, so that the saved HP and SP are clamped to the old
  // maxima and not to those of the previewed item.
  dbPutU32(c, kHp, static_cast<uint32_t>(dbClampInt(hp, 0, dbCharaGetMaxHp(c))));
  dbPutU32(c, kSp, static_cast<uint32_t>(dbClampInt(sp, 0, dbCharaGetMaxSp(c))));
}
}  // namespace

int32_t dbCharaPreviewParam(stChara* c, int32_t slot, const stItem* item, int32_t k) {
  int32_t value = 0;
  preview(c, slot, item, [&] { value = dbCharaGetParam(c, k); });
  return value;
}

void dbCharaPreviewParams(stChara* c, int32_t slot, const stItem* item, int32_t* out) {
  if (out == nullptr) return;
  preview(c, slot, item, [&] { dbCharaGetParams(c, out); });
}

// dbCharaGetParam relies on this for effects 111 and 112, so reading a parameter during the effect
// walk could recurse without end.
int32_t dbCharaGetAbility(const stChara* c, int32_t effectId) {
  if (c == nullptr || effectId < 0 || effectId > kMaxEffectId) return 0;
  int64_t sum = 0;
  forEachEffectBlock(c, nullptr, true, [&](const uint8_t* block) { sum += dbEffectBlockSum(block, effectId); });
  return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : (sum > INT32_MAX ? INT32_MAX : sum));
}

void dbCharaGetAbilityTableFor(const stChara* c, const uint8_t* skillSet, int32_t* table, bool withSkillSet) {
  if (table == nullptr) return;
  // Cleared before the null check, so a null record yields a table of zeros rather than stale
  // values.
  std::memset(table, 0, sizeof(int32_t) * kEffectTableSize);
  if (c == nullptr) return;
  forEachEffectBlock(c, skillSet, withSkillSet, [&](const uint8_t* block) { dbEffectBlockAdd(table, block); });
  // Word i holds effect i - 1. A sum of 140 for effect 5 therefore reads 100 in word 6, while
  // dbCharaGetAbility still returns 140.
  for (int32_t i = 2; i <= 19; ++i) table[i] = dbClampInt(table[i], -100, 100);
}

void dbCharaGetAbilityTable(const stChara* c, int32_t* table, bool withSkillSet) {
  dbCharaGetAbilityTableFor(c, nullptr, table, withSkillSet);
}
