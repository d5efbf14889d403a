// qvtool dungeon markers: reads a dungeon ground model (col_ground.ism2) as the game's map loader
// does and prints its markers, field-enemy markers and object placements, one a line, and every
// placement name it skips with the reason. Exits are listed as found; whether their linked
// dungeons exist is for the game data to say.
//   marker KIND NUMBER x y z size=S [extra]
//   enemy NUMBER x y z radius=R
//   placement TYPE ID variant=V x y z
//   skipped NAME: REASON
//   counts save=N entrance=N exit=N location=N warp=N flag=N enemy=N placements=N
// With --collision it also reads the part's four collision models beside FILE as the collision task
// does and adds:
//   collision KIND triangles=N          (ground, wall, roof, camera; absent models give 0)
//   collision ground open-edges=N walls=N steep=N

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMarkers.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"

namespace {

constexpr const char* kDungeonUsage = "markers [--collision] FILE";

void printMarkers(const RdMapTables& t, int32_t table, const char* kind) {
  const MarkerRecord* list = rdMarkerTable(&t, table);
  for (uint32_t i = 0; i < t.markerCount[table]; ++i) {
    const MarkerRecord& m = list[i];
    const uint32_t number = table == kRdMarkExit ? (m.data & 0xFFFFu) : m.data;
    std::printf("marker %s %u %g %g %g size=%g", kind, number, m.position[0], m.position[1], m.position[2], m.size);
    if (table == kRdMarkWarp) std::printf(" %s", m.extra == 0 ? "A" : "B");
    std::printf("\n");
  }
}

// The triangles of a collision model file, with their normals; false when the file is unreadable.
bool readCollisionTriangles(const std::string& path, std::vector<CollisionTriangle>& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // absent: an empty set
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  qvtool::ReasonCapture reason;
  if (!ism2FilePrepare(bytes.data(), bytes.size())) return false;
  const Ism2Image image{bytes.data(), bytes.size()};
  for (uint32_t m = 0; m < ism2FileGetMeshCount(image); ++m) {
    for (uint32_t s = 0; s < ism2FileGetMeshShapeCount(image, m); ++s) {
      const uint32_t n = ism2FileGetShapeIndexCount(image, m, s) / 3;
      for (uint32_t t = 0; t < n; ++t) {
        float f[9];
        if (!ism2FileGetTrianglePositions(image, m, s, t, f)) return true;
        CollisionTriangle tri{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}, {0, 0, 0}};
        if (!geoTriangleNormal(tri, &tri.n)) tri.n = {0, 1, 0};
        out.push_back(tri);
      }
    }
  }
  return true;
}

int printCollision(const std::string& groundPath) {
  const size_t slash = groundPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : groundPath.substr(0, slash + 1);
  const char* kinds[4] = {"ground", "wall", "roof", "camera"};
  std::vector<CollisionTriangle> ground;
  for (int k = 0; k < 4; ++k) {
    std::vector<CollisionTriangle> set;
    const std::string path = k == 0 ? groundPath : folder + "col_" + kinds[k] + ".ism2";
    if (!readCollisionTriangles(path, set)) return qvtool::failWith("dungeon markers", path, "not a readable model");
    std::printf("collision %s triangles=%zu\n", kinds[k], set.size());
    if (k == 0) ground = std::move(set);
  }
  const RdWallSummary w = rdCollisionSummariseGround(ground.data(), static_cast<int32_t>(ground.size()));
  std::printf("collision ground open-edges=%d walls=%d steep=%d\n", w.openEdges, w.wallTriangles, w.steep);
  return qvtool::kExitDone;
}

int dungeonRun(int argc, char** argv) {
  const bool collision = argc == 4 && std::string(argv[2]) == "--collision";
  if ((argc != 3 && !collision) || std::string(argv[1]) != "markers") return qvtool::usageError(argv[0], kDungeonUsage);
  const std::string path = argv[collision ? 3 : 2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("dungeon markers", path, bytes)) return qvtool::kExitFailed;
  qvtool::ReasonCapture reason;
  if (!ism2FilePrepare(bytes.data(), bytes.size())) return qvtool::failWith("dungeon markers", path, reason.reason());
  const Ism2Image image{bytes.data(), bytes.size()};
  const RdGround g = rdGroundOfImage(&image);
  std::vector<uint8_t> tables(sizeof(RdMapTables), 0);
  auto* t = reinterpret_cast<RdMapTables*>(tables.data());
  RdMapContext c;
  for (int32_t& target : c.exitTarget) target = 0xFFFF;
  c.skipped = [](void*, const char* name, const char* why) {
    std::printf("skipped %s: %s\n", qvtool::printable(name).c_str(), why);
  };
  rdReadSaveMarkers(t, g);
  rdReadEntranceMarkers(t, g);
  rdReadExitMarkers(t, g, c);
  rdReadLocationMarkers(t, g, c);
  rdReadWarpMarkers(t, g);
  rdReadFlagMarkers(t, g);
  rdBuildPlacements(t, g, c);
  printMarkers(*t, kRdMarkSave, "save");
  printMarkers(*t, kRdMarkEntrance, "entrance");
  printMarkers(*t, kRdMarkExit, "exit");
  printMarkers(*t, kRdMarkLocation, "location");
  printMarkers(*t, kRdMarkWarp, "warp");
  printMarkers(*t, kRdMarkFlag, "flag");
  int32_t enemies = 0;
  for (int32_t n = 1; n <= 15; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "enemy%03d", n);
    float pos[3];
    float axis[3];
    if (!g.node(g.ctx, name, pos, axis)) continue;
    ++enemies;
    std::printf("enemy %d %g %g %g radius=%g\n", n, pos[0], pos[1], pos[2],
                std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]));
  }
  uint32_t placements = 0;
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) {
    const PlacementRecord* list = rdPlacementList(t, type);
    for (uint32_t i = 0; i < kRdPlacementCapacity[type]; ++i) {
      if ((list[i].flags & 1u) == 0) continue;
      ++placements;
      std::printf("placement %s %u variant=%u %g %g %g\n", rdPlacementPrefix(type), list[i].id, list[i].variant,
                  list[i].position[0], list[i].position[1], list[i].position[2]);
    }
  }
  std::printf("counts save=%u entrance=%u exit=%u location=%u warp=%u flag=%u enemy=%d placements=%u\n",
              t->markerCount[kRdMarkSave], t->markerCount[kRdMarkEntrance], t->markerCount[kRdMarkExit],
              t->markerCount[kRdMarkLocation], t->markerCount[kRdMarkWarp], t->markerCount[kRdMarkFlag], enemies,
              placements);
  rdReleasePlacements(t, c);
  if (collision) return printCollision(path);
  return qvtool::kExitDone;
}

}  // namespace

QVTOOL_COMMAND(dungeon, "dungeon", kDungeonUsage,
               "reads a dungeon ground model's markers and placements as the game does, naming what it skips",
               dungeonRun);
