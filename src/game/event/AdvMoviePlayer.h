#pragma once
// One movie played full-screen as a sprite, its volume following the picture's alpha, with a fade-out
// that ends it. The event movie command plays it in the "AdvMovie" window; the title and the ending
// can keep one too. The playing itself (decoding, the frame texture, the sound) is the movie layer's.

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"

struct WndObject;
struct mmPlayHandle;

struct AdvMoviePlayer {
  mmPlayHandle* movie;  // null when none
  SpriteDrawParam picture;
  int32_t fading;
  float fadeLength;  // seconds
  float fadeLeft;    // seconds
  float volume;
};

constexpr float kAdvMovieSkipFadeSeconds = 0.4f;

AdvMoviePlayer* advMoviePlayerInit(AdvMoviePlayer* player);
// Resumes a movie already open (the path is ignored); otherwise opens the movie. True when one plays.
bool advMoviePlay(AdvMoviePlayer* player, int32_t archive, const char* path, float volume, int32_t flags);
// The frame's update and draw with the picture's colour and alpha (a running fade replaces the alpha);
// false when nothing is (left) to show.
bool advMovieUpdate(AdvMoviePlayer* player, float reserved, float colour, float alpha);
void advMoviePause(AdvMoviePlayer* player, bool pause);
bool advMoviePlayerIsActive(const AdvMoviePlayer* player);
void advMoviePlayerStop(AdvMoviePlayer* player);
// Without fade a stop; with fade a fade-out of that length unless one runs.
void advMoviePlayerFadeOrStop(AdvMoviePlayer* player, bool fade, float seconds);
// Stops, then frees a player from the interface heap when bit 0 of the flags is set.
void advMoviePlayerDestroy(AdvMoviePlayer* player, uint32_t flags);

// The game core's movie hooks, which the title's opening movie plays through.
void advMovieRegisterHooks();

// ---- The event movie window ----
// Movie kinds: 0 opening, 1 ending, 2 the event movie; others play nothing.
constexpr int32_t kAdvMovieKinds = 3;
// The movie of a kind and its archive; false for other kinds.
bool advMoviePath(int32_t kind, int32_t* archive, const char** path);
// "AdvMovie" playing the kind; null when it could not be made.
WndObject* advMovieWindowCreate(int32_t kind);
// The pad buttons that fade the window's movie out (decide, cancel and 0x8 from creation; the movie
// command adds the skip button 0x8000); 0 for a window that is not a movie window.
void advMovieWindowAddSkipButtons(WndObject* win, uint32_t buttons);
uint32_t advMovieWindowGetSkipButtons(WndObject* win);
