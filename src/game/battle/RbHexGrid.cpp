/*
 * Lays a grid of hexagonal cells over the battle arena and finds the cheapest way across it around
 * other actors. The list is created first; a start call then stores a request and launches a
 * worker thread that builds, trims and links the cells and resets their costs. Once the busy flag
 * is down, the battle side raises the cost of occupied cells, searches for a path and reads its
 * points one by one. Building takes no lock, so the flag and the join keep the list from being
 * used or destroyed meanwhile. Costs and searches run under the list's lock.
 */
#include "game/battle/RbHexGrid.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbTurnActor.h"
#include "game/rpg/RpgCore.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr float kHexSin60 = 0.8660254f;
constexpr float kHexMinCellSize = 0.25f;
constexpr int32_t kHexThreadPriority = 166;
constexpr int32_t kHexThreadStack = 4096;
constexpr int32_t kHexThreadAffinity = 0x70000;

// The first count entries of cells are in use, out of capacity allocated ones. pathLength counts
// steps, not cells: a path of 4 steps has 5 cells, and 0 means no path.
struct HexListHeader {
  mtSafeObject lock;
  bool lockReady = false;
  float d = 0.0f;
  int32_t count = 0;
  int32_t capacity = 0;
  HexCell* cells = nullptr;
  int32_t pathLength = 0;
};

// The battle's request and the worker's state. The busy flag is raised by the starter before the
// thread exists and lowered, with release order, as the worker's last step; a reader that sees it
// down (acquire) sees the finished grid.
struct HexWork {
  std::atomic<bool> busy{false};
  int32_t thread = -1;
  int32_t count = 0;
  int32_t pathLength = 0;
  float cx = 0.0f, cz = 0.0f, radius = 0.0f, d = 0.0f;
  float arenaRadius = 10.0f;
};

HexListHeader* g_hexList = nullptr;
HexWork g_hexWork;

// d is the width between two opposite flat sides, which is also the spacing of cell centres. For d
// = 1 the corners lie 0.577 from the centre, at 90, 150, 210, 270, 330 and 390 degrees, so a
// corner points along z.
void hexCornerTemplate(float d, float out[6][3]) {
  const float r = d / std::sqrt(3.0f);
  for (int32_t k = 0; k < 6; ++k) {
    const float a = (90.0f + 60.0f * static_cast<float>(k)) * 3.14159265f / 180.0f;
    out[k][0] = r * std::cos(a);
    out[k][1] = 0.0f;
    out[k][2] = r * std::sin(a);
  }
}

// Neighbour k's offset in (row, column) terms: the edge from corner k to k + 1 faces 120 + 60k degrees.
void hexNeighbourPosition(int32_t row, int32_t column, int32_t k, int32_t* nr, int32_t* nc) {
  // Columns count half-cells (x = column * d / 2), so a row step moves one half-cell sideways.
  static const int32_t kDr[6] = {1, 0, -1, -1, 0, 1};
  // Cells in the same row are two half-cells apart, hence the 2s: from (0, 0), k = 1 leads to (0,
  // -2), which lies at x = -d.
  static const int32_t kDc[6] = {-1, -2, -1, 1, 2, 1};
  *nr = row + kDr[k];
  *nc = column + kDc[k];
}

// The column goes through uint32_t so that a negative one does not spread its sign bits over the
// row in the upper half.
int64_t hexKey(int32_t row, int32_t column) {
  return (static_cast<int64_t>(row) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(column));
}

int32_t hexFindCell(float x, float z) {
  for (int32_t i = 0; i < g_hexList->count; ++i) {
    if (hexPointInCell(&g_hexList->cells[i], x, z)) return i;
  }
  return -1;
}

// Looks neighbours up by row and column in a map instead of scanning the list for each side.
// Filled slots are skipped, so hexListFilter sets them to -1 beforehand; a side without a cell
// stays -1.
void hexLinkAll() {
  std::unordered_map<int64_t, int32_t> at;
  at.reserve(static_cast<size_t>(g_hexList->count));
  for (int32_t i = 0; i < g_hexList->count; ++i) at.emplace(hexKey(g_hexList->cells[i].row, g_hexList->cells[i].column), i);
  for (int32_t i = 0; i < g_hexList->count; ++i) {
    HexCell& c = g_hexList->cells[i];
    for (int32_t k = 0; k < 6; ++k) {
      if (c.neighbours[k] >= 0) continue;
      int32_t nr = 0, nc = 0;
      hexNeighbourPosition(c.row, c.column, k, &nr, &nc);
      const auto it = at.find(hexKey(nr, nc));
      if (it != at.end() && it->second != i) c.neighbours[k] = it->second;
    }
  }
}

// The grid is built around the request's centre, but the filter measures from the world origin,
// where the arena circle is taken to lie. With no height function the cells stay at y = 0.
int32_t hexWorkerMain(uint32_t, void*) {
  HexWork& w = g_hexWork;
  hexListBuild(w.cx, w.cz, w.radius, w.d);
  w.count = hexListFilter(
      [](const HexCell* c, void* ctx) {
        const float r = *static_cast<const float*>(ctx);
        return c->centre[0] * c->centre[0] + c->centre[2] * c->centre[2] <= r * r;
      },
      nullptr, &w.arenaRadius);
  w.pathLength = 0;
  hexListResetCosts();
  w.busy.store(false, std::memory_order_release);
  return 0;
}

bool hexReady() { return g_hexList != nullptr && !g_hexWork.busy.load(std::memory_order_acquire); }

}  // namespace

// ---- The list ----

bool hexListCreate() {
  hexListDestroy();
  g_hexList = new (std::nothrow) HexListHeader();
  if (g_hexList == nullptr) return false;
  g_hexList->lockReady = g_hexList->lock.Init();
  return true;
}

// No worker may be running when this is called, as it frees the cells the worker writes; the
// battle side joins it first.
void hexListDestroy() {
  if (g_hexList == nullptr) return;
  std::free(g_hexList->cells);
  if (g_hexList->lockReady) g_hexList->lock.Term();
  delete g_hexList;
  g_hexList = nullptr;
}

bool hexListExists() { return g_hexList != nullptr; }

// Works outwards from the centre, row r at +z and -z together and each row to both sides. Odd rows
// are shifted by half a cell, so their columns are odd: ..., -1, 1, 3. A cell is added only if no
// corner reaches the bounding square and its centre lies inside the circle. Storage from an
// earlier build is kept and reused.
void hexListBuild(float cx, float cz, float radius, float d) {
  if (g_hexList == nullptr || !(d > 0.0f)) return;
  g_hexList->d = d;
  g_hexList->count = 0;
  g_hexList->pathLength = 0;
  float tpl[6][3];
  hexCornerTemplate(d, tpl);
  bool plusZ = true, minusZ = true;
  for (int32_t r = 0; plusZ || minusZ; ++r) {
    const float z = static_cast<float>(r) * d * kHexSin60;
    const bool odd = (r & 1) != 0;
    const float s = odd ? d * 0.5f : 0.0f;
    bool sideActive[2] = {true, true};  // -x, +x
    for (int32_t i = 0; sideActive[0] || sideActive[1]; ++i) {
      for (int32_t side = 0; side < 2; ++side) {
        // Side 0 starts at i = 1, since side 1 has already handled the cell at i = 0.
        if (!sideActive[side] || (side == 0 && i < 1)) continue;
        const float x = side == 0 ? s - static_cast<float>(i) * d : s + static_cast<float>(i) * d;
        const int32_t column = (odd ? 1 : 0) + (side == 0 ? -2 * i : 2 * i);
        bool edge = false, topEdge = false, bottomEdge = false;
        for (const auto& c : tpl) {
          if (side == 0 ? x + c[0] <= -radius : x + c[0] >= radius) edge = true;
          if (z + c[2] >= radius) topEdge = true;
          if (-z + c[2] <= -radius) bottomEdge = true;
        }
        if (edge) {
          sideActive[side] = false;
          continue;
        }
        // All cells of a row share the same z, so the first one that touches the border closes
        // this direction for the whole row.
        if (topEdge) plusZ = false;
        const bool inside = std::sqrt(x * x + z * z) < radius;
        if (plusZ && inside) hexListAddCell(tpl, cx + x, cz + z, r, column);
        // Row 0 is its own mirror image and must not be added twice.
        if (r >= 1) {
          if (bottomEdge) minusZ = false;
          if (minusZ && inside) hexListAddCell(tpl, cx + x, cz - z, -r, column);
        }
      }
    }
    // With a radius below d / 2 even the middle cell counts as an edge, so the z flags are never
    // lowered and this limit ends the loop.
    if (r > 0 && static_cast<float>(r) * d * kHexSin60 > 2.0f * radius + 2.0f * d) break;  // safety net
  }
}

// A rejected cell is overwritten by the last one, and i stays put so that the moved cell is tested
// too. This changes indices, so all links are cleared and rebuilt afterwards. Both callbacks
// receive the same context.
int32_t hexListFilter(HexKeepFn keep, HexHeightFn height, void* context) {
  if (g_hexList == nullptr) return 0;
  for (int32_t i = 0; i < g_hexList->count;) {
    if (keep != nullptr && !keep(&g_hexList->cells[i], context)) {
      g_hexList->cells[i] = g_hexList->cells[g_hexList->count - 1];
      --g_hexList->count;
      continue;
    }
    ++i;
  }
  for (int32_t i = 0; i < g_hexList->count; ++i) {
    HexCell& c = g_hexList->cells[i];
    for (int32_t& n : c.neighbours) n = -1;
    if (height != nullptr) {
      c.centre[1] = height(c.centre[0], c.centre[2], context);
      for (auto& k : c.corners) k[1] = height(k[0], k[2], context);
    }
  }
  hexLinkAll();
  return g_hexList->count;
}

// Capacity grows 64, 128, 256 and so on. Growing may move the array, so pointers to cells do not
// survive this call; if it fails, the old cells remain valid.
bool hexListAddCell(const float templateCorners[6][3], float ox, float oz, int32_t row, int32_t column) {
  if (g_hexList == nullptr) return false;
  if (g_hexList->count == g_hexList->capacity) {
    const int32_t grown = g_hexList->capacity < 64 ? 64 : g_hexList->capacity * 2;
    void* p = std::realloc(g_hexList->cells, sizeof(HexCell) * static_cast<size_t>(grown));
    if (p == nullptr) return false;  // the grid gets a hole
    g_hexList->cells = static_cast<HexCell*>(p);
    g_hexList->capacity = grown;
  }
  HexCell& c = g_hexList->cells[g_hexList->count];
  c.centre[0] = c.centre[1] = c.centre[2] = 0.0f;
  for (int32_t k = 0; k < 6; ++k) {
    c.corners[k][0] = templateCorners[k][0] + ox;
    c.corners[k][1] = templateCorners[k][1];
    c.corners[k][2] = templateCorners[k][2] + oz;
    for (int32_t a = 0; a < 3; ++a) c.centre[a] += c.corners[k][a] / 6.0f;
    c.neighbours[k] = -1;
  }
  c.flags = kHexCellLive;
  c.cost = 0;
  c.distance = kHexUnreached;
  c.link = -1;
  c.row = row;
  c.column = column;
  ++g_hexList->count;
  return true;
}

// Fills the empty slots of this one cell by scanning the list; the neighbours' links back to it
// are not touched.
void hexListLinkNeighbours(int32_t cell) {
  if (g_hexList == nullptr || cell < 0 || cell >= g_hexList->count) return;
  HexCell& c = g_hexList->cells[cell];
  for (int32_t k = 0; k < 6; ++k) {
    if (c.neighbours[k] >= 0) continue;
    int32_t nr = 0, nc = 0;
    hexNeighbourPosition(c.row, c.column, k, &nr, &nc);
    for (int32_t j = 0; j < g_hexList->count; ++j) {
      if (j != cell && g_hexList->cells[j].row == nr && g_hexList->cells[j].column == nc) {
        c.neighbours[k] = j;
        break;
      }
    }
  }
}

// The point is inside if it lies on the same side of all six edges, whichever way the corners run.
// A zero cross product is skipped, so a point on a border belongs to both cells and hexFindCell
// takes the one with the lower index.
bool hexPointInCell(const HexCell* cell, float x, float z) {
  if (cell == nullptr) return false;
  int32_t sign = 0;
  for (int32_t k = 0; k < 6; ++k) {
    const float* a = cell->corners[k];
    const float* b = cell->corners[(k + 1) % 6];
    const float cross = (b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0]);
    const int32_t s = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return true;
}

void hexListResetCosts() {
  if (g_hexList == nullptr) return;
  mtSafeObjectGuard guard(g_hexList->lock);
  for (int32_t i = 0; i < g_hexList->count; ++i) g_hexList->cells[i].cost = kHexCostNormal;
}

// Half a cell is added for the walker's own size, as rbHexStartForActor makes a cell as wide as
// the actor: r = 0.5 and d = 1 block centres closer than 1. Blocked cells keep their links and
// only change cost, until hexListResetCosts.
void hexListBlockCircle(float x, float z, float r) {
  if (g_hexList == nullptr) return;
  mtSafeObjectGuard guard(g_hexList->lock);
  const float reach = r + g_hexList->d * 0.5f;
  for (int32_t i = 0; i < g_hexList->count; ++i) {
    HexCell& c = g_hexList->cells[i];
    const float dx = c.centre[0] - x, dz = c.centre[2] - z;
    if (dx * dx + dz * dz < reach * reach) c.cost = kHexCostBlocked;
  }
}

// Returns the number of steps, or 0 if an end lies off the grid, both ends share a cell or no way
// exists. Distances spread from the start; the path is then traced back from the goal.
int32_t hexListFindPath(float x0, float z0, float x1, float z1) {
  if (g_hexList == nullptr) return 0;
  mtSafeObjectGuard guard(g_hexList->lock);
  HexListHeader& h = *g_hexList;
  h.pathLength = 0;
  const int32_t start = hexFindCell(x0, z0);
  const int32_t goal = hexFindCell(x1, z1);
  if (start < 0 || goal < 0 || start == goal) return 0;
  for (int32_t i = 0; i < h.count; ++i) {
    h.cells[i].flags &= ~kHexCellReached;
    h.cells[i].distance = kHexUnreached;
    h.cells[i].link = -1;
  }
  h.cells[start].flags |= kHexCellReached;
  h.cells[start].distance = 0;
  // Entering a cell pays its own cost; the distances are those of repeated relaxation, reached in
  // one ordered sweep.
  using Entry = std::pair<int32_t, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  open.emplace(0, start);
  while (!open.empty()) {
    const auto [dist, i] = open.top();
    open.pop();
    // A cell can be queued several times; entries that a shorter way has overtaken are dropped
    // here.
    if (dist != h.cells[i].distance) continue;
    for (int32_t n : h.cells[i].neighbours) {
      if (n < 0) continue;
      HexCell& c = h.cells[n];
      // Summed in 64 bits so that a large cost cannot overflow before the comparison.
      const int64_t nd = static_cast<int64_t>(dist) + c.cost;
      if (nd < c.distance) {
        c.distance = static_cast<int32_t>(nd);
        c.flags |= kHexCellReached;
        open.emplace(c.distance, n);
      }
    }
  }
  if ((h.cells[goal].flags & kHexCellReached) == 0) return 0;
  int32_t slot = 0, cur = goal;
  // From here link serves as a plain array: entry k holds the k-th path cell counted from the goal
  // and says nothing about cell k itself.
  h.cells[0].link = goal;
  for (;;) {
    int32_t best = -1;
    for (int32_t n : h.cells[cur].neighbours) {
      if (n < 0 || (h.cells[n].flags & kHexCellReached) == 0) continue;
      if (best < 0 || h.cells[n].distance < h.cells[best].distance) best = n;
    }
    // The second test keeps the path within the link entries that exist.
    if (best < 0 || slot + 1 >= h.count) return 0;
    ++slot;
    h.cells[slot].link = best;
    // Clearing the flag keeps the trace from stepping onto the same cell again.
    h.cells[best].flags &= ~kHexCellReached;
    cur = best;
    if (h.cells[best].distance == 0) break;
  }
  h.pathLength = slot;
  return slot;
}

// Turns the stored order round: with 4 steps, i = 0 reads entry 4, the start, and i = 4 reads
// entry 0, the goal.
const HexCell* hexListGetPathCell(int32_t i) {
  if (g_hexList == nullptr || i < 0 || i > g_hexList->pathLength || g_hexList->pathLength == 0) return nullptr;
  const int32_t at = g_hexList->cells[g_hexList->pathLength - i].link;
  return at >= 0 && at < g_hexList->count ? &g_hexList->cells[at] : nullptr;
}

int32_t hexListCount() { return g_hexList != nullptr ? g_hexList->count : 0; }
const HexCell* hexListCell(int32_t i) {
  return g_hexList != nullptr && i >= 0 && i < g_hexList->count ? &g_hexList->cells[i] : nullptr;
}
float hexListCellSize() { return g_hexList != nullptr ? g_hexList->d : 0.0f; }

// ---- Battle side ----

void rbHexCreateList() {
  rbHexJoinWorker();
  if (!hexListCreate()) QV_LOG_WARN("battle: no memory for the hex grid; enemies walk straight");
}

void rbHexJoinWorker() {
  if (g_hexWork.thread >= 0) {
    kernelJoinThread(g_hexWork.thread, nullptr);
    g_hexWork.thread = -1;
  }
}

// Also destroys the list, so later starts do nothing until rbHexCreateList runs again.
void rbHexWaitIdle() {
  rbHexJoinWorker();
  hexListDestroy();
}

bool rbHexIsBusy() { return g_hexWork.busy.load(std::memory_order_acquire); }

// Returns 1 while a build is running, a negative kernel error, or 0, which also covers a missing
// list. For an arena of 10, a radius of 50 becomes 21, enough to span the arena from any point in
// it; d = 0.1 becomes 0.25. The radius is raised to d last, so the grid is never smaller than one
// cell size.
int32_t rbHexStartInArena(float cx, float cz, float radius, float d, float arenaRadius) {
  if (rbHexIsBusy()) return 1;
  if (g_hexList == nullptr) return 0;
  rbHexJoinWorker();  // the last worker has ended; its slot is freed
  HexWork& w = g_hexWork;
  w.arenaRadius = arenaRadius;
  radius = std::fmin(radius, arenaRadius * 2.0f + 1.0f);
  d = std::fmax(d, kHexMinCellSize);
  radius = std::fmax(radius, d);
  w.cx = cx;
  w.cz = cz;
  w.radius = radius;
  w.d = d;
  // Raised before the thread exists, so a caller that polls right away cannot take the old grid
  // for the new one. Both failure paths must lower it, or no later build could start.
  w.busy.store(true, std::memory_order_release);
  const int32_t id = kernelCreateThread("RB_HexCreate", hexWorkerMain, kHexThreadPriority, kHexThreadStack, 0,
                                        kHexThreadAffinity, nullptr);
  if (id < 0) {
    w.busy.store(false, std::memory_order_release);
    QV_LOG_WARN("battle: the hex worker could not be created (%d); the enemy walks without a grid", id);
    return id;
  }
  const int32_t started = kernelStartThread(id, 0, nullptr);
  if (started < 0) {
    w.busy.store(false, std::memory_order_release);
    QV_LOG_WARN("battle: the hex worker could not start (%d); the enemy walks without a grid", started);
    return started;
  }
  w.thread = id;
  return 0;
}

int32_t rbHexStart(float cx, float cz, float radius, float d) {
  if (rbHexIsBusy()) return 1;
  float mx = 0.0f, my = 0.0f, mz = 0.0f, mr = 0.0f;
  if (!rpgCoreGetBattleMarker(&mx, &my, &mz, &mr)) return 0;
  return rbHexStartInArena(cx, cz, radius, d, mr);
}

// The cell is as wide as the actor: a radius of 0.5 gives d = 1.
int32_t rbHexStartForActor(RbCharaWork* actor, float radius) {
  if (actor == nullptr) return 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&actor->actor, &x, &y, &z);
  return rbHexStart(x, z, radius, actor->actor.radius * 2.0f);
}

float rbHexRequestRadius() { return g_hexWork.radius; }
float rbHexRequestCellSize() { return g_hexWork.d; }
float rbHexArenaRadius() { return g_hexWork.arenaRadius; }

// The acting unit is left out so that it does not block its own start. A downed actor still blocks
// unless it is one that vanishes.
void rbHexBlockActors() {
  if (!hexReady()) return;
  RbCharaWork* current = rbTurnGetActor();
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a == current || (rbCharaVanishes(a) && rbCharaIsDown(a))) continue;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rpgActorGetPos(&a->actor, &x, &y, &z);
    hexListBlockCircle(x, z, a->actor.radius);
  }
}

int32_t rbHexFindPath(float x0, float z0, float x1, float z1) {
  if (!hexReady() || g_hexList->count == 0) return 0;
  g_hexWork.pathLength = hexListFindPath(x0, z0, x1, z1);
  return g_hexWork.pathLength;
}

// Points run from the start cell at 0 to the goal cell at len; strict leaves out the goal, so a
// length of 4 allows 0 to 3. The pointer leads into the cell array and must not be kept across a
// new build.
const float* rbHexGetPathPoint(int32_t i, bool strict) {
  if (!hexReady()) return nullptr;
  const int32_t len = g_hexWork.pathLength;
  if (len <= 0 || i < 0 || i > len || (strict && i >= len)) return nullptr;
  mtSafeObjectGuard guard(g_hexList->lock);
  const HexCell* c = hexListGetPathCell(i);
  return c != nullptr ? c->centre : nullptr;
}
