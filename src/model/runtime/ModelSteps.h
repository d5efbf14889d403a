#pragma once
// Hooks the model runtime into the engine's start-up: once the named heaps exist, every block of a
// model instance comes from the resource heap under its owner's tag. The program calls it once
// before the start-up runs.

void modelRegisterSteps();
