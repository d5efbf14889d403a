#pragma once
// The painted pictures of the sample's events: the backgrounds behind the talk, the chapter card's
// backdrop, the face shown beside the lines, the MA speaker's figure and the animated still. Every
// picture is drawn with the sample's art canvas from nothing but code, so the sample stays small to
// describe and quick to write.

#include <cstdint>
#include <string>
#include <vector>

#include "MaWriter.h"

namespace qvtools {

// Event backgrounds, stretched over the screen by the background sprite: 1 the village at dawn, 2 the
// north road climbing to the mountain pass beside the river.
constexpr uint32_t kSampleEventBgWidth = 480;
constexpr uint32_t kSampleEventBgHeight = 272;
std::vector<uint8_t> sampleEventBackground(int32_t n);
// Scenes of the sample's story as RGBA rows of the backgrounds' size, for the gallery: 1 and 2 the
// backgrounds above, 3 the first cave seen from inside towards its mouth (the floating chest, a
// torch), 4 the party's first blow against a slime in the cave; 5 is the animated still's landscape
// (512 x 512, without its figure).
std::vector<uint8_t> sampleStoryPicture(int32_t n);
// The chapter card's backdrop: a night sky over the northern range, dark blue throughout.
std::vector<uint8_t> sampleChapterBackdrop(uint32_t width, uint32_t height);
// The faces beside the lines, 64 x 64: 1 Ayla, as her portrait shows her, 2 Bren.
std::vector<uint8_t> sampleEventFacePicture(int32_t who);

// The MA speaker (Bren, a bust in a travelling coat) on one 512 x 512 sheet: the figure in its upper
// left 300 x 500 texels, drawn where the body layer shows them (texel x, y at picture 330 + x, 40 + y),
// and the open mouth beside it, which the mouth layer squeezes over the face.
constexpr uint32_t kSpeakerSheet = 512;
constexpr float kSpeakerBodyAt[2] = {330.0f, 40.0f};
// The mouth on the sheet (left, top, right, bottom) and where its middle lies on the figure's face.
constexpr float kSpeakerMouthTexels[4] = {320.0f, 8.0f, 356.0f, 26.0f};
constexpr float kSpeakerMouthOnFace[2] = {150.0f, 200.0f};
std::vector<uint8_t> sampleSpeakerSheet(const std::string& name);

// The animated still: a girl seen from behind on a hill at dawn, looking over the valley to the
// northern range; her cape, hair and scarf move in the wind. Texture 0 holds the landscape, texture 1
// the figure's parts, packed side by side.
MaWriterDocument sampleEventStillMa();
std::vector<uint8_t> sampleEventStillTexture(uint32_t index, const std::string& name);

}  // namespace qvtools
