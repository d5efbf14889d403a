#pragma once
// Lends the camp menus' animated list cursor to the common lists below the game library.

void menuRegisterListCursorHooks();
