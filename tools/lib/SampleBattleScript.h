#pragma once
// The sample data's battle road: a CL3 container whose script puts heroes 1 to 3 in the party's
// formation, starts a battle in dungeon 1 at the scripted battles' arena marker against monsters 101
// and 102, waits while it runs, then idles.

#include <cstdint>
#include <vector>

namespace qvtools {

std::vector<uint8_t> sampleBattleContainer();
// Hero 1 alone against monster 104, far beyond the party: a battle that is lost.
std::vector<uint8_t> sampleLostBattleContainer();
// Heroes 1 to 3 against six monsters (101 to 103, two of each).
std::vector<uint8_t> sampleSixEnemyBattleContainer();
// Hero 1 alone against the venom slime (monster 105), whose bump poisons; hero 1's skill list holds its
// special form.
std::vector<uint8_t> sampleVenomBattleContainer();

}  // namespace qvtools
