#pragma once
// The hexagon path grid that enemies walk on. A worker thread ("RB_HexCreate") covers a disc around
// a unit with hexagonal cells inside the arena; the enemy decision marks the cells under other units
// as expensive, asks for the shortest path between two points and walks its cells.
//
// One list exists at a time (created at the battle's start, destroyed at its end). While the worker
// builds it every request is refused and every query answers nothing; the queries that read or write
// cells hold the list's lock for their whole run.
//
// Cell geometry: d is the distance between the centres of two neighbours; circumradius R = d / sqrt 3;
// corner k lies at 90 + 60k degrees around the centre (corner 0 along +z); neighbour k shares the edge
// from corner k to corner k + 1.

#include <cstdint>

struct RbCharaWork;

constexpr int32_t kHexCostNormal = 10;
constexpr int32_t kHexCostBlocked = 300;
constexpr int32_t kHexUnreached = 0x7fffffff;
constexpr uint32_t kHexCellLive = 0x1;
constexpr uint32_t kHexCellReached = 0x2;

struct HexCell {
  float centre[3];
  float corners[6][3];
  int32_t neighbours[6];  // cell indices, -1 at the border
  uint32_t flags;
  int32_t cost;
  int32_t distance;
  int32_t link;  // path slot i holds the i-th path cell counted from the goal
  int32_t row, column;  // build position, for the neighbour links
};

// ---- The list (one; all false / 0 / null without it) ----
bool hexListCreate();
void hexListDestroy();
bool hexListExists();
// Clears the cells and covers the disc (cx, cz, radius) with cells of size d.
void hexListBuild(float cx, float cz, float radius, float d);
using HexKeepFn = bool (*)(const HexCell* cell, void* context);
using HexHeightFn = float (*)(float x, float z, void* context);
// Drops the cells `keep` refuses (the last takes the place), fills heights when given, links the
// neighbours; returns the count.
int32_t hexListFilter(HexKeepFn keep, HexHeightFn height, void* context);
bool hexListAddCell(const float templateCorners[6][3], float ox, float oz, int32_t row, int32_t column);
void hexListLinkNeighbours(int32_t cell);
bool hexPointInCell(const HexCell* cell, float x, float z);
void hexListResetCosts();
void hexListBlockCircle(float x, float z, float r);
// Length of the shortest path in cells (0: none, or start and goal in one cell).
int32_t hexListFindPath(float x0, float z0, float x1, float z1);
// Cell i of the last path, 0 = start, length = goal; null outside.
const HexCell* hexListGetPathCell(int32_t i);
int32_t hexListCount();
const HexCell* hexListCell(int32_t i);
float hexListCellSize();

// ---- The battle's worker and queries ----
void rbHexCreateList();
// Joins a running worker, then destroys the list.
void rbHexWaitIdle();
// Joins a running worker (the enemy's turn end), keeping the list.
void rbHexJoinWorker();
bool rbHexIsBusy();
// 1 refused (busy), 0 without an arena marker, else the kernel status (0 started, negative failed).
int32_t rbHexStart(float cx, float cz, float radius, float d);
// The same against a given arena radius (the marker's radius in a battle).
int32_t rbHexStartInArena(float cx, float cz, float radius, float d, float arenaRadius);
int32_t rbHexStartForActor(RbCharaWork* actor, float radius);
// The request as clamped by the last start: radius and cell size.
float rbHexRequestRadius();
float rbHexRequestCellSize();
float rbHexArenaRadius();
void rbHexBlockActors();
int32_t rbHexFindPath(float x0, float z0, float x1, float z1);
// Centre of path cell i; null while busy, without a path, outside 0..length (strict: below length).
const float* rbHexGetPathPoint(int32_t i, bool strict);
