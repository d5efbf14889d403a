/*
 * Describes the database's binary records as constant data and provides the functions that read a
 * record through it. An array of fields gives names, byte offsets, types, counts and strides;
 * layout() joins it to a record name and size, and kLayouts keeps the results by table number. A
 * caller takes a layout from dbTableLayout, picks a field with dbLayoutField and hands it with a
 * record to dbFieldFormat, which locates the element and prints it by type. The data is constant,
 * so no call order is needed. DbRecords.cpp repeats many of these offsets as plain numbers, so the
 * two must change together.
 */
#include "database/tables/DbLayouts.h"

#include <cstdio>
#include <cstring>

#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"

namespace {

using T = DbFieldType;

// Related values are interleaved, so each of their fields carries the size of the whole group as
// its stride. skillId and skillUses alternate every 8 bytes: entry 2 has its id at 660 + 16 = 676
// and its uses at 680, and the 90 entries end at 1380, where slotOwner starts. Bytes without a
// field, such as 80 to 83, simply have no name here.
constexpr DbFieldDef kChara[] = {
    {"flags", 0, T::U32},           {"bossRank", 6, T::U16},         {"charaId", 8, T::U16},
    {"classId", 10, T::U16},        {"category", 12, T::U16},        {"name", 14, T::Chars, 34},
    {"exp", 48, T::U32},            {"levelTable", 52, T::U8},       {"level", 54, T::U16},
    {"levelCap", 56, T::U16},       {"levelStep", 58, T::U16},       {"faceId", 60, T::U16},
    {"modelId", 62, T::U16},        {"textureSet", 64, T::U16},      {"pairAbility", 66, T::U16, 3},
    {"partner", 72, T::U16},        {"assistShare", 74, T::U8},      {"assistChance", 75, T::U8},
    {"hp", 76, T::I32},             {"sp", 84, T::I32},              {"gauge", 88, T::I32},
    {"baseParam", 92, T::I32, 22},  {"growth", 180, T::I32, 22},     {"bonusParam", 268, T::I32, 22},
    {"weaponMask", 356, T::U32},    {"equipment", 360, T::U32, 11},  {"statusCount", 404, T::I32, 22, 8},
    {"statusTurns", 408, T::I32, 22, 8}, {"effectId", 580, T::U16, 5, 4}, {"effectValue", 582, T::I16, 5, 4},
    {"learnAbility", 600, T::U32, 5, 12}, {"learnLevel", 604, T::U32, 5, 12}, {"learnEvent", 608, T::U32, 5, 12},
    {"skillId", 660, T::U32, 90, 8}, {"skillUses", 664, T::I32, 90, 8}, {"slotOwner", 1380, T::U16, 15, 4},
    {"slotIndex", 1382, T::U16, 15, 4}, {"move1", 1440, T::F32},     {"move2", 1444, T::F32},
    {"aiKey", 1448, T::I32, 3},     {"voiceBase", 1460, T::U32},     {"reward2", 1464, T::U32},
    {"reward2Growth", 1468, T::U32}, {"reward1", 1472, T::U32},      {"reward1Growth", 1476, T::U32},
    {"reward3", 1480, T::U32},      {"reward3Growth", 1484, T::U32}, {"dropChance", 1488, T::U32},
    {"dropRate", 1492, T::U32, 3},  {"dropItem", 1504, T::U32, 3},   {"link", 1516, T::U32},
    {"description", 1524, T::Text},
};

// The encounter slots of the 45 battle parameter records of a dungeon (3 variants x 15).
#define QV_ENC_SLOT(n)                                                             \
  {"enc" #n "Flags", 356 + 60 + 8 * (n), T::U16, 45, 108},                         \
      {"enc" #n "Monster", 356 + 62 + 8 * (n), T::U16, 45, 108},                   \
      {"enc" #n "Min", 356 + 64 + 8 * (n), T::U16, 45, 108}, {                     \
    "enc" #n "Max", 356 + 66 + 8 * (n), T::U16, 45, 108                            \
  }
// The enc fields start at 356 and step by a whole 108-byte battle parameter record, so their
// element index is 15 * variant + slot. Variant 1, slot 4 is element 19, and its encSight lies at
// 360 + 19 * 108 = 2412, inside the record dbDungeonGetEncounter returns. The 45 records end at
// 5216, exactly where entries5216 begins.
constexpr DbFieldDef kDungeon[] = {
    {"id", 0, T::U16},          {"bgm", 2, T::U16},          {"area", 8, T::I32},
    {"groupA", 24, T::U16},     {"groupB", 26, T::U16},      {"name", 28, T::Text},
    {"visits", 32, T::U16},     {"value34", 34, T::U16},     {"value36", 36, T::U16},
    {"value38", 38, T::U16, 9}, {"treasureObject", 56, T::I32, 10}, {"encValue2", 358, T::U16, 45, 108},
    {"encSight", 356 + 4, T::F32, 45, 108},     {"encSightAngle", 356 + 8, T::F32, 45, 108},
    {"encIdleMin", 356 + 12, T::U32, 45, 108},  {"encIdleMax", 356 + 16, T::U32, 45, 108},
    {"encWalkMin", 356 + 20, T::U32, 45, 108},  {"encWalkMax", 356 + 24, T::U32, 45, 108},
    {"encTurnMin", 356 + 28, T::F32, 45, 108},  {"encTurnMax", 356 + 32, T::F32, 45, 108},
    {"encPauseMin", 356 + 36, T::U32, 45, 108}, {"encPauseMax", 356 + 40, T::U32, 45, 108},
    {"encChaseMin", 356 + 44, T::U32, 45, 108}, {"encChaseMax", 356 + 48, T::U32, 45, 108},
    {"encChaseTurn", 356 + 52, T::F32, 45, 108},
    {"encRespawn", 356 + 56, T::U16, 45, 108},
    QV_ENC_SLOT(0), QV_ENC_SLOT(1), QV_ENC_SLOT(2), QV_ENC_SLOT(3), QV_ENC_SLOT(4), QV_ENC_SLOT(5),
    {"entries5216", 5216, T::Bytes, 1440}, {"link", 6656, T::I32, 5},
};
#undef QV_ENC_SLOT

// Serves both stItem and stAbility, so a change here alters how both tables are read. charaModel
// and charaTexture are indexed by character, 0 to 31, and effectId and effectValue form five id
// and value pairs of 4 bytes.
constexpr DbFieldDef kItem[] = {
    {"flags", 0, T::U32},           {"id", 4, T::I32},               {"name", 8, T::Text},
    {"modelId", 12, T::U16},        {"textureId", 14, T::U16},       {"charaModel", 16, T::U16, 32},
    {"charaTexture", 80, T::U16, 32}, {"trail", 144, T::F32, 3},     {"charaMask", 156, T::U32},
    {"slotKind", 160, T::U32},      {"category", 164, T::U16},       {"stackMax", 166, T::U16},
    {"price", 168, T::U32},         {"sellPrice", 172, T::U32},      {"param", 176, T::I32, 22},
    {"effectId", 264, T::U16, 5, 4}, {"effectValue", 266, T::I16, 5, 4}, {"bondRank", 284, T::U16},
    {"skillId", 286, T::U16},       {"abilityKey", 288, T::U16},     {"description", 292, T::Text},
};

// Three drops of 16 bytes follow the key. Drop 1 has its item at 20, chance at 24, minimum at 28
// and maximum at 32, and the third drop ends at 52, the record size.
constexpr DbFieldDef kTreasure[] = {
    {"key", 0, T::I32},
    {"dropItem", 4, T::I32, 3, 16},
    {"dropChance", 8, T::I32, 3, 16},
    {"dropMin", 12, T::I32, 3, 16},
    {"dropMax", 16, T::I32, 3, 16},
};

// Shared by stDecision and stAvtDec. The four conditions take 20 bytes each from offset 12, so
// condition 3 starts at 12 + 60 = 72 and ends at 92, where resultKind follows.
constexpr DbFieldDef kRule[] = {
    {"trigger", 0, T::I32},          {"key", 4, T::I32},              {"key2", 8, T::I32},
    {"condKind", 12, T::I32, 4, 20}, {"condA", 16, T::I32, 4, 20},    {"condB", 20, T::I32, 4, 20},
    {"condC", 24, T::I32, 4, 20},    {"condD", 28, T::I32, 4, 20},    {"resultKind", 92, T::I32},
    {"result", 96, T::I32, 4},
};

constexpr DbFieldDef kAvatar[] = {
    {"id", 0, T::U16}, {"value2", 2, T::U16}, {"symbolKind", 8, T::U16},
    {"bgmWord", 10, T::U16}, {"value12", 12, T::U32}, {"value16", 16, T::U32},
};

// hpAmount and spAmount are the raw words, including the top bit that dbSkillIsHpRate and
// dbSkillIsSpRate test. A stored 0x8032 therefore prints as 32818, while dbSkillGetHpAmount gives
// 50. The range bytes are likewise raw tenths here.
constexpr DbFieldDef kSkill[] = {
    {"id", 0, T::U16},              {"transVariant", 2, T::U16},     {"name", 4, T::Text},
    {"displayName", 8, T::Text},    {"bitSet", 12, T::U8, 4},        {"cost", 16, T::U16},
    {"iconClass", 18, T::U16},      {"slotCost", 20, T::U8},         {"value21", 21, T::U8},
    {"payValue", 22, T::U16},       {"group", 24, T::U8},            {"type", 25, T::U8},
    {"attackKind", 26, T::U8},      {"element", 27, T::U8},          {"attribute", 28, T::U8},
    {"value29", 29, T::U8},         {"effect", 30, T::U16},          {"range", 34, T::U8},            {"scope", 36, T::U16},
    {"targetType", 38, T::U8},      {"range2", 39, T::U8},           {"hitCount", 40, T::U16},
    {"power", 42, T::U16},          {"hitCount2", 44, T::U16},       {"power2", 46, T::U16},
    {"range3", 48, T::U8},          {"value49", 49, T::U8},          {"hpAmount", 50, T::U16},
    {"spAmount", 52, T::U16},       {"value54", 54, T::U16},         {"value56", 56, T::U16},
    {"statusCount", 60, T::I32, 22, 8}, {"statusTurns", 64, T::I32, 22, 8}, {"owner", 236, T::U16},
    {"learnLevel", 238, T::U16},    {"group2Codes", 240, T::U16},    {"group2Flag", 243, T::U8},
    {"comboChara", 244, T::U16, 4, 4}, {"comboWord", 246, T::U16, 4, 4}, {"link", 264, T::U32},
    {"description", 268, T::Text},
};

// Each of the 15 row words holds one bit per column, which dbSkillScopeTestCell picks out.
constexpr DbFieldDef kSkillScope[] = {{"id", 0, T::U16}, {"row", 2, T::U16, 15}};
constexpr DbFieldDef kBattleAI[] = {{"key", 0, T::I32}, {"value", 4, T::I32, 8}};
// maNumber, picture, valueA and valueB overlap at offset 8, and kind decides which reading
// applies: 0 and 1 use picture, 2 uses maNumber, 3 uses the two halves. Filling more than one of
// them in a record overwrites the earlier value.
constexpr DbFieldDef kLayoutsGallery[] = {
    {"title", 0, T::Text},   {"id", 4, T::U16},       {"kind", 6, T::U16},
    {"maNumber", 8, T::U32}, {"picture", 8, T::U32},  {"valueA", 8, T::U16},   {"valueB", 10, T::U16},
    {"caption", 52, T::Text},
};
// bytes29 and bytes35 are arrays of five U8 elements and not Bytes blocks, so each byte has its
// own index and prints as a decimal number.
constexpr DbFieldDef kAvtMsg[] = {
    {"id", 0, T::U16},        {"value2", 2, T::U16},       {"value4", 4, T::U32},
    {"value8", 8, T::I32, 5}, {"byte28", 28, T::U8},       {"bytes29", 29, T::U8, 5},
    {"byte34", 34, T::U8},    {"bytes35", 35, T::U8, 5},   {"requiredEvent", 44, T::U32},
    {"textKind", 48, T::U32}, {"textEvent", 52, T::U32},   {"collected", 68, T::U32},
};
// The eight pages are pairs of a picture number and a text offset, 8 bytes each: page 2 has its
// picture at 24 and its text at 28.
constexpr DbFieldDef kLayoutsHelp[] = {
    {"title", 0, T::Text},
    {"key", 4, T::U16},
    {"category", 6, T::U16},
    {"pagePicture", 8, T::U32, 8, 8},
    {"pageText", 12, T::Text, 8, 8},
};
// data is one Bytes block, so it counts as a single element of 20 bytes and is printed as one hex
// string.
constexpr DbFieldDef kHistory[] = {{"key", 0, T::U16}, {"picture", 2, T::U16}, {"data", 4, T::Bytes, 20}};
constexpr DbFieldDef kVideo[] = {
    {"id", 0, T::U16}, {"icon", 2, T::U16}, {"title", 4, T::Text}, {"order", 12, T::U16}, {"eventId", 16, T::I32},
};
constexpr DbFieldDef kArea[] = {
    {"id", 2, T::U16}, {"place", 4, T::Bytes, 36}, {"bgm", 40, T::U16}, {"picture", 42, T::U16}, {"name", 44, T::Text},
};
// A zero in group marks an unused entry; facePortraitOfEvent skips it when it matches an event.
constexpr DbFieldDef kFacePortrait[] = {
    {"group", 0, T::U16, 3}, {"key", 6, T::U16}, {"x", 16, T::F32}, {"y", 20, T::F32},
};
constexpr DbFieldDef kMuseum[] = {{"flag", 0, T::I32}, {"text", 4, T::Text}};
// A breakable, gather point or gimmick model variant: its blob shadow's size (percent), the contact
// cylinder it stands as and the one the field attack strikes (enable, radius and height in
// hundredths; the second height also places its break burst) and its break effect.
constexpr DbFieldDef kObject[] = {
    {"id", 0, T::I32},          {"shadowSize", 10, T::U16},  {"enable", 12, T::I16},   {"radius", 14, T::I16},
    {"height", 16, T::I16},     {"altEnable", 18, T::I16},   {"altRadius", 20, T::I16}, {"altHeight", 22, T::I16},
    {"effectKey", 24, T::U16},
};
constexpr DbFieldDef kObjectEffect[] = {{"id", 0, T::I32}, {"data", 4, T::Bytes, 28}};
constexpr DbFieldDef kObjectEmit[] = {{"id", 0, T::I32}, {"data", 4, T::Bytes, 120}};
// slotA and slotB alternate every 8 bytes and end at 76, where linkCount stands. Bytes 80 to 163
// have no field.
constexpr DbFieldDef kFormation[] = {
    {"id", 0, T::I32},          {"name", 4, T::Text},         {"ability", 8, T::I32},
    {"slotA", 12, T::I32, 8, 8}, {"slotB", 16, T::I32, 8, 8}, {"linkCount", 76, T::I32},
    {"rangeA", 164, T::I32, 4},  {"rangeB", 180, T::I32, 4},
};
constexpr DbFieldDef kClassHeader[] = {
    {"id", 0, T::I32},          {"name", 4, T::Text},         {"charaKey", 8, T::I32},
    {"skillId", 12, T::U32},    {"abilityKey", 16, T::U32},   {"classSkill", 20, T::U32},
    {"description", 24, T::Text},
};
constexpr DbFieldDef kClassExp[] = {{"level", 0, T::I32}, {"exp", 4, T::I32}};
// The entries are not in offset order. That does no harm, because each carries its own offset and
// lookups go by name.
constexpr DbFieldDef kPlan[] = {
    {"name", 0, T::Text},      {"sortKey", 4, T::U16},     {"switchable", 29, T::U8},  {"hidden", 31, T::U8},
    {"id", 6, T::U16},         {"kind", 8, T::U16},        {"requiredItem", 10, T::U16},
    {"target", 12, T::U16, 4}, {"linked", 20, T::U16, 4},  {"openAction", 30, T::U8},
    {"value", 40, T::I32, 4},
};
// Goals are three pairs of 8 bytes from 28 to 52. Rewards are three groups of 12 bytes from 52 to
// 88, of which the first 8 bytes, item and count, have names.
constexpr DbFieldDef kMission[] = {
    {"name", 0, T::Text},          {"kind", 4, T::I32},           {"id", 12, T::I32},             {"category", 16, T::I32},
    {"timeLimit", 20, T::I32},     {"goalType", 24, T::I32},       {"goalTarget", 28, T::I32, 3, 8},
    {"goalCount", 32, T::I32, 3, 8}, {"guildPoints", 88, T::I32},
    {"repeatable", 8, T::U16},     {"noGiveUp", 10, T::U16},       {"rewardItem", 52, T::I32, 3, 12},
    {"rewardCount", 56, T::I32, 3, 12}, {"description", 92, T::Text}, {"clearedText", 96, T::Text},
};
constexpr DbFieldDef kScenarioTitle[] = {{"key", 0, T::I32}, {"text", 8, T::Text}};
constexpr DbFieldDef kBossPowerUp[] = {{"threshold", 0, T::I32}, {"abilityKey", 4, T::I32}};
// Eight choices of 12 bytes follow the key, so choice 1 has its item at 16, its weight at 20 and
// its minimum rank at 24.
constexpr DbFieldDef kRandomItem[] = {
    {"key", 0, T::U32}, {"itemId", 4, T::U32, 8, 12}, {"weight", 8, T::U32, 8, 12}, {"minRank", 12, T::U32, 8, 12},
};
// Only the first word of each 36-byte entry is named; the stride steps over the rest. 4 + 128 * 36
// gives the record size of 4612.
constexpr DbFieldDef kVornakTransSkill[] = {{"key", 0, T::U32}, {"threshold", 4, T::U32, 128, 36}};
// The experience word and 22 parameters take 92 bytes in all.
constexpr DbFieldDef kLevelEntry[] = {{"exp", 0, T::U32}, {"param", 4, T::I32, 22}};
constexpr DbFieldDef kClassParam[] = {
    {"locked", 4, T::U32}, {"param", 8, T::I32, 22}, {"skillSlots", 96, T::I32},
    {"skillId", 100, T::U32}, {"abilityKey", 104, T::U32},
};

// Takes the array by reference so that N is deduced and the field count can't drift from the list.
// The layout keeps only a pointer to the fields, so they must outlive it, as the constants above
// do.
template <size_t N>
constexpr DbLayout layout(const char* name, uint32_t size, const DbFieldDef (&fields)[N]) {
  return {name, size, fields, N};
}

// The position in this list is the table number, so the order must stay that of the table numbers
// used elsewhere. An entry in the wrong place would make records be read with another table's
// fields. The size given to each layout is the full record size, including bytes that have no
// field.
const DbLayout kLayouts[kDbTableCount] = {
    layout("stCharaPlayer", 1528, kChara),
    layout("stCharaMonster", 1528, kChara),
    layout("stDungeon", 6676, kDungeon),
    layout("stItem", 296, kItem),
    layout("stAbility", 296, kItem),
    layout("stTreasure", 52, kTreasure),
    layout("stDecision", 112, kRule),
    layout("stAvatar", 20, kAvatar),
    layout("stSkill", 272, kSkill),
    layout("stSkillScope", 32, kSkillScope),
    layout("stBattleAI", 36, kBattleAI),
    layout("stGallery", 56, kLayoutsGallery),
    layout("stAvtDec", 112, kRule),
    layout("stAvtMsg", 72, kAvtMsg),
    layout("stHelp", 72, kLayoutsHelp),
    layout("stHistory", 24, kHistory),
    layout("stVideo", 20, kVideo),
    layout("stArea", 52, kArea),
    layout("stFacePortrait", 36, kFacePortrait),
    layout("stMuseum", 8, kMuseum),
    layout("stDungeonObject", 28, kObject),
    layout("stDungeonObjectEffect", 32, kObjectEffect),
    layout("stDungeonObjectEmit", 124, kObjectEmit),
    layout("stFormation", 196, kFormation),
    layout("stClassHeader", 32, kClassHeader),
    layout("stClassExp", 8, kClassExp),
    layout("stPlan", 72, kPlan),
    layout("stMission", 100, kMission),
    layout("stScenarioTitle", 12, kScenarioTitle),
    layout("stBossPowerUp", 8, kBossPowerUp),
    layout("stRandomItem", 100, kRandomItem),
    layout("stVornakTransSkill", 4612, kVornakTransSkill),
};
// Level entries and class parameter entries aren't tables and have no table number, so they stand
// outside kLayouts and get their own getters.
const DbLayout kLevelEntryLayout = layout("level entry", kDbLevelEntrySize, kLevelEntry);
const DbLayout kClassParamLayout = layout("class parameter entry", kDbClassParamEntrySize, kClassParam);

}  // namespace

// The range test comes before the index, so a negative or too large number gives null.
const DbLayout* dbTableLayout(int32_t table) {
  return table >= 0 && table < kDbTableCount ? &kLayouts[table] : nullptr;
}
const DbLayout& dbLevelEntryLayout() { return kLevelEntryLayout; }
const DbLayout& dbClassParamLayout() { return kClassParamLayout; }

// Compares names exactly, case included, and returns the first match. A null name or an unknown
// one gives null, so callers must test the result.
const DbFieldDef* dbLayoutField(const DbLayout& layout, const char* name) {
  for (size_t i = 0; name != nullptr && i < layout.fieldCount; ++i)
    if (std::strcmp(layout.fields[i].name, name) == 0) return &layout.fields[i];
  return nullptr;
}

// For Chars and Bytes this is the length of the whole block, since count is a byte length there.
uint32_t dbFieldWidth(const DbFieldDef& field) {
  switch (field.type) {
    case T::U8: return 1;
    case T::U16:
    case T::I16: return 2;
    case T::Chars:
    case T::Bytes: return field.count;
    // U32, I32 and F32 take 4 bytes, and so does Text, because the record holds a pool offset and
    // not the characters.
    default: return 4;
  }
}

// i is not checked against count, so the caller must keep it below that. A Chars or Bytes block is
// a single element, and i is ignored for it.
uint32_t dbFieldElementOffset(const DbFieldDef& field, uint32_t i) {
  if (field.type == T::Chars || field.type == T::Bytes) return field.offset;
  // With a stride, learnLevel element 2 lies at 604 + 2 * 12 = 628. With stride 0 the elements are
  // adjacent, so an item's param 3 lies at 176 + 3 * 4 = 188.
  return field.offset + i * (field.stride != 0 ? field.stride : dbFieldWidth(field));
}

std::string dbFieldFormat(const DbFieldDef& field, const uint8_t* record, uint32_t i,
                          const char* (*text)(const void* record, uint32_t offset)) {
  const uint32_t at = dbFieldElementOffset(field, i);
  // Large enough for any number printed below. Strings and hex dumps can be longer and are built
  // in a std::string instead.
  char out[64];
  switch (field.type) {
    case T::U8: std::snprintf(out, sizeof out, "%u", dbU8(record, at)); break;
    case T::U16: std::snprintf(out, sizeof out, "%u", dbU16(record, at)); break;
    case T::I16: std::snprintf(out, sizeof out, "%d", dbI16(record, at)); break;
    case T::U32: std::snprintf(out, sizeof out, "%u", dbU32(record, at)); break;
    case T::I32: std::snprintf(out, sizeof out, "%d", dbI32(record, at)); break;
    // %g keeps six significant digits, so the printed value may not give back the exact float.
    case T::F32: std::snprintf(out, sizeof out, "%g", static_cast<double>(dbF32(record, at))); break;
    case T::Text: {
      const char* s = text != nullptr ? text(record, at) : nullptr;
      if (s != nullptr) return "\"" + std::string(s) + "\"";
      // Reached when there is no resolver or it returned null. The plus sign sets a raw pool
      // offset apart from a quoted text.
      std::snprintf(out, sizeof out, "+%u", dbU32(record, at));
      break;
    }
    case T::Chars: {
      const auto* p = reinterpret_cast<const char*>(record + at);
      // strnlen stops at the field's end, so a name that fills all its bytes needs no terminator.
      return "\"" + std::string(p, strnlen(p, field.count)) + "\"";
    }
    case T::Bytes: {
      std::string hex;
      uint32_t last = field.count;
      while (last > 0 && record[at + last - 1] == 0) --last;  // trailing zeros are not shown
      // Zeros before the last non-zero byte are kept: 01 00 a0 00 prints as 0100a0.
      for (uint32_t k = 0; k < last; ++k) {
        std::snprintf(out, sizeof out, "%02x", record[at + k]);
        hex += out;
      }
      // A block of nothing but zeros prints as 0, so the result is never an empty string.
      return hex.empty() ? "0" : hex;
    }
  }
  return out;
}
