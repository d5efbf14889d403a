#pragma once
// Runs of the program that start from a game saved by the tools: a save image written by
// qvtools::writeSaveImage is put into the store of the test's folder, the title loads it, and the run
// goes on from the scene the save names. Far shorter than playing there from a new game.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "SampleDatabase.h"
#include "SampleProgram.h"
#include "SaveImageWriter.h"

namespace qvtest {

// Where the save image holds what the runs set up (byte offsets into the image).
namespace saveimg {
constexpr uint32_t kSystemFlags = 3584;         // bit n: system flag n
constexpr uint32_t kRoster = 4016;              // 1528 bytes a record
constexpr uint32_t kRecordSize = 1528;
constexpr uint32_t kIdAndClass = 8;             // in a record: u16 character id, u16 class id
constexpr uint32_t kFaceAndModel = 60;          // in a record: u16 face id, u16 model id
constexpr uint32_t kHp = 76;                    // in a record
constexpr uint32_t kBaseMaxHp = 92;             // in a record: the first base parameter
constexpr uint32_t kLevelWord = 52;             // in a record: u16 level table, u16 level
constexpr uint32_t kWeaponMask = 356;           // in a record: bit n - 1 set: weapons of category n suit it
constexpr uint32_t kEquipWeapon = 360;          // in a record: u32 item of equipment slot 0
constexpr uint32_t kSkillList = 660;            // in a record: {u32 skill id, i32 uses} entries
constexpr uint32_t kSkillSlots = 1380;          // in a record: {u16 owner id, u16 list position} per slot
constexpr uint32_t kFormationSlots = 69172;     // u16 per slot
constexpr uint32_t kInventory = 69184;          // {u16 id, u8 count, u8 flags}
constexpr uint32_t kMoney = 81184;
constexpr uint32_t kClassRecords = 81480;       // 892 bytes a class id: u32 valid, class id, level ...
constexpr uint32_t kClassRecordSize = 892;
constexpr uint32_t kDungeonEntryWord = 878204;  // entry kind at +1, dungeon id (u16) at +2
constexpr uint32_t kDungeonSpotWord = 878212;   // the leader's x, y, z and yaw (f32)
}  // namespace saveimg

// Heroes 1 to `count` in the roster, each with its own face and model.
inline void addRosterHeroes(qvtools::SaveImageSpec& spec, uint16_t count) {
  for (uint16_t id = 1; id <= count; ++id) {
    spec.roster.push_back({id, 4, qvtools::sampleHeroName(id)});
    spec.counts32.push_back(
        {saveimg::kRoster + saveimg::kRecordSize * (id - 1u) + saveimg::kFaceAndModel, id | (uint32_t{id} << 16)});
  }
}

// Roster record `index` fit for a battle as a new game makes it: level 1, the sample's parameters with
// `hp` as its maximum and current HP, its weapon, and its strike (list entry 1) in the three combo
// slots. A record the tools leave bare has no combo skill, so its hero can neither strike nor walk.
inline void armRosterHero(qvtools::SaveImageSpec& spec, uint32_t index, uint16_t id, uint32_t hp) {
  const uint32_t at = saveimg::kRoster + saveimg::kRecordSize * index;
  spec.counts32.push_back({at + saveimg::kLevelWord, 1u << 16});
  spec.counts32.push_back({at + saveimg::kBaseMaxHp, hp});
  for (uint32_t p = 1; p < 22; ++p) spec.counts32.push_back({at + saveimg::kBaseMaxHp + 4 * p, 10 + p});
  spec.counts32.push_back({at + saveimg::kHp, hp});
  spec.counts32.push_back({at + saveimg::kEquipWeapon, 100u + id});
  for (uint32_t n = 0; n < 3; ++n) spec.counts32.push_back({at + saveimg::kSkillList + 8 * n, 10 + n});
  for (uint32_t slot = 0; slot < 3; ++slot) spec.counts32.push_back({at + saveimg::kSkillSlots + 4 * slot, id | (1u << 16)});
}

// The leader's place in the dungeon the save names: x, y, z and yaw, as many as `count` gives (at most 4).
inline void putLeaderSpot(qvtools::SaveImageSpec& spec, const float* at, size_t count) {
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &at[i], 4);
    spec.counts32.push_back({saveimg::kDungeonSpotWord + 4 * i, bits});
  }
}

// From the first frame to the loaded save: past the logos and the opening movie, then load from the
// title (the cursor starts on load: decide until the slot list opens; the only save is the first row).
inline std::string loadFromTitleInput() {
  std::string s = "# skip the logos and the opening movie\n";
  for (int f = 40; f <= 3000; f += 20) s += std::to_string(f) + " Cross\n";
  s += "wait title: the menu takes input\n";
  for (int f = 10; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  s += "wait title: load\n";
  for (int f = 30; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  // Stop pressing once the save is in: a press left over would act in the resumed scene (a swing, a
  // decided symbol) whenever its load ends just before one falls.
  s += "wait title: a save was loaded\n";
  return s;
}

class SavedGameTest : public SampleDataTest {
 protected:
  std::string store() const { return dir_.file("store"); }
  // Writes the described save image into the store's `slot`, under its title.
  ToolResult putImage(const qvtools::SaveImageSpec& spec, int slot = 0) {
    return putSaveImage(qvtools::writeSaveImage(spec), store(), slot, spec.title, dir_.path());
  }
  // The program on the sample data and the store, driven by `script` (kept as NAME.txt) for at most
  // `frames` frames. Runs whose pictures are not checked take the game's smallest window, which costs
  // far less to present.
  ToolResult runSaved(const std::string& name, const std::string& script, int frames, bool smallWindow = false) {
    const std::string input = dir_.file(name + ".txt");
    std::ofstream(input) << script;
    if (smallWindow)
      std::ofstream(store() + "/VelquinVS.ini") << "[GRAPHICS]\nFullScreen = 0\nWidth = 640\nHeight = 360\n";
    const std::string env = scriptedRunEnv(script);
    return runCommand((env.empty() ? std::string() : "env " + env + " ") + headlessProgram() + " --frames " + std::to_string(frames) + " --data " + quoted(data()) +
                          " --store " + quoted(store()) + " --seed 7 --input " + quoted(input),
                      dir_, name);
  }
};

}  // namespace qvtest
