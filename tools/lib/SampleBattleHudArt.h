#pragma once
// The battle interface's own small animations and the sheet they share: turn marks, push rings,
// the charge spark, hit and damage plates, the fever's banner, frame and auras, and the signals.
// Every sheet keeps the soft disc at (0, 0) and the solid square at (16, 0) (sheet units, two texels
// each) where the dials' ground and the fever border cut them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SsaWriter.h"

namespace qvtools {

// A 256 x 256 sheet of the interface's shapes, with up to eight words (white, on the right half).
std::vector<uint8_t> sampleHudSheet(const std::string& name, const std::vector<std::string>& words = {});

enum class HudAnim {
  OrderFrame,    // brackets round the acting unit's order icon
  TurnMarker,    // a bobbing arrow over the acting unit's status panel
  PushRing,      // a ring bursting from a pressed command (bank 0..3 picks the colour)
  ChargeLayer,   // the charge's screen layer: nothing of its own
  ChargeSpark,   // a spark at the charge gauge's tip
  HitPlate,      // the plate under the hit count ("HITS", word 0)
  DamagePlate,   // the plate under the total damage ("DAMAGE", word 1)
  FeverStart,    // the fever's banner across the screen ("FEVER!", word 0)
  FeverIcon,     // a spark by an order icon under fever
  FeverPanel,    // sparks rising from a status panel under fever
  FeverCorners,  // brackets in the screen's corners under fever
  Signal,        // arrows by the end-turn command: out for escape (0), in for assign (1)
  Impact,        // a burst for a hit (level 0..2 sizes it)
};

SsaWriterDocument sampleHudAnimation(HudAnim kind, int32_t variant = 0);

// Cells of sampleHudSheet in sheet units (two texels each): {left, top, right, bottom}.
namespace hud_cell {
constexpr std::array<int32_t, 4> kDisc{0, 0, 16, 16}, kSquare{16, 0, 32, 16}, kRing{32, 0, 48, 16};
constexpr std::array<int32_t, 4> kChevron{48, 0, 64, 16}, kSpark{0, 16, 16, 32}, kDiamond{16, 16, 32, 32};
constexpr std::array<int32_t, 4> kBracket{32, 16, 48, 32}, kPlate{0, 40, 64, 56};
inline std::array<int32_t, 4> word(int32_t k) { return {64, 16 * k, 128, 16 * k + 16}; }
}  // namespace hud_cell

// A part of the sheet centred on its cell, tinted 0xRRGGBB, at (x, y) screen pixels from where the
// player is drawn.
SsaWriterPart sampleHudPiece(const char* name, int32_t id, std::array<int32_t, 4> area, float x, float y, uint32_t rgb,
                             int32_t prio);

}  // namespace qvtools
