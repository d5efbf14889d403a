#pragma once
// The sample's event inside the cave: event 3, played at location 1 of dungeon 1 as a dungeon part.
// Its script carries a curve model that walks the leader two units along the location and turns the
// scene switch on at the walk's end, while one line of text shows; the scene then ends by itself.

#include <cstdint>
#include <vector>

namespace qvtools {

constexpr int32_t kSampleDungeonEventId = 3;

std::vector<uint8_t> sampleDungeonEventContainer();

}  // namespace qvtools
