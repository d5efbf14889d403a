#pragma once
// The sample's gallery: thirteen gallery numbers with a hole at 8 (two pages of cards), the rules that
// unlock numbers 1 to 12 at the world base, their still pictures (a tall one that scrolls, a wide one
// that is centred), the card thumbnails and the gallery's parts texture, all under GAME.

#include <cstdint>
#include <vector>

namespace qvtools {

class DbRecordDraft;
class SampleArchive;

constexpr int kSampleGalleryHole = 8;
constexpr int kSampleGalleryLast = 13;

// The mission board's detail pane (RGBA, drawn at half size) and the top row of its rank stars' box.
constexpr uint32_t kSampleMissionPaneW = 800;
constexpr uint32_t kSampleMissionPaneH = 856;
constexpr float kSampleMissionStarBoxTop = 772.0f;
std::vector<uint8_t> sampleMissionPane();

void addSampleGalleryRecords(std::vector<std::vector<DbRecordDraft>>& tables);
void addGallerySample(SampleArchive& archive);

}  // namespace qvtools
