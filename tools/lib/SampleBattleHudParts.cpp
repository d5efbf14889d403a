#include "SampleBattleHudParts.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SsaWriter.h"
#include "TidWriter.h"
#include "game/battle/RbParts.h"

namespace qvtools {
namespace {

// A ring whose own alpha the AP and fever dials sweep through: opaque between the two radii, clear
// elsewhere, in one hue per dial.
std::vector<uint8_t> ringTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 256;
  image.height = 256;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const float d = std::hypot(static_cast<float>(x) - 127.5f, static_cast<float>(y) - 127.5f);
      const uint8_t a = d > 92.0f && d < 118.0f ? 0xFF : 0x00;
      image.data.insert(image.data.end(), {r, g, b, a});
    }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

bool added(const SampleArchive& archive, const std::string& path) {
  for (const SampleFile& f : archive.files())
    if (f.path == path) return true;
  return false;
}

std::string archivePath(const char* path) { return path[0] == '/' ? std::string(path + 1) : std::string(path); }

}  // namespace

void addBattleHudPartsSample(SampleArchive& archive) {
  char path[256];
  int32_t volume = 0;
  // Every animation the interface plays, as the project's example animation.
  const std::vector<uint8_t> animation = writeSsa(ssaExampleAnimation());
  for (int32_t kind = 4; kind < kRbAnimKindCount; ++kind)
    for (int32_t index = 0; index < 16; ++index)
      if (rbAnimPath(kind, index, &volume, path, sizeof path) && volume == 1 && !added(archive, archivePath(path)))
        archive.add(archivePath(path), animation, "battle interface animation (ssa)");
  // Their sheets, and the dials' rings: AP in green, its second look in amber, fever in magenta.
  for (int32_t kind = 21; kind < kRbPartKindCount; ++kind)
    for (int32_t index = 0; index < 2; ++index) {
      if (rbPartLoaderOf(kind) != kRbPartTexture || !rbPartPath(kind, index, &volume, path, sizeof path) || volume != 1)
        continue;
      const std::string p = archivePath(path);
      if (added(archive, p)) continue;
      if (kind == 26) {
        archive.add(p, index == 0 ? ringTexture(p, 60, 230, 90) : ringTexture(p, 250, 190, 40), "AP dial ring (TID)");
      } else if (kind == 27) {
        archive.add(p, ringTexture(p, 230, 60, 220), "fever dial ring (TID)");
      } else {
        archive.add(p, ssaExampleTexture(p.c_str()), "battle interface animation sheet (TID)");
      }
    }
}

}  // namespace qvtools
