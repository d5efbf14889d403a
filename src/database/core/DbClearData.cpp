/*
 * Applies two carry-over steps through the hook records, so the inventory, skill, class and shop
 * code stays behind function pointers. The character step works on the live record and its skill
 * set, taking the class from the table record; an absent hook is reported and the remaining work
 * goes on. The plan step reads the save image and the plan table and ends at the first item it has
 * no hook for.
 */
#include "database/core/DbClearData.h"

#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

constexpr uint32_t kLevelSkill = 100;
constexpr uint32_t kLevelAbility = 104;
constexpr uint32_t kSkillSetPairs = 4;
constexpr uint32_t kPlanStateCount = 3072;

}  // namespace

void dbClearDataResetChara(stChara* c) {
  if (!dbCharaIsWritable(c) || dbCharaGetId(c) == 0) return;
  const DbStateOps& ops = dbStateOps();
  const DbCharaHooks& hooks = dbCharaHooks();
  for (int32_t slot = 0; slot < dbchara::kEquipSlots; ++slot) {
    const uint32_t id = dbCharaGetEquipId(c, slot);
    if (id == 0) continue;
    dbPutU32(c, dbchara::kEquip + 4u * static_cast<uint32_t>(slot), 0);
    if (ops.addItem != nullptr) {
      ops.addItem(static_cast<int32_t>(id), 1, true);
    } else {
      dbHookMissing("the inventory");
    }
  }
  if (ops.learnLevelSkills != nullptr) {
    ops.learnLevelSkills(c, true);
  } else {
    dbHookMissing("learning level skills");
  }
  // The class comes from the table record, not from c, so a class taken during play is replaced by
  // the starting one. Without a table record or a skill set this whole part is left out.
  const stChara* table = dbSearchCharaPlayer(dbCharaGetId(c));
  uint8_t* set = hooks.skillSet != nullptr && dbCharaIsPlayer(c) ? hooks.skillSet(dbCharaGetId(c)) : nullptr;
  if (table != nullptr && set != nullptr) {
    const int32_t classId = dbCharaGetClassId(table);
    if (ops.changeClass != nullptr) {
      ops.changeClass(c, set, classId);
    } else {
      dbHookMissing("class changes");
    }
    // Clears sixteen words, bytes 4 to 67 of the set, so that only the one written below remains.
    for (uint32_t i = 0; i < 16; ++i) dbImageSetU32(set, kSkillSetPairs + 4 * i, 0);
    const DbClassParamEntry* entry = ops.classLevelEntry != nullptr ? ops.classLevelEntry(classId, 1) : nullptr;
    if (entry != nullptr) {
      const uint32_t skill = dbU32(entry, kLevelSkill);
      const uint32_t ability = dbU32(entry, kLevelAbility);
      // Only one of the two is written: the skill into the first word, or, when the level 1 entry
      // has no skill, the ability into the second.
      if (skill != 0) {
        dbImageSetU32(set, kSkillSetPairs, skill);
      } else if (ability != 0) {
        dbImageSetU32(set, kSkillSetPairs + 4, ability);
      }
    }
    if (hooks.applySkillSet != nullptr) {
      hooks.applySkillSet(c, set);
    } else {
      dbHookMissing("the skill-set application");
    }
  }
  dbCharaRecover(c, 2);
  dbPutU16(c, dbchara::kPartner, 0);
}

void dbClearDataRestorePlanItems() {
  const uint8_t* image = dbGetSaveImage();
  const auto setShopItem = dbStateOps().setShopItem;
  if (image == nullptr) return;
  // Id 0 is left out.
  for (int32_t id = 1; id < static_cast<int32_t>(kPlanStateCount); ++id) {
    const uint8_t* plan = dbTableIndex(kDbPlan, id);
    if (plan == nullptr) continue;
    const uint16_t kind = dbU16(plan, 8);
    const uint16_t key = dbU16(plan, 6);
    // The state looked at belongs to the plan named by key, not to plan id itself. The bound on
    // key keeps the read inside the 3072 state bytes.
    if (kind < 41 || kind > 50 || key >= kPlanStateCount || dbTableIndex(kDbPlan, key) == nullptr) continue;
    if ((image[dbimg::kPlanStates + key] & 1u) == 0) continue;
    const uint16_t itemId = dbU16(plan, 12);
    const stItem* item = itemId != 0 ? dbSearchItem(itemId) : nullptr;
    if (item == nullptr || !dbItemHasPrice(item)) continue;
    // Tested only once an item qualifies, so an image with nothing to restore logs nothing.
    if (setShopItem == nullptr) {
      dbHookMissing("the shop item list");
      return;
    }
    setShopItem(itemId, true);
  }
}
