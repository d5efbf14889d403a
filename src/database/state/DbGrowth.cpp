// Experience and levels, monster scaling, class changes, the link transformation and drops.

#include "database/state/DbGrowth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/util/Random.h"

using namespace dbchara;

namespace {

// An entry of the skill list takes 8 bytes and begins with the skill id as a u32;
// dbCharaLinkTransform walks its saved copy with that stride.
constexpr uint32_t kSkillListBytes = 8u * kDbSkillListSize;
constexpr uint32_t kLearnableBytes = 60;
// Byte offsets inside a class entry: parameter k is an i32 at 8 + 4k, with the skill id and the
// ability key further on.
constexpr uint32_t kClassEntryParams = 8;
constexpr uint32_t kClassEntrySkill = 100;
constexpr uint32_t kClassEntryAbility = 104;
constexpr int32_t kExpBonusEffect = 33;
constexpr int32_t kDungeonSceneMode = 7;
constexpr int32_t kLinkedChara1 = 1;
constexpr int32_t kLinkedChara6 = 6;
constexpr int32_t kCertainDropPlan = 18;
constexpr int32_t kTrophyMonster = 200;
constexpr int32_t kTrophyMonsterAchievement = 14;
constexpr int32_t kDayZeroBoss = 1019;
constexpr int32_t kDayZeroBoost = 800;
constexpr int32_t kLinkSkillKind = 9;

// Saturates instead of wrapping, so a parameter that outgrows 32 bits stops at the limit and keeps
// its sign.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// k is not range-checked here; callers keep it within 0..kParamCount - 1.
int32_t baseParam(const stChara* c, int32_t k) { return dbI32(c, kBaseParams + 4u * static_cast<uint32_t>(k)); }
void setBaseParam(stChara* c, int32_t k, int64_t v) {
  dbPutU32(c, kBaseParams + 4u * static_cast<uint32_t>(k), static_cast<uint32_t>(clamp32(v)));
}
// The sum is taken in 64 bits and cut down only when stored: 2,147,483,000 + 1,000 is kept as
// 2,147,483,647.
void addBaseParam(stChara* c, int32_t k, int64_t add) { setBaseParam(c, k, baseParam(c, k) + add); }

void setLevel(stChara* c, int64_t level) {
  dbPutU16(c, kLevel, static_cast<uint16_t>(std::clamp<int64_t>(level, 0, UINT16_MAX)));
}

uint32_t levelEntryCount(const stChara* c) { return dbGetLevelTableNum(dbCharaGetLevelTable(c)); }

// Entries count from 0, so entry e holds the step from level e + 1 to level e + 2. An index
// outside the table gives null, which callers read as "no such step".
const DbLevelEntry* levelEntry(const stChara* c, int64_t e) {
  if (e < 0 || e >= levelEntryCount(c)) return nullptr;
  return dbGetLevelEntry(dbCharaGetLevelTable(c), static_cast<uint32_t>(e));
}

// A table of N entries leads from level 1 to level N + 1: 98 entries make 99 the highest level,
// and an empty table makes it 1.
int64_t highestLevel(const stChara* c) { return static_cast<int64_t>(levelEntryCount(c)) + 1; }

// Without a hook the plan counts as not done, so dbCharaRollDrops falls back to ordinary rolls.
bool planDone(int32_t id) {
  const auto fn = dbCharaHooks().planDone;
  if (fn == nullptr) {
    dbHookMissing("plan states");
    return false;
  }
  return fn(id);
}

uint8_t* ownSkillSet(const stChara* c) { return dbCharaGetSkillSet(c); }

// One level step. False when none was possible; `next` gets the following level's entry.
bool levelStep(stChara* c, const DbLevelEntry** next) {
  *next = nullptr;
  // A stored level of 0 is treated like level 1 here and uses entry 0.
  const int64_t e = std::max(dbCharaGetLevel(c) - 1, 0);
  const DbLevelEntry* entry = levelEntry(c, e);
  // At the top of the 16-bit level field setLevel could not move the level, yet the gains would
  // still be added, so the step is refused.
  if (entry == nullptr || dbCharaGetLevel(c) >= UINT16_MAX) return false;
  setLevel(c, dbCharaGetLevel(c) + 1);
  // A monster's experience word holds the player id it borrows from.
  if (dbCharaIsPlayer(c)) dbPutU32(c, kExp, std::max(dbCharaGetExp(c), dbLevelEntryGetExp(entry)));
  // The table holds gains, not totals: they are added to what the character has now, so applying
  // an entry twice would count it twice.
  for (int32_t k = 0; k < kParamCount; ++k) addBaseParam(c, k, dbLevelEntryGetParam(entry, k));
  // The maximum is read after the gains went in, and a level step fills HP up to it.
  dbCharaSetHp(c, dbCharaGetMaxHp(c));
  *next = levelEntry(c, e + 1);
  // True with `next` null means the step was taken and the table has no further one;
  // dbCharaLevelUp ends its loop on that.
  return true;
}

// HP keeps its share of a changed maximum (whole numbers, so exact ratios stay exact); a character
// that had HP and still has some keeps at least 1.
void rescaleHp(stChara* c, int32_t h0, int32_t m0) {
  const int32_t m = dbCharaGetMaxHp(c);
  // Without an old maximum there is no ratio to keep, and with an unchanged maximum HP is left
  // exactly as it stands.
  if (m == 0 || m0 <= 0 || m == m0) return;
  // Multiplies before dividing, in 64 bits: 50 of 200 HP with a new maximum of 300 gives 300 * 50
  // / 200 = 75.
  const int64_t share = static_cast<int64_t>(m) * std::clamp(h0, 0, m0) / m0;
  int32_t hp = static_cast<int32_t>(std::clamp<int64_t>(share, 0, m));
  // HP 1 of 500 with a new maximum of 100 gives a share of 0, which this line raises to 1.
  if (hp < 1 && h0 >= 1 && dbCharaGetHp(c) >= 1) hp = 1;
  dbCharaSetHp(c, hp);
}

// The class change's share: rounded up to whole points, so a character with any HP left keeps some.
int32_t classChangeShare(int32_t value, int32_t oldMax, int32_t newMax) {
  if (value == 0) return 0;
  // A full value stays full without going through the rounding below; a missing old maximum is
  // also answered with a full value.
  if (value == oldMax || oldMax <= 0) return std::max(newMax, 0);
  // Works in hundredths of a point and rounds a remainder up: 1 of 3 with a new maximum of 10
  // gives 333 hundredths, stored as 4.
  const int64_t t = static_cast<int64_t>(newMax) * value * 100 / oldMax;
  const int64_t v = t / 100 + (t % 100 != 0 ? 1 : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(newMax, 0)));
}

// The link values accepted for a transformation are 1 and 7 to 10; a cleared link of 0 is not
// among them.
bool isLinkForm(uint32_t link) { return link == 1 || (link >= 7 && link <= 10); }

// Index of `id` among the used spoils (stopping at the first empty entry), or -1.
int32_t findSpoil(const DbSpoil* spoils, int32_t capacity, uint32_t id) {
  // The used entries must sit together at the front of the list, because whatever follows an empty
  // entry is not looked at.
  for (int32_t i = 0; i < capacity && spoils[i].itemId != 0; ++i) {
    if (spoils[i].itemId == id) return i;
  }
  return -1;
}

// Equals the number of used entries, and `capacity` when the list is full.
int32_t firstFreeSpoil(const DbSpoil* spoils, int32_t capacity) {
  int32_t i = 0;
  while (i < capacity && spoils[i].itemId != 0) ++i;
  return i;
}

// Counts one more of `id`, in its entry or in the free one. False when neither exists.
bool addSpoil(DbSpoil* spoils, int32_t capacity, int32_t* free, uint32_t id) {
  // `free` must be the index firstFreeSpoil gave for the same list. It advances only when a new id
  // takes an entry, so it stays correct over repeated calls.
  int32_t at = findSpoil(spoils, capacity, id);
  if (at < 0) {
    if (*free >= capacity) return false;
    at = (*free)++;
    spoils[at] = DbSpoil{id, 0};
  }
  // At the maximum count the extra item is dropped silently and the call still answers true.
  if (spoils[at].count < kDbSpoilMaxCount) ++spoils[at].count;
  return true;
}

uint32_t dropItem(const stChara* c, int32_t i) { return dbU32(c, kDropItem + 4u * static_cast<uint32_t>(i)); }
uint32_t dropRate(const stChara* c, int32_t i) { return dbU32(c, kDropRate + 4u * static_cast<uint32_t>(i)); }

bool rollPercent(uint32_t percent, float factor, bool certain) {
  // The number is drawn before anything is tested, so a call uses up one random number whatever
  // the percentage or `certain` say.
  const float drawn = static_cast<float>(randGet() % 100u);
  if (percent == 0) return false;
  // The draw is 0..99, so 25 percent with a factor of 2 succeeds on 0..49. `certain` skips the
  // comparison but cannot rescue a percentage of 0, which was refused above.
  return certain || static_cast<float>(percent) * factor > drawn;
}

}  // namespace

// ---- Experience and levels ------------------------------------------------------------------------------

uint32_t dbCharaGetNextLevelExp(const stChara* c) {
  // 0 stands for "no next level": characters that are not players, and players at the top of their
  // table.
  if (!dbCharaIsPlayer(c) || dbCharaGetLevel(c) >= highestLevel(c)) return 0;
  const DbLevelEntry* entry = levelEntry(c, dbCharaGetLevel(c) - 1);
  // The value is the total experience the next level needs, not the amount still missing. A player
  // at level 0 has no entry at index -1 and gets its own experience back.
  return entry != nullptr ? dbLevelEntryGetExp(entry) : dbCharaGetExp(c);
}

float dbCharaGetLevelProgress(const stChara* c) {
  if (!dbCharaIsPlayer(c) || dbCharaGetLevel(c) >= highestLevel(c)) return 1.0f;
  const int32_t level = dbCharaGetLevel(c);
  const DbLevelEntry* next = levelEntry(c, level - 1);
  if (next == nullptr) return 1.0f;
  // The span begins at the threshold of the current level, or at 0 for level 1. With thresholds
  // 100 and 300, a level 2 player with 150 experience is at (150 - 100) / (300 - 100) = 0.25.
  const DbLevelEntry* prev = level >= 2 ? levelEntry(c, level - 2) : nullptr;
  const int64_t from = prev != nullptr ? dbLevelEntryGetExp(prev) : 0;
  const int64_t to = dbLevelEntryGetExp(next);
  const int64_t exp = dbCharaGetExp(c);
  // Equal (or falling) thresholds leave no span to measure: the level is either reached or not.
  if (to <= from) return exp >= to ? 1.0f : 0.0f;
  const double f = static_cast<double>(exp - from) / static_cast<double>(to - from);
  // Experience can lie outside the span, since dbCharaAddLevels raises the level without touching
  // it.
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

int32_t dbCharaGetMaxLevel(const stChara* c) {
  // A character that is not a player counts as being at its maximum already, which matches
  // dbCharaIsMaxLevel.
  if (!dbCharaIsPlayer(c)) return dbCharaGetLevel(c);
  return static_cast<int32_t>(std::min<int64_t>(highestLevel(c), INT32_MAX));
}

bool dbCharaIsMaxLevel(const stChara* c) {
  if (c == nullptr || dbIsTableChara(c)) return false;
  return !dbCharaIsPlayer(c) || dbCharaGetLevel(c) >= highestLevel(c);
}

const DbLevelEntry* dbCharaLevelUpOnce(stChara* c) {
  if (!dbCharaIsWritable(c)) return nullptr;
  const DbLevelEntry* next = nullptr;
  // The result does not show whether a step was made: null comes back both for a refused step and
  // for the last possible one. Unlike dbCharaLevelUp, this call does not run dbNotifyLevel99.
  levelStep(c, &next);
  return next;
}

int32_t dbCharaLevelUp(stChara* c, int32_t n) {
  if (!dbCharaIsWritable(c)) return 0;
  int32_t gained = 0;
  const DbLevelEntry* next = nullptr;
  // Stops after n steps or at the end of the table, whichever comes first; n below 1 makes no
  // step.
  while (gained < n && levelStep(c, &next)) {
    ++gained;
    if (next == nullptr) break;
  }
  // Runs once after the loop, even when no level was gained.
  dbNotifyLevel99(c);
  return gained;
}

int32_t dbCharaAddExp(stChara* c, uint32_t amount) {
  // For characters other than players the experience word holds an id, so adding to it would
  // destroy that link.
  if (!dbCharaIsWritable(c) || !dbCharaIsPlayer(c)) return 0;
  int64_t add = amount;
  const int32_t bonus = dbCharaGetAbility(c, kExpBonusEffect);
  if (bonus != 0) {
    // The bonus is a percentage cut to whole points: 200 with a bonus of 50 becomes 300. A bonus
    // below -100 would turn the award negative, which the next line stops at 0.
    add += static_cast<int64_t>(static_cast<double>(add) * bonus * 0.01);
    add = std::max<int64_t>(add, 0);
  }
  const uint32_t count = levelEntryCount(c);
  const DbLevelEntry* last = count > 0 ? levelEntry(c, count - 1) : nullptr;
  if (last == nullptr) return 0;
  // Experience is capped at the threshold of the last level. A player already there leaves early,
  // without a level step or a notification.
  const int64_t cap = dbLevelEntryGetExp(last);
  const int64_t exp = dbCharaGetExp(c);
  if (exp >= cap) return 0;
  // The sum is 64-bit and cut to the cap before it is narrowed, so a huge award cannot wrap
  // around.
  dbPutU32(c, kExp, static_cast<uint32_t>(std::min(exp + add, cap)));

  int32_t gained = 0;
  if (dbCharaGetLevel(c) < highestLevel(c)) {
    for (;;) {
      // One award can cross several thresholds, so the entry is looked up again for the level just
      // reached. With thresholds 100, 300 and 600, a level 1 player brought to 350 experience
      // passes two of them and ends at level 3.
      const DbLevelEntry* entry = levelEntry(c, std::max(dbCharaGetLevel(c) - 1, 0));
      if (entry == nullptr || dbCharaGetExp(c) < dbLevelEntryGetExp(entry)) break;
      const DbLevelEntry* next = nullptr;
      if (!levelStep(c, &next)) break;
      ++gained;
    }
    dbNotifyLevel99(c);
  }
  return gained;
}

void dbCharaAddLevels(stChara* c, int32_t n) {
  // Meant for battle copies; a loaded table's record is still left alone.
  if (!dbCharaIsWritable(c) || n < 1) return;
  const int64_t level = dbCharaGetLevel(c);
  // The level cap may cut n down: at level 48 with a cap of 50, asking for 5 gives d = 2. At or
  // above the cap nothing changes.
  const int64_t d = std::min<int64_t>(level + n, dbCharaGetLevelCap(c)) - level;
  if (d < 1) return;
  for (int32_t k = 0; k < kParamCount; ++k) {
    // Growth is linear, using the character's own per-level values and not the level table that
    // levelStep reads.
    addBaseParam(c, k, d * dbI32(c, kGrowth + 4u * static_cast<uint32_t>(k)));
  }
  setLevel(c, level + d);
  const uint32_t ud = static_cast<uint32_t>(d);
  for (uint32_t at : {kReward1, kReward2, kReward3}) {
    // The word after a reward is its growth per level in hundredths. Multiplying first keeps the
    // fractions of several levels: growth 30 over 5 levels adds 1, where dividing first would add
    // 0.
    dbPutU32(c, at, dbU32(c, at) + dbU32(c, at + 4) * ud / 100u);
  }
  dbCharaRebuildBonus(c, ownSkillSet(c), -1, -1);
}

void dbCharaScaleLevel(stChara* c, int32_t value) {
  if (c == nullptr) return;
  const int32_t step = dbCharaGetLevelStep(c);
  if (step <= 0) return;  // a record without a step does not scale
  // Whole steps only: a value of 25 with a step of 10 gives 2 levels, and a value below the step
  // gives none.
  const int32_t n = value / step;
  if (n < 1) return;
  dbCharaAddLevels(c, n);
  // dbCharaAddLevels does not report a refusal, so the write check is repeated here. The boost
  // needs n of at least 1, but it applies even when the level cap let no level through.
  if (dbGetDay() == 0 && dbCharaGetId(c) == kDayZeroBoss && dbCharaIsWritable(c)) {
    for (int32_t k = 3; k <= 8; ++k) addBaseParam(c, k, kDayZeroBoost);
  }
}

// ---- Classes --------------------------------------------------------------------------------------------

const stClassHeader* dbCharaGetClassHeader(const stChara* c) {
  const int32_t id = dbCharaGetClassId(c);
  return id != 0 ? dbSearchClassHeader(id) : nullptr;
}

uint8_t* dbCharaGetClassRecord(const stChara* c) {
  // A class id without a header gives null, so a stale id does not reach the class records.
  return dbCharaGetClassHeader(c) != nullptr ? dbGetClassRecord(dbCharaGetClassId(c)) : nullptr;
}

bool dbCharaChangeClass(stChara* c, uint8_t* skillSet, int32_t classId) {
  if (!dbCharaIsWritable(c)) return false;
  const stClassHeader* header = dbSearchClassHeader(classId);
  // A class belongs to one character: its header must name this character's id.
  if (header == nullptr || dbClassHeaderGetCharaKey(header) != dbCharaGetId(c)) return false;
  // The old values have to be read before the class id is written and the skill set applied, as
  // the shares below compare the old maxima with the new ones.
  const int32_t hp = dbCharaGetHp(c), maxHp = dbCharaGetMaxHp(c);
  const int32_t sp = dbCharaGetSp(c), maxSp = dbCharaGetMaxSp(c);

  dbPutU16(c, kClassId, static_cast<uint16_t>(classId));
  dbCharaApplySkillSet(c, skillSet != nullptr ? skillSet : ownSkillSet(c));

  dbCharaSetHp(c, classChangeShare(hp, maxHp, dbCharaGetMaxHp(c)));
  dbCharaSetSp(c, classChangeShare(sp, maxSp, dbCharaGetMaxSp(c)));
  // The HP share computed above lasts only in scene mode 7; elsewhere HP is refilled and the
  // status cleared. SP keeps its share in both cases.
  if (dbGetSceneMode() != kDungeonSceneMode) {
    dbCharaSetHp(c, dbCharaGetMaxHp(c));
    dbCharaClearStatus(c);
  }
  return true;
}

namespace {

// The class entries of levels above `from` up to `to`, no further than the class has levels (the entry
// lookup clamps, which would repeat the last entry).
template <typename Fn>
void forClassEntries(int32_t classId, int32_t from, int32_t to, Fn&& fn) {
  if (classId <= 0 || dbSearchClassHeader(classId) == nullptr || from >= to) return;
  const int32_t top = std::min(to, dbGetClassLevelCount(classId));
  // `from` is exclusive and `to` inclusive: 3 to 5 visits levels 4 and 5. A negative `from` starts
  // at level 1.
  for (int32_t level = std::max(from, 0) + 1; level <= top; ++level) {
    const DbClassParamEntry* entry = dbGetClassLevelEntry(classId, level);
    // The callback returns false to end the walk; a missing entry is skipped without ending it.
    if (entry != nullptr && !fn(entry)) return;
  }
}

}  // namespace

int32_t dbClassListSkills(int32_t classId, int32_t from, int32_t to, const stSkill** out, int32_t n) {
  int32_t written = 0;
  // The callback writes before it compares `written` with n, so an n of 0 has to be turned away
  // here.
  if (out == nullptr || n <= 0) return 0;
  forClassEntries(classId, from, to, [&](const DbClassParamEntry* entry) {
    const int32_t id = dbI32(entry, kClassEntrySkill);
    const stSkill* s = id > 0 ? dbSearchSkill(id) : nullptr;
    if (s != nullptr) out[written++] = s;
    return written < n;
  });
  return written;
}

int32_t dbClassListAbilities(int32_t classId, int32_t from, int32_t to, const stAbility** out, int32_t n) {
  int32_t written = 0;
  if (out == nullptr || n <= 0) return 0;
  forClassEntries(classId, from, to, [&](const DbClassParamEntry* entry) {
    const int32_t key = dbI32(entry, kClassEntryAbility);
    const stAbility* a = key > 0 ? dbSearchAbility(key) : nullptr;
    // The search answers its first record on a miss; only the very key counts.
    if (a != nullptr && dbItemGetId(a) == key) out[written++] = a;
    return written < n;
  });
  return written;
}

int32_t dbCharaListClassSkills(const stChara* c, int32_t from, int32_t to, const stSkill** out, int32_t n) {
  // The character supplies just the class; `from` and `to` are used as given and are not compared
  // with its own class level.
  return dbCharaGetClassHeader(c) != nullptr ? dbClassListSkills(dbCharaGetClassId(c), from, to, out, n) : 0;
}

int32_t dbCharaListClassAbilities(const stChara* c, int32_t from, int32_t to, const stAbility** out, int32_t n) {
  return dbCharaGetClassHeader(c) != nullptr ? dbClassListAbilities(dbCharaGetClassId(c), from, to, out, n) : 0;
}

// ---- Link transformation ----------------------------------------------------------------------------------

bool dbCharaLinkTransform(stChara* c) {
  const int32_t id = dbCharaGetId(c);
  const uint32_t link = dbCharaGetLinkValue(c);
  // A character already carrying the link flag is refused, so a second call cannot replace its
  // parameters again or rescale HP twice.
  if (!dbCharaIsWritable(c) || (id != kLinkedChara1 && id != kLinkedChara6) || !isLinkForm(link) ||
      (dbCharaGetFlags(c) & kCharaLink) != 0) {
    return false;
  }
  const int32_t h0 = dbCharaGetHp(c), m0 = dbCharaGetMaxHp(c);
  // The borrowed skill list overwrites the character's own further down, so a copy is kept for
  // picking out its transformation skills afterwards.
  uint8_t ownSkills[kSkillListBytes];
  std::memcpy(ownSkills, c->raw + kSkills, kSkillListBytes);

  // Link value 1 is a form of its own and names no player record to borrow from.
  const stChara* lent = id == kLinkedChara6 && link != 1 ? dbSearchCharaPlayer(static_cast<int32_t>(link)) : nullptr;
  if (id == kLinkedChara6 && link != 1 && lent == nullptr) {
    QV_LOG_WARN("database: link value %u names no player record; character 6 keeps its own parameters", link);
  }
  if (lent != nullptr) {
    // The lent record provides the starting parameters, which are then grown to the character's
    // own level: at level 5, entries 0 to 3 of the lent level table are added.
    std::memcpy(c->raw + kBaseParams, lent->raw + kBaseParams, 4u * kParamCount);
    const int32_t table = dbCharaGetLevelTable(lent);
    const uint32_t entries = dbGetLevelTableNum(table);
    for (int32_t level = 1; level < dbCharaGetLevel(c); ++level) {
      if (static_cast<uint32_t>(level - 1) >= entries) break;
      const DbLevelEntry* entry = dbGetLevelEntry(table, static_cast<uint32_t>(level - 1));
      for (int32_t k = 0; entry != nullptr && k < kParamCount; ++k) addBaseParam(c, k, dbLevelEntryGetParam(entry, k));
    }
    std::memcpy(c->raw + kSkills, lent->raw + kSkills, kSkillListBytes);
    std::memcpy(c->raw + kLearnable, lent->raw + kLearnable, kLearnableBytes);
    // The id is the borrowed one just for the dbCharaLearnLevelSkills call. It must be put back:
    // with an id of 7 to 10, dbCharaLinkRestore would refuse the character.
    dbPutU16(c, kId, static_cast<uint16_t>(link));
    dbCharaLearnLevelSkills(c, nullptr, 0, false);
    dbPutU16(c, kId, static_cast<uint16_t>(id));
    const int32_t lentClass = dbCharaGetClassId(lent);
    if (lentClass != 0 && dbSearchClassHeader(lentClass) != nullptr) {
      // The class level is that of the character's own class, while the entries added come from
      // the lent record's class.
      const int32_t classLevel = dbGetClassLevel(dbCharaGetClassId(c));
      for (int32_t h = 1; h <= classLevel; ++h) {
        const DbClassParamEntry* entry = dbGetClassLevelEntry(lentClass, h);
        for (int32_t k = 0; entry != nullptr && k < kParamCount; ++k) {
          addBaseParam(c, k, dbI32(entry, kClassEntryParams + 4u * static_cast<uint32_t>(k)));
        }
      }
    }
  }
  dbCharaApplySkillSet(c, ownSkillSet(c));
  if (id == kLinkedChara6) {
    // The character's own transformation skills of this form come along.
    for (int32_t i = 0; i < kDbSkillListSize; ++i) {
      const uint32_t skillId = dbU32(ownSkills, 8u * static_cast<uint32_t>(i));
      const stSkill* s = skillId != 0 ? dbSearchSkill(static_cast<int32_t>(skillId)) : nullptr;
      // Picks the entries of the saved list whose attack kind is 9 and whose link word equals the
      // current link value. They are learned after the skill set was applied to the borrowed list.
      if (s != nullptr && dbSkillGetAttackKind(s) == kLinkSkillKind &&
          dbSkillGetLinkWord(s) == link) {
        dbCharaLearnSkill(c, s, true);
      }
    }
  }
  dbPutU32(c, kFlags, dbCharaGetFlags(c) | kCharaLink);
  // Comes last because it compares the old maximum with the one now in force.
  rescaleHp(c, h0, m0);
  return true;
}

bool dbCharaLinkRestore(stChara* c, const stChara* backup) {
  const int32_t id = dbCharaGetId(c);
  if (!dbCharaIsWritable(c) || (id != kLinkedChara1 && id != kLinkedChara6) || (dbCharaGetFlags(c) & kCharaLink) == 0) {
    return false;
  }
  const int32_t h0 = dbCharaGetHp(c), m0 = dbCharaGetMaxHp(c);
  // Puts back the three blocks a borrowed form overwrites, so `backup` must be a copy from before
  // the transformation. Without one the borrowed values stay, but the link value and flag are
  // still cleared.
  if (id == kLinkedChara6 && backup != nullptr && backup != c) {
    std::memcpy(c->raw + kBaseParams, backup->raw + kBaseParams, 4u * kParamCount);
    std::memcpy(c->raw + kSkills, backup->raw + kSkills, kSkillListBytes);
    std::memcpy(c->raw + kLearnable, backup->raw + kLearnable, kLearnableBytes);
  }
  dbPutU32(c, kLink, 0);
  dbPutU32(c, kFlags, dbCharaGetFlags(c) & ~static_cast<uint32_t>(kCharaLink));
  dbCharaApplySkillSet(c, ownSkillSet(c));
  rescaleHp(c, h0, m0);
  return true;
}

// ---- Drops ---------------------------------------------------------------------------------------------------

int32_t dbCharaRollDrops(const stChara* c, float rateFactor, DbSpoil* spoils, int32_t capacity, uint32_t* outIds,
                         int32_t* outCount) {
  // Without a list no item is rolled, but the drop chance is still drawn and the defeat is still
  // counted below.
  if (spoils == nullptr || capacity < 0) capacity = 0;
  // std::clamp would let a NaN through, so it is turned into 0 first.
  const float x = std::isnan(rateFactor) ? 0.0f : std::clamp(rateFactor, 0.0f, 100.0f);
  const bool certain = c != nullptr && planDone(kCertainDropPlan);
  // First of two gates: this roll decides whether the character drops anything, then the loop
  // rolls each slot at its own rate. A drop chance of 0 blocks everything, even with the plan
  // done.
  const bool dropped = c != nullptr && rollPercent(dbU32(c, kDropChance), x, certain);
  int32_t free = firstFreeSpoil(spoils, capacity);

  uint32_t rolled[kDbCharaDrops] = {};
  int32_t count = 0;
  uint32_t mask = 0;
  // Ends as soon as the list has no free entry, even if a later item already has an entry of its
  // own.
  for (int32_t i = 0; dropped && i < kDbCharaDrops && free < capacity; ++i) {
    const uint32_t item = dropItem(c, i);
    if (item == 0 || dropRate(c, i) == 0 || !rollPercent(dropRate(c, i), x, certain)) continue;
    // Slot i is reported as bit i + 2, so drops from slots 0 and 2 give 4 + 16 = 20.
    mask |= 1u << (i + 2);
    rolled[count++] = item;
    addSpoil(spoils, capacity, &free, item);
  }

  // Runs even when nothing dropped, with a mask of 0. The call therefore belongs to one defeat:
  // repeating it for the same monster counts the defeat again.
  if (c != nullptr && !dbCharaIsPlayer(c)) {
    const int32_t id = dbCharaGetId(c);
    if (id == kTrophyMonster) dbUnlockTrophy(kTrophyMonsterAchievement);
    dbAddMonsterSeen(id, mask);
    dbCountMissionDefeat(id);
    dbAddStatDefeats(1);
  }
  // `outIds` needs room for kDbCharaDrops ids; they come in slot order, and an item dropped from
  // two slots appears twice.
  if (outIds != nullptr) std::copy(rolled, rolled + count, outIds);
  if (outCount != nullptr) *outCount = count;
  return free;
}

int32_t dbCharaPickBonusDrop(const stChara* c, DbSpoil* spoils, int32_t capacity, uint32_t* outIds,
                             int32_t* outCount) {
  if (spoils == nullptr || capacity < 0) capacity = 0;
  int32_t free = firstFreeSpoil(spoils, capacity);
  if (c == nullptr || free >= capacity) return free;
  uint32_t candidates[kDbCharaDrops];
  uint32_t n = 0;
  for (int32_t i = 0; i < kDbCharaDrops; ++i) {
    // Neither the drop chance nor the size of the rates matters here, only that a slot has an item
    // and a rate above 0. An item held by two slots is twice as likely to be picked.
    if (dropItem(c, i) != 0 && dropRate(c, i) != 0) candidates[n++] = dropItem(c, i);
  }
  if (n == 0) return free;
  const uint32_t item = candidates[randGet() % n];
  addSpoil(spoils, capacity, &free, item);
  // Appends behind the ids already there, so `outCount` must come in holding their number. After a
  // full dbCharaRollDrops the array needs room for kDbCharaDrops + 1 ids.
  if (outIds != nullptr && outCount != nullptr && *outCount >= 0) outIds[(*outCount)++] = item;
  return free;
}
