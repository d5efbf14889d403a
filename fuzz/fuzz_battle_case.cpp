// Feeds arbitrary text to the battle case reader and runs the cases it takes through the action
// calculation (passes limited, so that one input stays quick).

#include <cstddef>
#include <cstdint>
#include <string>

#include "BattleCase.h"
#include "base/Log.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  const std::string text(reinterpret_cast<const char*>(data), size);
  qvtools::BattleCase battleCase;
  qvtools::BattleCaseError error;
  if (!qvtools::parseBattleCase(text, &battleCase, &error)) return 0;
  if (battleCase.skill.hits + battleCase.skill.altHits > 64) return 0;
  std::string out;
  qvtools::runBattleCase(battleCase, static_cast<uint32_t>(size), &out, nullptr);
  return 0;
}
