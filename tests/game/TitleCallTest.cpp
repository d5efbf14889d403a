// The title call on the game's own menu voice: the voice files it asks for are cues of the sound
// core's battle voice banks, a character without a recorded title voice is passed over, character 2
// speaks once eleven tries have found nobody, the call gives up after 20 tries, and every hero of the
// sample data speaks.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DbTableWriter.h"
#include "FakeRandom.h"
#include "FakeSoundEngine.h"
#include "SampleDatabase.h"
#include "SampleSound.h"
#include "SoundProjectFixture.h"
#include "TempDataFolder.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/core/GameTitle.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/XactCore.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiMenuVoice.h"

namespace {

constexpr uint32_t kTitleSlot = 89;

std::string cueName(uint32_t voiceBase, uint32_t set) {
  char name[16];
  std::snprintf(name, sizeof name, "%08u", ((set * 1000 + voiceBase) * 100 + kTitleSlot) * 100 + 1);
  return name;
}

// Character n of the test roster has voice number 20 + n.
uint32_t baseOf(int32_t chara) { return 20u + static_cast<uint32_t>(chara); }

std::vector<uint8_t> roster(int32_t heroes) {
  std::vector<qvtools::DbRecordDraft> records;
  for (int32_t id = 1; id <= heroes; ++id) {
    qvtools::DbRecordDraft r = qvtools::dbDraft(kDbCharaPlayer);
    r.set("flags", 4).set("charaId", id).set("voiceBase", baseOf(id));
    records.push_back(r);
  }
  return qvtools::writeDbTable(kDbCharaPlayer, records);
}

struct Recorder {
  std::vector<std::string> plays;
  int stops = 0;
  std::vector<std::pair<int32_t, bool>> asked;  // through the title's own hook
} gRec;

class TitleCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    gameTitleSetHooks(GameTitleHooks{});
    gRec = Recorder{};
    // The voice players record what they are asked to play; choosing and finding the voice is the
    // game's own.
    UiMenuVoiceHost host{};
    host.stopAll = [](int32_t) { ++gRec.stops; };
    host.play = [](int32_t, const char* path) {
      gRec.plays.push_back(path);
      return true;
    };
    uiMenuVoiceSetHost(&host);
  }
  void TearDown() override {
    stop();
    uiMenuVoiceSetHost(nullptr);
    gameTitleSetHooks(GameTitleHooks{});
    mlMemory::Release();
  }
  void stop() {
    if (mmStarted_) mmCoreTerm();
    mmStarted_ = false;
    if (started_) {
      fsoTerm();
      atomLayerStop();
    }
    started_ = false;
    dbTablesBind(nullptr);
    set_.reset();
  }

  // Binds the player table, writes the sound archive and starts the sound core on it, with the
  // archive bound as the boot binds it.
  void start(std::vector<uint8_t> players, const qvtest::PackFiles& sound) {
    stop();
    players_ = std::move(players);
    set_ = std::make_unique<DbTableSet>();
    ASSERT_TRUE(set_->addTablePart(kDbCharaPlayer, 0, players_.data(), players_.size()));
    set_->finish();
    dbTablesBind(set_.get());
    ASSERT_TRUE(data_.writePack("data/SOUND", sound));
    ASSERT_TRUE(atomLayerStart());
    started_ = true;
    XactCore::Instance()->Update();
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));
  }

  // The title voice cues of the given (character, voice set) pairs in both battle voice banks.
  static qvtest::PackFiles soundWith(const std::vector<std::pair<int32_t, uint32_t>>& voiced) {
    qvtools::SoundProjectDocument doc = qvtest::testSoundProject();
    std::vector<qvtools::SoundProjectTone> calls;
    for (const auto& [chara, set] : voiced) calls.push_back({cueName(baseOf(chara), set), 300.0f, 0.3f, 0.2f, 1, false, {}});
    doc.banks.push_back({"JP_BATTLE", calls});
    doc.banks.push_back({"US_BATTLE", calls});
    return qvtest::soundProjectPackFiles(doc);
  }

  // The played voice is the named cue and the sound core holds it.
  static void expectCue(const std::string& path, const std::string& cue) {
    EXPECT_NE(path.find("/BATTLE/" + cue + ".at9"), std::string::npos) << path;
    EXPECT_TRUE(XactCore::Instance()->CueExists(path.c_str())) << path;
  }

  qvtest::FakeSoundEngineScope engine_;
  qvtest::TempDataFolder data_;
  std::vector<uint8_t> players_;
  std::unique_ptr<DbTableSet> set_;
  bool started_ = false;
  bool mmStarted_ = false;
};

TEST_F(TitleCall, OnlyACharacterWithARecordedTitleVoiceSpeaks) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint32_t>> voiced;  // (character, voice set)
    std::vector<uint32_t> draws;  // character position, form (for 2..4), variant
    int32_t speaker;              // 0: nobody
    uint32_t set;
  };
  const Case cases[] = {
      // 1 has nothing, 2 transformed has nothing, 3 in its own form speaks.
      {"voiceless picks are passed over", {{3, 0}}, {0, 1, 1, 2, 0, 0}, 3, 0},
      {"the transformed voice", {{3, 1}}, {2, 1, 0}, 3, 1},
      {"character 2 after eleven silent tries", {{2, 0}}, {0}, 2, 0},
      {"nobody has a voice", {}, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(roster(4), soundWith(c.voiced));
    qvtest::FakeRandom random(c.draws);
    gRec = Recorder{};
    EXPECT_EQ(gameTitleCall(), c.speaker != 0);
    if (c.speaker == 0) {
      EXPECT_TRUE(gRec.plays.empty());
      EXPECT_EQ(gRec.stops, 0) << "nothing is cut for a voice that does not exist";
    } else {
      ASSERT_EQ(gRec.plays.size(), 1u);
      EXPECT_EQ(gRec.stops, 1);
      expectCue(gRec.plays[0], cueName(baseOf(c.speaker), c.set));
    }
  }
}

TEST_F(TitleCall, TwentyTriesAtMostTheLastNineWithCharacter2) {
  GameTitleHooks hooks;
  hooks.menuVoicePlay = [](const stChara* c, int32_t type, bool transformed) {
    EXPECT_EQ(type, 1);
    gRec.asked.emplace_back(dbCharaGetId(c), transformed);
    return false;
  };
  gameTitleSetHooks(hooks);
  start(roster(4), soundWith({}));
  qvtest::FakeRandom random({3, 1});  // always character 4, transformed
  EXPECT_FALSE(gameTitleCall());
  std::vector<std::pair<int32_t, bool>> expected(11, {4, true});
  expected.insert(expected.end(), 9, {2, false});
  EXPECT_EQ(gRec.asked, expected);
}

// The sample's heroes and sound project, played on the game's voice players over the sound core.
TEST_F(TitleCall, EveryHeroOfTheSampleSpeaksInBothForms) {
  std::vector<uint8_t> players;
  for (auto& [path, bytes] : qvtools::sampleDatabaseFiles())
    if (path == "database/" + qvtools::dbTablePartName(kDbCharaPlayer, 0)) players = bytes;
  ASSERT_FALSE(players.empty());
  qvtest::PackFiles sound;
  ASSERT_TRUE(qvtools::addSampleSoundFiles("SOUND", [&](const std::string& path, const std::vector<uint8_t>& bytes,
                                                         const std::string&) {
    sound.emplace_back(path, bytes);
    return true;
  }));
  start(std::move(players), sound);
  ASSERT_EQ(dbGetCharaPlayerNum(), 4u);
  uiMenuVoiceSetHost(nullptr);
  ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  mmStarted_ = true;
  struct Case {
    uint32_t position, form;
    uint32_t set;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{1, 1, 1}, Case{2, 1, 1}, Case{3, 0, 0}, Case{3, 1, 1}}) {
    const int32_t hero = static_cast<int32_t>(c.position) + 1;
    SCOPED_TRACE(testing::Message() << "hero " << hero << " set " << c.set);
    qvtest::FakeRandom random(hero == 1 ? std::vector<uint32_t>{c.position, 0} : std::vector<uint32_t>{c.position, c.form, 0});
    qvtest::fakeSoundEngine().takeCalls();
    EXPECT_TRUE(gameTitleCall());
    for (int i = 0; i < 3; ++i) mmUpdate(60.0f);
    const std::string cue = cueName(qvtools::sampleCharaVoiceBase(hero), c.set);
    std::vector<std::string> plays;
    for (const std::string& call : qvtest::fakeSoundEngine().takeCalls())
      if (call.rfind("play ", 0) == 0) plays.push_back(call);
    ASSERT_EQ(plays.size(), 1u) << "the first try speaks";
    EXPECT_NE(plays[0].find("_BATTLE/" + cue), std::string::npos) << plays[0];
  }
}

}  // namespace
