#pragma once
// The sample's story after the opening: the chapter end that closes the opening events, the warden of
// Sample Cave 2's hall that the party fights as the hall's entry event, and the last event, after
// which the ending turns the game into clear data and asks whether to save it.
//
//   event 2 (camp) ends with the chapter end: game variable 500 = kSampleChapterKey, then the
//     chapter-end save prompt; its decision rule (trigger 8, that key) enters the world base
//   entering dungeon 2 (trigger 5, dungeon 2) plays event 4 while the warden stands (game flag
//     kSampleWardenFlag 0): a line, the battle against the warden (monster kSampleWardenMonster)
//     and, on a victory, the flag set and a line
//   event 4's end (trigger 7, key 4) plays event 5 once the flag is set: two lines at home and the
//     ending

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

class DbRecordDraft;
class SampleArchive;
struct GstDocument;

constexpr int32_t kSampleChapterKey = 1;
constexpr int32_t kSampleWardenEventId = 4;
constexpr int32_t kSampleLastEventId = 5;
// The game flag a victory over the warden sets (cleared again with the rest by the clear data).
constexpr int32_t kSampleWardenFlag = 10;
// A great slime that guards the hall: a boss the sample party beats in a few turns.
constexpr int32_t kSampleWardenMonster = 106;

// The lines that close event 2: the save title of the next chapter, its decision key, the chapter end.
std::string sampleChapterEndSource();
// Events 4 and 5 (assembly) and their containers into GAME.
std::string sampleWardenEventSource();
std::string sampleLastEventSource();
void addStorySample(SampleArchive& archive);
// The prompts' texts (the chapter end's and the ending's questions and answers, and how a save made
// at either names its place and the clear count), appended to string file `file`.
void addSampleStoryStrings(int32_t file, GstDocument& doc);
// The chapter end's, the hall's and the last event's rules, appended to the decision table.
void addSampleStoryRules(std::vector<DbRecordDraft>& decisions);

}  // namespace qvtools
