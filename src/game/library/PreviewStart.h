#pragma once
// The start option `--preview chara:ID|item:ID|monster:ID`: once the game data is in, the unit
// preview task shows a party member wearing its equipment, the item model window an item, or the
// library unit viewer a monster, without the screens that would open them; the sticks control it.
// Nothing happens for an empty target.

#include <string>

// False (with the reason in error) for a target of another form.
bool unitPreviewStartRegister(const std::string& target, std::string& error);
