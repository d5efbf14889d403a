#include "SampleDatabase.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Cl3Writer.h"
#include "DbTableWriter.h"
#include "GstWriter.h"
#include "Mgp2Writer.h"
#include "SampleData.h"
#include "SampleEvent.h"
#include "SampleExtras.h"
#include "SampleHelp.h"
#include "SampleInterfaceArt.h"
#include "SampleUnitArt.h"
#include "SampleMenuArt.h"
#include "SampleSound.h"
#include "SampleStory.h"
#include "SampleTexts.h"
#include "SampleWorld.h"
#include "SsaWriter.h"
#include "Stcm2Assembler.h"
#include "TidWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

std::string text(const char* format, int64_t n) {
  char out[96];
  std::snprintf(out, sizeof out, format, static_cast<long long>(n));
  return out;
}

// Player characters 1..4 and monsters 101.. (level table 0, class 1..3).
constexpr int32_t kSampleHealSkill = 30;
constexpr int32_t kSampleAllSkill = 31;
constexpr int32_t kSampleFormSkill = 13;
constexpr int32_t kSampleVenomSkill = 21;
constexpr int32_t kSampleLordSkill = 22;
constexpr int32_t kSampleFormCrest = 107;
constexpr int32_t kSampleShield = 108;

// Elements: the heroes' strike 0, their charged blow 1, the slimes' bump 2, the venom edge 3. Each
// unit is weak to one element and resists another: the slimes shrug off part of the strike (as much
// as every unit used to, so a strike still takes a slime only part of the way) and fall to another
// element; the heroes resist or fear a blow of their own.
struct SampleAffinity {
  int32_t weak, weakBy, strong, strongBy;  // elements and their resistances (negative: weak)
};
SampleAffinity sampleAffinity(int32_t id) {
  switch (id) {
    case 1: return {3, -30, 2, 20};  // heroes 1 and 3 take the slimes' bumps better
    case 2: return {1, -30, 3, 20};
    case 3: return {4, -30, 2, 20};
    case 4: return {0, -30, 4, 20};
    case 101: return {1, -50, 0, 22};  // slimes 1 and 3 fear the charged blow, slime 2 the venom
    case 102: return {3, -50, 0, 22};
    case 103: return {1, -50, 0, 22};
    default: return {static_cast<int32_t>(id % 4) + 1, -50, 0, 22};
  }
}

// What the library's character and monster screens say of each; the large test sets' extra
// monsters share the last line.
const char* charaDescription(int32_t id) {
  switch (id) {
    case 1: return "Leads the party with a steady sword.";
    case 2: return "Quick on the road and quicker in a fight.";
    case 3: return "Reads the hills and keeps the maps.";
    case 4: return "Mends wounds and hums old village songs.";
    case 101: return "A cave slime that bumps anyone close.";
    case 102: return "A cave slime that clings to damp walls.";
    case 103: return "The largest of the cave slimes.";
    case kSampleBossMonster: return "The master of the cave. Not a foe to face yet.";
    case kSampleVenomMonster: return "Its bump leaves a lingering poison.";
    case kSampleWardenMonster: return "Guards the hall of the second cave.";
    default: return "A slime of the deeper caves.";
  }
}

// Short enough for the tightest window that names a unit (the battle's turn order).
const char* monsterName(int32_t id) {
  switch (id) {
    case 101: return "Cave Slime";
    case 102: return "Moss Slime";
    case 103: return "Big Slime";
    default: return "Deep Slime";
  }
}

DbRecordDraft chara(int32_t table, int32_t id, bool player) {
  DbRecordDraft r = dbDraft(table);
  r.set("flags", player ? 0x4 : 0x200).set("charaId", id).set("level", player ? 1 : 3).set("levelCap", 99);
  r.setText("name", player ? sampleHeroName(id) : monsterName(id));
  r.set("classId", player ? 1 + (id - 1) % 3 : 0).set("faceId", id).set("modelId", id).set("hp", 120).set("sp", 30);
  // Monsters sit on the bestiary's tabs from the first on, so that it opens on a met one. Their
  // category abilities (1 to 3, and the first ability that a category without one falls back to)
  // carry the same effect.
  if (!player) r.set("category", 1 + (id - 101) % 9);
  for (int32_t p = 0; p < 22; ++p) r.set("baseParam", 10 + p, static_cast<uint32_t>(p));
  // A hero stands several of the slimes' bumps (7 each): the six-slime battle is theirs to win.
  if (player) r.set("baseParam", 60, 0);
  // Resistances (parameters 12 to 16 the elements, 17 to 21 the skill classes): none but one element
  // each unit is weak to and one it resists, so the marks over a struck unit mean something.
  for (uint32_t p = 12; p < 22; ++p) r.set("baseParam", 0, p);
  const SampleAffinity affinity = sampleAffinity(id);
  r.set("baseParam", affinity.weakBy, static_cast<uint32_t>(12 + affinity.weak));
  r.set("baseParam", affinity.strongBy, static_cast<uint32_t>(12 + affinity.strong));
  r.set("equipment", player ? 100 + id : 0, 0);
  if (player && id == 1) r.set("equipment", 105, 4);  // the head piece
  // Hero 1 leads and is the sturdiest: 64 HP, so that a poison's sixteenth at each turn start is 4.
  if (player && id == 1) r.set("baseParam", 64, 0);
  // Hero 1 stirs the party: each of its blows adds 1,250 to the fever gauge (effect 101 + the base 25),
  // so two strikes on both slimes fill it and bring out the fever crystal.
  if (player && id == 1) r.set("effectId", kSampleFeverEffect, 1).set("effectValue", kSampleFeverPerBlow - 25, 1);
  // Weapons of category 1 (the sword of item 106) suit every hero.
  if (player) r.set("weaponMask", 0x1);
  r.set("skillId", 1, 0).set("dropChance", player ? 0 : 50).set("dropItem", 1, 0).set("dropRate", 30, 0);
  if (player) {
    // Battle commands: the strike in the three combo slots, the charged blow, the cure in the list.
    r.set("skillId", 10, 0).set("skillId", 11, 1).set("skillId", 12, 2);
    for (uint32_t slot = 0; slot < 3; ++slot) r.set("slotOwner", id, slot).set("slotIndex", 1, slot);
    r.set("slotOwner", id, 3).set("slotIndex", 2, 3);
    // Hero 2 transforms: the skill in its list and the crest whose form is model 12.
    if (id == 2) r.set("skillId", kSampleFormSkill, 3).set("equipment", kSampleFormCrest, 5);
    // Hero 1 (character 1) takes its special form with the same skill: its record becomes the form's
    // for the battle, drawn as model 101 in texture set 2, and is given back afterwards.
    if (id == 1) r.set("skillId", kSampleFormSkill, 3);
    // Their forms cost no SP (record flag 0x400000), which the sample heroes' small SP could not pay.
    // Hero 1's special form gives that flag up when it ends, as the form's own grant does.
    if (id == 1 || id == 2) r.set("flags", 0x4u | 0x400000u);
  } else {
    // Slimes fall to a few strikes; faster than the heroes, they bump the nearest one first (battle-AI
    // record 1).
    r.set("hp", 20).set("baseParam", 20, 0).set("baseParam", 30, 7).set("skillId", 20, 0);
    // Rewards: two slimes give 40 experience, enough to lift a level-1 hero to level 2 but not 3.
    r.set("reward1", 20).set("reward2", 10).set("reward3", 15);
    for (uint32_t s = 0; s < 3; ++s) r.set("aiKey", 1, s);
  }
  r.setText("description", charaDescription(id));
  if (player) r.set("voiceBase", static_cast<int64_t>(sampleCharaVoiceBase(id)));
  return r;
}

DbRecordDraft dungeon(int32_t id, int32_t link) {
  DbRecordDraft r = dbDraft(kDbDungeon);
  r.set("id", id).set("bgm", 10 + id).set("area", 1).set("groupA", 1).set("groupB", id).set("visits", 1);
  r.setText("name", text("Sample Cave %lld", id));
  r.set("treasureObject", 1000 + id, 0).set("link", link, 0);
  for (uint32_t e = 0; e < 3; ++e) r.set("enc0Monster", 101 + e, e).set("enc0Min", 1, e).set("enc0Max", 2, e);
  // The second field enemy (on the ledge) leads the boss battle: the Cave Lord alone at the front, one
  // slime at its side.
  r.set("enc0Monster", kSampleBossMonster, 1).set("enc0Max", 1, 1);
  r.set("enc1Monster", 101, 1).set("enc1Min", 1, 1).set("enc1Max", 1, 1);
  // The second cave's hall holds no field enemy: its one foe is the warden its entry event brings, the
  // one monster the place list names for it.
  if (id == 2) {
    r.set("enc0Monster", kSampleWardenMonster, 0).set("enc0Max", 1, 0);
    for (uint32_t e = 1; e < 3; ++e) r.set("enc0Monster", 0, e).set("enc0Min", 0, e).set("enc0Max", 0, e);
    r.set("enc1Monster", 0, 1).set("enc1Min", 0, 1).set("enc1Max", 0, 1);
  }
  // The field enemies come back 3 seconds after they are gone (or when a visit starts without them).
  for (uint32_t e = 0; e < 3; ++e) r.set("encRespawn", 3, e);
  // They idle and stroll about their marker; a player who comes within 6 units of one, inside its
  // territory and its 60-degree half cone, is noticed and chased.
  for (uint32_t e = 0; e < 3; ++e) {
    r.setFloat("encSight", 6.0f, e).setFloat("encSightAngle", 60.0f, e).set("encIdleMin", 1, e).set("encIdleMax", 2, e);
    r.set("encWalkMin", 1, e).set("encWalkMax", 2, e).setFloat("encTurnMin", 45.0f, e).setFloat("encTurnMax", 135.0f, e);
    r.set("encPauseMin", 1, e).set("encPauseMax", 1, e).set("encChaseMin", 3, e).set("encChaseMax", 5, e);
    r.setFloat("encChaseTurn", 6.0f, e);
  }
  return r;
}

// What the item lists call an item: the sample's own by hand, and the many of a large data set by a
// trinket's look and kind.
std::string itemName(int32_t id) {
  switch (id) {
    case 1: return "Healing Potion";
    case 2: return "Party Elixir";
    case 3: return "Copper Ring";
    case 4: return "River Pearl";
    case 5: return "Bone Charm";
    case 101: return "Bronze Sword";
    case 102: return "Iron Saber";
    case 103: return "Short Blade";
    case 104: return "Old Rapier";
    case 105: return "Leather Cap";
    case kSampleShield: return "Round Shield";
    default: break;
  }
  static const char* const kLook[8] = {"Dusty", "Shiny", "Cracked", "Carved", "Painted", "Tiny", "Heavy", "Odd"};
  static const char* const kKind[8] = {"Pebble", "Button", "Feather", "Shell", "Bead", "Token", "Key", "Thimble"};
  return std::string(kLook[id % 8]) + " " + kKind[(id / 8) % 8];
}

// Passive abilities read as a trait of the body or mind: 64 distinct names before they repeat.
std::string abilityName(int32_t id) {
  static const char* const kTrait[8] = {"Iron", "Keen", "Swift", "Calm", "Bold", "Deep", "Bright", "Steady"};
  static const char* const kPart[8] = {"Skin", "Eye", "Step", "Mind", "Heart", "Breath", "Spark", "Hand"};
  return std::string(kTrait[id % 8]) + " " + kPart[(id / 8) % 8];
}

DbRecordDraft item(int32_t table, int32_t id) {
  DbRecordDraft r = dbDraft(table);
  r.set("id", id);
  if (id == 0) return r;  // the empty record the item search falls back to
  // The heroes' weapons (101..104) show the sample weapon model.
  if (table == kDbItem && id >= 101 && id <= 104) r.set("modelId", 1);
  r.set("flags", id % 2 == 0 ? 1 : 0).setText("name", table == kDbItem ? itemName(id) : abilityName(id));
  r.set("slotKind", id % 2 == 0 ? 11 : id % 11).set("category", 1 + id % 5).set("stackMax", 99);
  // Hero 1's head piece shows the sample accessory model.
  if (table == kDbItem && id == 105) r.set("slotKind", 4).set("modelId", 1);
  // A sword better than hero 1's weapon, with its own model: the equipment screen's example.
  if (table == kDbItem && id == 106) r.set("slotKind", 0).set("category", 1).set("modelId", 2).setText("name", "Sword");
  // Items 1 and 2 are the camp menu's consumables (category 43, the items menu's first tab), fit for
  // no equipment slot; their model ids number their large pictures.
  if (table == kDbItem && (id == 1 || id == 2))
    r.set("flags", 1).set("skillId", id == 1 ? kSampleHealSkill : kSampleAllSkill).set("category", 43).set("modelId", id)
        .set("slotKind", 11);
  if (table == kDbItem && id == kSampleFormCrest)
    r.set("slotKind", 5).set("category", 1).set("charaModel", 12, 1).setText("name", "Blaze Crest");
  r.set("price", 10 * id).set("sellPrice", 5 * id).set("param", id % 7, static_cast<uint32_t>(id % 22));
  if (table == kDbItem && id == 106) r.set("param", 20, 3);  // attack
  // The Merchant's gear (the sword and a shield) is priced within a new party's purse.
  if (table == kDbItem && id == 106) r.set("price", 150).set("sellPrice", 75);
  if (table == kDbItem && id == kSampleShield)
    r.set("flags", 0).set("slotKind", 1).set("category", 2).set("price", 90).set("sellPrice", 45).set("param", 6, 4);  // defence
  r.set("effectId", 3, 0).set("effectValue", 5, 0).setFloat("trail", 1.0f, 0);
  // What the shop and the item lists show under the cursor: what the item does, in a player's words.
  const char* about = table != kDbItem          ? "Works on its own while it is set."
                      : id == 1                 ? "Heals one member a little."
                      : id == 2                 ? "Heals the whole party a little."
                      : id == kSampleFormCrest  ? "Lets its wearer take a blazing form."
                      : id >= 101               ? "Gear for a member of the party."
                                                : "A trinket traders pay a little for.";
  r.setText("description", about);
  return r;
}

// What the skill lists call a class skill: the sample's own by hand, and the many of a large data set
// by a manner and a move.
std::string skillName(int32_t id) {
  switch (id) {
    case 1: return "Guard Break";
    case 2: return "Swift Step";
    case 3: return "Ember Cut";
    case 4: return "Stone Skin";
    case kSampleHealSkill: return "First Aid";
    case kSampleAllSkill: return "Rally Cry";
    default: break;
  }
  static const char* const kManner[8] = {"Swift", "Heavy", "Twin", "Rising", "Hidden", "Wild", "Calm", "Sharp"};
  static const char* const kMove[8] = {"Cut", "Thrust", "Guard", "Sweep", "Leap", "Strike", "Parry", "Feint"};
  return std::string(kManner[id % 8]) + " " + kMove[(id / 8) % 8];
}

DbRecordDraft skill(int32_t id) {
  DbRecordDraft r = dbDraft(kDbSkill);
  r.set("id", id).setText("name", skillName(id)).set("cost", 10 + id % 50).set("attackKind", id % 6);
  r.set("hitCount", 1).set("power", 100).set("range", 15).set("targetType", 1).set("learnLevel", 1 + id % 30);
  r.setText("description", "A skill learned in a class.");
  return r;
}

// The battle skills: hero strike (10), charged blow (11), cure (12), slime bump (20). Strikes, blows,
// edges and bumps are melee: they reach half a unit past the user's own radius (the range is in
// tenths), so a monster walks up to its target first and a hero is walked there by the player. Cure
// and Lull are cast and reach across the sample arena (20 units). The area is a small circle around
// the aimed unit.
constexpr int32_t kMeleeRange = 5;
DbRecordDraft battleSkill(int32_t id, const char* name, int32_t targetType, int32_t type, int32_t power) {
  DbRecordDraft r = dbDraft(kDbSkill);
  r.set("id", id).setText("name", name).set("cost", 0).set("attackKind", type == 5 ? 4 : 0).set("type", type);
  r.set("hitCount", 1).set("power", power).set("range", 200).set("scope", 0x8001).set("targetType", targetType);
  r.set("learnLevel", 1).set("payValue", 300).setText("description", name);
  return r;
}

std::vector<uint8_t> strings(int32_t file) {
  GstDocument doc;
  static const char* const kNames[kDbStringFileCount] = {"SYSTEM", "MENU", "SHOP", "BATTLE",
                                                         "DUNGEON", "TOWN", "EVENT", "HELP"};
  // The shop's command rows stand at 1..5; every yes/no question of the game takes system texts 1
  // and 2 for its choices, and the camp menu's return to the title asks with system text 7.
  static const char* const kShopRows[8] = {nullptr, "Buy", "Sell", "Buy and equip", "Equip", "Leave", nullptr, nullptr};
  static const char* const kSystemRows[8] = {nullptr, "Yes", "No", nullptr, nullptr, nullptr, nullptr, "Return to the title?"};
  for (int32_t id = 0; id < 8; ++id) {
    const char* own = file == kDbStrShop ? kShopRows[id] : file == kDbStrSystem ? kSystemRows[id] : nullptr;
    if (own == nullptr) own = sampleRowText(file, id);
    doc.entries.push_back({text("IDS_SAMPLE_%lld", id), id,
                           own != nullptr ? std::string(own) : std::string(kNames[file]) + " text " + std::to_string(id)});
  }
  if (file == kDbStrShop) {
    const std::pair<int32_t, const char*> shop[] = {{17, "Buy"},  {18, "Sell"},           {19, "Total"},
                                                    {21, "Buy "}, {22, " and equip it?"}, {23, "Price"}};
    for (const auto& [id, t] : shop) doc.entries.push_back({text("IDS_SHOP_%lld", id), id, t});
  }
  if (file == kDbStrSystemHelp) {
    const std::pair<int32_t, const char*> help[] = {{30, "Change the equipment."}, {31, "Set the skill slots."},
                                                    {32, "See the classes."},       {33, "Bonds with the others."}};
    for (const auto& [id, t] : help) doc.entries.push_back({text("IDS_HELP_%lld", id), id, t});
  }
  if (file == kDbStrMenu) {
    // The camp menu's own texts.
    const std::pair<int32_t, const char*> menu[] = {
        {40, "Leave the menu?"}, {77, "Plans"},     {78, "No plans yet."}, {125, "Formation"},
        {126, "Bench"},          {128, "Formation"}, {129, "Ability"},      {157, "Use %s?"},
        {55, "Cost"},            {56, "Lv"},         {59, "Class"},          {61, "Skills"},
        {62, "Class skill"},     {63, "Second skill"}, {64, "Special"},     {66, "---"},
        {67, "Nothing learned."}, {68, "(empty)"},   {248, "Become a %s?"},
        // What an item list says when the tab holds nothing.
        {158, "No items."}};
    for (const auto& [id, t] : menu) doc.entries.push_back({text("IDS_MENU_%lld", id), id, t});
    // The party list's header and a member's status pages.
    const std::pair<int32_t, const char*> status[] = {
        {127, "Party"}, {43, "MAX"}, {51, "Abilities"}, {53, "Paired with %s"}, {54, "Pair abilities with %s"}};
    for (const auto& [id, t] : status) doc.entries.push_back({text("IDS_STATUS_%lld", id), id, t});
    // The mission board's texts.
    const std::pair<int32_t, const char*> board[] = {
        {82, "Missions"},          {83, "No missions."},       {84, "Mission"},     {85, "Errand"},
        {86, "Delivery"},          {87, "Hunt"},               {88, "Story"},       {89, "Take on "},
        {90, "?"},                 {91, "It cannot be given up."}, {92, "Give up "}, {93, "?"},
        {94, "You cannot give up "}, {95, "."},                {96, "You already finished "}, {97, "."},
        {98, "Report "},           {99, "?"},                  {100, "You have not finished "}, {101, " yet."},
        {102, "received."},        {110, "New powers for the foes"}, {111, "The foes weaken"}};
    for (const auto& [id, t] : board) doc.entries.push_back({text("IDS_MISSION_%lld", id), id, t});
  }
  if (file == kDbStrSystem) {
    // The return-to-title question's choices (its question is text 7 above).
    doc.entries.push_back({"IDS_SYSTEM_8", 8, "Yes"});
    doc.entries.push_back({"IDS_SYSTEM_9", 9, "No"});
    doc.entries.push_back({"IDS_PERCENT", 14, "%d%%"});
    doc.entries.push_back({"IDS_MUSEUM_LOCKED", 306, "???"});
  }
  if (file == kDbStrDungeon) {
    // The field's prompts (8 and above; 0..7 stay the placeholders above), item lines and exit questions.
    const std::pair<int32_t, const char*> dungeon[] = {
        {9, "Go on"},   {10, "Go back"},  {11, "Leave"},  {13, "!"},
        {14, " x"},     {15, "Empty."},   {34, "Go on to the next place?"},
        {35, "Go back the way you came?"}, {36, "Leave the dungeon?"},
        // The full map's legend.
        {18, "You"}, {19, "Enemy"}, {20, "Watchful enemy"}, {23, "Place"}, {25, "Save point"},
        {26, "Next area"}, {27, "Way back"}, {28, "Exit"}};
    for (const auto& [id, t] : dungeon) doc.entries.push_back({text("IDS_DUNGEON_%lld", id), id, t});
    // The error window's text and the guide prompts of the save point, a chest, a location, a
    // gather point, a hidden object and a warp take the places of their placeholders.
    const std::pair<int32_t, const char*> prompts[] = {
        {1, "Something went wrong here; the visit ends."}, {2, "Save"}, {3, "Open"}, {4, "Look"},
        {5, "Gather"}, {6, "Search"}, {7, "Warp"}, {16, "Party"}};
    for (const auto& [id, t] : prompts) {
      bool placed = false;
      for (GstWriterEntry& e : doc.entries) {
        if (e.id != id) continue;
        e.text = t;
        placed = true;
      }
      if (!placed) doc.entries.push_back({text("IDS_DUNGEON_%lld", id), id, t});
    }
  }
  if (file == kDbStrSystem) doc.entries.push_back({"IDS_ALL_COINS", 294, "Every coin of this place found!"});
  if (file == kDbStrBattle) {
    // The result screen's row labels, its item list and the level-up page's skill list.
    const std::pair<int32_t, const char*> result[] = {
        {22, "EXP"},       {23, "Class EXP"}, {24, "Money"},   {25, "Top damage"}, {26, "Top combo"},
        {31, "Items won"}, {32, "No items."}, {33, "Learned"}, {34, "Nothing new."}};
    for (const auto& [id, t] : result) doc.entries.push_back({text("IDS_RESULT_%lld", id), id, t});
  }
  addSampleEventStrings(file, doc);
  addSampleStoryStrings(file, doc);
  addSampleSettingsStrings(file, doc);
  addSampleInterfaceTexts(file, doc);
  return writeGst(doc);
}

std::vector<uint8_t> picture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 16;
  image.height = 16;
  for (uint32_t i = 0; i < image.width * image.height; ++i) image.data.insert(image.data.end(), {r, g, b, 0xFF});
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace

const char* sampleHeroName(int32_t id) {
  static const char* const kNames[] = {"Ayla", "Corin", "Bren", "Mira"};
  return id >= 1 && id <= 4 ? kNames[id - 1] : "";
}

SampleFiles sampleDatabaseFiles(uint32_t largeCount) {
  SampleFiles out;
  auto many = [&](int32_t table, int32_t small) {
    return largeCount > 0 && dbTableDef(table)->maxRecords >= 1000 ? static_cast<int32_t>(largeCount) : small;
  };
  std::vector<std::vector<DbRecordDraft>> tables(kDbTableCount);
  for (int32_t id = 1; id <= 4; ++id) tables[kDbCharaPlayer].push_back(chara(kDbCharaPlayer, id, true));
  for (int32_t n = 0; n < many(kDbCharaMonster, 3); ++n) tables[kDbCharaMonster].push_back(chara(kDbCharaMonster, 101 + n, false));
  if (many(kDbCharaMonster, 3) <= 3) {
    // The cave's boss, far beyond the sample party, for the road of a lost battle; it wears monster
    // 101's model.
    DbRecordDraft lord = chara(kDbCharaMonster, kSampleBossMonster, false);
    lord.setText("name", "Cave Lord").set("modelId", 101).set("level", 99).set("hp", 9999).set("bossRank", 1);
    lord.set("skillId", kSampleLordSkill, 0);
    for (int32_t p = 0; p < 22; ++p) lord.set("baseParam", 999, static_cast<uint32_t>(p));
    tables[kDbCharaMonster].push_back(lord);
    // A slime whose bump poisons, in monster 102's looks.
    DbRecordDraft venom = chara(kDbCharaMonster, kSampleVenomMonster, false);
    venom.setText("name", "Venom Slime").set("modelId", 102).set("skillId", kSampleVenomSkill, 0);
    tables[kDbCharaMonster].push_back(venom);
    // The warden of the second cave's hall, in the big slime's looks: a boss the party beats in a few
    // rounds, slower than the heroes, that hits harder than a slime and pays out well, its pearl
    // always among the spoils.
    DbRecordDraft warden = chara(kDbCharaMonster, kSampleWardenMonster, false);
    warden.setText("name", "Slime Warden").set("modelId", 103).set("bossRank", 1).set("hp", 90).set("baseParam", 90, 0);
    warden.set("baseParam", 18, 3).set("baseParam", 16, 4).set("baseParam", 12, 7);
    warden.set("reward1", 120).set("reward2", 60).set("reward3", 200);
    warden.set("dropChance", 100).set("dropItem", 4, 0).set("dropRate", 100, 0);
    tables[kDbCharaMonster].push_back(warden);
  }
  tables[kDbDungeon] = {dungeon(1, 2), dungeon(2, 1)};
  for (int32_t id = 0; id < many(kDbItem, 6); ++id) tables[kDbItem].push_back(item(kDbItem, id));
  // The heroes' weapons and hero 1's head piece, which their equipment names, a better sword, the
  // crest and the shield the Merchant sells.
  for (int32_t id = std::max(101, many(kDbItem, 6)); id <= kSampleShield; ++id) tables[kDbItem].push_back(item(kDbItem, id));
  for (int32_t id = 1; id <= 3; ++id) tables[kDbAbility].push_back(item(kDbAbility, id));
  // Box 0 of each cave (1000 + its id): one item 1, always.
  for (int32_t key : {1001, 1002}) {
    DbRecordDraft t = dbDraft(kDbTreasure);
    t.set("key", key).set("dropItem", 1, 0).set("dropChance", 100, 0).set("dropMin", 1, 0).set("dropMax", 1, 0);
    tables[kDbTreasure].push_back(t);
  }
  for (int32_t table : {kDbDecision, kDbAvtDec}) {
    DbRecordDraft rule = dbDraft(table);
    rule.set("trigger", 1).set("key", 1).set("condKind", 0, 0).set("resultKind", 1).set("result", 1, 0);
    tables[table].push_back(rule);
  }
  addSampleEventRules(tables[kDbDecision]);
  {
    DbRecordDraft a = dbDraft(kDbAvatar);
    a.set("id", 1).set("symbolKind", 2).set("bgmWord", 7);
    tables[kDbAvatar].push_back(a);
  }
  for (int32_t id = 1; id <= many(kDbSkill, 4); ++id) tables[kDbSkill].push_back(skill(id));
  if (many(kDbSkill, 4) < 10) {
    // Their effect scripts are skill effects 1 to 4.
    // Against a boss the two blows strike again: their alternative hits.
    tables[kDbSkill].push_back(battleSkill(10, "Strike", 2, 0, 100).set("range", kMeleeRange).set("effect", 1).set("hitCount2", 1).set("power2", 50));
    tables[kDbSkill].push_back(battleSkill(11, "Charged Blow", 2, 0, 250).set("range", kMeleeRange).set("effect", 2).set("hitCount2", 2).set("power2", 120).set("element", 1));
    tables[kDbSkill].push_back(battleSkill(12, "Cure", 1, 5, 50).set("effect", 3));
    tables[kDbSkill].push_back(battleSkill(20, "Slime Bump", 2, 0, 30).set("range", kMeleeRange).set("effect", 4).set("element", 2));
    // The venom slime's bump always poisons (status 0, inflicted at a chance of 100).
    tables[kDbSkill].push_back(battleSkill(kSampleVenomSkill, "Venom Bump", 2, 0, 30)
                                   .set("range", kMeleeRange)
                                   .set("effect", 4)
                                   .set("element", 2)
                                   .set("statusCount", -1, 0)
                                   .set("statusTurns", 100, 0));
    // The Cave Lord's blow: it walks up to its target before it strikes.
    tables[kDbSkill].push_back(battleSkill(kSampleLordSkill, "Lord's Crush", 2, 0, 100).set("range", kMeleeRange).set("effect", 4));
    // Hero 2's transformation (attack kind 9): aimed at the hero itself, no effect script. Type 0: a
    // type of 6, 9 or 10 would make it a fever skill, usable only while fever runs.
    tables[kDbSkill].push_back(battleSkill(kSampleFormSkill, "Blaze Form", 1, 0, 0).set("attackKind", 9).set("range", 0));
  }
  // The items menu's two kinds of use: item 1 heals 50 HP of a living member, item 2 acts on nobody.
  if (many(kDbSkill, 4) < kSampleHealSkill) {
    DbRecordDraft heal = skill(kSampleHealSkill);
    heal.set("type", 12).set("attackKind", 4).set("targetType", 0).set("hpAmount", 50);
    tables[kDbSkill].push_back(heal);
    DbRecordDraft all = skill(kSampleAllSkill);
    all.set("type", 0).set("attackKind", 0).set("targetType", 3);
    tables[kDbSkill].push_back(all);
  }
  {
    DbRecordDraft s = dbDraft(kDbSkillScope);
    s.set("id", 1).set("row", 0x1c, 6).set("row", 0x3e, 7).set("row", 0x1c, 8);
    tables[kDbSkillScope].push_back(s);
    DbRecordDraft ai = dbDraft(kDbBattleAI);
    // Heal allies below half HP, no support or special passes, attack the nearest hero.
    ai.set("key", 1).set("value", 50, 1).set("value", 4, 4);
    tables[kDbBattleAI].push_back(ai);
  }
  for (int32_t id = 1; id <= many(kDbAvtMsg, 2); ++id) {
    DbRecordDraft m = dbDraft(kDbAvtMsg);
    m.set("id", id).set("textKind", 1);
    tables[kDbAvtMsg].push_back(m);
  }
  {
    DbRecordDraft h = dbDraft(kDbHelp);
    h.setText("title", "Playing").set("key", 1).set("category", 1);
    // Each page's text goes with its picture: the world map, a battle, the camp menu.
    h.set("pagePicture", 1, 0).setText("pageText", "Pick a place on the world map and decide to travel there.", 0);
    h.set("pagePicture", 2, 1).setText("pageText", "In battle, walk up to a foe on your turn and strike.", 1);
    h.set("pagePicture", 3, 2).setText("pageText", "Open the camp menu to sort items, gear and the party.", 2);
    tables[kDbHelp].push_back(h);
    DbRecordDraft h2 = dbDraft(kDbHelp);
    h2.setText("title", "Saving").set("key", 2).set("category", 1);
    h2.set("pagePicture", 4, 0).setText("pageText", "Save at a save point or from the menu.", 0);
    tables[kDbHelp].push_back(h2);
    // The quick help's category.
    DbRecordDraft h3 = dbDraft(kDbHelp);
    h3.setText("title", "Caves").set("key", 3).set("category", 5);
    h3.set("pagePicture", 5, 0).setText("pageText", "Walk with the left stick; Select opens this help.", 0);
    tables[kDbHelp].push_back(h3);
    DbRecordDraft hist = dbDraft(kDbHistory);
    hist.set("key", 1).set("picture", 1);
    tables[kDbHistory].push_back(hist);
    DbRecordDraft v = dbDraft(kDbVideo);
    v.set("id", 1).set("order", 1).set("eventId", 1).setText("title", "The first day");
    tables[kDbVideo].push_back(v);
    DbRecordDraft area = dbDraft(kDbArea);
    area.set("id", 1).set("bgm", 3).set("picture", 1).setText("name", "Sample Plains");
    tables[kDbArea].push_back(area);
    DbRecordDraft face = dbDraft(kDbFacePortrait);
    face.set("group", 10, 0).set("key", 1).setFloat("x", 480.0f).setFloat("y", 272.0f);
    tables[kDbFacePortrait].push_back(face);
    // Sound-test tracks by music id; a new game unlocks track 1.
    const char* const tracks[] = {"Opening theme", "Road song", "Cave drums"};
    for (int32_t t = 1; t <= 3; ++t) {
      DbRecordDraft museum = dbDraft(kDbMuseum);
      museum.set("flag", t).setText("text", tracks[t - 1]);
      tables[kDbMuseum].push_back(museum);
    }
  }
  for (int32_t table : {kDbDungeonObject, kDbDungeonObjectEffect, kDbDungeonObjectEmit}) {
    DbRecordDraft o = dbDraft(table);
    o.set("id", 1);
    // The cave's breakable and gather point (variant 1, a box 0.7 wide and tall) stand as a
    // cylinder of radius 0.45 and height 0.7, for the leader to bump into and to strike.
    if (table == kDbDungeonObject)
      o.set("enable", 1).set("radius", 45).set("height", 70).set("altEnable", 1).set("altRadius", 45).set("altHeight", 70);
    tables[table].push_back(o);
  }
  // Two formations on the party board (columns 0..6, rows 0..2), each slot on a cell of its own, the
  // leader's slot linked to the others: the three heroes in the front row with the fourth behind, and
  // a wedge. The cave floor's arena and the scripted battles' hold the whole board.
  struct SampleFormation {
    int32_t id;
    const char* name;
    int32_t columns[4], rows[4];
  };
  static const SampleFormation kFormations[] = {{kSampleLineFormation, "Line", {1, 3, 5, 3}, {0, 0, 0, 1}},
                                                {kSampleWedgeFormation, "Wedge", {3, 2, 4, 3}, {0, 1, 1, 2}}};
  for (const SampleFormation& sf : kFormations) {
    DbRecordDraft f = dbDraft(kDbFormation);
    f.set("id", sf.id).setText("name", sf.name).set("linkCount", 3);
    for (int32_t slot = 0; slot < 4; ++slot) f.set("rangeA", sf.columns[slot], slot).set("rangeB", sf.rows[slot], slot);
    for (int32_t link = 0; link < 3; ++link) f.set("slotA", 1, link).set("slotB", link + 2, link);
    tables[kDbFormation].push_back(f);
  }
  // Classes 1..3 are heroes 1..3's first classes, 4..6 their second ones (opened with the sword 106).
  // Each first class grants ability c, so a new hero's status lists an ability of its own.
  static const char* const kClassNames[6] = {"Fencer", "Scout", "Healer", "Knight", "Ranger", "Sage"};
  for (int32_t c = 1; c <= 6; ++c) {
    DbRecordDraft h = dbDraft(kDbClassHeader);
    h.set("id", c).set("charaKey", 1 + (c - 1) % 3).set("skillId", c).setText("name", kClassNames[c - 1]);
    if (c <= 3) h.set("abilityKey", c);
    h.setText("description", std::string("The ") + kClassNames[c - 1] + " class.");
    tables[kDbClassHeader].push_back(h);
  }
  // Skills with status effects, granted by the second classes. A skill's status pair is (strength,
  // chance): a negative strength inflicts. 15 poisons (slot 0) at 60 percent; 16 lays slot 4, the
  // ailment that keeps a hero from transforming, at 40 percent.
  tables[kDbSkill].push_back(battleSkill(15, "Venom Edge", 2, 0, 80).set("range", kMeleeRange).set("element", 3).set("statusCount", -1, 0).set("statusTurns", 60, 0));
  tables[kDbSkill].push_back(battleSkill(16, "Lull", 2, 0, 0).set("statusCount", -1, 4).set("statusTurns", 40, 4));
  for (int32_t level = 1; level <= 10; ++level) {
    DbRecordDraft e = dbDraft(kDbClassExp);
    e.set("level", level).set("exp", 100 * level * level);
    tables[kDbClassExp].push_back(e);
  }
  for (int32_t id = 1; id <= std::max(3, many(kDbPlan, 3)); ++id) {
    DbRecordDraft p = dbDraft(kDbPlan);
    p.set("id", id).set("kind", 41).set("target", 1 + id % 5, 0).setText("name", text("Plan %lld", id));
    // The camp menu's plans: 1 and 2 open with items 1 and 2 and exclude each other's alternative
    // (2 withdraws 1), 3 opens with item 1 but is never listed.
    if (id <= 3) p.set("requiredItem", id == 2 ? 2 : 1).set("switchable", id == 3 ? 0 : 1).set("hidden", id == 3 ? 1 : 0);
    if (id == 2) p.set("linked", 1, 0);
    tables[kDbPlan].push_back(p);
  }
  // Hidden class plans carried out when the sword 106 arrives: the second classes 4..6.
  for (int32_t c = 4; c <= 6; ++c) {
    DbRecordDraft p = dbDraft(kDbPlan);
    p.set("id", 20 + c).set("kind", 5).set("target", c, 0).set("requiredItem", 106).set("hidden", 1);
    p.set("openAction", 1).setText("name", text("Class %lld", c));
    tables[kDbPlan].push_back(p);
  }
  // Errands 1 (defeat three of monster 101) and 3 (one of 102) and the delivery 2 (one of item 1), which
  // runs out with the first report; the camp event opens them for the base's mission counter.
  for (int32_t id = 1; id <= many(kDbMission, 3); ++id) {
    DbRecordDraft m = dbDraft(kDbMission);
    m.setText("name", text("Errand %lld", id));
    m.set("id", id).set("category", id == 2 ? 2 : 1).set("timeLimit", id == 2 ? 1 : -1);
    m.set("goalType", id == 2 ? 2 : 1).set("goalTarget", id == 1 ? 101 : id == 2 ? 1 : 102, 0);
    m.set("goalCount", id == 1 ? 3 : 1, 0).set("guildPoints", 10 * id);
    // Rewards: errand 1 gives two of item 1 and one of item 2, errand 3 one of item 2; errand 2 may
    // not be given up, errand 3 can be taken again.
    if (id == 1) m.set("rewardItem", 1, 0).set("rewardCount", 2, 0).set("rewardItem", 2, 1).set("rewardCount", 1, 1);
    if (id == 3) m.set("rewardItem", 2, 0).set("rewardCount", 1, 0).set("repeatable", 1);
    if (id == 2) m.set("noGiveUp", 1);
    m.setText("description", id == 2 ? "Bring one herb to the guild." : "Clear the cave of its monsters.");
    m.setText("clearedText", "The guild thanks you.");
    tables[kDbMission].push_back(m);
  }
  for (int32_t key = 1; key <= many(kDbScenarioTitle, 1); ++key) {
    DbRecordDraft s = dbDraft(kDbScenarioTitle);
    s.set("key", key).setText("text", text("Chapter %lld", key));
    tables[kDbScenarioTitle].push_back(s);
  }
  for (int32_t n = 1; n <= many(kDbBossPowerUp, 1); ++n) {
    DbRecordDraft b = dbDraft(kDbBossPowerUp);
    b.set("threshold", 10 * n).set("abilityKey", 1);
    tables[kDbBossPowerUp].push_back(b);
  }
  {
    DbRecordDraft r = dbDraft(kDbRandomItem);
    r.set("key", 1).set("itemId", 1, 0).set("weight", 10, 0).set("itemId", 2, 1).set("weight", 5, 1);
    tables[kDbRandomItem].push_back(r);
    DbRecordDraft v = dbDraft(kDbVornakTransSkill);
    v.set("key", 1).set("threshold", 100, 0);
    tables[kDbVornakTransSkill].push_back(v);
  }
  addSampleWorldRecords(tables);
  addSampleGalleryRecords(tables);
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    // The avatars and their messages carry texts the game's layouts do not name.
    const DbLayout& layout =
        t == kDbAvatar ? sampleAvatarLayout() : (t == kDbAvtMsg ? sampleAvtMsgLayout() : *dbTableLayout(t));
    out.emplace_back("database/" + dbTablePartName(t, 0), writeDbTable(layout, tables[t]));
  }

  // Level table 0 with its three level-cap parts, level tables 1..3 without; classes 1..3.
  for (int32_t n = 0; n < 4; ++n) {
    std::vector<DbRecordDraft> entries;
    // Entry e is what leaving level e + 1 takes: a new hero has its first threshold still ahead.
    for (uint32_t e = 0; e < 10; ++e) entries.push_back(dbLevelDraft((e + 1) * (e + 1) * 20).set("param", 2, 0));
    out.emplace_back("database/" + dbLevelUpName(n), writeDbTable(dbLevelEntryLayout(), entries));
  }
  // The level-cap parts continue the level-up entries; the table counts 300 entries per part that
  // loads and reads them from the highest part, so part p holds 300 x (p + 1) entries (each part's
  // thresholds are p above the others', which tells the parts apart).
  for (int32_t part = 0; part < 3; ++part) {
    std::vector<DbRecordDraft> caps;
    const uint32_t tag = static_cast<uint32_t>(part);
    for (uint32_t e = 10; e < 10u + 300u * (tag + 1); ++e) caps.push_back(dbLevelDraft(e * e * 50 + tag));
    out.emplace_back("database/" + dbLevelCapName(0, part), writeDbTable(dbLevelEntryLayout(), caps));
  }
  for (int32_t c = 1; c <= 6; ++c) {
    std::vector<DbRecordDraft> levels;
    for (int32_t level = 0; level < 5; ++level) levels.push_back(dbClassParamDraft().set("skillSlots", 1 + level));
    if (c >= 4) {
      levels[0].set("skillId", c == 5 ? 16 : 15).set("abilityKey", 1);
      levels[1].set("skillId", c == 5 ? 15 : 16);
    }
    out.emplace_back("database/" + dbClassParamName(c), writeDbTable(dbClassParamLayout(), levels));
    out.emplace_back("database/" + dbClassParamPartName(c, 0), writeDbTable(dbClassParamLayout(), levels));
  }
  for (int32_t k = 0; k < kDbStringFileCount; ++k) out.emplace_back(std::string("database/") + dbStringFileName(k), strings(k));
  return out;
}

SampleFiles sampleDatabasePictures(const std::string& volume) {
  SampleFiles out;
  if (volume == "SYSTEM") {
    out.emplace_back("global/dummy_white.tid", picture("dummy_white", 255, 255, 255));
    out.emplace_back("global/dummy_black.tid", picture("dummy_black", 0, 0, 0));
    // The face icons at the size the character roll draws them: the chosen member's (00) and those
    // either side of it (01).
    for (int32_t id = 1; id <= 4; ++id) {
      for (const char* variant : {"00", "01"}) {
        char path[64];
        std::snprintf(path, sizeof path, "global/face/mini/%03d_%s.tid", id, variant);
        out.emplace_back(path, sampleHeroFaceTid(path, id, 48, 48));
      }
    }
    // Menu faces at the large size the order window's face cells expect, and the battle faces of the
    // party's mini status.
    for (int32_t id = 1; id <= 4; ++id) {
      char path[64];
      std::snprintf(path, sizeof path, "global/face/menu/%03d.tid", id);
      out.emplace_back(path, sampleHeroFaceTid(path, id, 272, 416));
      // The battle panel cuts 224 x 206 texels from its face (a smaller picture would repeat in it) and
      // lays its gauges over the face's right part, from texel 148 on: the head keeps left of them.
      std::snprintf(path, sizeof path, "global/face/battle/%03d.tid", id);
      out.emplace_back(path, sampleHeroFaceTid(path, id, 224, 206, kSampleBattleFaceHeadX));
      // The same faces once the hero transforms.
      std::snprintf(path, sizeof path, "global/face/battle/trans/%03d.tid", id);
      out.emplace_back(path, sampleHeroTransformedFaceTid(path, id, 224, 206, kSampleBattleFaceHeadX));
      std::snprintf(path, sizeof path, "global/face/menu/trans/%03d.tid", id);
      out.emplace_back(path, sampleHeroTransformedFaceTid(path, id, 272, 416));
      // The formation board's chips (80 x 80 cells).
      std::snprintf(path, sizeof path, "global/face/party/%03d.tid", id);
      out.emplace_back(path, sampleHeroFaceTid(path, id, 160, 160));
    }
    // A place of the formation without a member shows chip 0: a dim, empty face.
    out.emplace_back("global/face/party/000.tid", sampleHeroFaceTid("global/face/party/000.tid", 0, 160, 160));
    out.emplace_back("global/menu_circle/tex00.tid", sampleMenuCircleSheet("menu_circle"));
    out.emplace_back("global/cursor/t00.tid", sampleListCursorSheet("cursor"));
    // The camp menu's tiled backdrop texture, added over the veil: dim, so the veil shows through.
    out.emplace_back("global/menu_grid.tid", picture("menu_grid", 12, 20, 40));
    // The two looping animations: the menu circle and the list cursor.
    out.emplace_back("global/menu_circle/menu_circle.ssa", sampleMenuCircleSsa());
    out.emplace_back("global/cursor/a00.ssa", sampleListCursorSsa());
  }
  // The large pictures of items 1 and 2.
  if (volume == "GAME") {
    out.emplace_back("PICTURE/ITEM/00001.tid", sampleItemPicture("item00001", 1));
    out.emplace_back("PICTURE/ITEM/00002.tid", sampleItemPicture("item00002", 2));
    // The heroes' large pictures (the equipment screen's and the library's) in their menu colours, and
    // hero 1's second form in a fiery one.
    for (int32_t id = 1; id <= 4; ++id) {
      char path[64];
      std::snprintf(path, sizeof path, "PICTURE/CHARA/%03d.tid", id);
      out.emplace_back(path, sampleCharacterPicture(path, id, false));
    }
    out.emplace_back("PICTURE/CHARA/TRANS/001.tid", sampleCharacterPicture("PICTURE/CHARA/TRANS/001.tid", 1, true));
  }
  for (auto& sheet : sampleInterfaceSheets(volume)) out.push_back(std::move(sheet));
  return out;
}

std::string sampleSharedScriptSource(const std::string& name) {
  // The pop effect: phase 1 while the enemy fades in (variable 7 rises from 0 to 1 over 20 frames),
  // then phase 2, held for a frame so the enemy reads it before the thread ends.
  if (name == "EnemyPop")
    return R"(.export main main
.data kStep float = 0.05
.data kOne float = 1.0
.data kZero float = 0.0
main:
    set T3, 1
    set T7, kZero
rise:
    yield
    addto T7, kStep
    iff T7, 2, kOne, @rise
    set T7, kOne
    set T3, 2
    yield
    return
)";
  // A defeated enemy's end (the field script's "main"): it flattens into the ground and reddens over
  // 20 frames (variables 4 and 5 its horizontal and vertical scale, 7 its green and blue), and is
  // gone once it has no width left.
  if (name == "EnemyDestroy")
    return R"(.export main main
.data kOne float = 1.0
.data kStep float = -0.05
.data kGone float = 0.001
.data kZero float = 0.0
main:
    set T3, 1
    set T4, kOne
    set T5, kOne
    set T7, kOne
shrink:
    yield
    addto T4, kStep
    addto T5, kStep
    addto T7, kStep
    iff T4, 3, kGone, @shrink
    set T4, kZero
    set T5, kZero
    set T7, kZero
    yield
    return
)";
  // The grace period after a battle: follows the player for nFrame frames (the dungeon sets 90 and
  // keeps afMainPos and fAlpha up to date), then ends.
  if (name == "EncountOff")
    return R"(.export main main
.export nFrame nFrame
.export fDistance fDistance
.export fAlpha fAlpha
.export afMainPos afMainPos
.data nFrame int = 90
.data fDistance float = 1.0
.data fAlpha float = 1.0
.data afMainPos float = 0.0, 0.0, 0.0
main:
    if nFrame, 0, 0, @done
    yield
    subto nFrame, 1
    jump @main
done:
    return
)";
  // Save points: "main" hangs the crystal on its work at the point (variables 4 to 6), grown with
  // the point's visibility (7), until the dungeon ends it by setting variable 3 to 1; "mainAction"
  // runs while the point is guided.
  if (name == "Object/Save")
    return R"(.export main main
.export mainAction mainAction
.resource crystal "effect/save.mgp2"
.data self int = -1
main:
    yield
    cmd 253 self, 7, $crystal, self
stand:
    cmd 240 self, 0, 1, T4, T5, T6
    cmd 240 self, 0, 3, T7, T7, T7
    yield
    if T3, 4, 1, @stand
    cmd 230 self, 7
    return
mainAction:
    yield
    if T3, 4, 1, @mainAction
    return
)";
  // Locations: "main" runs while the object is live and "mainAction" while it is guided; the dungeon
  // ends either by setting variable 3 to 1.
  if (name == "Object/Location")
    return R"(.export main main
.export mainAction mainAction
main:
mainAction:
    yield
    if T3, 4, 1, @main
    return
)";
  // The battle's gems and fever crystal hang their model on their own work, kept at the object's
  // place (variables 4 to 6) and scale (7), until they are picked up (the battle sets variable 3 to
  // 1); their pick-up effects run a moment, then report done (variable 3 is 2). While they stand they
  // turn (4 degrees a frame, counted in the thread's own variable 1) and pulse 12 % about their scale
  // twice a turn; while the battle holds them, they hold still.
  if (name.rfind("SGem0", 0) == 0)
    return R"(.export main main
.resource gem "effect/gem.mgp2"
.data self int = -1
.data spin float = 0.0
.data beat float = 0.0
.data size float = 0.0
.data zero float = 0.0
.data one float = 1.0
.data depth float = 0.12
main:
    yield
    cmd 253 self, 7, $gem, self
stand:
    cmd 240 self, 0, 1, T4, T5, T6
    addto T1, 4
    modto T1, 360
    set spin, T1
    cmd 240 self, 0, 2, zero, spin, zero
    add beat, spin, spin
    sin beat, beat
    mul beat, beat, depth
    add beat, beat, one
    mul size, beat, T7
    cmd 240 self, 0, 3, size, size, size
    yield
    if T3, 4, 1, @stand
    cmd 230 self, 7
    return
)";
  if (name == "SGemEffect" || name == "SFeverEffect")
    return R"(.export main main
main:
    wait 20
    set T3, 2
    yield
    return
)";
  // What is not built yet returns at once.
  return ".export main main\nmain:\n    return\n";
}

namespace {

// An upright diamond: four sides meeting at a top and a bottom point, drawn both ways, its middle
// `lift` above the origin.
std::vector<uint8_t> diamondModel(const float (&colour)[3], float halfWidth, float halfHeight, float lift) {
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.cull = 1;
  const float w = halfWidth, top = lift + halfHeight, bottom = lift - halfHeight;
  d.positions = {0, top, 0, 0, bottom, 0, w, lift, 0, 0, lift, w, -w, lift, 0, 0, lift, -w};
  for (uint16_t side = 0; side < 4; ++side) {
    const auto a = static_cast<uint16_t>(2 + side), b = static_cast<uint16_t>(2 + (side + 1) % 4);
    for (uint16_t tip : {uint16_t{0}, uint16_t{1}}) {
      Mgp2WriterTriangle t;
      const uint16_t corners[3] = {tip, a, b};
      for (int j = 0; j < 3; ++j) {
        t.corners[j] = corners[j];
        for (int k = 0; k < 3; ++k) t.colour[j][k] = colour[k];
        t.normal[j][1] = 1.0f;
      }
      d.triangles.push_back(t);
    }
  }
  mesh.triangleCount = static_cast<uint32_t>(d.triangles.size());
  d.meshes.push_back(mesh);
  return writeMgp2(d);
}

}  // namespace

std::vector<uint8_t> sampleGemModel(const float (&colour)[3]) { return diamondModel(colour, 0.1f, 0.15f, 0.0f); }

std::vector<uint8_t> sampleSavePointModel() { return diamondModel(kSampleSavePointColour, 0.3f, 0.6f, 1.2f); }

SampleFiles sampleDatabaseScripts(const std::string& volume) {
  // One script per container, named after its folder.
  auto container = [&](const std::string& folder) {
    std::vector<uint8_t> script;
    std::string error;
    if (!stcm2Assemble(sampleSharedScriptSource(folder), script, error)) return std::vector<uint8_t>{};
    Cl3Document doc;
    const std::string member = folder.substr(folder.rfind('/') + 1) + ".stcm2";
    if (folder.rfind("SGem0", 0) == 0) {
      const bool crystal = folder == "SGem06";
      doc.members.push_back({member, 0, script, {{1, 0}}, {}});
      doc.members.push_back({"effect/gem.mgp2", 1, crystal ? sampleGemModel(kSampleCrystalColour) : sampleGemModel(kSampleGemColour), {}, {}});
    } else if (folder == "Object/Save") {
      doc.members.push_back({member, 0, script, {{1, 0}}, {}});
      doc.members.push_back({"effect/save.mgp2", 1, sampleSavePointModel(), {}, {}});
    } else {
      doc.members.push_back({member, 0, script, {}, {}});
    }
    return writeCl3(doc);
  };
  SampleFiles out;
  if (volume == "SYSTEM") {
    for (const char* name : {"EnemyPop", "EnemyDestroy", "EncountOff", "Object/Save", "Object/Location"})
      out.emplace_back(std::string("global/script/") + name + "/main.CL3", container(name));
  } else if (volume == "GAME") {
    for (const char* name : {"SGem01", "SGem02", "SGem03", "SGem04", "SGem05", "SGem06", "SGemEffect", "SFeverEffect"})
      out.emplace_back(std::string("BATTLE/PARTS/VS/") + name + "/main.CL3", container(name));
  }
  return out;
}

void addDatabaseSample(SampleArchive& archive) {
  for (const auto& [path, bytes] : sampleDatabasePictures(archive.volume())) {
    const bool anim = path.size() > 4 && path.compare(path.size() - 4, 4, ".ssa") == 0;
    archive.add(path, bytes, anim ? "shared animation (ssa)" : "shared picture (TID)");
  }
  for (const auto& [path, bytes] : sampleDatabaseScripts(archive.volume())) archive.add(path, bytes, "shared script (CL3)");
  if (archive.volume() != "SYSTEM") return;
  for (const auto& [path, bytes] : sampleDatabaseFiles()) {
    const bool strings = path.size() > 5 && path.compare(path.size() - 5, 5, ".gstr") == 0;
    archive.add(path, bytes, strings ? "database string file (GST)" : "database table (GBN)");
  }
}

}  // namespace qvtools
