#pragma once
// Hooks the model runtime into the engine's start-up and shutdown: once the named heaps exist, every
// block of a model instance comes from the resource heap under its owner's tag; before the graphics
// layer goes, any instance still live is reported. Model animation follows the game speed. The program calls it once, after the graphics
// steps are registered, before the start-up runs.

void modelRegisterSteps();

// What the weapon ribbons' sampling needs of model objects: their trail slots, the slots' node names,
// node positions and the hand-over of a slot's two points. modelRegisterSteps() calls it.
void modelRegisterWeaponAura();
