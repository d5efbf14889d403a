#pragma once
// The development switch `--save-dialog save|load`: at game start the slot list opens through the
// save service, and the slot the player picks is saved with the live game image, or loaded into it,
// as the game's save job does. Nothing happens for an empty mode.

#include <string>

// False (with the reason in error) for a mode other than "save", "load" or empty.
bool saveDialogPreviewRegister(const std::string& mode, std::string& error);
