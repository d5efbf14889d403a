#pragma once
// The sample's event inside the cave: event 3, played at location 1 of dungeon 1 as a dungeon part.
// Its script carries a curve model that walks the leader two units along the location and turns the
// scene switch on at the walk's end, while one line of text shows; the scene then ends by itself.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

constexpr int32_t kSampleDungeonEventId = 3;

std::vector<uint8_t> sampleDungeonEventContainer();

// A dungeon scene that moves no one: the data objects "CURVES" (a curve model with the light's node
// alone) and "MOTION" (the light held pointing down as the caves' light does). A dungeon part plays
// it to wait for the dungeon it opens on and to show it.
std::string sampleLightSceneData();

}  // namespace qvtools
