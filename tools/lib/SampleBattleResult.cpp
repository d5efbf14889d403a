#include "SampleBattleResult.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "At9Writer.h"
#include "SampleData.h"
#include "SampleSound.h"
#include "SsaWriter.h"

namespace qvtools {
namespace {

std::vector<uint8_t> resultAnimation(const char* name) {
  SsaWriterDocument d = ssaExampleAnimation();
  if (!d.parts.empty()) d.parts.back().name = name;  // no two files alike
  return writeSsa(d);
}

constexpr int32_t kHeroes = 4;

}  // namespace

void addBattleResultSample(SampleArchive& archive) {
  archive.add("BATTLE/RESULT/result/result_victory.ssa", resultAnimation("result_victory"),
              "result screen victory banner (ssa)");
  archive.add("BATTLE/RESULT/result/tex00.tid", ssaExampleTexture("result_victory"), "victory banner sheet (TID)");
  archive.add("BATTLE/RESULT/levelup/result_levelup.ssa", resultAnimation("result_levelup"),
              "result screen level-up animation (ssa)");
  archive.add("BATTLE/RESULT/levelup/tex00.tid", ssaExampleTexture("result_levelup"), "level-up sheet (TID)");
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
