#pragma once
// The animated list cursor of the camp menus' lists: each list owns one record holding its own copy
// of the shared cursor animation that the game data keeps loaded, so lists animate independently.

class SsaPlayer;

struct MenuSelectCursor {
  SsaPlayer* player = nullptr;
  bool active = false;
};

// Makes the record's copy of the shared cursor animation once and marks it active. While the game
// data (or its cursor animation) is not there yet the record stays inactive and a later call tries
// again.
void menuSelectCursorInit(MenuSelectCursor* cursor);
// Advances the animation by the frame rate while active.
void menuSelectCursorUpdate(MenuSelectCursor* cursor, float fps);
// Draws the animation at (x, y, z), upright at scale 1 with its draw flag cleared and the alpha,
// after flushing what the window drew so far; nothing while inactive.
void menuSelectCursorDraw(MenuSelectCursor* cursor, float x, float y, float z, float alpha);
// Frees the copy and clears the record.
void menuSelectCursorRelease(MenuSelectCursor* cursor);
