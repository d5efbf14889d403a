#pragma once
// A stand-in for the sample's ground display script, loaded from memory in place of the part file:
// the globals the battle writes and a display thread that runs until its display is ended.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Stcm2Assembler.h"
#include "game/battle/RbField.h"
#include "script/loader/Stcm2Loader.h"

namespace qvtest {

inline const char* kGroundScript = R"(
.export main main
.export nBlockDataFlag nBlockDataFlag
.export nHeightMax nHeightMax
.export nWidthMax nWidthMax
.export fCharaRot fCharaRot
.export RB_GroundArea_BlockData RB_GroundArea_BlockData
.data nBlockDataFlag int = 7
.data nHeightMax int = 0
.data nWidthMax int = 0
.data fCharaRot float = 0.0
.data RB_GroundArea_BlockData int row 15 = CELLS
main:
    yield
    if T3, 4, 0, @done
    jump @main
done:
    return
)";

// Replaces the ground area's script with the stand-in (its 225 cells cleared); false with `why` set
// when it does not assemble. The caller steps a frame for the load to settle.
inline bool loadGroundScript(RbGroundWork* ground, std::string& why) {
  std::string text = kGroundScript;
  std::string cells = "0";
  for (int32_t i = 1; i < 225; ++i) cells += ", 0";
  text.replace(text.find("CELLS"), 5, cells);
  std::vector<uint8_t> bytes;
  if (!qvtools::stcm2Assemble(text, bytes, why)) return false;
  if (ground->script != nullptr) stcm2LoaderRelease(ground->script);
  ground->script = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 3);
  return ground->script != nullptr;
}

// A float thread variable of a display's script thread.
inline float groundThreadFloat(RbGroundWork* ground, int32_t thread, int32_t var) {
  float out = 0.0f;
  std::memcpy(&out, stcm2LoaderGetThreadVar(ground->script, thread, var), sizeof out);
  return out;
}

}  // namespace qvtest
