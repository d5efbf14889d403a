#include "SampleWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Cl3Writer.h"
#include "CwdWriter.h"
#include "DbTableWriter.h"
#include "Mgp2Writer.h"
#include "SampleData.h"
#include "SampleDatabase.h"
#include "SampleInterfaceArt.h"
#include "SampleWorldMap.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

using T = DbFieldType;

constexpr DbFieldDef kSampleAvatarFields[] = {
    {"id", 0, T::U16},        {"picture", 2, T::U16},  {"symbolKind", 8, T::U16},
    {"bgmWord", 10, T::U16},  {"name", 12, T::Text},   {"talker", 16, T::U32},
};
constexpr DbFieldDef kSampleAvtMsgFields[] = {
    {"id", 0, T::U16},       {"rewardValue", 4, T::U32},   {"line", 8, T::Text, 5},
    {"voice", 29, T::U8, 5}, {"rewardKind", 34, T::U8},    {"requiredEvent", 44, T::U32},
    {"textKind", 48, T::U32},
};

constexpr int32_t kResultAvatar = 10;
constexpr int32_t kResultAreaEntry = 11;
constexpr int32_t kResultDungeonEntry = 13;
constexpr int32_t kResultShopItem = 7;
constexpr int32_t kTalkSet = 10;
constexpr int32_t kTalkFormationSet = 11;
constexpr int32_t kCondMessageHeard = 14;
constexpr int32_t kRewardFormation = 8;
constexpr int32_t kAreaOne = 1;
constexpr int32_t kDungeonWorld = 1;
constexpr int32_t kDungeonArea = 2;
// The area a place on the world map itself stands in.
constexpr int32_t kWorldArea = 5;
// Area 1's own place.
constexpr int32_t kAreaPlaceX = 300, kAreaPlaceY = 300;

DbRecordDraft rule(int32_t table, int32_t trigger, int32_t key, int32_t kind, int32_t r0, int32_t r1, int32_t r2,
                   int32_t r3) {
  DbRecordDraft r = dbDraft(table);
  r.set("trigger", trigger).set("key", key).set("condKind", 0, 0).set("resultKind", kind);
  r.set("result", r0, 0).set("result", r1, 1).set("result", r2, 2).set("result", r3, 3);
  return r;
}

// A 20-byte place block: symbol kind, spare, area, picture, name strip, spare, map x, map y.
std::vector<uint8_t> placeBlock(int32_t kind, int32_t area, int32_t picture, int32_t nameId, int32_t x, int32_t y) {
  std::vector<uint8_t> b(20, 0);
  auto u16 = [&](size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto s32 = [&](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  u16(0, kind);
  u16(4, area);
  u16(6, picture);
  u16(8, nameId);
  s32(12, x);
  s32(16, y);
  return b;
}

std::vector<uint8_t> rgbaTid(const std::string& name, uint32_t w, uint32_t h,
                             uint32_t (*texel)(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed),
                             uint32_t seed) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = w;
  image.height = h;
  image.data.reserve(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = texel(x, y, w, h, seed);
      image.data.insert(image.data.end(), {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                                           static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// A gold ornament hugging a screen corner, (dx, dy) texels in from it: a double line along both
// edges, a diamond where they meet and a faint shade close in; clear beyond, so the map and its
// plates show through the corner pieces.
uint32_t cornerOrnament(float dx, float dy) {
  const auto along = [&](float from, float to, float reach) {
    return (dy >= from && dy < to && dx < reach) || (dx >= from && dx < to && dy < reach);
  };
  if (along(5, 9, 150) || along(13, 15, 96)) return 0xD8C078FFu;
  if (std::fabs(dx - 26) + std::fabs(dy - 26) < 9) return std::fabs(dx - 26) + std::fabs(dy - 26) < 6 ? 0xF0DC98FFu : 0x6A5428FFu;
  const float shade = 1.0f - std::sqrt(dx * dx + dy * dy) / 64.0f;
  return shade > 0.0f ? 0x30241800u | static_cast<uint32_t>(150.0f * shade) : 0u;
}

// The frame sheet's pieces: the top-left corner is cut from (1, 1) .. (289, 105), the top-right from
// x 512 on (the screen's edge lands near x 906), and both bottom corners from (1, 106) .. (289, 202),
// the right one mirrored. Everything else on the sheet is clear under the plates.
uint32_t frameTexel(uint32_t x, uint32_t y, uint32_t, uint32_t, uint32_t) {
  const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
  if (x >= 1 && x < 289 && y >= 1 && y < 106) return cornerOrnament(fx - 1.0f, fy - 1.0f);
  if (x >= 1 && x < 289 && y >= 106 && y < 202) return cornerOrnament(fx - 1.0f, 202.0f - fy);
  if (x >= 512 && x < 906 && y >= 1 && y < 113) return cornerOrnament(906.0f - fx, fy - 1.0f);
  return 0u;
}

}  // namespace

namespace {

// Light words centred on a patch of the cell's own size (so nothing spills onto the next cell), as
// large as the cell allows.
void wordsInCell(std::vector<uint8_t>& data, int32_t sheetW, int32_t x0, int32_t y0, int32_t w, int32_t h,
                 const char* words) {
  int32_t size = h * 26 / 46;
  const int32_t room = w - 16, wide = pictureTextWidth(words, size);
  if (wide > room) size = size * room / wide;
  std::vector<uint8_t> patch(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&data[(static_cast<size_t>(y0 + y) * sheetW + static_cast<size_t>(x0)) * 4], w * 4,
                &patch[static_cast<size_t>(y) * static_cast<size_t>(w) * 4]);
  std::string error;
  drawPictureText(patch, w, h, (w - pictureTextWidth(words, size)) / 2, (h + size * 7 / 10) / 2, size, words,
                  {255, 250, 235}, error);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&patch[static_cast<size_t>(y) * static_cast<size_t>(w) * 4], w * 4,
                &data[(static_cast<size_t>(y0 + y) * sheetW + static_cast<size_t>(x0)) * 4]);
}

}  // namespace

std::vector<uint8_t> sampleWorldFrameSheet() {
  // Wide enough for the area bases' place strips, which start 290 pixels in.
  constexpr int32_t kWide = kSampleWorldFrameWidth, kHigh = kSampleWorldFrameHeight;
  constexpr int32_t kPlateW = 186, kPlateH = 46, kRim = 2;
  TidDocument doc;
  TidWriterImage image;
  image.name = "frame";
  image.width = kWide;
  image.height = kHigh;
  const auto put = [&](size_t at, uint32_t c) {
    for (int k = 0; k < 4; ++k) image.data[at + static_cast<size_t>(k)] = static_cast<uint8_t>(c >> (24 - 8 * k));
  };
  image.data.resize(static_cast<size_t>(kWide) * kHigh * 4);
  for (uint32_t y = 0; y < kHigh; ++y)
    for (uint32_t x = 0; x < kWide; ++x) put((static_cast<size_t>(y) * kWide + x) * 4, frameTexel(x, y, kWide, kHigh, 0));
  const auto plate = [&](int32_t x0, int32_t y0, int32_t w, int32_t h, const char* words) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool rim = x < kRim || y < kRim || x >= w - kRim || y >= h - kRim;
        put((static_cast<size_t>(y0 + y) * kWide + static_cast<size_t>(x0 + x)) * 4, rim ? 0xD8C078FFu : 0x302418F0u);
      }
    wordsInCell(image.data, kWide, x0, y0, w, h, words);
  };
  // By symbol kind: 19 missions, 23 time leap, 22 class change, 21 archive, 20 library, 7 shop.
  static const struct {
    int32_t c, r;
    const char* name;
  } kPlates[] = {{0, 0, "Guild"}, {1, 0, "Time Leap"}, {0, 1, "Class Change"},
                 {1, 1, "Archive"}, {0, 2, "Library"}, {1, 2, "Shop"}};
  for (const auto& p : kPlates) plate(1 + 187 * p.c, 285 + 47 * p.r, kPlateW, kPlateH, p.name);
  // The guild rank's big digits (26 x 40, a pixel apart from (1, 203)): the small digits' block
  // glyphs, eight pixels a block, white on a dark edge.
  for (int32_t d = 0; d < 10; ++d)
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 26; ++x) {
        const int32_t bx = (x - 1) / 8, by = y / 8;
        const bool ink = x >= 1 && x < 25 && sampleDigitBlock(d, bx, by);
        bool edge = false;
        for (int32_t k = 0; k < 9 && !ink; ++k) {
          const int32_t nx = x - 1 + (k % 3 - 1) * 2, ny = y + (k / 3 - 1) * 2;
          edge = edge || (nx >= 0 && nx < 24 && ny >= 0 && ny < 40 && sampleDigitBlock(d, nx / 8, ny / 8));
        }
        put((static_cast<size_t>(203 + y) * kWide + static_cast<size_t>(1 + 27 * d + x)) * 4,
            ink ? 0xFFFFFFFFu : edge ? 0x101010FFu : 0u);
      }
  // The rank's caption on the top-right piece, left of its digits: that piece stretches the texture
  // from x 512 across the screen 1.37 times, so the plate is narrower on the texture than on screen.
  plate(kSampleRankCaptionX, kSampleRankCaptionY, kSampleRankCaptionW, kSampleRankCaptionH, "Rank");
  // The place strips over the frame's top left: the world base's, which names the land as the world's
  // area record does (the place list under it is titled "World Map"), and area 1's (its row is 1).
  plate(kSampleWorldStripX, kSampleWorldStripY, kSampleStripW, kSampleStripH, "Sample World");
  plate(kSampleAreaStripX, kSampleAreaStripY + kSampleAreaStripStep * 1, kSampleStripW, kSampleStripH, "Sample Plains");
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

namespace {

// A ring: the cursor (seed 0 gold, 1 silver).
uint32_t ringTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const float dx = x - w * 0.5f + 0.5f, dy = y - h * 0.5f + 0.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r > w * 0.45f || r < w * 0.3f) return 0;
  return seed == 0 ? 0xFFD040FFu : 0xE0E0F0FFu;
}

// A round badge in a colour of its own per picture number. The symbol's motion stands the picture on
// its foot; the badge keeps a clear foot of a seventh of the picture below it, as a figure's art does,
// so that in a talk, whose speaker stands 14 pixels below its 144-pixel backdrop, the badge stays on
// the backdrop.
uint32_t symbolTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const float dx = x - w * 0.5f + 0.5f, dy = y - h * 0.44f + 0.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r > w * 0.41f) return 0;
  if (r > w * 0.34f) return 0x202020FFu;
  const uint32_t red = (seed * 53) % 200 + 40, green = (seed * 97) % 200 + 40, blue = (seed * 31) % 200 + 40;
  return (red << 24) | (green << 16) | (blue << 8) | 0xFFu;
}

// A soft grey blob, the cloud shadow.
uint32_t cloudTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t) {
  const float dx = (x - w * 0.5f) / (w * 0.5f), dy = (y - h * 0.5f) / (h * 0.5f);
  const float d = 1.0f - (dx * dx + dy * dy);
  const uint32_t a = d <= 0.0f ? 0u : static_cast<uint32_t>(d * 90.0f);
  return 0x10101000u | a;
}

constexpr int32_t kDungeonPicture = 100;

// One part showing the whole w x h sheet about its origin (in sheet pixels), drawn w x h at scale 1,
// its scale going from `scale` to `scale` x `pulse` at the middle frame and back; it plays once and
// ends. Source rectangles count in units of two texels, so the part is half the sheet's size, shown
// twice as large.
std::vector<uint8_t> sheetSsa(const char* name, int32_t w, int32_t h, int32_t originX, int32_t originY, uint32_t frames,
                              float scale, float pulse) {
  SsaWriterDocument d;
  d.frameCount = frames;
  d.fps = 30;
  const float s = static_cast<float>(d.scale) * 2.0f;
  d.parts.push_back(ssaWriterRoot());
  SsaWriterPart part = ssaWriterPart(name, 0, -1, {0, 0, w / 2, h / 2}, originX / 2, originY / 2);
  part.values[kSsaPrio] = ssaWriterConstant(0);
  const int32_t from = static_cast<int32_t>(std::lround(scale * s));
  const int32_t mid = static_cast<int32_t>(std::lround(scale * pulse * s));
  const int32_t half = static_cast<int32_t>(frames / 2), last = static_cast<int32_t>(frames);
  part.values[kSsaScaX] = {0, 10000, {{0, from, kSsaLinear, {}}, {half, mid, kSsaLinear, {}}, {last, from, kSsaHold, {}}}};
  part.values[kSsaScaY] = part.values[kSsaScaX];
  d.parts.push_back(part);
  return writeSsa(d);
}

// The talk window's panel: parchment under the dark name and line, a brown rim.
uint32_t panelTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t) {
  const bool rim = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
  return rim ? 0x6A4A2AFFu : 0xF0E6CCFFu;
}

// A white disc: the speech balloon and the talk cursor (seed 1 gold).
uint32_t discTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const float dx = (x + 0.5f - w * 0.5f) / (w * 0.5f), dy = (y + 0.5f - h * 0.5f) / (h * 0.5f);
  if (dx * dx + dy * dy > 1.0f) return 0;
  return seed == 1 ? 0xFFD040FFu : 0xF8F8F8F0u;
}

// A small pale leaf: the animations along the screen edges.
uint32_t leafTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t) {
  const float dx = (x + 0.5f - w * 0.5f) / (w * 0.5f), dy = (y + 0.5f - h * 0.5f) / (h * 0.5f);
  return dx * dx * 2.0f + dy * dy * 0.7f > 1.0f ? 0u : 0xB8E0A0C0u;
}

// A gold four-pointed star: the spark that introduces a symbol.
std::vector<uint8_t> appearStar() {
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.triangleCount = 4;
  mesh.cull = 1;
  d.meshes.push_back(mesh);
  d.positions = {0, 0, 0, 0, -60, 0, 12, 0, 0, 0, 60, 0, -12, 0, 0, 60, 0, 0, 0, 12, 0, -60, 0, 0, 0, -12, 0};
  for (const auto& corners : {std::vector<uint16_t>{0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 7, 8}}) {
    Mgp2WriterTriangle t;
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = corners[static_cast<size_t>(j)];
      t.colour[j][0] = 1.0f;
      t.colour[j][1] = 0.85f;
      t.colour[j][2] = 0.3f;
      t.normal[j][2] = 1.0f;
    }
    d.triangles.push_back(t);
  }
  return writeMgp2(d);
}

// The appear effect: the star grows, turns and fades over 90 frames, then its work ends.
std::vector<uint8_t> appearContainer() {
  constexpr int32_t kFrames = 90;
  CwdDocument d;
  CwdWriterEntry e;
  e.kind = 1;      // 2D node
  e.name = "appear_star";
  e.flags = 0x9;  // start-up entry that ends with its animation
  auto key = [](int32_t frame, float a, float b, float c) {
    CwdWriterKey k;
    k.frame = frame;
    k.values[0] = a;
    k.values[1] = b;
    k.values[2] = c;
    return k;
  };
  e.tracks[1] = {key(0, 0, 0, 0), key(kFrames, 0, 0, 3.14159265f)};
  e.tracks[2] = {key(0, 0.2f, 0.2f, 1), key(kFrames, 1.5f, 1.5f, 1)};
  e.tracks[4] = {key(0, 1, 0, 0), key(kFrames, 0, 0, 0)};
  e.events.push_back({0, 3, CwdEventArgs{}.i32(60, 0).i32(64, 0)});
  d.entries.push_back(e);
  d.resources.push_back({"effect/appear_star.mgp2", 0});
  Cl3Document c;
  c.members.push_back({"scene/appear.cwd", 1, writeCwd(d), {{1, 0}}, {}});
  c.members.push_back({"effect/appear_star.mgp2", 2, appearStar(), {}, {}});
  return writeCl3(c);
}

}  // namespace

const DbLayout& sampleAvatarLayout() {
  static const DbLayout layout{"stAvatar", 20, kSampleAvatarFields, std::size(kSampleAvatarFields)};
  return layout;
}

const DbLayout& sampleAvtMsgLayout() {
  static const DbLayout layout{"stAvtMsg", 72, kSampleAvtMsgFields, std::size(kSampleAvtMsgFields)};
  return layout;
}

const std::vector<SampleWorldSymbol>& sampleWorldAvatars() {
  // Avatar types 0..11 and 14..19 (symbol kinds 6..17 and 18..23): the talker (type 2) left of the
  // dungeon, the time leap (type 19) right of it and the class change (type 18) further right, the
  // others in a row above and a row below, all on the land the map's sea surrounds. A facility's
  // plate hangs under its foot from 99 pixels left of it to 87 right: facilities in one row stand
  // 200 apart, and the symbols beside them 100 apart on the same line, above the plates.
  static const std::vector<SampleWorldSymbol> avatars = [] {
    std::vector<SampleWorldSymbol> out;
    out.push_back({20, 2, 330, 420});
    out.push_back({21, 19, 700, 420});
    int32_t id = 22, n = 0;
    static const int32_t kUpperY[] = {232, 246, 226, 240, 230, 222, 242, 230};
    for (int32_t type : {0, 1, 3, 4, 5, 6, 7, 8}) {
      out.push_back({id++, type, 120 + 112 * n, kUpperY[n]});
      ++n;
    }
    // Painter, Bard, Elder, Gatekeeper, then the guild, the library and the archive.
    static const int32_t kLower[][3] = {{9, 100, 664}, {10, 200, 688}, {11, 300, 662}, {14, 400, 676},
                                        {15, 500, 680}, {16, 700, 680}, {17, 900, 680}};
    for (const auto& [type, x, y] : kLower) out.push_back({id++, type, x, y});
    out.push_back({id++, 18, 910, 420});
    return out;
  }();
  return avatars;
}

std::vector<SampleMapPlace> sampleMapPlaces() {
  std::vector<SampleMapPlace> out;
  out.push_back({"Sample Cave 1", "WORLD/MAP/001.tid", kWorldArea, kSampleWorldDungeonX, kSampleWorldDungeonY});
  out.push_back({"Sample Cave 2", "AREA/MAP/001.tid", kAreaOne, kSampleAreaDungeonX, kSampleAreaDungeonY});
  for (const SampleWorldSymbol& s : sampleWorldAvatars())
    out.push_back({"avatar " + std::to_string(s.avatarId), "WORLD/MAP/001.tid", 0, s.x, s.y});
  return out;
}

void addSampleWorldRecords(std::vector<std::vector<DbRecordDraft>>& tables) {
  static const char* const kTypeNames[20] = {"Guard",   "Merchant",  "Storyteller", "Smith",   "Healer",
                                             "Scholar", "Ferryman",  "Innkeeper",   "Farmer",  "Painter",
                                             "Bard",    "Elder",     "Traveller",   "Hermit",  "Gatekeeper",
                                             "Guild",   "Librarian", "Archivist",   "Trainer", "Timekeeper"};
  for (const SampleWorldSymbol& s : sampleWorldAvatars()) {
    DbRecordDraft a(sampleAvatarLayout());
    a.set("id", s.avatarId).set("picture", s.avatarId).set("symbolKind", s.type).setText("name", kTypeNames[s.type]);
    tables[kDbAvatar].push_back(a);
    const int32_t where = (s.x << 16) | s.y;
    if (s.type != 2) {
      tables[kDbAvtDec].push_back(rule(kDbAvtDec, 1, 0, kResultAvatar, s.avatarId, 0, where, 0));
      continue;
    }
    // The Storyteller speaks its first set until it has been heard, then its second.
    for (int32_t heard = 0; heard <= 1; ++heard) {
      DbRecordDraft r = rule(kDbAvtDec, 1, 0, kResultAvatar, s.avatarId, heard == 0 ? kTalkSet : kTalkFormationSet, where, 0);
      r.set("condKind", kCondMessageHeard, 0).set("condA", kTalkSet, 0).set("condB", heard, 0).set("condC", 0, 0);
      tables[kDbAvtDec].push_back(r);
    }
  }
  DbRecordDraft m(sampleAvtMsgLayout());
  m.set("id", kTalkSet).set("textKind", 1).setText("line", "The roads are safe again.", 0);
  m.setText("line", "Try the cave in the middle of the map.", 1).set("rewardKind", 9).set("rewardValue", 5);
  tables[kDbAvtMsg].push_back(m);
  // The second set teaches the party its second formation, the wedge.
  DbRecordDraft wedge(sampleAvtMsgLayout());
  wedge.set("id", kTalkFormationSet).set("textKind", 1).setText("line", "Slimes come at a line from the side.", 0);
  wedge.setText("line", "Stand in a wedge and meet them point first.", 1);
  wedge.set("rewardKind", kRewardFormation).set("rewardValue", kSampleWedgeFormation);
  tables[kDbAvtMsg].push_back(wedge);

  // The Merchant sells item 1, the sword (106) and the shield (108) from the first visit to the world
  // base: "buy and equip" finds a weapon and a piece of armour for every hero.
  for (int32_t item : {1, 106, 108}) tables[kDbDecision].push_back(rule(kDbDecision, 1, 0, kResultShopItem, item, 0, 0, 0));
  // Area 1 opens from the world map; dungeon 1 stands on the world map, dungeon 2 on area 1's.
  tables[kDbDecision].push_back(rule(kDbDecision, 1, 0, kResultAreaEntry, kAreaOne, 1, 0, 0));
  tables[kDbDecision].push_back(rule(kDbDecision, 1, 0, kResultDungeonEntry, kDungeonWorld, 1, 0, 0));
  tables[kDbDecision].push_back(rule(kDbDecision, 2, kAreaOne, kResultDungeonEntry, kDungeonArea, 1, 0, 0));
  for (DbRecordDraft& d : tables[kDbDungeon]) {
    const int32_t id = d.bytes()[0] | (d.bytes()[1] << 8);
    if (id == kDungeonWorld)
      d.setBytes(4, placeBlock(4, kWorldArea, kDungeonPicture, 0, kSampleWorldDungeonX, kSampleWorldDungeonY));
    if (id == kDungeonArea)
      d.setBytes(4, placeBlock(4, kAreaOne, kDungeonPicture + 1, 0, kSampleAreaDungeonX, kSampleAreaDungeonY));
  }
  for (DbRecordDraft& a : tables[kDbArea]) a.setBytes(4, placeBlock(1, kAreaOne, 1, 0, kAreaPlaceX, kAreaPlaceY));
  // The world map's own area record: its name, and the small map the library's dungeon screen shows
  // for a dungeon that stands on the world map. No decision opens it, so it is no place to go to.
  DbRecordDraft world = dbDraft(kDbArea);
  world.set("id", kWorldArea).set("picture", kWorldArea).setText("name", "Sample World");
  world.setBytes(4, placeBlock(1, kWorldArea, kWorldArea, 0, 0, 0));
  tables[kDbArea].push_back(world);
}

// The panel is placed at (312, 415): its origin sits 56 pixels down its left edge so that it spans
// the name (from y 369) and the line (from y 404), with the cursor at its lower right.
std::vector<uint8_t> sampleTalkPanelAnimation(int32_t bank) {
  return sheetSsa("talkwin", 480, 96, 0, 56, 12, 1.0f, bank == 0 ? 1.05f : 0.9f);
}
std::vector<uint8_t> sampleTalkPanelSheet() { return rgbaTid("talkwin", 480, 96, panelTexel, 0); }
std::vector<uint8_t> sampleTalkCursorAnimation() { return sheetSsa("talk_cursor", 16, 16, 8, 8, 30, 1.0f, 1.3f); }
std::vector<uint8_t> sampleTalkCursorSheet() { return rgbaTid("talk_cursor", 16, 16, discTexel, 1); }

void addWorldSample(SampleArchive& archive) {
  archive.add("WORLD/MAP/001.tid", writeRgbaTid("world_map", 1024, 768, sampleWorldMapPicture(1024, 768, 1024, 768)),
              "world map picture (TID)");
  archive.add("AREA/MAP/001.tid", writeRgbaTid("area_map", 1024, 768, sampleAreaMapPicture(1024, 768)), "area 1 map picture (TID)");
  // The small map spans the 1280 x 720 the library's dungeon screen marks places in.
  archive.add("AREA/MINIMAP/005.tid", writeRgbaTid("minimap005", 758, 502, sampleWorldMapPicture(758, 502, 1280, 720)),
              "the world's small map (TID)");
  archive.add("WORLD/frame.tid", sampleWorldFrameSheet(), "map frame with the facility plates (TID)");
  archive.add("WORLD/mapEffect01.tid", rgbaTid("cloud", 64, 64, cloudTexel, 0), "cloud shadow (TID)");
  archive.add("WORLD/EFFECT/CAppear/main.CL3", appearContainer(), "symbol appear effect (CL3 with a CWD)");
  for (uint32_t n = 0; n < 2; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "WORLD/CURSOR/tex_c%02u.tid", n);
    archive.add(path, rgbaTid(path, 64, 64, ringTexel, n), "world cursor (TID)");
  }
  archive.add("WORLD/CURSOR/motion.ssa", sheetSsa("cursor", 64, 64, 32, 32, 40, 1.0f, 1.1f), "world cursor animation (ssa)");
  for (uint32_t n = 1; n <= 5; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "WORLD/BG_ANIME/wbg_anime%02u.ssa", n);
    archive.add(path, sheetSsa("leaf", 16, 16, 8, 8, 20 + 10 * n, 1.0f, 1.0f + 0.2f * static_cast<float>(n)),
                "edge animation (ssa)");
  }
  archive.add("WORLD/BG_ANIME/tex01.tid", rgbaTid("wbg_tex01", 16, 16, leafTexel, 0), "edge animation sheet (TID)");
  // Symbol motions: 0 shown, 4 and 5 the start and end of a talk; all show the symbol's own picture.
  for (uint32_t n = 0; n < 6; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "SYMBOL/MOTION/%03u.ssa", n);
    archive.add(path, sheetSsa("symbol", 64, 64, 32, 64, n == 0 ? 12 : 20, 1.6f, n >= 4 ? 1.15f : 1.0f),
                "map symbol motion (ssa)");
  }
  archive.add("SYMBOL/talkwin_00.ssa", sampleTalkPanelAnimation(0), "talk window opening (ssa)");
  archive.add("SYMBOL/talkwin_01.ssa", sampleTalkPanelAnimation(1), "talk window closing (ssa)");
  archive.add("SYMBOL/talkwin.tid", sampleTalkPanelSheet(), "talk window panel (TID)");
  archive.add("SYMBOL/talk_cursor.ssa", sampleTalkCursorAnimation(), "talk cursor (ssa)");
  archive.add("SYMBOL/talk_cursor.tid", sampleTalkCursorSheet(), "talk cursor sheet (TID)");
  archive.add("SYMBOL/balloon.ssa", sheetSsa("balloon", 48, 40, 24, 40, 30, 1.0f, 1.1f), "symbol balloon (ssa)");
  archive.add("SYMBOL/balloon.tid", rgbaTid("balloon", 48, 40, discTexel, 0), "symbol balloon sheet (TID)");
  std::vector<int32_t> pictures{kDungeonPicture, kDungeonPicture + 1};
  for (const SampleWorldSymbol& s : sampleWorldAvatars()) pictures.push_back(s.avatarId);
  for (int32_t p : pictures) {
    char path[64];
    std::snprintf(path, sizeof path, "SYMBOL/TEXTURE/%03d.tid", p);
    archive.add(path, rgbaTid(path, 64, 64, symbolTexel, static_cast<uint32_t>(p)), "map symbol (TID)");
  }
}

}  // namespace qvtools
