/*
 * Reads a dungeon's ground model by node name and fills the map's tables. The marker readers probe
 * fixed names such as "save01" or "warpA01" and append what they find, while rdBuildPlacements
 * walks the whole string table, decodes type, id and variant from each name and stores a record at
 * the slot its id selects. Both reach the model through the two callbacks of RdGround, so they
 * work the same over a file image or another source. Placements whose bit is set in the saved
 * state are left out, and the grids are built last because their cell sizes come from the finished
 * bounds. The tables must be released with the allocator that built them.
 */
#include "game/dungeon/DungeonMarkers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Access.h"

namespace {

// A damaged file's string table has no natural end we trust beyond this.
constexpr uint32_t kRdmMaxStrings = 1u << 16;
// Bounds the climb to the root, so a file whose parent links form a loop cannot hang it.
constexpr int32_t kRdmMaxNodeDepth = 64;
constexpr float kRdmTreasureRaise = 1.9f;
// How far, in world units, a placement reaches beyond its own position when it is listed in cells.
// The wider reach of "break" (3) and "gimmick" (5) puts them in more cells than the others.
constexpr float kRdmMargin[kRdPlaceTypeCount] = {0, 1, 1, 1, 3, 1, 1, 5};
// Indexed by placement type, like the tables around it. rdPlacementTypeOf takes the first prefix
// that matches, so no entry may begin with an earlier one; "ex_coin" and "coin" do not clash
// because the match starts at the name's first character.
const char* const kRdmPrefix[kRdPlaceTypeCount] = {"none", "treas", "gatherA", "gatherB", "break",
                                                   "coin", "ex_coin", "gimmick"};

// Taken bitmap of each placement type (types 1 and 2 both test gatherA).
constexpr size_t kRdmTakenOf[kRdPlaceTypeCount] = {0, kRdTakenGatherA, kRdTakenGatherA, kRdTakenGatherB,
                                                  kRdTakenBreak, kRdTakenCoin, kRdTakenExCoin, kRdTakenGimmick};
// Size of each type's bitmap in bits. An id at or past it tests as not taken, so such a placement
// is built whatever the state holds.
constexpr uint32_t kRdmTakenBits[kRdPlaceTypeCount] = {0, 128, 128, 128, 128, 256, 32, 32};

// ---- Ground over a file image ----

const char* rdmImageName(const void* ctx, uint32_t i) {
  const auto* image = static_cast<const Ism2Image*>(ctx);
  // The null past the limit is also what ends the name walks in rdCountBreakVariants and
  // rdBuildPlacements.
  return i < kRdmMaxStrings ? ism2FileGetString(*image, i) : nullptr;
}

// Gives a node's position and third axis in model space by multiplying its local matrix with those
// of its ancestors, nearest parent first. Returns false, with the outputs untouched, when the name
// is not in the string table or no node uses it.
bool rdmImageNode(const void* ctx, const char* name, float pos[3], float axis[3]) {
  const auto* image = static_cast<const Ism2Image*>(ctx);
  const int32_t key = ism2FileFindString(*image, name);
  if (key < 0) return false;
  const Ism2Block list = ism2FileFindSection(*image, kIsm2SectionNodes);
  Ism2Block node = ism2NodeListFindNode(list, static_cast<uint32_t>(key));
  if (!node) return false;
  Matrix44 m{};
  for (int32_t k = 0; k < 4; ++k) m.m[k][k] = 1.0f;
  ism2NodeGetLocalMatrix(node, &m);
  // Row vectors: a parent's matrix applies after its child's.
  for (int32_t depth = 0; depth < kRdmMaxNodeDepth; ++depth) {
    node = ism2NodeGetParent(node);
    if (!node) break;
    Matrix44 p{};
    for (int32_t k = 0; k < 4; ++k) p.m[k][k] = 1.0f;
    ism2NodeGetLocalMatrix(node, &p);
    Matrix44 out{};
    p.Multiply(&out, m);
    m = out;
  }
  // With row vectors the translation is row 3 and the local z axis is row 2. The axis is not
  // normalised, so it still carries the scale of the node and its parents; rdmAddMarker takes a
  // marker's size from its length.
  for (int32_t k = 0; k < 3; ++k) {
    pos[k] = m.m[3][k];
    axis[k] = m.m[2][k];
  }
  return true;
}

// A source without a node callback behaves like a model that lacks the node, so the readers need
// no check of their own.
bool rdmNode(const RdGround& g, const char* name, float pos[3], float axis[3]) {
  return g.node != nullptr && name != nullptr && g.node(g.ctx, name, pos, axis);
}

float rdmLength(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The reason may sit in a buffer on the caller's stack, as in rdBuildPlacements, so a callback
// that keeps it must copy the text.
void rdmSkip(const RdMapContext& c, const char* name, const char* reason) {
  QV_LOG_WARN("dungeon map: \"%s\" skipped: %s", name, reason);
  if (c.skipped != nullptr) c.skipped(c.user, name, reason);
}

// Appends a marker from a node; false when the node is absent or the table is full.
bool rdmAddMarker(RdMapTables* t, int32_t table, const RdGround& g, const char* name, uint32_t kind, uint32_t data,
                  uint32_t extra) {
  // A reference into the table's counter: the record is written at the old count and the count
  // then grows, so a failed lookup leaves both unchanged.
  uint32_t& n = t->markerCount[table];
  if (n >= static_cast<uint32_t>(kRdMarkerCapacity[table])) return false;
  MarkerRecord r{};
  if (!rdmNode(g, name, r.position, r.axis)) return false;
  r.flags = 1;
  r.kind = kind;
  r.data = data;
  r.extra = extra;
  r.size = rdmLength(r.axis);
  rdMarkerTable(t, table)[n++] = r;
  return true;
}

// Clears the full capacity and not just the used entries, so a reader that finds fewer markers
// than last time leaves no old ones behind.
void rdmClearTable(RdMapTables* t, int32_t table) {
  std::memset(rdMarkerTable(t, table), 0, sizeof(MarkerRecord) * static_cast<size_t>(kRdMarkerCapacity[table]));
  t->markerCount[table] = 0;
}

bool rdmHasNode(const RdGround& g, const char* name) {
  float p[3];
  float a[3];
  return rdmNode(g, name, p, a);
}

// Where the 3-character variant starts after the id and one separator.
size_t rdmVariantAt(uint32_t type) { return std::strlen(kRdmPrefix[type]) + (type == kRdPlaceTreasure ? 3 : 4); }
// Must agree with rdmVariantAt, which counts these digits plus one separator. In "treas07_012" the
// id is the 2 characters at offset 5 and the variant starts at 5 + 3 = 8; in "break015_002" the id
// is 3 characters at offset 5 and the variant starts at 9.
size_t rdmIdDigits(uint32_t type) { return type == kRdPlaceTreasure ? 2 : 3; }

// A context must supply both alloc and free or neither, since a block from one allocator cannot be
// released by the other.
void* rdmAlloc(const RdMapContext& c, size_t bytes) { return c.alloc != nullptr ? c.alloc(bytes) : std::malloc(bytes); }
void rdmFree(const RdMapContext& c, void* p) {
  if (p == nullptr) return;
  if (c.free != nullptr) {
    c.free(p);
  } else {
    std::free(p);
  }
}

// The cells [first, last] (empty when first > last) whose index c satisfies
// floor((p - margin - min) / cell) <= c <= floor((p + margin - min) / cell); a zero cell size covers
// every cell. Anything a file holds (NaN, infinities) gives an empty or a clamped span.
struct RdmSpan {
  int32_t first;
  int32_t last;
};

// For example, with min 0, a cell of 10 and a margin of 1, p = 19.5 gives floor(1.85) = 1 and
// floor(2.05) = 2, so the placement is listed in cells 1 and 2.
RdmSpan rdmSpan(float p, float margin, float min, float cell) {
  constexpr float kLastCell = static_cast<float>(kRdGridCells - 1);
  // The extent is zero when a type's placements share one coordinate, for instance when there is
  // just one; dividing by it would give no usable index.
  if (cell == 0.0f) return RdmSpan{0, kRdGridCells - 1};
  const float lo = std::floor((p - margin - min) / cell);
  const float hi = std::floor((p + margin - min) / cell);
  // Written as a negated comparison so that a NaN on either side also ends here, as the empty span
  // 1..0.
  if (!(lo <= hi)) return RdmSpan{1, 0};
  // Clamped while still a float, because converting an out-of-range float to an integer is
  // undefined. A span wholly past the last cell gets first = kRdGridCells, and one wholly before
  // cell 0 gets last = -1; both come out empty.
  const int32_t first = lo <= 0.0f ? 0 : (lo > kLastCell ? kRdGridCells : static_cast<int32_t>(lo));
  const int32_t last = hi >= kLastCell ? kRdGridCells - 1 : (hi < 0.0f ? -1 : static_cast<int32_t>(hi));
  return RdmSpan{first, last};
}

// The grid has a single layer in height, so this only asks whether the placement, widened by its
// margin, touches layer 0. A flat map has no layer height and accepts everything.
bool rdmInHeight(const PlacementGrid& grid, const PlacementRecord& r, float margin) {
  if (grid.cellHeight == 0.0f) return true;
  return std::floor((r.position[1] - margin - grid.min[1]) / grid.cellHeight) < 1.0f &&
         std::floor((r.position[1] + margin - grid.min[1]) / grid.cellHeight) >= 0.0f;
}

// Each placement is listed in the rectangle of cells its margin reaches, cell by cell (x-major) and
// in id order within a cell. Built from each placement's rectangle rather than by testing every
// placement slot against every cell, so a map costs what it lists, not capacity x 1024.
void rdmBuildGrid(RdMapTables* t, uint32_t type, const RdMapContext& c) {
  PlacementGrid& grid = t->grids[type];
  const PlacementRecord* list = rdPlacementList(t, type);
  const uint32_t cap = kRdPlacementCapacity[type];
  // A type without placements still has its inverted starting bounds, so its extents are negative
  // here. That does no harm to the lists, because no slot has its flag set and nothing is measured
  // against them.
  for (int32_t k = 0; k < 3; ++k) grid.extent[k] = grid.max[k] - grid.min[k];
  grid.cellX = grid.extent[0] / kRdGridCells;
  grid.cellHeight = grid.extent[1];
  grid.cellZ = grid.extent[2] / kRdGridCells;
  const float margin = kRdmMargin[type];
  struct Reach {
    uint16_t id;
    RdmSpan x, z;
  };
  Reach reach[256];
  static_assert(sizeof reach / sizeof reach[0] >= 256, "every placement list fits");
  uint32_t reaching = 0;
  // Counted first, so the list gets exactly its size whatever the map holds.
  uint32_t total = 0;
  // Slots are visited in id order and the fill below keeps that order, which is what sorts the ids
  // within each cell.
  for (uint32_t i = 0; i < cap && i < 256; ++i) {
    if ((list[i].flags & 1u) == 0 || !rdmInHeight(grid, list[i], margin)) continue;
    const RdmSpan x = rdmSpan(list[i].position[0], margin, grid.min[0], grid.cellX);
    const RdmSpan z = rdmSpan(list[i].position[2], margin, grid.min[2], grid.cellZ);
    if (x.first > x.last || z.first > z.last) continue;
    reach[reaching++] = Reach{static_cast<uint16_t>(i), x, z};
    // A placement spanning 2 cells in x and 3 in z adds 6 entries, one for each cell that will
    // list it.
    total += static_cast<uint32_t>((x.last - x.first + 1) * (z.last - z.first + 1));
  }
  // Only reported: the list is allocated at its real size, so it is still built in full.
  if (total > kRdGridScratchEntries)
    QV_LOG_WARN("dungeon map: the %s grid lists %u entries, more than the %u a 32,768-byte scratch holds",
                kRdmPrefix[type], total, kRdGridScratchEntries);
  if (total > 0xFFFFu) {
    // Cell starts are 16-bit: a list this long cannot be addressed. Nothing is listed.
    QV_LOG_WARN("dungeon map: the %s grid is too large to index; it stays empty", kRdmPrefix[type]);
    total = 0;
  }
  grid.indices = total != 0 ? static_cast<uint16_t*>(rdmAlloc(c, sizeof(uint16_t) * total)) : nullptr;
  if (total != 0 && grid.indices == nullptr) {
    QV_LOG_WARN("dungeon map: no memory for the %s grid", kRdmPrefix[type]);
    total = 0;
  }
  grid.indexCount = total;
  // Done before the early return, so an empty grid has a count of zero in every cell and its null
  // index list is not needed.
  std::memset(grid.cells, 0, sizeof grid.cells);
  if (total == 0) return;
  // First pass: counts the entries of each cell, so that the running sum below can give each cell
  // its own stretch of the index list.
  for (uint32_t r = 0; r < reaching; ++r)
    for (int32_t cx = reach[r].x.first; cx <= reach[r].x.last; ++cx)
      for (int32_t cz = reach[r].z.first; cz <= reach[r].z.last; ++cz) ++grid.cells[cx][cz].count;
  uint32_t at = 0;
  for (auto& row : grid.cells) {
    for (PlacementCell& cell : row) {
      // Counts of 2, 0 and 3 give starts of 0, 0 and 2: an empty cell keeps start 0, which means
      // nothing without a count. The narrowing holds because the total was limited to 0xFFFF
      // above.
      cell.first = cell.count != 0 ? static_cast<uint16_t>(at) : 0;
      at += cell.count;
    }
  }
  // The counts are filled again as the ids go in.
  for (auto& row : grid.cells)
    for (PlacementCell& cell : row) cell.count = 0;
  for (uint32_t r = 0; r < reaching; ++r) {
    for (int32_t cx = reach[r].x.first; cx <= reach[r].x.last; ++cx) {
      for (int32_t cz = reach[r].z.first; cz <= reach[r].z.last; ++cz) {
        PlacementCell& cell = grid.cells[cx][cz];
        // The count doubles as the write position within the cell and is back at its first-pass
        // value once all ids are in.
        grid.indices[cell.first + cell.count++] = reach[r].id;
      }
    }
  }
}

}  // namespace

// The ground keeps a plain pointer to the image, so the image must outlive it. The callbacks are
// set only for a real image.
RdGround rdGroundOfImage(const Ism2Image* image) {
  RdGround g;
  g.ctx = image;
  if (image != nullptr) {
    g.name = rdmImageName;
    g.node = rdmImageNode;
  }
  return g;
}

// Casting const away is sound here because the caller's own table is not const; the lookup itself
// stays in one place.
MarkerRecord* rdMarkerTable(RdMapTables* t, int32_t table) {
  return const_cast<MarkerRecord*>(rdMarkerTable(static_cast<const RdMapTables*>(t), table));
}

const MarkerRecord* rdMarkerTable(const RdMapTables* t, int32_t table) {
  if (t == nullptr) return nullptr;
  switch (table) {
    case kRdMarkSave: return t->save;
    case kRdMarkEntrance: return t->entrance;
    case kRdMarkExit: return t->exit;
    case kRdMarkLocation: return t->location;
    case kRdMarkEffect: return t->effect;
    case kRdMarkWarp: return t->warp;
    case kRdMarkFlag: return t->flag;
    default: return nullptr;
  }
}

// All types share one array, laid end to end in type order. A type's list starts after the
// capacities of the types before it, and within a list the index is the placement's id. The none
// type and unknown types give null.
const PlacementRecord* rdPlacementList(const RdMapTables* t, uint32_t type) {
  if (t == nullptr || type == kRdPlaceNone || type >= kRdPlaceTypeCount) return nullptr;
  uint32_t at = 0;
  for (uint32_t k = 1; k < type; ++k) at += kRdPlacementCapacity[k];
  return t->placements + at;
}
PlacementRecord* rdPlacementList(RdMapTables* t, uint32_t type) {
  return const_cast<PlacementRecord*>(rdPlacementList(static_cast<const RdMapTables*>(t), type));
}

const char* rdPlacementPrefix(uint32_t type) { return type < kRdPlaceTypeCount ? kRdmPrefix[type] : "none"; }

// Bit n lies in byte n / 8 at position n % 8, lowest bit first: n = 13 is mask 0x20 of byte 1. A
// null state or an n outside the bitmap reads as not taken.
bool rdTakenTest(const uint8_t* state, size_t bitmap, uint32_t bits, uint32_t n) {
  return state != nullptr && n < bits && (state[bitmap + n / 8] & (1u << (n % 8))) != 0;
}

bool dungeonStateTestFoundBit(const DungeonState* state, int32_t n) {
  return state != nullptr && n >= 0 && rdTakenTest(state->raw, kRdTakenCoin, 256, static_cast<uint32_t>(n));
}

// Needs all 256 bits, although a map may hold fewer coins; rdBuildPlacements sets the bits of the
// absent ones so that this can become true. A null state gives false.
bool dungeonStateAllFound(const DungeonState* state) {
  for (int32_t n = 0; n < 256; ++n)
    if (!dungeonStateTestFoundBit(state, n)) return false;
  return true;
}

void rdTakenSet(uint8_t* state, size_t bitmap, uint32_t bits, uint32_t n, bool on) {
  if (state == nullptr || n >= bits) return;
  uint8_t& b = state[bitmap + n / 8];
  b = static_cast<uint8_t>(on ? (b | (1u << (n % 8))) : (b & ~(1u << (n % 8))));
}

// Reads at most width characters and stops at the first one that is not a digit, so "012_003" with
// width 3 gives 12 and text without digits gives 0. A sign uses up one character of the width. The
// value is not checked for overflow, so widths must stay small; the callers here pass 2 or 3.
int32_t rdParseBounded(const char* s, size_t width) {
  if (s == nullptr) return 0;
  size_t i = 0;
  bool negative = false;
  if (i < width && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int32_t v = 0;
  for (; i < width && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return negative ? -v : v;
}

uint32_t rdPlacementTypeOf(const char* name) {
  if (name == nullptr) return kRdPlaceNone;
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) {
    if (std::strncmp(name, kRdmPrefix[type], std::strlen(kRdmPrefix[type])) == 0) return type;
  }
  return kRdPlaceNone;
}

// ---- Markers ----

uint32_t rdReadSaveMarkers(RdMapTables* t, const RdGround& g) {
  rdmClearTable(t, kRdMarkSave);
  char name[16];
  for (uint32_t n = 1; n <= 3; ++n) {
    std::snprintf(name, sizeof name, "save%02u", n);
    rdmAddMarker(t, kRdMarkSave, g, name, kRdKindSave, n, 0);
  }
  return t->markerCount[kRdMarkSave];
}

uint32_t rdReadEntranceMarkers(RdMapTables* t, const RdGround& g) {
  rdmClearTable(t, kRdMarkEntrance);
  char name[16];
  for (uint32_t n = 0; n <= 5; ++n) {
    std::snprintf(name, sizeof name, "in%03u", n);
    rdmAddMarker(t, kRdMarkEntrance, g, name, kRdKindEntrance, n, 0);
  }
  return t->markerCount[kRdMarkEntrance];
}

uint32_t rdReadExitMarkers(RdMapTables* t, const RdGround& g, const RdMapContext& c) {
  rdmClearTable(t, kRdMarkExit);
  char name[16];
  for (uint32_t n = 0; n <= 5; ++n) {
    const int32_t target = n == 0 ? 0 : c.exitTarget[n];
    std::snprintf(name, sizeof name, "out%03u", n);
    // The target must fit the upper 16 bits of data. Exit 0 has no linked dungeon and is exempt
    // from the check.
    if (n != 0 && (target <= 0 || target > 0xFFFF)) {
      // An exit to a dungeon without a record would lead nowhere.
      if (rdmHasNode(g, name)) rdmSkip(c, name, "its linked dungeon has no record");
      continue;
    }
    // The low half holds the exit's number and the high half its target: exit 2 leading to dungeon
    // 7 is stored as 0x00070002.
    rdmAddMarker(t, kRdMarkExit, g, name, kRdKindExit, n | (static_cast<uint32_t>(target) << 16), 0);
  }
  return t->markerCount[kRdMarkExit];
}

uint32_t rdReadLocationMarkers(RdMapTables* t, const RdGround& g, const RdMapContext& c) {
  rdmClearTable(t, kRdMarkLocation);
  char name[16];
  for (int32_t n = 1; n <= 10; ++n) {
    std::snprintf(name, sizeof name, "loc%02d", n);
    // Without a callback, or with a result of zero or less, the marker is still added and its
    // extra is 0.
    const int32_t event = c.locationEvent != nullptr ? c.locationEvent(c.user, n) : 0;
    rdmAddMarker(t, kRdMarkLocation, g, name, kRdKindLocation, static_cast<uint32_t>(n),
                 static_cast<uint32_t>(event > 0 ? event : 0));
  }
  return t->markerCount[kRdMarkLocation];
}

uint32_t rdReadWarpMarkers(RdMapTables* t, const RdGround& g) {
  rdmClearTable(t, kRdMarkWarp);
  char a[16];
  char b[16];
  for (uint32_t n = 1; n <= 5; ++n) {
    std::snprintf(a, sizeof a, "warpA%02u", n);
    std::snprintf(b, sizeof b, "warpB%02u", n);
    // Both ends are looked up before either is added, so a lone end is not stored. The first
    // incomplete pair ends the search, and later numbers are not tried. The two ends share their
    // number in data and differ in extra, 0 for A and 1 for B.
    if (!rdmHasNode(g, a) || !rdmHasNode(g, b)) break;
    rdmAddMarker(t, kRdMarkWarp, g, a, kRdKindWarp, n, 0);
    rdmAddMarker(t, kRdMarkWarp, g, b, kRdKindWarp, n, 1);
  }
  return t->markerCount[kRdMarkWarp];
}

uint32_t rdReadFlagMarkers(RdMapTables* t, const RdGround& g) {
  rdmClearTable(t, kRdMarkFlag);
  char name[16];
  for (uint32_t n = 1; n <= 2; ++n) {
    std::snprintf(name, sizeof name, "flag%02u", n);
    // Stops at the first gap, so flag02 without flag01 is not read.
    if (!rdmAddMarker(t, kRdMarkFlag, g, name, kRdKindFlag, n, 0)) break;
  }
  return t->markerCount[kRdMarkFlag];
}

uint32_t rdReadEffectMarkers(RdMapTables* t, const RdGround& g, bool (*hasGroup)(void* user, int32_t group),
                             void* user) {
  rdmClearTable(t, kRdMarkEffect);
  char name[24];
  for (int32_t group = 1; group <= 9; ++group) {
    if (hasGroup == nullptr || !hasGroup(user, group)) continue;
    for (int32_t e = 1; e <= 29; ++e) {
      std::snprintf(name, sizeof name, "effect%02d_%03d", group, e);
      // Numbers within a group must run without gaps from 001, as the first missing one ends that
      // group. The next group is still tried.
      if (!rdmHasNode(g, name)) break;
      if (!rdmAddMarker(t, kRdMarkEffect, g, name, kRdKindEffect, static_cast<uint32_t>(group), 0)) break;
    }
  }
  return t->markerCount[kRdMarkEffect];
}

// ---- Placements ----

void rdCountBreakVariants(RdMapTables* t, const RdGround& g) {
  // The tally covers the names of all placement types, not just "break", and works from names
  // alone, so collected placements count as well.
  std::memset(t->breakCounts, 0, sizeof t->breakCounts);
  if (g.name == nullptr) return;
  for (uint32_t i = 0;; ++i) {
    const char* s = g.name(g.ctx, i);
    if (s == nullptr) break;
    const uint32_t type = rdPlacementTypeOf(s);
    if (type == kRdPlaceNone) continue;
    const size_t prefix = std::strlen(kRdmPrefix[type]);
    const size_t need = prefix + (type == kRdPlaceTreasure ? 6 : 7);
    const size_t len = std::strlen(s);
    // A name too short to hold a variant counts as variant 1. Together with the limits below this
    // keeps the index in 1..255.
    int32_t variant = len < need ? 1 : rdParseBounded(s + rdmVariantAt(type), 3);
    if (variant < 1) variant = 1;
    if (variant > 255) variant = 255;
    // Stops at the top of the 16-bit range instead of wrapping to zero.
    if (t->breakCounts[variant] < 0xFFFF) ++t->breakCounts[variant];
  }
}

// Each grid's index list must be null or come from this context's allocator. Resetting the grid
// clears the pointer, so a second call frees nothing.
void rdReleasePlacements(RdMapTables* t, const RdMapContext& c) {
  for (PlacementGrid& grid : t->grids) {
    rdmFree(c, grid.indices);
    grid = PlacementGrid{};
  }
  std::memset(t->placements, 0, sizeof t->placements);
  std::memset(t->placementCount, 0, sizeof t->placementCount);
}

void rdBuildPlacements(RdMapTables* t, const RdGround& g, const RdMapContext& c) {
  rdReleasePlacements(t, c);
  // Bounds start inverted so that the first placement sets both ends; this relies on coordinates
  // within -10000..10000.
  for (PlacementGrid& grid : t->grids) {
    for (int32_t k = 0; k < 3; ++k) {
      grid.min[k] = 10000.0f;
      grid.max[k] = -10000.0f;
    }
  }
  uint8_t coinsPresent[32] = {};
  for (uint32_t i = 0; g.name != nullptr; ++i) {
    const char* s = g.name(g.ctx, i);
    if (s == nullptr) break;
    const uint32_t type = rdPlacementTypeOf(s);
    if (type == kRdPlaceNone) continue;
    const size_t prefix = std::strlen(kRdmPrefix[type]);
    const size_t len = std::strlen(s);
    const size_t digits = rdmIdDigits(type);
    if (len < prefix + digits) {
      rdmSkip(c, s, "the name is too short for its id");
      continue;
    }
    int32_t id = rdParseBounded(s + prefix, digits);
    // A name without a full variant field gets variant 0.
    int32_t variant = len >= rdmVariantAt(type) + 3 ? rdParseBounded(s + rdmVariantAt(type), 3) : 0;
    if (id < 0) id = 1;
    if (variant < 0) variant = 1;
    if (variant > 255) variant = 255;
    // The id indexes the type's list directly, so one at or over the capacity would write into the
    // next type's records.
    if (static_cast<uint32_t>(id) >= kRdPlacementCapacity[type]) {
      char why[64];
      std::snprintf(why, sizeof why, "id %d is at or over the %s capacity %u", id, kRdmPrefix[type],
                    kRdPlacementCapacity[type]);
      rdmSkip(c, s, why);
      continue;
    }
    const auto uid = static_cast<uint32_t>(id);
    // Noted before the taken test, since a collected coin is still part of the map and must not be
    // treated as absent.
    if (type == kRdPlaceCoin) coinsPresent[uid / 8] = static_cast<uint8_t>(coinsPresent[uid / 8] | (1u << (uid % 8)));
    if (rdTakenTest(c.state, kRdmTakenOf[type], kRdmTakenBits[type], uid)) continue;
    PlacementRecord r{};
    if (!rdmNode(g, s, r.position, r.axis)) continue;
    // Raised before the bounds are updated, so the grid's height range includes the lift.
    if (type == kRdPlaceTreasure) r.position[1] += kRdmTreasureRaise;
    r.flags = 1;
    r.type = type;
    r.id = uid;
    r.variant = static_cast<uint32_t>(variant);
    // This is half a turn away from the yaw rdFindEntrance returns for the same axis: an axis of
    // (0, 0, -1) gives 0 here and pi there.
    r.yaw = -std::atan2(r.axis[0], -r.axis[2]);
    // A repeated id overwrites the earlier record, so the last name in the string table wins. The
    // bounds still include the earlier position.
    rdPlacementList(t, type)[uid] = r;
    PlacementGrid& grid = t->grids[type];
    for (int32_t k = 0; k < 3; ++k) {
      if (r.position[k] < grid.min[k]) grid.min[k] = r.position[k];
      if (r.position[k] > grid.max[k]) grid.max[k] = r.position[k];
    }
  }
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) {
    const PlacementRecord* list = rdPlacementList(t, type);
    uint32_t n = 0;
    // Counted from the filled slots, so repeated ids count once.
    for (uint32_t i = 0; i < kRdPlacementCapacity[type]; ++i) n += list[i].flags & 1u;
    t->placementCount[type] = n;
  }
  // Coins the map lacks count as collected.
  for (uint32_t id = 0; id < 256; ++id) {
    if ((coinsPresent[id / 8] & (1u << (id % 8))) == 0) rdTakenSet(c.state, kRdTakenCoin, 256, id, true);
  }
  // Runs only after the walk is complete, because a cell's size depends on the final bounds of its
  // type.
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) rdmBuildGrid(t, type, c);
}

// Returns 0 when the chosen entrance was found, 1 when in000 stood in for it and 2 when the fixed
// position was used; pos is filled in each case. A number outside 0..5 is treated as entrance 0
// from the start, so entrance 9 returns 0 if in000 exists.
int32_t rdFindEntrance(const RdGround& g, int32_t entrance, float pos[3], float* yaw) {
  float axis[3];
  char name[16];
  const int32_t n = entrance >= 0 && entrance <= 5 ? entrance : 0;
  std::snprintf(name, sizeof name, "in%03d", n);
  int32_t which = 0;
  bool found = rdmNode(g, name, pos, axis);
  if (!found) {
    which = 1;
    found = rdmNode(g, "in000", pos, axis);
  }
  if (found) {
    if (yaw != nullptr) *yaw = std::atan2(axis[0], axis[2]);
    return which;
  }
  pos[0] = 66.0f;
  pos[1] = 0.0f;
  pos[2] = 0.0f;
  if (yaw != nullptr) *yaw = 0.0f;
  return 2;
}
