#pragma once
// Registers the game-state parts with the database core (the save image's clearing at creation);
// other fields of the core's state hooks are left as they are.

void dbStateRegisterHooks();
