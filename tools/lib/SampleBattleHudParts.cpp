#include "SampleBattleHudParts.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SsaWriter.h"
#include "TidWriter.h"
#include "database/paths/DbPaths.h"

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

std::vector<uint8_t> sampleDialRing(int32_t entry) {
  char path[256];
  int32_t volume = 0;
  const uint32_t n = static_cast<uint32_t>(entry & 1);
  if (entry == 28 || entry == 29) {
    if (!pathBattlePartsVsApGaugeTid(n, &volume, path, sizeof path)) return {};
    return n == 0 ? ringTexture(path, 60, 230, 90) : ringTexture(path, 250, 190, 40);
  }
  if ((entry == 30 || entry == 31) && pathBattlePartsVsFGaugeTid(n, &volume, path, sizeof path))
    return ringTexture(path, 230, 60, 220);
  return {};
}

void addBattleHudPartsSample(SampleArchive& archive) {
  char path[256];
  int32_t volume = 0;
  // Every animation the interface plays, as the project's example animation.
  using Numbered = bool (*)(uint32_t, int32_t*, char*, int32_t);
  using Fixed = bool (*)(int32_t*, char*, int32_t);
  const std::vector<uint8_t> animation = writeSsa(ssaExampleAnimation());
  auto addAnimation = [&](const std::string& p) {
    if (!added(archive, p)) archive.add(p, animation, "battle interface animation (ssa)");
  };
  for (Numbered f : {pathBattlePartsVsActiveBattleActiveSsa, pathBattlePartsVsButtonBattleButtonSsa,
                     pathBattlePartsVsEscapeBattleEscapeSsa, pathBattlePartsVsGaugeBattleGaugeSsa,
                     pathBattlePartsVsFeverBattleFevertimeSsa, pathBattlePartsVsAssistCutinSsa})
    for (uint32_t n = 0; n < 16; ++n)
      if (f(n, &volume, path, sizeof path)) addAnimation(archivePath(path));
  for (int32_t total : {0, 1})
    if (pathBattlePartsVsComboSsa(total, &volume, path, sizeof path)) addAnimation(archivePath(path));
  // The battle's own sets: the escape and assign signals, three hit levels and the push.
  for (Fixed f : {pathBattlePartsAnmEscapeSsa, pathBattlePartsAnmEXasineEXassignSsa, pathBattlePartsAnmPushSsa})
    if (f(&volume, path, sizeof path)) addAnimation(archivePath(path));
  for (uint32_t n = 0; n < 3; ++n)
    if (pathBattlePartsAnmHitLevelSsa(n, &volume, path, sizeof path)) addAnimation(archivePath(path));
  // Their sheets, and the dials' rings: AP in green, its second look in amber, fever in magenta.
  auto addSheet = [&](const std::string& p) {
    if (!added(archive, p)) archive.add(p, ssaExampleTexture(p.c_str()), "battle interface animation sheet (TID)");
  };
  for (Fixed f : {pathBattlePartsVsActiveTexTid, pathBattlePartsVsButtonTex00Tid, pathBattlePartsVsComboTex00Tid,
                  pathBattlePartsVsAssistTex01Tid, pathBattlePartsAnmEscapeTexTid, pathBattlePartsAnmEXasineTexTid,
                  pathBattlePartsAnmHitTexTid, pathBattlePartsAnmPushTexTid})
    if (f(&volume, path, sizeof path)) addSheet(archivePath(path));
  for (Numbered f : {pathBattlePartsVsEscapeTexTid, pathBattlePartsVsGaugeTexTid, pathBattlePartsVsFeverTexTid})
    for (uint32_t n = 0; n < 2; ++n)
      if (f(n, &volume, path, sizeof path)) addSheet(archivePath(path));
  for (uint32_t n = 0; n < 2; ++n) {
    if (pathBattlePartsVsApGaugeTid(n, &volume, path, sizeof path) && !added(archive, archivePath(path)))
      archive.add(archivePath(path), sampleDialRing(28 + static_cast<int32_t>(n)), "AP dial ring (TID)");
    if (pathBattlePartsVsFGaugeTid(n, &volume, path, sizeof path) && !added(archive, archivePath(path)))
      archive.add(archivePath(path), sampleDialRing(30 + static_cast<int32_t>(n)), "fever dial ring (TID)");
  }
}

}  // namespace qvtools
