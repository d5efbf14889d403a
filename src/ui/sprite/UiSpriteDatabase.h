#pragma once
// Points the UI sprite table at the database block (its global textures, slot storage and battle
// parts) and has the database fill the table once its shared textures are loaded. The face, fever
// and area getters come with the game state.

void uiSpriteRegisterDatabase();
