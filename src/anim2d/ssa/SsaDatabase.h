#pragma once
// Gives the database core its sprite-animation players: the shared menu-circle and cursor animations
// and the battle-interface parts are SsaPlayers made, fed, bound to their textures and released
// through this record. Called once by the program, after ssaRegisterSteps and before the database's
// own registration, so the runtime is up before the block is made and torn down after it is gone.

void ssaRegisterDatabaseHooks();
