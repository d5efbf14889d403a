#pragma once
// The sample's world map and bases: the avatars that stand on the world map (among them a time-leap
// avatar and one that talks), their placement rules, the rules that open dungeon 1 on the world map
// and area 1 with dungeon 2 on its map, and the pictures the bases draw (maps, frame, cursor, symbols,
// cloud shadow), all under GAME.

#include <cstdint>
#include <string>
#include <vector>

#include "database/tables/DbLayouts.h"

namespace qvtools {

class DbRecordDraft;
class SampleArchive;

// The avatar and avatar-message tables as the sample writes them: the game's layouts plus the avatar's
// name text (offset 12) and the message lines (offsets 8 + 4 i).
const DbLayout& sampleAvatarLayout();
const DbLayout& sampleAvtMsgLayout();

// Records and rules, appended to the tables (indexed by table number).
void addSampleWorldRecords(std::vector<std::vector<DbRecordDraft>>& tables);

// Where the sample puts its world symbols, for tests that walk the map.
struct SampleWorldSymbol {
  int32_t avatarId;
  int32_t type;
  int32_t x, y;
};
const std::vector<SampleWorldSymbol>& sampleWorldAvatars();
constexpr int32_t kSampleWorldDungeonX = 512;
constexpr int32_t kSampleWorldDungeonY = 420;
// Dungeon 2 on area 1's map: near where a time leap lands, at the foot of the hills where area 1's
// small map paints the cave's mouth (the library's dungeon screen marks it there, at x / 1280 and
// y / 720 of that map), clear of the river.
constexpr int32_t kSampleAreaDungeonX = 700;
constexpr int32_t kSampleAreaDungeonY = 440;

// Every place the sample puts on a base's map, for tests that look at where they stand: the picture
// of the base's map (whose texels are map coordinates), the area picture number of the small map the
// library's dungeon screen marks a dungeon on (0 for a place that is no dungeon), and the place.
struct SampleMapPlace {
  std::string name;
  std::string baseMap;
  int32_t minimapPicture;
  int32_t x, y;
};
std::vector<SampleMapPlace> sampleMapPlaces();

// The talk window's panel (bank 0 opening, 1 closing; parchment 0xF0E6CC inside a brown rim) and its
// gold cursor, as the archive holds them.
std::vector<uint8_t> sampleTalkPanelAnimation(int32_t bank);
std::vector<uint8_t> sampleTalkPanelSheet();
std::vector<uint8_t> sampleTalkCursorAnimation();
std::vector<uint8_t> sampleTalkCursorSheet();

// The pictures into GAME.
void addWorldSample(SampleArchive& archive);

// "WORLD/frame.tid": the map frame's band with the facility plates (a named plate for each facility
// kind, 186 x 46 at (1 + 187 c, 285 + 47 r)) and the place-name strips (the world base's cell, and
// the area bases' column with a row per area).
constexpr int32_t kSampleWorldFrameWidth = 1024, kSampleWorldFrameHeight = 512;
constexpr int32_t kSampleStripW = 248, kSampleStripH = 40;
constexpr int32_t kSampleWorldStripX = 1, kSampleWorldStripY = 244;
// The guild rank's caption on the frame's top-right piece (texture pixels).
constexpr int32_t kSampleRankCaptionX = 688, kSampleRankCaptionY = 31, kSampleRankCaptionW = 116, kSampleRankCaptionH = 38;
constexpr int32_t kSampleAreaStripX = 290, kSampleAreaStripY = 114, kSampleAreaStripStep = 41;
std::vector<uint8_t> sampleWorldFrameSheet();

}  // namespace qvtools
