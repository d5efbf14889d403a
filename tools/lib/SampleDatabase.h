#pragma once
// The game database of the sample data set: every one of the 32 tables (a few records each, or many
// for the large tables when asked), level and class parameter files, the eight string files and a
// few of the shared pictures, all made by the project's own writers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtools {

class SampleArchive;

using SampleFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The party (heroes 1 to 4) by name; the events' speakers are party members and take theirs from here.
// Ayla (hero 1, blue-clad, brown hair) and Bren (hero 3, in green, with the staff) talk in the opening.
constexpr int32_t kSampleAylaHero = 1;
constexpr int32_t kSampleBrenHero = 3;
const char* sampleHeroName(int32_t id);

// Hero 1's trait: the effect that adds to the fever gauge with each of its blows, and what a blow
// then adds in all (two strikes on the sample battle's two slimes fill the gauge).
constexpr int32_t kSampleFeverEffect = 101;
constexpr int32_t kSampleFeverPerBlow = 1250;
// The cave's boss (a monster with a boss rank), led by its second field enemy.
constexpr int32_t kSampleBossMonster = 104;
// A slime whose bump always poisons, for the battle of hero 1's special form.
constexpr int32_t kSampleVenomMonster = 105;
// The party's formations: the line a new game starts in, and the wedge the Storyteller teaches.
constexpr int32_t kSampleLineFormation = 1;
constexpr int32_t kSampleWedgeFormation = 2;
// Where the head of a hero's battle face stands across the picture: left of the gauges that the party's
// mini status lays over the face's right part.
inline constexpr float kSampleBattleFaceHeadX = 0.33f;

// The files under "database/" (paths without the leading '/'). With largeCount, the tables designed
// for a thousand records or more hold that many.
SampleFiles sampleDatabaseFiles(uint32_t largeCount = 0);
// The shared pictures and looping animations the database core loads from an archive ("SYSTEM" or
// "GAME").
SampleFiles sampleDatabasePictures(const std::string& volume);
// The assembly source of a shared script, by its folder ("EnemyPop", "Object/Save" ...); the ones the
// sample does not act out return at once.
std::string sampleSharedScriptSource(const std::string& name);
// The 13 shared scripts (CL3 containers) the database core loads from an archive ("SYSTEM" or "GAME").
SampleFiles sampleDatabaseScripts(const std::string& volume);
// The battle gems' model (a small upright diamond in one flat colour) and the colours the sample
// gives the gems and the fever crystal, which pictures look for.
inline constexpr float kSampleGemColour[3] = {0.0f, 0.5f, 1.0f};
inline constexpr float kSampleCrystalColour[3] = {1.0f, 0.35f, 0.75f};
std::vector<uint8_t> sampleGemModel(const float (&colour)[3]);
// A save point's mark: a violet crystal, 1.2 high, floating from 0.6 above its spot.
inline constexpr float kSampleSavePointColour[3] = {0.55f, 0.25f, 1.0f};
std::vector<uint8_t> sampleSavePointModel();

// Adds what the database reads from this archive of the sample set (tables and strings go to SYSTEM,
// the shared pictures and scripts to SYSTEM and GAME).
void addDatabaseSample(SampleArchive& archive);

}  // namespace qvtools
