#pragma once
// Battle cases: a text description of the units, the skill and one action, run through the game's
// own action calculation pass by pass (qvtool battle calc, the calculation tests).
//
// One statement a line, '#' starts a comment, numbers decimal or 0x hex:
//   battle [fever] [allhit] [nodamage]
//   unit NAME party|enemy [player] [boss] [guard] [last]
//   hp CUR MAX | sp CUR MAX | param I V | ability N V | status K COUNT VALUE | attacks N
//   skill group G type T kind K element E category C hits H power P [althits H2] [altpower P2]
//         [hp V] [hppct] [sp V] [sppct] [wait W] [special S]
//   skillstatus K VALUE CHANCE
//   combo N | groupboost N
//   action ATTACKER TARGET[:FACING] ...

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

constexpr int32_t kBattleCaseParams = 22;
constexpr int32_t kBattleCaseStatuses = 22;
constexpr int32_t kBattleCaseAbilitiesPerUnit = 5;
constexpr int32_t kBattleCaseTargetMax = 14;
constexpr int32_t kBattleCaseUnitMax = 32;

struct BattleCaseUnit {
  std::string name;
  bool party = false;
  bool player = false;
  bool boss = false;
  bool guard = false;
  bool last = false;
  int32_t hp = 0, maxHp = 0, sp = 0, maxSp = 0;
  int32_t params[kBattleCaseParams] = {};
  std::vector<std::pair<int32_t, int32_t>> abilities;  // effect id, summed value
  int32_t statusCount[kBattleCaseStatuses] = {};
  int32_t statusValue[kBattleCaseStatuses] = {};
  int32_t attacks = 1;
};

struct BattleCaseSkill {
  int32_t group = 0, type = 0, kind = 0, element = 0, category = 0;
  int32_t hits = 0, power = 0, altHits = 0, altPower = 0;
  int32_t hp = 0, sp = 0, wait = 0, special = 0;
  bool hpPercent = false, spPercent = false;
  int32_t statusValue[kBattleCaseStatuses] = {};
  int32_t statusChance[kBattleCaseStatuses] = {};
};

struct BattleCaseTarget {
  int32_t unit = 0;
  int32_t facing = 0;
};

struct BattleCase {
  bool fever = false, allHit = false, noDamage = false;
  std::vector<BattleCaseUnit> units;
  bool hasSkill = false;
  BattleCaseSkill skill;
  int32_t combo = 0;
  int32_t groupBoost = 0;
  bool hasAction = false;
  int32_t attacker = 0;
  std::vector<BattleCaseTarget> targets;
};

struct BattleCaseError {
  int32_t line = 0;
  std::string reason;
};

// False with the line and reason of the first damaged statement.
bool parseBattleCase(const std::string& text, BattleCase* out, BattleCaseError* error);
// Runs the case's action with the game's generator seeded with `seed` and appends the listing to
// `out`. False (with a reason) when the calculation cannot be set up.
bool runBattleCase(const BattleCase& battleCase, uint32_t seed, std::string* out, std::string* reason);

}  // namespace qvtools
