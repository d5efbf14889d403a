#include "SampleStory.h"

#include <utility>

#include "DbTableWriter.h"
#include "GstWriter.h"
#include "SampleData.h"
#include "SampleDungeon.h"
#include "SampleDungeonEvent.h"
#include "SampleEvent.h"
#include "SampleModelScript.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

constexpr int32_t kTriggerDungeonEntry = 5;
constexpr int32_t kTriggerEventEnd = 7;
constexpr int32_t kTriggerChapter = 8;
constexpr int32_t kResultWorld = 1;
constexpr int32_t kResultEvent = 5;
constexpr int32_t kConditionGameFlag = 2;
// Sample Cave 2 is dungeon 2, entered from the area base at its part 0.
constexpr int32_t kHallDungeon = 2;
constexpr int32_t kHallPart = 0;
// The hall's own track (its dungeon record's), which a visit holds back while an entry event plays.
constexpr int32_t kHallMusic = 12;

DbRecordDraft storyRule(int32_t trigger, int32_t key, int32_t key2, int32_t resultKind, int32_t result) {
  DbRecordDraft r = dbDraft(kDbDecision);
  r.set("trigger", trigger).set("key", key).set("key2", key2).set("condKind", 0, 0).set("resultKind", resultKind).set("result", result, 0);
  return r;
}

// The rule holds only while the warden's flag is `value`.
DbRecordDraft& whileWarden(DbRecordDraft& r, int32_t value) {
  return r.set("condKind", kConditionGameFlag, 0).set("condA", kSampleWardenFlag, 0).set("condB", value, 0);
}

std::string n(int32_t v) { return std::to_string(v); }

constexpr float kHallEye[3] = {0.0f, 4.5f, -6.0f};
constexpr float kHallLook[3] = {0.0f, -3.5f, 8.0f};

}  // namespace

std::string sampleChapterEndSource() {
  // 1551 names the chapter the saves after it are made in; 1501 stores the key the chapter end's
  // decision rules are looked up by; 3019 closes the scene and asks whether to save.
  return "    cmd 1551 @chaptertitle\n    cmd 1501 500, " + n(kSampleChapterKey) +
         "\n    cmd 3019\n    return\n.text chaptertitle \"Into the Caves\"\n";
}

std::string sampleWardenEventSource() {
  // A dungeon part over the hall, to the hall's music: its scene (2001 waits for the hall to be set
  // up, 2002 shows it) seen from the script's camera, a line, then the battle on the hall's arena
  // (1706 with dungeon 0: the open one), waited for (1708) and read (1707: 0 a victory). A victory
  // marks the warden beaten and ends the event, which the last event follows; an escape leaves the
  // warden for the next visit.
  return ".export main main\n"
         ".data ENEMIES int = " + n(kSampleWardenMonster) + ", 0, 0, 0, 0, 0\n"
         ".data SLOTS int = 0, 0, 0, 0, 0, 0\n.data RUNS int = 0\n.data RESULT int = 0\n"
         ".data scene int = -1\n.data ZERO int = 0\n.data one float = 1.0\n.data zero float = 0.0\n"
         ".data cam int = -1\n.data neg int = -1\n"
         ".text stir \"Something huge stirs in the dark of the hall.\"\n" +
         sampleLightSceneData() + sampleCameraRigData("hall_camera", "hall_camera_hold", kHallEye, kHallLook) +
         "main:\n"
         "    cmd 3001 1, 0\n"
         "    cmd 1701 " + n(kHallMusic) + "\n"
         "    cmd 1801 CURVES, 1, 0, 0, scene[0]\n"
         "    cmd 1806 scene[0], 0, MOTION, ZERO\n"
         "    cmd 2001 scene[0]\n"
         "    cmd 1818 scene[0], 0, one, zero\n"
         // Above and behind the leader at the entrance, looking down the hall to where the warden waits.
         "    cmd 1803 RIG, 1, 0, 0, cam[0]\n    cmd 1806 cam[0], 0, HOLD, ZERO\n    cmd 1818 cam[0], 0, one, zero\n"
         "    cmd 1851\n    cmd 1854 1, neg\n"
         "    cmd 2002 1\n"
         "    cmd 3062 " + n(kSampleSpeakerFace) + "\n"
         "    cmd 3060 0, 1, " + n(kSampleSpeakerName) + ", @stir\n"
         "    cmd 3060 0, neg, 0, 0\n"
         "    cmd 1804 cam[0]\n"
         "    cmd 1706 0, " + n(kSampleArenaMarker) + ", 0, 0, ENEMIES, SLOTS\n"
         "fight:\n"
         "    yield\n"
         "    cmd 1708 RUNS[0]\n"
         "    if RUNS[0], 4, 0, @fight\n"
         "    cmd 1707 RESULT[0]\n"
         "    if RESULT[0], 4, 0, @done\n"
         "    cmd 1507 " + n(kSampleWardenFlag) + ", 1\n"
         "done:\n"
         "    cmd 3002\n"
         "    return\n";
}

std::string sampleLastEventSource() {
  // Home again at dawn (background 1, faded in from black under music 1): Ayla and Bren close the
  // story, and the ending takes over.
  return ".export main main\n.data fl float = 0.0, 1.0\n.data neg int = -1\n"
         ".text quiet \"The warden is down and the hall is quiet. The caves are safe again.\"\n"
         ".text home \"Then our road ends here. Let's go home.\"\n"
         "main:\n"
         "    cmd 3001 0, 0\n"
         "    cmd 3021 1, 1, 0, fl[1], 0\n"
         "    cmd 3005 101, 0, 0, 0, 0, fl[0], fl[0], fl[0], 0\n"
         "    cmd 3005 102, 0, 0, 0, 0, fl[1], fl[0], 0, 0\n"
         "    cmd 3051 1, fl[1], fl[0]\n"
         "    cmd 3005 102, 0, 0, 0, 0, fl[0], fl[1], 0, 0\n"
         "    wait 60\n"
         "    cmd 3062 " + n(kSampleSpeakerFace) + "\n"
         "    cmd 3060 0, 1, " + n(kSampleSpeakerName) + ", @quiet\n"
         "    cmd 3062 " + n(kSampleBrenFace) + "\n"
         "    cmd 3060 0, 1, " + n(kSampleBrenFace) + ", @home\n"
         "    cmd 3060 0, neg, 0, 0\n"
         "    cmd 3011\n"
         "    return\n";
}

void addStorySample(SampleArchive& archive) {
  archive.add("EVENT/SCRIPT/0004/main.CL3", sampleEventContainer(sampleWardenEventSource()),
              "the hall's entry event: the warden's battle (CL3)");
  archive.add("EVENT/SCRIPT/0005/main.CL3", sampleEventContainer(sampleLastEventSource()),
              "the last event, before the ending (CL3)");
}

void addSampleStoryStrings(int32_t file, GstDocument& doc) {
  if (file != kDbStrSystem) return;
  const std::pair<int32_t, const char*> texts[] = {
      {17, "The journey is over. Save the clear data for the next one?"},
      {19, "Yes"},
      {20, "No"},
      {440, "The chapter is over. Save the journey?"},
      // A save's place line when made at the chapter end, and at the ending (whose place the detail
      // names by its text for any other place); and the count of clears of the game it holds.
      {441, "Chapter end"},
      {34, "Journey's end"},
      {36, "Cleared: %d"},
      // The other lines of a save's detail in the slot list, which the saves at the prompts show too:
      // its file number, the leader's level, the place and the play time.
      {41, "FILE %02d"},
      {40, "Lv %d"},
      {30, "%s"},
      {33, "%s"},
      {35, "Somewhere unknown"},
      {37, "%d:%02d:%02d"},
  };
  for (const auto& [id, text] : texts) doc.entries.push_back({"IDS_STORY_" + n(id), id, text});
}

void addSampleStoryRules(std::vector<DbRecordDraft>& decisions) {
  decisions.push_back(storyRule(kTriggerChapter, kSampleChapterKey, 0, kResultWorld, 0));
  DbRecordDraft hall = storyRule(kTriggerDungeonEntry, kHallDungeon, kHallPart, kResultEvent, kSampleWardenEventId);
  decisions.push_back(whileWarden(hall, 0));
  DbRecordDraft last = storyRule(kTriggerEventEnd, kSampleWardenEventId, 0, kResultEvent, kSampleLastEventId);
  decisions.push_back(whileWarden(last, 1));
}

}  // namespace qvtools
