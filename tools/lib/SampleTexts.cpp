#include "SampleTexts.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

// Rows 0 to 7 of each table (the dungeon's are the dungeon writer's).
constexpr const char* kRows[kDbStringFileCount][8] = {
    // Row 3 is the first answer of every question that has a cancel beside it (binding a key in use,
    // saving over a file) and the only answer of the text-language notice.
    {"OK", "Yes", "No", "OK", "Back", "Cancel", "Close", "Return to the title?"},
    // Row 3 captions the skill lists' names.
    {"Menu", "Items", "Equipment", "Skills", "Library", "System", "Save", "Load"},
    {"Shop", "Buy", "Sell", "Buy and equip", "Equip", "Leave", "Come again!", "Welcome!"},
    {"Attack", "Skills", "Items", "Defend", "Escape", "End turn", "Victory", "Defeat"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    // Row 1 heads the world map's place list.
    {"World Map", "Places", "Timekeeper", "Guild", "Library", "Shop", "Talk", "Leave"},
    {"Auto", "Skip", "Log", "Hide", "Voice", "Next", "Back", "Quit"},
    {"Nothing to explain here.", "Use the items the party carries.", "Look after the party.",
     "Change the party's equipment.", "Arrange the party.", "Change the order the party walks in.",
     "Set who stands where in battle.", "Read the library's records."},
};

// Key-guide labels by help id; the icons come with the item (the decide button for 0 to 4 and 83 to
// 86, cancel for 5 to 10, 19 and 76, the d-pad, the sticks, the shoulders, Start and Select).
constexpr const char* kKeyGuide[90] = {
    "Decide",          "Confirm",        "Next",             "Replay voice",   "Open",              // 0-4
    "Back",            "Cancel",         "Leave the area",   "Cancel",         "Skip",              // 5-9
    "Close the list",  "Move",           "Change page",      "Choose",         "Change",            // 10-14
    "Move",            "Change tab",     "Change character", "Change page",    "Skip",              // 15-19
    "Scroll",          "Move",           "Place list",       "Details",        "Sort",              // 20-24
    "Change character", "Switch",        "Menu",             "Help",           "Settings",          // 25-29
    "Details",         "Sort",           "Switch picture",   "Map",            "Remove",            // 30-34
    "Details",         "Details on/off", "Next",             "Skip",           "Change leader",     // 35-39
    "Zoom",            "Scroll",         "Remove all",       "Zoom",           "Scroll",            // 40-44
    "Zoom",            "Scroll",         "Remove",           "Details",        "Equip",             // 45-49
    "Status",          "Camera",         "Turn",             "Turn",           "Zoom",              // 50-54
    "Move the view",   "Start",          "Reset",            "Move",           "Camera",            // 55-59
    "Switch view",     "Sort",           "Choose number",    "Scroll",         "Fewer",             // 60-64
    "More",            "Move",           "Zoom",             "Move",           "Change page",       // 65-69
    "Scroll",          "Zoom",           "Previous",         "Change",         "Change",            // 70-74
    "Move",            "Back",           "Change character", "Remove",         "Move",              // 75-79
    "Camera",          "Menu",           "Details",          "Carry out",      "Take on",           // 80-84
    "Swap",            "Buy",            "Change category",  "Change page",    "Switch",            // 85-89
};

// The camp menu's help lines by help id (the command wheel's entries; 1 to 7 are the rows above).
constexpr std::pair<int32_t, const char*> kHelp[] = {
    {8, "Save, load and change the settings."},
    {9, "Plans that change how the party travels."},
    {10, "Take on, report or give up the guild's missions."},
    {11, "What the library knows of the people you met."},
    {12, "The dungeons you found and what lies in them."},
    {13, "The monsters you met and fought."},
    {14, "How long and how far you have played."},
    {15, "Read the help on what you have seen so far."},
    {16, "Save the journey."},
    {17, "Go on from a saved journey."},
    {18, "Change the sound, the display and the keys."},
    {19, "Leave the game and go back to the title."},
    {20, "Buy goods from the shop."},
    {21, "Sell what the party carries."},
    {22, "Buy equipment and put it on at once."},
    {23, "Change equipment at the counter."},
    {24, "Watch the events you have seen again."},
    {25, "Look at the pictures you have found."},
    {26, "Listen to the music you have heard."},
    {27, "Take on a new mission."},
    {28, "Report a finished mission."},
    {29, "Give up a mission you took on."},
};

// The skill detail: its row labels, the elements, the skill types and the target texts (178
// for a target kind the others do not name; 179 to 182 one or all of the foes or the allies; 183 to
// 189 target kinds 4 to 10).
// The detail pane sets each label at its own indent, which centres a word of its width in the label
// column: about five letters for the short indents, nine for the rows set at the column's edge.
constexpr const char* kSkillLabels[8] = {"Type", "Force", "Target", "Max range", "Area size", "Blows", "Power", "Inflicted"};
// Element 0 is the plain element of ordinary blows; units still resist or fear it (it has its own
// resistance and its own marks over a struck unit), so its name must name an element, not the lack
// of one.
constexpr const char* kElements[5] = {"Neutral", "Fire", "Water", "Wind", "Earth"};
constexpr const char* kSkillTypes[13] = {"Attack", "Strike", "Magic", "Breath", "Support", "Recovery", "Special",
                                         "Counter", "Passive", "Summon", "Transform", "Finisher", "Healing"};
constexpr const char* kSkillTargets[12] = {"Nobody",       "One foe",   "One ally",    "All foes",
                                           "All allies",   "Self",      "A fallen ally", "Everyone",
                                           "An area",      "Random foes", "A line",    "The ground"};

// The play data's row labels, in the screen's row order.
constexpr std::pair<int32_t, const char*> kPlayDataLabels[] = {
    {189, "Play time"},       {215, "Missions cleared"}, {216, "Days passed"},    {190, "Playthroughs"},
    {191, "Times saved"},     {192, "Money earned"},     {193, "Money spent"},    {194, "Battles fought"},
    {195, "Monsters defeated"}, {196, "Escapes"},        {197, "Members knocked out"}, {200, "Highest damage"},
    {201, "Most hits"},       {208, "Damage dealt"},     {209, "Damage taken"},   {210, "Field reactions"},
};

}  // namespace

const char* sampleRowText(int32_t file, int32_t id) {
  if (file < 0 || file >= kDbStringFileCount || id < 0 || id >= 8) return nullptr;
  return kRows[file][id];
}

const char* sampleKeyGuideLabel(int32_t help) { return help >= 0 && help < 90 ? kKeyGuide[help] : nullptr; }

const char* sampleElementName(int32_t element) { return element >= 0 && element < 5 ? kElements[element] : nullptr; }

void addSampleInterfaceTexts(int32_t file, GstDocument& doc) {
  char key[32];
  if (file == kDbStrSystem) {
    for (int32_t help = 0; help < 90; ++help) {
      std::snprintf(key, sizeof key, "IDS_KEYGUIDE_%02d", help);
      // The bar strings its items together as they stand: a space keeps each label off the icons.
      doc.entries.push_back({key, 350 + help, std::string(" ") + kKeyGuide[help] + "  "});
    }
    // The time-leap window's title, its question (the place's name goes where "%s" stands) and the
    // area base's leave question.
    // The save title of a new game, and the item list's tab names by category.
    doc.entries.push_back({"IDS_NEW_GAME_TITLE", 42, "Prologue"});
    static const char* const kTabs[9] = {"Items", "Weapons", "Shields", "Head", "Body", "Hands", "Feet", "Accessories", "Valuables"};
    for (int32_t k = 0; k < 9; ++k) {
      std::snprintf(key, sizeof key, "IDS_ITEM_TAB_%d", k);
      doc.entries.push_back({key, 296 + k, kTabs[k]});
    }
    // The place where a save made on the world map says it was made, which also titles the band over
    // the place list, and the band's title over the people to talk with.
    doc.entries.push_back({"IDS_PLACE_LIST", 28, "World Map"});
    doc.entries.push_back({"IDS_PEOPLE_LIST", 29, "People"});
    doc.entries.push_back({"IDS_TIMELEAP_TITLE", 443, "Time Leap"});
    doc.entries.push_back({"IDS_TIMELEAP_ASK", 444, "Leap through time to %s?"});
    doc.entries.push_back({"IDS_AREA_LEAVE", 445, "Leave this area for the world map?"});
    // The talk reward of a formation: its name goes between the two.
    doc.entries.push_back({"IDS_FORMATION_GOT_HEAD", 348, "Learned the formation \""});
    doc.entries.push_back({"IDS_FORMATION_GOT_TAIL", 349, "\"."});
    // The shop's total after its figure, and the money window's head before the party's money.
    doc.entries.push_back({"IDS_SHOP_TOTAL_TAIL", 12, " G"});
    doc.entries.push_back({"IDS_MONEY_HEAD", 46, "Money"});
    // The play data's play time: hours, minutes and seconds.
    doc.entries.push_back({"IDS_PLAY_TIME", 45, "%u:%02u:%02u"});
    // The skill detail's values: the element's name after its icon, the skill's type and its target.
    for (int32_t k = 0; k < 5; ++k) {
      std::snprintf(key, sizeof key, "IDS_ELEMENT_%d", k);
      doc.entries.push_back({key, 48 + k, kElements[k]});
    }
    for (int32_t k = 0; k < 13; ++k) {
      std::snprintf(key, sizeof key, "IDS_SKILL_TYPE_%d", k);
      doc.entries.push_back({key, 165 + k, kSkillTypes[k]});
    }
    for (int32_t k = 0; k < 12; ++k) {
      std::snprintf(key, sizeof key, "IDS_SKILL_TARGET_%d", k);
      doc.entries.push_back({key, 178 + k, kSkillTargets[k]});
    }
  }
  if (file == kDbStrSystemHelp)
    for (const auto& [id, text] : kHelp) {
      std::snprintf(key, sizeof key, "IDS_HELP_%d", id);
      doc.entries.push_back({key, id, text});
    }
  if (file == kDbStrMenu) {
    // The equipment list's titles on its two pages.
    doc.entries.push_back({"IDS_EQUIP_PAGE_1", 57, "Equipment"});
    doc.entries.push_back({"IDS_EQUIP_PAGE_2", 58, "Accessories"});
    // The sound test's list caption, and the gallery's completion plate before its rate.
    doc.entries.push_back({"IDS_SOUND_TEST_LIST", 36, "Music"});
    // The event viewer's list caption.
    doc.entries.push_back({"IDS_EVENT_VIEWER_LIST", 37, "Events"});
    doc.entries.push_back({"IDS_GALLERY_RATE", 250, "Rate "});
    // The skill detail's head and the labels of its rows.
    doc.entries.push_back({"IDS_SKILL_DETAIL", 65, "Skill details"});
    for (int32_t k = 0; k < 8; ++k) {
      std::snprintf(key, sizeof key, "IDS_SKILL_LABEL_%d", k);
      doc.entries.push_back({key, 69 + k, kSkillLabels[k]});
    }
    // The library's screens: the play data's head and its rows, the dungeon list's head, and the one
    // row a character, dungeon or monster list shows while it has nothing to list.
    doc.entries.push_back({"IDS_PLAY_DATA", 20, "Play Data"});
    for (const auto& [id, label] : kPlayDataLabels) {
      std::snprintf(key, sizeof key, "IDS_PLAY_DATA_%d", id);
      doc.entries.push_back({key, id, label});
    }
    doc.entries.push_back({"IDS_DUNGEON_LIST", 25, "Dungeons"});
    doc.entries.push_back({"IDS_LIBRARY_EMPTY", 220, "Nothing here yet."});
    // The monster information's detail heads: its drops (a drop not obtained yet shows the marks), where
    // it lives and how often it was beaten.
    doc.entries.push_back({"IDS_MONSTER_DROPS", 222, "Drops"});
    doc.entries.push_back({"IDS_MONSTER_DROP_UNKNOWN", 223, "???"});
    doc.entries.push_back({"IDS_MONSTER_DEFEATED", 224, "Defeated"});
    doc.entries.push_back({"IDS_MONSTER_AREA", 226, "Found in"});
  }
  if (file == kDbStrShop) {
    // The item list's column heads in the shop.
    doc.entries.push_back({"IDS_SHOP_HELD", 15, "Held"});
    doc.entries.push_back({"IDS_SHOP_PRICE", 16, "Price"});
  }
  if (file == kDbStrTown) {
    // The world map's dungeon pane caption over its monster list, and the question before entering.
    doc.entries.push_back({"IDS_TOWN_9", 9, "Monsters found here"});
    doc.entries.push_back({"IDS_TOWN_10", 10, "Enter %s?"});
    // The head line of the list of the people to talk with, under its band's title (system text 29).
    doc.entries.push_back({"IDS_TOWN_12", 12, "Talk with"});
  }
}

bool sampleTextIsPlaceholder(const std::string& text) {
  const size_t at = text.find(" text ");
  if (at == std::string::npos || at == 0) return false;
  for (size_t i = 0; i < at; ++i)
    if (!std::isupper(static_cast<unsigned char>(text[i]))) return false;
  for (size_t i = at + 6; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return text.size() > at + 6;
}

}  // namespace qvtools
