#pragma once
// Input-script lines that walk a hero up to an enemy in battle. The heroes' blows reach only a step past
// their own radius, so a hero whose command comes with no enemy beside it walks first: the left stick
// is held (from `first` frames after the part's start, for at most `frames` frames) until the program
// logs that the hero's combo reaches someone, which ends the walk; the lines after it count from that
// moment. Where the enemy stands depends on the seed, so each run names its own direction (one stick
// half, or two for a diagonal such as "LStickUp LStickRight", the stick's up pointing away from the
// camera behind the hero). Only for a hero that must walk: one already in reach logs its reach as its
// command comes, before the part that waits for it.

#include <string>

namespace qvtest {

inline std::string battleWalkUp(const std::string& hero, const std::string& stick, int first = 20, int frames = 300) {
  return std::to_string(first) + "-" + std::to_string(first + frames) + " " + stick + "\nwait battle: " + hero +
         "'s combo reaches\n";
}

}  // namespace qvtest
