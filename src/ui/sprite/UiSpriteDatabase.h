#pragma once
// Points the UI sprite table at the database block (its global textures, slot storage, battle parts,
// the current area and the character records' face pictures), has the database fill the table once
// its shared textures are loaded, and gives the character records this table's face picture sets.
// The fever maximum stays the table's default until the party state answers it.

void uiSpriteRegisterDatabase();
