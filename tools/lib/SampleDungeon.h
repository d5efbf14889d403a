#pragma once
// Dungeon map files: a ground collision model whose named nodes are the map's markers and object
// placements (optionally with a floor, a ramp and a ledge as its mesh), and the sample dungeon 1 that
// the game enters: its ground, the models that draw it with their textures, and the treasure, coin and
// breakable object models.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtools {

class SampleArchive;

// A marker node: position, uniform scale (the length of its axis) and turn about Y in degrees (its
// axis points along +Z turned by it).
struct DungeonNodeSpec {
  std::string name;
  float x = 0, y = 0, z = 0;
  float scale = 1;
  float yawDegrees = 0;
};

// A ground model with these nodes under its root; with `floor` its mesh is the sample's walkable
// floor, ramp and ledge.
std::vector<uint8_t> writeDungeonGround(const std::vector<DungeonNodeSpec>& nodes, bool floor);
// A flat ground collision model ("col_ground") of columns x rows unit squares from the origin along
// +X and +Z, two triangles a square, each square with its own four corners.
std::vector<uint8_t> writeDungeonGridGround(int32_t columns, int32_t rows);
// The nodes of the sample dungeon's ground.
std::vector<DungeonNodeSpec> sampleDungeonNodes();
// The arena of the sample's scripted battles: marker "enemy009" of that ground, which no field enemy
// takes (the dungeon's enemy entries end before it). Its radius holds the whole party board with room
// to walk. The cave floor's slime (enemy001, at the same spot) has the same ground: a field enemy's
// marker is both its territory and its battle's arena.
constexpr int32_t kSampleArenaMarker = 9;
constexpr float kSampleArenaRadius = 5.0f;
// The nodes of the second part's hall: its entrances, its exit, the scripted battles' arena in the
// hall's middle and the lights.
std::vector<DungeonNodeSpec> sampleHallNodes();
// The triangles of that ground in mesh order, with the vertex colour of their corners (the climbing
// mark among them), as the model exports them.
struct DungeonTriangleSpec {
  float corners[9];
  uint8_t rgba[4];
};
std::vector<DungeonTriangleSpec> sampleDungeonGroundTriangles();
// Dungeon 1's collision models: part 1's ground (floor, ramp, ledge and a steep bank, no wall model)
// and camera model, part 2's hall floor and its wall model.
using DungeonFileSink = std::function<void(const std::string&, const std::vector<uint8_t>&, const std::string&)>;
void writeSampleDungeonCollision(const DungeonFileSink& add);
// Dungeon 1's draw models: the floor, ramp and ledge in the stone floor's picture, and the rock round
// them (walls, the chasm beside the ramp, the rock behind the ledge) in the rock's. Both name their
// picture from the map's texture folder.
std::vector<uint8_t> sampleDungeonDrawModel();
std::vector<uint8_t> sampleDungeonRockModel();
// Dungeon 1's fixtures, drawn in their own colours: a warp circle at each warp marker and the rope
// between its two nodes, each end tied to a post.
std::vector<uint8_t> sampleDungeonFixtureModel();
// The second part's draw models: the hall's floor (model00) or its rock walls (model01), standing on
// its ground and wall collision.
std::vector<uint8_t> sampleHallDrawModel(bool walls);
// Dungeon 1's draw model and texture and the object models, into the model archive (GAME2); its
// ground goes with the units' files.
void addSampleDungeon(SampleArchive& archive);

}  // namespace qvtools
