#pragma once
// The scene fade "AdvFade-Work": a colour cover whose level (0 clear, 1 covered) moves by a tween,
// drawn last on the screen layer (priority -10) as a plain cover or one of five wipes in which one
// part of the screen is covered first. Patterns outside 0..5 are stored but draw nothing.

#include <cstdint>

#include "game/event/AdvTween.h"
#include "graphics/sprite/SpriteParam.h"

struct AdvResourceWork;
struct PruvTask;

// Fade flags.
constexpr uint32_t kAdvFadePaused = 0x1;
constexpr uint32_t kAdvFadeFast = 0x2;
constexpr int32_t kAdvFadePatterns = 6;  // 0 plain cover, 1 centre, 2 top, 3 bottom, 4 left, 5 right first
constexpr int32_t kAdvFadeDrawPriority = -10;

struct AdvFadeWork {
  PruvTask* drawTask;
  int32_t pattern;
  SpriteDrawParam cover;
  float red, green, blue;
  AdvTween level;
  uint32_t flags;
};

// What the fade puts on the screen this frame: the plain cover sprite, or wipe triangles.
constexpr int32_t kAdvFadeMaxTriangles = 8;
struct AdvFadeDrawPlan {
  bool sprite;
  SpriteDrawParam cover;
  int32_t triangles;
  PrimVertex vertices[kAdvFadeMaxTriangles * 3];
};

PruvTask* advFadeCreate(PruvTask* parent);
// Stores the pattern; a pattern 0..5 also starts the level toward `level` over `seconds`.
void advFadeSetPattern(AdvFadeWork* fade, int32_t pattern, float level, float seconds);
// The skip mode's double speed; nothing for a null task or one without work.
void advFadeSetFast(PruvTask* fade, bool fast);
// The skip mode reaching the scene's pictures: the fade and every still run at double speed.
void advSceneSetFast(AdvResourceWork* work, bool fast);
// One frame of the level (none while paused).
void advFadeStep(AdvFadeWork* fade);
bool advFadeIsBusy(const AdvFadeWork* fade);
// The plan for a screen of w by h (the wipes) at the fade's present level.
void advFadeBuildDraw(const AdvFadeWork* fade, float w, float h, AdvFadeDrawPlan* plan);
void advFadeDraw(const AdvFadeWork* fade);
