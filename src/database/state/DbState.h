#pragma once
// Registers the game-state parts with the database core (the save image's clearing at creation)
// and fills the members of the character hooks and the lifecycle's state ops that the party and
// inventory own; other members are left as they are.

void dbStateRegisterHooks();
