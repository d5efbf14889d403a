#pragma once
// Lends the database's global textures to model objects (the body-joint glow's particles), which sit
// below the database. Called once by the program before the start-up runs.

void dbRegisterModelHooks();
