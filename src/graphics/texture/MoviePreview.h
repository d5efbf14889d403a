#pragma once
// Plays one movie of the MOVIE archive full screen when the program starts (`quorvale --movie PATH`),
// so a movie can be looked at and heard without the scene that would show it. The movie is drawn
// over the 1280 by 720 screen while it plays; the program goes on when it ends. An empty path does
// nothing.

#include <string>

void moviePreviewRegister(const std::string& path);
