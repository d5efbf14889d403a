// qvtool-battle: runs one action of a battle case through the game's own calculation and prints it
// pass by pass. qvtool runs it for `qvtool battle calc`, so that qvtool itself never links the unit
// layer (which brings the model and display libraries with it).
//
//   qvtool-battle CASE.txt SEED
//
// Exits 0, 1 for a damaged case (its line and the reason on standard error), 2 for a bad command line.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BattleCase.h"
#include "InputFile.h"
#include "base/Log.h"

namespace {
void quiet(qv::LogLevel level, const char* text, void*) {
  if (level >= qv::LogLevel::Error) std::fprintf(stderr, "%s\n", text);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvtool-battle CASE.txt SEED\n");
    return qvtool::kExitUsage;
  }
  char* end = nullptr;
  const unsigned long long seed = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || argv[2][0] == '-' || seed > 0xFFFFFFFFull) {
    std::fprintf(stderr, "qvtool battle calc: '%s' is not a seed (0 to 4294967295)\n", argv[2]);
    return qvtool::kExitUsage;
  }
  // The record getters note missing game-state parts once each; a case needs none of them.
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("qvtool battle calc", argv[1], bytes)) return qvtool::kExitFailed;
  qvtools::BattleCase battleCase;
  qvtools::BattleCaseError error;
  if (!qvtools::parseBattleCase(std::string(bytes.begin(), bytes.end()), &battleCase, &error)) {
    std::fprintf(stderr, "qvtool battle calc: %s:%d: %s\n", argv[1], error.line, error.reason.c_str());
    return qvtool::kExitFailed;
  }
  std::string out;
  std::string reason;
  if (!qvtools::runBattleCase(battleCase, static_cast<uint32_t>(seed), &out, &reason)) {
    std::fprintf(stderr, "qvtool battle calc: %s\n", reason.c_str());
    return qvtool::kExitFailed;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return qvtool::kExitDone;
}
