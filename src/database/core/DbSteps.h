#pragma once
// Hooks the database core into the program until the game's own start-up owns it: at game start the
// block is made (its loader thread starts at once) and a start-up task polls it once per frame until
// it is ready; at game termination the block is destroyed. The shared scripts load through the
// script loader pool. Until a boot sequence binds the archives, the game start binds the SYSTEM and
// GAME archives of the data folder itself, so the tables can be read. The program calls it once before the start-up runs; earlier registrations of the two steps
// still run (first at start, last at termination).

#include <cstdint>

void databaseRegisterSteps();

// Frames the start-up task has polled, and the frame on which the database became ready (-1 while it
// is not). For tests and the log.
int64_t databaseStartupPolls();
int64_t databaseReadyFrame();
