#include "SampleEvent.h"

#include <cstdio>

#include "Cl3Writer.h"
#include "DbTableWriter.h"
#include "SampleData.h"
#include "Stcm2Assembler.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

struct SampleEventDef {
  int32_t id;
  int32_t frames;
  const char* what;
};

constexpr SampleEventDef kSampleEvents[] = {
    {1, 30, "the opening event's script (CL3)"},
    {2, 20, "the event that follows the opening (CL3)"},
};

constexpr int32_t kRuleNewGame = 0;
constexpr int32_t kRuleEventEnd = 7;
constexpr int32_t kResultWorld = 1;
constexpr int32_t kResultEvent = 5;

DbRecordDraft sampleRule(int32_t trigger, int32_t key, int32_t resultKind, int32_t result) {
  DbRecordDraft r = dbDraft(kDbDecision);
  r.set("trigger", trigger).set("key", key).set("condKind", 0, 0).set("resultKind", resultKind).set("result", result, 0);
  return r;
}

}  // namespace

std::string sampleEventScript(int32_t frames) {
  return ".export main main\nmain:\n    wait " + std::to_string(frames) + "\n    return\n";
}

std::vector<uint8_t> sampleEventContainer(const std::string& source) {
  std::vector<uint8_t> script;
  std::string error;
  if (!stcm2Assemble(source, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"main.stcm2", 0, script, {}, {}});
  return writeCl3(c);
}

void addEventSample(SampleArchive& archive) {
  for (const SampleEventDef& e : kSampleEvents) {
    char path[64];
    std::snprintf(path, sizeof path, "EVENT/SCRIPT/%04d/main.CL3", e.id);
    archive.add(path, sampleEventContainer(sampleEventScript(e.frames)), e.what);
  }
}

void addSampleEventRules(std::vector<DbRecordDraft>& decisions) {
  decisions.push_back(sampleRule(kRuleNewGame, 0, kResultEvent, 1));
  decisions.push_back(sampleRule(kRuleEventEnd, 1, kResultEvent, 2));
  decisions.push_back(sampleRule(kRuleEventEnd, 2, kResultWorld, 0));
}

}  // namespace qvtools
