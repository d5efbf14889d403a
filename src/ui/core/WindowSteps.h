#pragma once
// Hooks the window system into the engine: its block is allocated from "memResource" and set up
// during system initialisation (screen size from the configuration), and at shutdown the font slots
// are unloaded and the block taken down and freed. The program calls it once before the start-up runs.

void windowRegisterSteps();
