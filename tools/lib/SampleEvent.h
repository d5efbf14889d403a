#pragma once
// The sample's events: compiled event scripts under "EVENT/SCRIPT/%04u/main.CL3" in GAME and the
// decision rules that lead a new game through them. A new game (rule kind 0, key 0) opens event 1,
// whose end (rule 7, 1) plays event 2 in the same scene, whose end (rule 7, 2) goes to the world base.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

class DbRecordDraft;
class SampleArchive;

// A script container as the event runtime loads it: one STCM2 member assembled from `source`
// (assembler syntax, see stcm2AssemblerSyntax); empty when the source does not assemble.
std::vector<uint8_t> sampleEventContainer(const std::string& source);
// The assembly of an event that runs "main" for `frames` frames and ends.
std::string sampleEventScript(int32_t frames);

// Events 0001 and 0002 into GAME.
void addEventSample(SampleArchive& archive);
// The new game's and the events' rules, appended to the decision table's records.
void addSampleEventRules(std::vector<DbRecordDraft>& decisions);

}  // namespace qvtools
