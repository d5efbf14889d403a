// The sample's shared dungeon scripts keep the contract the dungeon reads them by: thread variables
// 3 and 7 for the pop effect and the objects, 3 to 7 for a defeated enemy's end, exported globals for
// the encounter-off effect.

#include <gtest/gtest.h>

#include <cstring>

#include "SampleDatabase.h"
#include "ScriptFixture.h"
#include "script/vm/Stcm2Vm.h"

namespace {

float varFloat(const qvtest::VmRunner& r, int v) {
  float f = 0.0f;
  std::memcpy(&f, &r.thread->vars[v], sizeof f);
  return f;
}

void setVarFloat(qvtest::VmRunner& r, int v, float f) { std::memcpy(&r.thread->vars[v], &f, sizeof f); }

TEST(SampleSharedScripts, ThePopFadesTheEnemyInThenReportsPhaseTwo) {
  qvtest::VmRunner r(qvtools::sampleSharedScriptSource("EnemyPop"));
  ASSERT_TRUE(r.start());
  setVarFloat(r, 7, 1.5f);  // the radius handed in, replaced by the alpha
  ASSERT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->vars[3], 1u) << "running";
  EXPECT_FLOAT_EQ(varFloat(r, 7), 0.0f);
  float last = 0.0f;
  int frames = 0;
  while (r.thread->vars[3] == 1 && frames < 100) {
    ASSERT_EQ(r.step(), 1);
    EXPECT_GE(varFloat(r, 7), last) << "the alpha only rises";
    last = varFloat(r, 7);
    ++frames;
  }
  EXPECT_EQ(r.thread->vars[3], 2u);
  EXPECT_FLOAT_EQ(varFloat(r, 7), 1.0f);
  EXPECT_GE(frames, 10) << "a fade, not a switch";
  EXPECT_EQ(r.step(), 0) << "the thread ends once phase 2 was seen";
}

TEST(SampleSharedScripts, ADefeatedEnemyFlattensAndReddensUntilItHasNoWidthLeft) {
  qvtest::VmRunner r(qvtools::sampleSharedScriptSource("EnemyDestroy"));
  ASSERT_TRUE(r.start());
  // The centre and radius handed in, replaced by the scales and the tint.
  for (int v : {4, 5, 6}) setVarFloat(r, v, 7.0f);
  setVarFloat(r, 7, 1.0f);
  ASSERT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->vars[3], 1u) << "running";
  EXPECT_FLOAT_EQ(varFloat(r, 4), 1.0f) << "full size at first";
  float last = 1.0f;
  int frames = 0;
  while (varFloat(r, 4) > 0.001f && frames < 100) {
    ASSERT_EQ(r.step(), 1);
    EXPECT_LT(varFloat(r, 4), last) << "narrows every frame";
    EXPECT_FLOAT_EQ(varFloat(r, 5), varFloat(r, 4)) << "and sinks with it";
    EXPECT_FLOAT_EQ(varFloat(r, 7), varFloat(r, 4)) << "reddening";
    last = varFloat(r, 4);
    ++frames;
  }
  EXPECT_GE(frames, 10) << "an effect, not a switch";
  EXPECT_LE(varFloat(r, 4), 0.001f);
  EXPECT_GE(varFloat(r, 5), 0.0f) << "never turned inside out";
  EXPECT_EQ(r.runToEnd(), 0) << "the thread ends by itself";
}

TEST(SampleSharedScripts, TheGraceEffectRunsForTheFramesItIsGiven) {
  for (int32_t given : {90, 3}) {
    qvtest::VmRunner r(qvtools::sampleSharedScriptSource("EncountOff"));
    ASSERT_TRUE(r.start());
    for (const char* name : {"fDistance", "fAlpha", "afMainPos"})
      EXPECT_NE(stcm2FindExportData(r.script.image, name), nullptr) << name;
    auto* frames = static_cast<uint8_t*>(stcm2FindExportData(r.script.image, "nFrame"));
    ASSERT_NE(frames, nullptr);
    std::memcpy(frames, &given, sizeof given);
    EXPECT_EQ(r.runToEnd(), given);
  }
}

// What a gem or save point script asks of its work, recorded by stand-ins for the model commands.
struct GemWorkCalls {
  int hung = 0;
  int dropped = 0;
  float position[3] = {};
  float scale = 0.0f;
} gGem;

void recordGemCommands(qvtest::VmRunner& r) {
  gGem = GemWorkCalls{};
  stcm2RegisterCommand(r.vm.get(), 253, [](Stcm2Vm*) {
    ++gGem.hung;
    return kStcm2ResultAdvance;
  });
  stcm2RegisterCommand(r.vm.get(), 230, [](Stcm2Vm*) {
    ++gGem.dropped;
    return kStcm2ResultAdvance;
  });
  stcm2RegisterCommand(r.vm.get(), 240, [](Stcm2Vm* vm) {
    const int32_t channel = stcm2ArgInt(vm, 2);
    if (channel == 1)
      for (int i = 0; i < 3; ++i) gGem.position[i] = stcm2ArgFloat(vm, 3 + i);
    if (channel == 3) gGem.scale = stcm2ArgFloat(vm, 3);
    return kStcm2ResultAdvance;
  });
}

TEST(SampleSharedScripts, ObjectThreadsRunUntilTheDungeonEndsThem) {
  for (const char* name : {"Object/Save", "Object/Location"}) {
    for (const char* label : {"main", "mainAction"}) {
      qvtest::VmRunner r(qvtools::sampleSharedScriptSource(name));
      recordGemCommands(r);
      ASSERT_TRUE(r.start(label)) << name << " " << label;
      const float given[4] = {-5.0f, 0.0f, 2.0f, 0.6f};
      for (int v = 0; v < 4; ++v) setVarFloat(r, 4 + v, given[v]);
      for (int i = 0; i < 300; ++i) ASSERT_EQ(r.step(), 1) << name << " " << label << " ended by itself";
      // A save point is seen: its live thread hangs its crystal at the point, grown with the point's
      // visibility, and lets it go when ended.
      const bool marked = std::strcmp(name, "Object/Save") == 0 && std::strcmp(label, "main") == 0;
      EXPECT_EQ(gGem.hung, marked ? 1 : 0) << name << " " << label;
      if (marked) {
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(gGem.position[i], given[i]);
        EXPECT_FLOAT_EQ(gGem.scale, given[3]);
      }
      r.thread->vars[3] = 1;
      EXPECT_EQ(r.runToEnd(), 0) << name << " " << label;
      EXPECT_EQ(gGem.dropped, gGem.hung) << name << " " << label;
    }
  }
}

TEST(SampleSharedScripts, BattleGemsStandUntilPickedUpAndTheirEffectsReportDone) {
  // A gem shows its model at the place and scale the battle writes, and lets it go when picked up.
  for (const char* name : {"SGem01", "SGem03", "SGem06"}) {
    qvtest::VmRunner r(qvtools::sampleSharedScriptSource(name));
    recordGemCommands(r);
    ASSERT_TRUE(r.start("main")) << name;
    const float given[4] = {1.0f, 2.3f, -1.0f, 0.5f};
    for (int v = 0; v < 4; ++v) setVarFloat(r, 4 + v, given[v]);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(r.step(), 1) << name << " ended by itself";
    EXPECT_EQ(gGem.hung, 1) << name;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(gGem.position[i], given[i]) << name;
    // While it stands it pulses 12 % about the given scale, so two frames a little apart differ.
    EXPECT_NEAR(gGem.scale, given[3], given[3] * 0.121f) << name;
    const float before = gGem.scale;
    for (int i = 0; i < 10; ++i) r.step();
    EXPECT_NE(gGem.scale, before) << name << " pulses";
    setVarFloat(r, 7, 0.25f);
    r.step();
    EXPECT_NEAR(gGem.scale, 0.25f, 0.25f * 0.121f) << name << " follows the fade";
    EXPECT_EQ(gGem.dropped, 0) << name;
    r.thread->vars[3] = 1;
    EXPECT_EQ(r.runToEnd(), 0) << name;
    EXPECT_EQ(gGem.dropped, 1) << name;
  }
  for (const char* name : {"SGemEffect", "SFeverEffect"}) {
    qvtest::VmRunner r(qvtools::sampleSharedScriptSource(name));
    ASSERT_TRUE(r.start("main")) << name;
    int frames = 0;
    while (r.thread->vars[3] != 2) {
      ASSERT_EQ(r.step(), 1) << name << " ended before it reported done";
      ASSERT_LT(++frames, 300) << name;
    }
    EXPECT_GE(frames, 10) << name << " is seen for a moment";
    EXPECT_EQ(r.runToEnd(), 0) << name;
  }
}

}  // namespace
