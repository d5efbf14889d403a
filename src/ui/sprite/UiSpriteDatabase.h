#pragma once
// Points the UI sprite table at the database block (its global textures, slot storage, battle parts,
// the current area and the character records' face pictures), has the database fill the table once
// its shared textures are loaded, gives the character records this table's face picture sets, and
// reads the fever maximum from the party state.

void uiSpriteRegisterDatabase();
