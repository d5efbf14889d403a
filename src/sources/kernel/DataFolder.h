#pragma once
// The folder that the mount name "app0:" stands for: where the game's read-only archives lie. Set
// once at start-up from the program's --data option; the path translation reads it.

#include <string>

// An empty text goes back to the default, the current folder.
void kernelSetDataFolder(const std::string& folder);
// The folder without a trailing separator; "." when none was set.
std::string kernelGetDataFolder();
