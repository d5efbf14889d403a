#pragma once
// Registers the game-state parts with the database core (the save image's clearing at creation)
// and fills the lifecycle's state ops this part owns; other fields of both are left as they are.

void dbStateRegisterHooks();
