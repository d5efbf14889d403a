// Menu voice: which events speak before and after menu voices are unlocked, the slot each event speaks
// from, the random choice among the recorded variants up to the first gap, the voice set, and the
// stop-then-play order on the voice players. Voice files are writer-made ".at9" files in a sound
// archive; the voice players are a recording fake.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "At9Writer.h"
#include "FakeRandom.h"
#include "TempDataFolder.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/tables/DbField.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiMenuVoice.h"

namespace {

constexpr uint32_t kVoiceBase = 12;

struct Recorder {
  std::vector<std::string> calls;
  bool planDone = false;
  int32_t leader = 0;
  bool playResult = true;
  stChara charas[4] = {};
};
Recorder* gRec = nullptr;

// The battle voice file of the id, in the folder of the voice language the settings hold.
std::string voiceFile(uint32_t set, int32_t slot, int32_t variant) {
  const uint32_t id =
      ((set * 1000 + kVoiceBase) * 100 + static_cast<uint32_t>(slot)) * 100 + static_cast<uint32_t>(variant);
  char path[64];
  int32_t archive = 0;
  EXPECT_TRUE(pathVoiceBattleAt9(id, &archive, path, sizeof path));
  char name[32];
  std::snprintf(name, sizeof name, "/BATTLE/%08u.at9", id);
  EXPECT_NE(std::string(path).find(name), std::string::npos) << path;
  return path;
}

class MenuVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
    qvtools::At9Draft draft;
    draft.totalSamples = 4800;
    const std::vector<uint8_t> voice = qvtools::writeAt9(draft);
    qvtest::PackFiles files;
    for (int32_t slot : {75, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92}) files.emplace_back(voiceFile(0, slot, 1).substr(1), voice);
    // Slot 85 has variants 1, 2 and 4 (3 was never recorded); the transformed set has slot 87 only.
    for (int32_t variant : {2, 4}) files.emplace_back(voiceFile(0, 85, variant).substr(1), voice);
    files.emplace_back(voiceFile(1, 87, 1).substr(1), voice);
    ASSERT_TRUE(data_.writePack("data/SOUND", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));

    gRec = &rec_;
    for (int32_t id = 1; id <= 3; ++id) {
      dbPutU16(&rec_.charas[id], dbchara::kId, static_cast<uint16_t>(id));
      dbPutU32(&rec_.charas[id], dbchara::kVoiceBase, kVoiceBase);
    }
    const UiMenuVoiceHost host = {
        [](int32_t plan) { return plan == kUiMenuVoicePlan && gRec->planDone; },
        [] { return gRec->leader; },
        [](int32_t id) -> const stChara* { return id >= 1 && id <= 3 ? &gRec->charas[id] : nullptr; },
        [](int32_t alsoKept) { gRec->calls.push_back("stopAll " + std::to_string(alsoKept)); },
        [](int32_t archive, const char* path) {
          gRec->calls.push_back("play " + std::to_string(archive) + " " + path);
          return gRec->playResult;
        },
    };
    uiMenuVoiceSetHost(&host);
  }
  void TearDown() override {
    uiMenuVoiceSetHost(nullptr);
    gRec = nullptr;
    fsoTerm();
    mlMemory::Release();
  }
  const stChara* chara(int32_t id) { return &rec_.charas[id]; }
  std::string played(uint32_t set, int32_t slot, int32_t variant) {
    return "play " + std::to_string(kFsoVolumeSound) + " " + voiceFile(set, slot, variant);
  }

  qvtest::TempDataFolder data_;
  Recorder rec_;
  qvtest::FakeRandom random_{0};
};

TEST_F(MenuVoice, EachEventSpeaksFromItsSlotAndMostWaitForTheUnlock) {
  struct Case {
    int32_t event;
    int32_t slot;  // -1: silent
    bool needsPlan;
  };
  const Case cases[] = {{0, -1, false}, {1, 89, false}, {2, 85, true},  {3, 86, true},  {4, 87, true},
                        {5, 88, true},  {6, 83, false}, {7, 84, false}, {8, 82, true},  {9, 75, true},
                        {10, 75, true}, {11, -1, true}, {12, 90, false}, {13, 91, false}, {14, 92, true},
                        {15, -1, false}, {-3, -1, false}};
  for (bool unlocked : {false, true}) {
    rec_.planDone = unlocked;
    EXPECT_EQ(uiMenuVoiceEnabled(), unlocked);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "event " << c.event << (unlocked ? " unlocked" : " locked"));
      EXPECT_EQ(uiMenuVoiceSlot(c.event), c.slot);
      EXPECT_EQ(uiMenuVoiceNeedsPlan(c.event), c.needsPlan);
      rec_.calls.clear();
      const bool speaks = c.slot >= 0 && (unlocked || !c.needsPlan);
      EXPECT_EQ(uiMenuVoicePlay(chara(1), c.event, 0), speaks);
      if (speaks)
        EXPECT_EQ(rec_.calls, (std::vector<std::string>{"stopAll 0", played(0, c.slot, 1)}));
      else
        EXPECT_TRUE(rec_.calls.empty()) << "a silent event stops nothing";
    }
  }
}

TEST_F(MenuVoice, VariantsBeyondAGapAreNeverChosen) {
  rec_.planDone = true;
  random_.script({0, 1, 2, 3, 4, 5});
  std::vector<std::string> plays;
  for (int i = 0; i < 6; ++i) {
    rec_.calls.clear();
    ASSERT_TRUE(uiMenuVoicePlay(chara(2), 2, 0));
    ASSERT_EQ(rec_.calls.size(), 2u);
    plays.push_back(rec_.calls[1]);
  }
  const std::string one = played(0, 85, 1), two = played(0, 85, 2);
  EXPECT_EQ(plays, (std::vector<std::string>{one, two, one, two, one, two}));
  EXPECT_EQ(random_.drawn(), 6u) << "one draw per voice, through the game's random source";
}

TEST_F(MenuVoice, TheVoiceSetAndMissingRecordingsDecideWhetherAnythingIsStopped) {
  rec_.planDone = true;
  ASSERT_TRUE(uiMenuVoicePlay(chara(1), 4, 1));
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"stopAll 0", played(1, 87, 1)}));

  // The transformed set has no line for opening the camp menu: nothing playing is cut.
  rec_.calls.clear();
  EXPECT_FALSE(uiMenuVoicePlay(chara(1), 3, 1));
  EXPECT_TRUE(rec_.calls.empty());

  // No free voice player: the voice was not started.
  rec_.playResult = false;
  EXPECT_FALSE(uiMenuVoicePlay(chara(1), 1, 0));
  EXPECT_FALSE(uiMenuVoicePlay(nullptr, 1, 0));
}

TEST_F(MenuVoice, TheSpeakerIsTheLeaderOrTheGivenCharacter) {
  rec_.leader = 3;
  EXPECT_EQ(uiMenuVoiceChara(true, 1), chara(3));
  EXPECT_EQ(uiMenuVoiceChara(false, 2), chara(2));
  EXPECT_EQ(uiMenuVoiceChara(false, 0), nullptr);
  EXPECT_EQ(uiMenuVoiceChara(false, -4), nullptr);
  rec_.leader = 0;
  EXPECT_EQ(uiMenuVoiceChara(true, 2), nullptr) << "no leader, no speaker";
}

}  // namespace
