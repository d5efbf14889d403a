#include "game/menu/MenuListCursorHooks.h"

#include <new>

#include "game/menu/MenuSelectCursor.h"
#include "ui/common/UiDungeonList.h"

namespace {

void* create() {
  auto* cursor = new (std::nothrow) MenuSelectCursor();
  if (cursor != nullptr) menuSelectCursorInit(cursor);
  return cursor;
}

// A list opened before the game data had its cursor animation picks it up once it is there.
void update(void* cursor, float fps) {
  auto* c = static_cast<MenuSelectCursor*>(cursor);
  if (c == nullptr) return;
  if (!c->active) menuSelectCursorInit(c);
  menuSelectCursorUpdate(c, fps);
}

void draw(void* cursor, float x, float y, float alpha) {
  menuSelectCursorDraw(static_cast<MenuSelectCursor*>(cursor), x, y, 0.0f, alpha);
}

void release(void* cursor) {
  auto* c = static_cast<MenuSelectCursor*>(cursor);
  menuSelectCursorRelease(c);
  delete c;
}

}  // namespace

void menuRegisterListCursorHooks() {
  UiListCursorHooks hooks;
  hooks.create = create;
  hooks.update = update;
  hooks.draw = draw;
  hooks.release = release;
  uiListCursorSetHooks(hooks);
}
