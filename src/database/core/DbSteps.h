#pragma once
// Starts and ends the database core for the game's boot: databaseStart makes the block (its loader
// thread starts at once) and a start-up task polls it once per frame until it is ready; databaseStop
// destroys it. The shared scripts load through the script loader pool, whose hooks
// databaseRegisterSteps installs once before the start-up runs.

#include <cstdint>

void databaseRegisterSteps();

// False (logged) when the block cannot be made; the poll task is best effort.
bool databaseStart();
// Logs how many shared scripts came in and releases the block; nothing without one.
void databaseStop();

// Frames the start-up task has polled, and the frame on which the database became ready (-1 while it
// is not). For tests and the log.
int64_t databaseStartupPolls();
int64_t databaseReadyFrame();
