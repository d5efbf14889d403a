#pragma once
// Input-script pieces for battle runs whose heroes strike at melee range: the acting hero is walked
// up to an enemy before its combo can land.

#include <string>

namespace qvtest {

// Holds the left stick (one or two halves, such as "LStickUp LStickLeft"; the camera stands behind
// the acting hero, so "LStickUp" walks it the way it faces) from frame `first` of the current part
// until `hero`'s combo reaches an enemy, at most until frame `last`. The script's next part starts on
// the frame after the hero came into reach; the hero may still finish its step then, and a combo
// press counts only once it stands, so presses should come some frames later (20 is enough).
// Use it only for a hero that starts its command out of reach: the line it waits for is logged when
// the reach changes, and one logged before the command began does not count.
inline std::string walkIntoReach(const std::string& hero, const std::string& stick, int first = 10, int last = 400) {
  return std::to_string(first) + "-" + std::to_string(last) + " " + stick + "\nwait battle: " + hero +
         "'s combo reaches\n";
}

}  // namespace qvtest
