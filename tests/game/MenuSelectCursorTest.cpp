// The menus' list cursor record: without the game data it stays inactive and harmless, and a later
// call may still make it; drawing clears the copy's draw flag; releasing frees the copy and clears the
// record.

#include <gtest/gtest.h>

#include "anim2d/ssa/SsaPlayer.h"
#include "game/menu/MenuSelectCursor.h"

namespace {

TEST(MenuSelectCursor, StaysInactiveWithoutGameDataClearsTheDrawFlagAsItDrawsAndReleasesItsCopy) {
  MenuSelectCursor cursor;
  menuSelectCursorInit(&cursor);
  EXPECT_FALSE(cursor.active);
  EXPECT_EQ(cursor.player, nullptr) << "nothing is kept, so a later call can still make the copy";
  menuSelectCursorUpdate(&cursor, 60.0f);
  menuSelectCursorDraw(&cursor, 10, 20, 0, 1);
  menuSelectCursorInit(nullptr);
  menuSelectCursorRelease(nullptr);

  // A record that holds a copy keeps it: the copy is made once.
  auto* made = new SsaPlayer();
  cursor.player = made;
  cursor.active = true;
  menuSelectCursorInit(&cursor);
  EXPECT_EQ(cursor.player, made);
  menuSelectCursorUpdate(&cursor, 30.0f);
  // Drawing clears a draw flag that was left set.
  made->SetDrawFlag();
  menuSelectCursorDraw(&cursor, 10, 20, 0, 1);
  EXPECT_EQ(made->DrawFlags() & 1u, 0u);
  menuSelectCursorRelease(&cursor);
  EXPECT_EQ(cursor.player, nullptr);
  EXPECT_FALSE(cursor.active);
}

}  // namespace
