#pragma once
// Hooks the file layer into the engine: the add-on mount cache, the file load manager with its add-on
// label, the data-path layer, the per-frame load dispatch and their shutdown; also the kernel's
// add-on slot clearing and its region source. The program calls it once before the start-up runs.

void fileSystemRegisterSteps();
