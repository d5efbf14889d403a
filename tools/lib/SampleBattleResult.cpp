#include "SampleBattleResult.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SsaWriter.h"
#include "TextPicture.h"

namespace qvtools {
// The banners hang from where the screen draws them: the victory's over the top left of the field,
// the level-up's over the page (which draws it a third larger).
void addBattleResultSample(SampleArchive& archive) {
  archive.add("BATTLE/RESULT/result/result_victory.ssa", wordSsa("result_victory", 1024, 128, false),
              "result screen victory banner (ssa)");
  archive.add("BATTLE/RESULT/result/tex00.tid", wordSheet("result_victory", 1024, 128, 88, "Victory!", {255, 220, 60}, false),
              "victory banner sheet: its words (TID)");
  archive.add("BATTLE/RESULT/levelup/result_levelup.ssa", wordSsa("result_levelup", 768, 96, false),
              "result screen level-up banner (ssa)");
  archive.add("BATTLE/RESULT/levelup/tex00.tid", wordSheet("result_levelup", 768, 96, 64, "Level Up!", {120, 230, 255}, false),
              "level-up banner sheet: its words (TID)");
}

}  // namespace qvtools
