#include "SampleBattleHudParts.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleBattleAssist.h"
#include "SampleBattleHudArt.h"
#include "SampleData.h"
#include "SsaWriter.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "database/paths/DbPaths.h"

namespace qvtools {
namespace {

// A dial's ring, centred on its 256 x 256 layout square, so that drawn at the dial's corner its middle
// meets the needle's pivot on the screen's right edge. The dial's sweep takes the coverage from the
// alpha at turned coordinates, so only the ring's left half is opaque: a full gauge shows the half on
// the screen, an empty one turns it off past the edge, and half a gauge shows the lower quarter up to
// the needle pointing left. The colour is the same everywhere, as the sweep reads it unturned.
std::vector<uint8_t> ringTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b, float inner, float outer) {
  constexpr int32_t kSize = 512;  // stored pixels: twice the layout
  TidDocument doc;
  // Clamped at the edges: the sweep's turned coordinates leave the square round its corners, where a
  // repeat would wrap them onto the ring.
  doc.extended = true;
  TidWriterImage image;
  image.wrapU = image.wrapV = 1;
  image.name = name;
  image.width = kSize;
  image.height = kSize;
  const float middle = kSize / 2.0f - 0.5f;
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      const float d = std::hypot(static_cast<float>(x) - middle, static_cast<float>(y) - middle) / 2.0f;
      const uint8_t a = x < kSize / 2 && d > inner && d < outer ? 0xFF : 0x00;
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

// The fever frame's outer player (drawn at the screen's corner): an orange border 10 pixels wide
// round the 960 x 544 screen, four strips stretched from the example sheet's solid square. It holds
// still and loops, so the frame stays up for as long as the fever does.
std::vector<uint8_t> feverBorderSsa() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  struct Strip {
    const char* name;
    int32_t x, y, w, h;
  };
  // The right strip leaves the half dial on the right edge (down to y 390) to the dial, whose
  // percentage stands at the edge.
  const Strip strips[4] = {{"top", 0, 0, 960, 10}, {"bottom", 0, 534, 960, 10}, {"left", 0, 0, 10, 544},
                           {"right", 950, 390, 10, 154}};
  int32_t id = 0;
  for (const Strip& s : strips) {
    // The square is 16 x 16 screen pixels at scale 1, hung from its top-left corner.
    SsaWriterPart p = ssaWriterPart(s.name, id++, -1, {16, 0, 32, 16}, 0, 0);
    p.values[kSsaPrio] = ssaWriterConstant(0);
    p.values[kSsaPosX] = ssaWriterConstant(s.x * 1000);
    p.values[kSsaPosY] = ssaWriterConstant(s.y * 1000);
    p.values[kSsaScaX] = ssaWriterConstant(s.w * 1000 / 16);
    p.values[kSsaScaY] = ssaWriterConstant(s.h * 1000 / 16);
    p.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {{0, 1, 1, kSsaHold, {}, {kSampleFeverFrameColour, 0, 0, 0}}}};
    d.parts.push_back(p);
  }
  return writeSsa(d);
}

// The dial's ground under the AP and fever rings, drawn by the gauge's base player (entry 19, the
// first gauge animation) from the screen's corner: a dark disc behind the rings, its middle where
// theirs is, on the screen's right edge at (960, 273), so the half dial stands before a cost fills
// it. The second (entry 20, under the fever ring) a soft violet glow there, blue enough that, added
// over the floor, it never turns to the amber of a scene's veil.
std::vector<uint8_t> dialGroundSsa(bool fever) {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  SsaWriterPart p = ssaWriterPart(fever ? "fever_glow" : "dial_ground", 0, -1, {0, 0, 16, 16}, 8, 8);
  p.values[kSsaPrio] = ssaWriterConstant(0);
  p.values[kSsaPosX] = ssaWriterConstant(kDialMiddleX * 1000);
  p.values[kSsaPosY] = ssaWriterConstant(kDialMiddleY * 1000);
  const int32_t scale = fever ? 11000 : 14000;
  p.values[kSsaScaX] = ssaWriterConstant(scale);
  p.values[kSsaScaY] = ssaWriterConstant(scale);
  p.values[kSsaTran] = ssaWriterConstant(fever ? 350 : 800);
  if (fever) p.blendType = 2;
  p.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {{0, 1, 1, kSsaHold, {}, {fever ? 0xFFE05AC8u : 0xFF3A2414u, 0, 0, 0}}}};
  d.parts.push_back(p);
  return writeSsa(d);
}

}  // namespace

std::vector<uint8_t> sampleDialRing(int32_t entry) {
  char path[256];
  int32_t volume = 0;
  const uint32_t n = static_cast<uint32_t>(entry & 1);
  if (entry == 28 || entry == 29) {
    if (!pathBattlePartsVsApGaugeTid(n, &volume, path, sizeof path)) return {};
    // The AP ring lies under its needle (73 to 97 from the middle), inside the dial's rim.
    return n == 0 ? ringTexture(path, 60, 230, 90, 76, 96) : ringTexture(path, 250, 190, 40, 76, 96);
  }
  // The fever ring inside it, under the fever needle (46 to 78), clear of the "FEVER" label within 52.
  if ((entry == 30 || entry == 31) && pathBattlePartsVsFGaugeTid(n, &volume, path, sizeof path))
    return ringTexture(path, 230, 60, 220, 55, 72);
  return {};
}

void addBattleHudPartsSample(SampleArchive& archive) {
  char path[256];
  int32_t volume = 0;
  // The assist cut-in's own animations and sheet come first; the loops below skip what is there.
  addBattleAssistSample(archive);
  using Numbered = bool (*)(uint32_t, int32_t*, char*, int32_t);
  using Fixed = bool (*)(int32_t*, char*, int32_t);
  auto addAnimation = [&](const std::string& p, HudAnim kind, int32_t variant, const char* what) {
    if (!added(archive, p)) archive.add(p, writeSsa(sampleHudAnimation(kind, variant)), what);
  };
  auto numbered = [&](Numbered f, uint32_t n, HudAnim kind, int32_t variant, const char* what) {
    if (f(n, &volume, path, sizeof path)) addAnimation(archivePath(path), kind, variant, what);
  };
  auto fixed = [&](Fixed f, HudAnim kind, int32_t variant, const char* what) {
    if (f(&volume, path, sizeof path)) addAnimation(archivePath(path), kind, variant, what);
  };
  // The dial's ground and the fever ring's glow.
  for (uint32_t n = 0; n < 2; ++n)
    if (pathBattlePartsVsGaugeBattleGaugeSsa(n, &volume, path, sizeof path))
      archive.add(archivePath(path), dialGroundSsa(n == 1), "AP dial ground (ssa)");
  // The fever frame's outer player: its own border (battle part entry 41, animation 4 of the set).
  if (pathBattlePartsVsFeverBattleFevertimeSsa(4, &volume, path, sizeof path))
    archive.add(archivePath(path), feverBorderSsa(), "fever frame border (ssa)");
  // The order window's frame round the acting unit, and the arrow over its status panel.
  numbered(pathBattlePartsVsActiveBattleActiveSsa, 0, HudAnim::OrderFrame, 0, "acting unit's order frame (ssa)");
  numbered(pathBattlePartsVsActiveBattleActiveSsa, 1, HudAnim::TurnMarker, 0, "acting unit's turn arrow (ssa)");
  for (uint32_t n = 0; n < 4; ++n)
    numbered(pathBattlePartsVsButtonBattleButtonSsa, n, HudAnim::PushRing, static_cast<int32_t>(n), "command push ring (ssa)");
  numbered(pathBattlePartsVsEscapeBattleEscapeSsa, 0, HudAnim::ChargeLayer, 0, "charge screen layer (ssa)");
  numbered(pathBattlePartsVsEscapeBattleEscapeSsa, 1, HudAnim::ChargeSpark, 0, "charge gauge spark (ssa)");
  if (pathBattlePartsVsComboSsa(0, &volume, path, sizeof path))
    addAnimation(archivePath(path), HudAnim::HitPlate, 0, "hit count plate (ssa)");
  if (pathBattlePartsVsComboSsa(1, &volume, path, sizeof path))
    addAnimation(archivePath(path), HudAnim::DamagePlate, 0, "total damage plate (ssa)");
  // The fever: its opening banner (the battle waits for it to end), the order icons' and the status
  // panels' auras, and the corner brackets inside its border.
  numbered(pathBattlePartsVsFeverBattleFevertimeSsa, 0, HudAnim::FeverStart, 0, "fever start banner (ssa)");
  numbered(pathBattlePartsVsFeverBattleFevertimeSsa, 1, HudAnim::FeverIcon, 0, "fever order icon aura (ssa)");
  numbered(pathBattlePartsVsFeverBattleFevertimeSsa, 2, HudAnim::FeverPanel, 0, "fever status panel aura (ssa)");
  numbered(pathBattlePartsVsFeverBattleFevertimeSsa, 3, HudAnim::FeverCorners, 0, "fever frame corners (ssa)");
  // The battle's own sets: the escape and assign signals, three hit levels and the push.
  fixed(pathBattlePartsAnmEscapeSsa, HudAnim::Signal, 0, "escape signal (ssa)");
  fixed(pathBattlePartsAnmEXasineEXassignSsa, HudAnim::Signal, 1, "assign signal (ssa)");
  for (uint32_t n = 0; n < 3; ++n)
    numbered(pathBattlePartsAnmHitLevelSsa, n, HudAnim::Impact, static_cast<int32_t>(n), "hit burst (ssa)");
  fixed(pathBattlePartsAnmPushSsa, HudAnim::PushRing, 0, "push ring (ssa)");
  // Their sheets, with the words the plates and banners show.
  auto addSheet = [&](const std::string& p, const std::vector<std::string>& words) {
    if (!added(archive, p)) archive.add(p, sampleHudSheet(p, words), "battle interface animation sheet (TID)");
  };
  const struct {
    Fixed f;
    std::vector<std::string> words;
  } sheets[] = {{pathBattlePartsVsActiveTexTid, {}},
                {pathBattlePartsVsButtonTex00Tid, {}},
                {pathBattlePartsVsComboTex00Tid, {"HITS", "DAMAGE"}},
                {pathBattlePartsVsAssistTex01Tid, {}},
                {pathBattlePartsAnmEscapeTexTid, {}},
                {pathBattlePartsAnmEXasineTexTid, {}},
                {pathBattlePartsAnmHitTexTid, {}},
                {pathBattlePartsAnmPushTexTid, {}}};
  for (const auto& s : sheets)
    if (s.f(&volume, path, sizeof path)) addSheet(archivePath(path), s.words);
  for (Numbered f : {pathBattlePartsVsEscapeTexTid, pathBattlePartsVsGaugeTexTid, pathBattlePartsVsFeverTexTid})
    for (uint32_t n = 0; n < 2; ++n)
      if (f(n, &volume, path, sizeof path))
        addSheet(archivePath(path), f == pathBattlePartsVsFeverTexTid && n == 0 ? std::vector<std::string>{"FEVER!"}
                                                                               : std::vector<std::string>{});
  // The dials' rings: AP in green, its second look in amber, fever in magenta.
  for (uint32_t n = 0; n < 2; ++n) {
    if (pathBattlePartsVsApGaugeTid(n, &volume, path, sizeof path) && !added(archive, archivePath(path)))
      archive.add(archivePath(path), sampleDialRing(28 + static_cast<int32_t>(n)), "AP dial ring (TID)");
    if (pathBattlePartsVsFGaugeTid(n, &volume, path, sizeof path) && !added(archive, archivePath(path)))
      archive.add(archivePath(path), sampleDialRing(30 + static_cast<int32_t>(n)), "fever dial ring (TID)");
  }
}

}  // namespace qvtools
