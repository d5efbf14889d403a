#pragma once
// The sound test: the museum's music tracks in a list, unlocked ones by title and locked ones by a
// placeholder; deciding on an unlocked track makes it the game's music, which goes on playing after
// the screen closes. Opened by the archive and by the bases' sound-test symbol.

#include <cstdint>

#include "ui/core/WndTypes.h"

WndObject* uiSoundTest();
bool uiSoundTestIsOpen(WndObject* win);
int32_t uiSoundTestClose(WndObject* win);  // always 0
WndObject* uiSoundTestGetList(WndObject* win);

// Puts the sound test behind the bases' sound-test symbol and has the music the game plays mark its tracks heard.
void soundTestRegister();
