#pragma once
// The sample's events: compiled event scripts under "EVENT/SCRIPT/%04u/main.CL3" in GAME and the
// decision rules that lead a new game through them. A new game (rule kind 0, key 0) opens event 1,
// whose end (rule 7, 1) plays event 2 in the same scene, which ends the first chapter (SampleStory.h).

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

class DbRecordDraft;
class SampleArchive;
struct GstDocument;
struct MaWriterDocument;

// The opening line's speaker: name id 1 (system string 7101) and face 1 ("/EVENT/CHARA/FACE/001.tid").
constexpr int32_t kSampleSpeakerName = 1;
constexpr int32_t kSampleSpeakerFace = 1;
// Bren's face (name id 2), shown with his line.
constexpr int32_t kSampleBrenFace = 2;
// The plate of a line the whole company speaks at once: name id 3, and no one's face beside it.
constexpr int32_t kSampleChorusName = 3;
constexpr int32_t kSampleNameStringBase = 7100;

// The opening event's pictures (SampleEventArt.h): background 1 holds for this many frames before the
// cross-fade to background 2.
constexpr int32_t kSampleOpeningHold = 150;
// The animated still shows this many frames after the speakers come, then gives way to them.
constexpr int32_t kSampleOpeningStillHold = 150;
// The scene camera once the background has gone: the model speaker (a unit-high card centred on x 0
// once it is raised to stand 1.52 tall) in the middle of the screen, between the portrait and the MA
// speaker.
constexpr float kSampleEventCameraEye[3] = {0.0f, 1.02f, 4.0f};
constexpr float kSampleEventCameraLook[3] = {0.0f, 1.02f, 0.0f};
// The opening's chapter card (SampleEventMedia.cpp): a night sky over the mountains and gold edge strips.
constexpr uint8_t kSampleChapterStrip[3] = {220, 180, 60};
// Its media: card and caption files for GAME, the lip-sync text of event voice 2 for SOUND (music 1 and the voice are cues of the sound project), the event movie
// for MOVIE, and the sound-effect bank (one cue) the opening script carries.
void addEventMediaSample(SampleArchive& archive);
void addEventMediaSound(SampleArchive& archive);
void addEventMediaMovie(SampleArchive& archive);
std::vector<uint8_t> sampleEventSeBank();
// Event voice 2's lip-sync text: a long open vowel and a long rest, then quick syllables (every mouth
// shape at changing levels, short rests between them), framed by silence.
constexpr int32_t kSampleEventVoiceSeconds = 2;
std::string sampleEventVoiceLip();
// The opening's MA speaker: a figure at the right of the canvas (its sheet in SampleEventArt.h) with a
// mouth layer over its face whose motions 0 to 3 (shut, half open, rounded, wide open) are the mouth
// motions its lip file picks.
MaWriterDocument sampleEventSpeakerMa();

// A script container as the event runtime loads it: one STCM2 member assembled from `source`
// (assembler syntax, see stcm2AssemblerSyntax); empty when the source does not assemble.
std::vector<uint8_t> sampleEventContainer(const std::string& source);
// The assembly of an event that runs "main" for `frames` frames and ends.
std::string sampleEventScript(int32_t frames);
// The opening event: sets the scene up, starts music 1 and cue 0 of the sound bank it carries, fades
// in from black over background 1, cross-fades to background 2 with a shake, shows animated still 1
// and starts effect 1 on the speaker; brings the MA speaker, the model and the portrait on, takes the
// still away and queues the portrait's motion 1; hands its table of prepared lines over and plays line
// 1 (which waits for the player), Bren's voiced lines, choice, money and question; takes the background
// away and frames the model with its camera while the three speak, waits for decide, lets the
// speakers, the camera and the message window go, shows chapter 1's card until decide, a two-row
// caption with voice 2 and the event movie, runs `frames` frames and ends the scene.
std::string sampleOpeningEventScript(int32_t frames);
// Its table of prepared lines (a little-endian GBN table).
std::vector<uint8_t> sampleLineTable();

// Events 0001 and 0002 into GAME.
void addEventSample(SampleArchive& archive);
// The speakers' names (system strings from 7101) and the event's confirm texts (event strings 64, 66,
// 67), appended to string file `file`.
void addSampleEventStrings(int32_t file, GstDocument& doc);
// The new game's and the events' rules, appended to the decision table's records.
void addSampleEventRules(std::vector<DbRecordDraft>& decisions);

}  // namespace qvtools
