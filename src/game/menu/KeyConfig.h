#pragma once
// What the key configuration offers screens outside it: which kind of device the player is using, and
// the one-step swap of the decide and cancel buttons that the title offers controller players.

// True when the keyboard or the mouse drives the game: no controller is selected, or the selected one
// is not connected (its buttons are then read from the keyboard).
bool keyConfigIsKeyboardActive();

// Binds decide to the selected game controller's second face button and cancel to its first (their
// first bindings; the second ones stay) and stores the bindings. Nothing for the keyboard or mouse, or
// a scripted pad. True when the bindings were set.
bool keyConfigSwapDecideCancel();
