#pragma once
// The painted rooms behind the base's reading screens, each seen from its door under a warm lamp. The
// library's walls are lined with shelves of books and it looks at the tall window at its far end; the
// archive keeps its records in lidded boxes and stacked ledgers on darker shelves, and its far wall
// holds a framed map over a lit writing desk. The
// guild's mission board hangs on the far wall of a hall panelled in planks, its records shelved along
// the sides; the shop's far wall is shelves of flasks and jars behind its counter, and the trainer's
// (class change) a rack of weapons over a straw dummy; the music room's an organ and a harp, and the
// event viewer's a little stage between red curtains. All are kept dim in the middle, where the
// screens lay their lists, and are stretched over the whole screen.

#include <cstdint>
#include <vector>

namespace qvtools {

constexpr uint32_t kSampleRoomWidth = 480;
constexpr uint32_t kSampleRoomHeight = 272;

enum class SampleRoom { Library, Archive, MissionBoard, Shop, ClassChange, Music, EventView };

// RGBA rows of kSampleRoomWidth x kSampleRoomHeight, top first, opaque.
std::vector<uint8_t> sampleRoomPicture(SampleRoom room);
std::vector<uint8_t> sampleRoomTid(SampleRoom room);

}  // namespace qvtools
