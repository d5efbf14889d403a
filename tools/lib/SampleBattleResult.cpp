#include "SampleBattleResult.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "At9Writer.h"
#include "SampleData.h"
#include "SampleSound.h"
#include "SsaWriter.h"
#include "TextPicture.h"

namespace qvtools {
namespace {

constexpr int32_t kHeroes = 4;

}  // namespace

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

void addBattleResultVoices(SampleArchive& archive) {
  At9Draft d;
  d.totalSamples = 48000;
  const std::vector<uint8_t> second = writeAt9(d);
  // Variant 1 of kinds 65 (a hard win), 66 (an easy one), 67 (against a leading enemy) and 69 (level-up).
  for (int32_t hero = 1; hero <= kHeroes; ++hero)
    for (uint32_t kind : {65u, 66u, 67u, 69u}) {
      const uint32_t id = sampleCharaVoiceBase(hero) * 10000u + kind * 100u + 1u;
      char name[32];
      std::snprintf(name, sizeof name, "/BATTLE/%08u.at9", id);
      for (const char* folder : {"VOICE", "VOICE_EN"})
        archive.add(std::string(folder) + name, second, "hero battle voice, silent (at9)");
    }
}

}  // namespace qvtools
