// What the player sees and moves on a base: the map scrolled around the cursor, the cursor that
// snaps onto symbols, the symbols with their badges and plates, and the symbol list.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/world/SlgBaseInternal.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kSlgMotionBanks = 6;
constexpr int32_t kSlgFallbackTexture = 297;
constexpr int32_t kSlgIdleFramesCap = 1000000;
constexpr float kSlgStickThreshold = 0.25f;
constexpr int32_t kSlgPathSize = 96;

// Checks the bank that the player's current animation uses, so a player with some banks still
// missing can be drawn as long as that one is loaded.
bool slgAnimUsable(const SsaPlayer* p) {
  uint32_t bank = 0;
  return p != nullptr && p->GetAnimation(&bank) == kSsaDone && slgBankReady(p, bank);
}

// The avatar type's symbol kind; 0 for types that show no symbol.
int32_t slgAvatarKind(int32_t type) {
  // Types 0 to 11 simply become kinds 6 to 17. From 12 on the table decides: 12 becomes 5, 13
  // shows nothing, and 14 to 19 become 18 to 23.
  static const int32_t kHigh[] = {5, 0, 18, 19, 20, 21, 22, 23};  // types 12..19
  if (type >= 0 && type <= 11) return type + 6;
  if (type >= 12 && type <= 19) return kHigh[type - 12];
  return 0;
}

// Walks the decision rules that match the trigger and key, each search going on from the rule
// found before. Rules whose result gives no placement are passed over. The list is emptied first
// and sorted at the end, so it holds just this query.
void slgCollectAvatars(int32_t list, int32_t trigger, int32_t key, bool chatOnly) {
  slgListClear(list);
  for (DbAvtRule rule = dbRunAvtDec(trigger, key, 0); rule != nullptr; rule = dbRunAvtDecFrom(trigger, key, 0, rule)) {
    const uint8_t* result = dbDecisionGetResult(rule);
    SlgAvatarEntry entry;
    if (result == nullptr || !dbAvatarPlacementFromResult(&entry.placement, result)) continue;
    // Symbol type 12 is the one that slgAvatarKind turns into kind 5.
    if (chatOnly && dbAvatarGetSymbolKind(entry.placement.avatar) != 12) continue;
    slgListAdd(list, entry);
  }
  slgListSort(list);
}

// slgBaseFillEntry uses this as the height too. slgSymbolHalfHeight must stay at half of it, 40
// for 80 and 65 for 130, or the cursor's entry point and its snap target would disagree.
float slgSymbolWidth(int32_t kind) { return kind == kSlgSymbolDungeon ? 80.0f : (kind >= 5 && kind <= 23 ? 130.0f : 0.0f); }

bool slgPlaceNotice(const SlgMapSymbol& s) {
  switch (s.sourceKind) {
    case kSlgSourcePlace: return dbIsAreaNew(s.area);
    case kSlgSourceDungeon: return dbIsDungeonNew(s.dungeon);
    case kSlgSourceAvatar: {
      const stAvtMsg* m = dbAvatarPlacementGetMessage(&s.avatar.placement, 0);
      return m != nullptr && !dbIsAvtMsgSeen(dbAvtMsgGetId(m));
    }
    default: return false;
  }
}

// Reading the mark also clears it, so a symbol is introduced once; a second call for the same
// record answers false. Call it only when the answer will be used.
bool slgTakeAppear(const SlgMapSymbol& s) {
  switch (s.sourceKind) {
    case kSlgSourcePlace:
      if (!dbIsAreaMark2(s.area)) return false;
      dbClearAreaMark2(s.area);
      return true;
    case kSlgSourceDungeon:
      if (!dbIsDungeonNewsMark(s.dungeon)) return false;
      dbClearDungeonNewsMark(s.dungeon);  // also unlocks the dungeons' achievements
      return true;
    case kSlgSourceAvatar:
      if (!dbIsAvatarMark2(s.avatar.placement.avatar)) return false;
      dbClearAvatarMark2(s.avatar.placement.avatar);
      return true;
    default: return false;
  }
}

bool slgHasEvent(const SlgMapSymbol& s) {
  switch (s.sourceKind) {
    case kSlgSourcePlace: return dbAreaHasNews(s.area);
    case kSlgSourceDungeon: return dbDungeonHasNews(s.dungeon);
    case kSlgSourceAvatar: return dbAvatarHasPending(&s.avatar.placement);
    default: return false;
  }
}

// A missing record gives 0. Ids of areas, dungeons and avatars come from separate tables and may
// coincide, so callers compare the source kind as well.
int32_t slgRecordId(const SlgMapSymbol& s) {
  switch (s.sourceKind) {
    case kSlgSourcePlace: return s.area != nullptr ? dbAreaGetId(s.area) : 0;
    case kSlgSourceDungeon: return s.dungeon != nullptr ? dbDungeonGetId(s.dungeon) : 0;
    case kSlgSourceAvatar: return s.avatar.placement.avatar != nullptr ? dbAvatarGetId(s.avatar.placement.avatar) : 0;
    default: return 0;
  }
}

void slgRequestEntryTexture(SlgSymbolEntry* e) {
  e->texture = slgLoadNumbered(pathSymbolTextureTid, e->symbol->pictureId);
  // The fallback picture is used when the symbol's own number has no path or its request is
  // refused at once.
  if (e->texture == nullptr) e->texture = slgLoadNumbered(pathSymbolTextureTid, kSlgFallbackTexture);
}

void slgReleaseEntry(SlgSymbolEntry* e) {
  slgFreePlayer(e->anim);
  slgFreeTexture(e->texture);
}

void slgSetupEntryAnim(SlgBaseSystem* base, SlgSymbolEntry* e) {
  // Entries that took over a player in slgBaseRefreshSymbols have this flag cleared and keep that
  // player. The others get a copy of the shared motion, provided its bank 0 has loaded.
  if ((e->flags & kSlgEntryOwnAnim) == 0 || base->table.motion == nullptr) return;
  if (!slgBankReady(base->table.motion, 0)) return;
  slgFreePlayer(e->anim);
  e->anim = slgCopyPlayer(base->table.motion);
  if (e->anim == nullptr) return;
  // The motion is shared by the symbols but the picture is not, so the sheet is set on the copy.
  slgSetSheet(e->anim, e->texture);
  e->anim->SetColor(1.0f, 1.0f, 1.0f);
  e->anim->SetAlpha(1.0f);
  e->anim->SetScale(1.0f, 1.0f);
  e->anim->SetRotation(0.0f, 0.0f, 0.0f);
  e->anim->SetAnimation(0, false);
  e->anim->SetFrame(0.0f);
  e->anim->ClearLoop();
}

}  // namespace

// ---- Small helpers ----

bool slgHasSpecialNotice() {
  // A mission done but not reported yet.
  for (int32_t id = 1; id < 1024; ++id)
    if (dbIsMissionAchieved(id) && !dbIsMissionReported(id)) return true;
  return false;
}

// Uses the same query as an area's own symbol list, trigger 2 with the area id and avatar type 12,
// and stops at the first one whose message has not been seen. This tells of a notice without
// building that area's symbols.
bool slgAreaHasAvatarNotice(int32_t areaId) {
  for (DbAvtRule rule = dbRunAvtDec(2, areaId, 0); rule != nullptr; rule = dbRunAvtDecFrom(2, areaId, 0, rule)) {
    const uint8_t* result = dbDecisionGetResult(rule);
    DbAvatarPlacement placement;
    if (result == nullptr || !dbAvatarPlacementFromResult(&placement, result)) continue;
    if (dbAvatarGetSymbolKind(placement.avatar) != 12) continue;
    const stAvtMsg* m = dbAvatarPlacementGetMessage(&placement, 0);
    if (m != nullptr && !dbIsAvtMsgSeen(dbAvtMsgGetId(m))) return true;
  }
  return false;
}

SsaPlayer* slgNewPlayer(uint32_t banks, uint32_t textures) {
  void* mem = mlMemory::AllocInterface(sizeof(SsaPlayer), "slgSsaPlayer");
  if (mem == nullptr) return nullptr;
  auto* p = new (mem) SsaPlayer();
  p->Setup(banks, textures);
  return p;
}

// The copy belongs to the caller and goes back through slgFreePlayer. Null means the allocation
// failed.
SsaPlayer* slgCopyPlayer(const SsaPlayer* from) {
  void* mem = mlMemory::AllocInterface(sizeof(SsaPlayer), "slgSsaPlayer");
  if (mem == nullptr) return nullptr;
  return new (mem) SsaPlayer(from);
}

void slgFreePlayer(SsaPlayer*& p) {
  if (p == nullptr) return;
  p->~SsaPlayer();
  mlMemory::FreeInterface(p);
  p = nullptr;
}

void slgFreeTexture(TextureRecord*& t) {
  if (t != nullptr) gptRelease(t);
  t = nullptr;
}

bool slgTexReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
bool slgTexDone(const TextureRecord* t) { return t == nullptr || texPoolGetState(t) == 2 || gptIsLoadFailed(t); }

// Meant for waiting: a null player or a failed bank counts as done, so loading can end without it.
// Use slgBankReady before relying on the bank.
bool slgBankDone(const SsaPlayer* p, uint32_t bank) {
  return p == nullptr || p->IsBankEmpty(bank) == kSsaDone || p->IsBankFailed(bank);
}
bool slgBankReady(const SsaPlayer* p, uint32_t bank) { return p != nullptr && p->IsBankEmpty(bank) == kSsaDone; }

// The builder turns the number into a volume and path; if it refuses, null comes back and nothing
// is requested. The caller owns the texture and gives it back with slgFreeTexture.
TextureRecord* slgLoadNumbered(bool (*builder)(uint32_t, int32_t*, char*, int32_t), uint32_t n) {
  int32_t volume = 1;
  char path[kSlgPathSize];
  if (!builder(n, &volume, path, sizeof path)) return nullptr;
  return gptLoad(volume, path, nullptr, 2, false, false);
}

void slgSetSheet(SsaPlayer* p, TextureRecord* t) {
  // A texture that has not finished loading is ignored and the player keeps the sheet it had.
  if (p == nullptr || !slgTexReady(t)) return;
  const TextureObject& o = t->texture;
  p->SetTexture(0, grTextureGetGpu(&o), o.width, o.height);
}

// Texture coordinates are fractions from 0 to 1 here, so callers with pixel cells divide by the
// texture size first. Position and size are in screen pixels, measured from the top-left corner.
void slgDrawTexture(TextureRecord* t, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                    float alpha) {
  if (!slgTexReady(t) || alpha <= 0.0f) return;
  SpriteDrawParam s;
  sprDrawParamInit(&s, w, h);
  s.texture = t;
  s.texcoordMode = 1;
  s.texcoord[0] = u0;
  s.texcoord[1] = v0;
  s.texcoord[2] = u1;
  s.texcoord[3] = v1;
  s.pivotX = 0.0f;
  s.pivotY = 0.0f;
  s.a = std::min(alpha, 1.0f);
  uiDrawPrimSprite(&s, x, y, 0.0f);
}

// ---- Map view ----

void slgMapViewReset(SlgMapView* view) {
  // The texture pointer survives the reset; overwriting it would lose the loaded picture without
  // releasing it.
  TextureRecord* keep = view->texture;
  *view = SlgMapView{};
  view->texture = keep;
  view->mapW = view->mapH = 2048.0f;
  view->extentW = view->extentH = 2048.0f;
  view->scale = view->speedFactor = view->scale2 = 1.0f;
  view->viewW = kSlgScreenW;
  view->viewH = kSlgScreenH;
}

bool slgMapViewRequest(SlgBaseSystem* base) {
  if (base->view.texture != nullptr) return true;
  int32_t volume = 1;
  char path[kSlgPathSize];
  bool ok = false;
  if (base->mode == kGameSceneAreaBase) {
    ok = pathAreaMapTid(dbSearchArea(dbGetCurrentAreaId()), &volume, path, sizeof path);
  } else {
    ok = pathWorldMap001Tid(&volume, path, sizeof path);
  }
  if (ok) base->view.texture = gptLoad(volume, path, nullptr, 2, false, false);
  if (base->view.texture == nullptr) QV_LOG_WARN("world base: no map picture for this base");
  return base->view.texture != nullptr;
}

// Runs once the map's size is known and after the cursor's entry point has been chosen, because
// the first view is centred on the cursor. Without a size the map counts as 2048 by 2048.
void slgMapViewSetup(SlgBaseSystem* base, int32_t texW, int32_t texH) {
  SlgMapView& v = base->view;
  if (texW > 0 && texH > 0) {
    // Maps wider than the display are stored at double resolution.
    const float halve = texW > 1280 ? 0.5f : 1.0f;
    // Map coordinates use the halved size: a picture 2048 wide gives a map 1024 wide, while one of
    // exactly 1280 keeps its size. Symbols, cursor and clouds are all placed in these units.
    v.mapW = static_cast<float>(texW) * halve;
    v.mapH = static_cast<float>(texH) * halve;
  } else {
    v.mapW = v.mapH = 2048.0f;
  }
  v.extentW = v.mapW;
  v.extentH = v.mapH;
  SlgCursor& c = base->cursor;
  // A negative x marks a cursor that has no position yet; it starts in the middle of the map.
  if (c.x < 0.0f) {
    c.x = v.mapW * 0.5f;
    c.y = v.mapH * 0.5f;
  }
  c.centreX = c.x;
  c.centreY = c.y;
  const float screenW = wndScaleScreenW(1.0f), screenH = wndScaleScreenH(1.0f);
  const float sw = screenW > 0.0f ? screenW : kSlgScreenW, sh = screenH > 0.0f ? screenH : kSlgScreenH;
  // The side on which the map is tighter against the screen decides. For a 960 by 544 screen and a
  // 1024 by 1024 map the screen is the wider shape, so g = 1024 / 960, about 1.07. speedFactor is
  // then held at 1 and scale2 at 0.95; a map narrower than the screen slows the cursor.
  const float g = sw / sh > v.extentW / v.extentH ? v.extentW / sw : v.extentH / sh;
  v.scale = g;
  v.speedFactor = std::min(g, 1.0f);
  v.scale2 = std::min(g, 0.95f);
  // These bounds may still reach beyond the map. slgMapViewPrepare works them out again with
  // limits.
  v.left = c.centreX - 480.0f;
  v.right = c.centreX + 480.0f;
  v.top = c.centreY - 272.0f;
  v.bottom = c.centreY + 272.0f;
  v.flags |= 0x1 | 0x2;
}

// Centres a 960 by 544 window on the cursor and holds it inside the map. On a map 2048 wide, a
// cursor at 300 gives left = -180, held at 0, and one at 1800 gives 1320, held at 1088. A map
// smaller than the window pins the corner at 0, since the upper limit may not fall below the lower
// one.
void slgMapViewPrepare(SlgBaseSystem* base) {
  SlgMapView& v = base->view;
  float left = base->cursor.centreX - 480.0f, top = base->cursor.centreY - 272.0f;
  left = std::clamp(left, 0.0f, std::max(0.0f, v.mapW - 960.0f));
  top = std::clamp(top, 0.0f, std::max(0.0f, v.mapH - 544.0f));
  v.left = left;
  v.top = top;
  v.right = left + 960.0f;
  v.bottom = top + 544.0f;
}

void slgMapViewDraw(SlgBaseSystem* base) {
  const SlgMapView& v = base->view;
  if (v.mapW <= 0.0f || v.mapH <= 0.0f) return;
  // The bounds are divided by the map size, not the texture size, so the halving of large pictures
  // cancels out.
  slgDrawTexture(v.texture, 0.0f, 0.0f, kSlgScreenW, kSlgScreenH, v.left / v.mapW, v.top / v.mapH, v.right / v.mapW,
                 v.bottom / v.mapH, 1.0f);
}

// An empty span, as before the view is set up, gives 0 instead of a division by zero.
float slgMapToScreenX(const SlgMapView* v, float x) {
  const float span = v->right - v->left;
  return span != 0.0f ? kSlgScreenW * (x - v->left) / span : 0.0f;
}

float slgMapToScreenY(const SlgMapView* v, float y) {
  const float span = v->bottom - v->top;
  return span != 0.0f ? kSlgScreenH * (y - v->top) / span : 0.0f;
}

// ---- Cursor ----

void slgCursorReset(SlgCursor* c) {
  // The player and both textures are set aside while the rest returns to its defaults, so a reset
  // does not lose what has been loaded.
  SsaPlayer* anim = c->anim;
  TextureRecord* t0 = c->textures[0];
  TextureRecord* t1 = c->textures[1];
  *c = SlgCursor{};
  c->anim = anim;
  c->textures[0] = t0;
  c->textures[1] = t1;
  c->x = c->y = kSlgUnset;
  c->targetX = c->targetY = kSlgUnset;
  c->leader = 1;
  c->previousLeader = 1;
}

float slgSymbolHalfHeight(int32_t kind) {
  if (kind == kSlgSymbolDungeon) return 40.0f;
  if (kind >= 5 && kind <= 23) return 65.0f;
  return 0.0f;
}

// Coming from a symbol, the cursor starts on that symbol's middle, half its height above the foot.
// Otherwise it returns to the position that slgCursorDraw keeps in game variables 501 and 502.
// Both being zero counts as nothing stored, and slgMapViewSetup then picks the middle of the map.
void slgCursorEntryPoint(SlgCursor* c, const SlgMapSymbol* entry) {
  if (entry != nullptr && entry->kind >= 1 && entry->kind <= 23) {
    c->x = static_cast<float>(entry->mapX);
    c->y = static_cast<float>(entry->mapY) - slgSymbolHalfHeight(entry->kind);
    return;
  }
  const float x = static_cast<float>(dbGetGameVar(501));
  const float y = static_cast<float>(dbGetGameVar(502));
  if (x == 0.0f && y == 0.0f) {
    c->x = c->y = kSlgUnset;
  } else {
    c->x = x;
    c->y = y;
  }
}

bool slgCursorRequest(SlgBaseSystem* base) {
  SlgCursor& c = base->cursor;
  if (c.anim == nullptr) {
    c.anim = slgNewPlayer(1, 1);
    int32_t volume = 1;
    char path[kSlgPathSize];
    if (c.anim != nullptr && pathWorldCursorMotionSsa(&volume, path, sizeof path)) {
      slgLoadBank(base, c.anim, volume, path, 0);
    } else if (c.anim != nullptr) {
      // Marking the bank as failed lets slgCursorLoaded finish; the cursor is then drawn from its
      // plain texture.
      c.anim->MarkBankFailed(0);
    }
  }
  for (uint32_t i = 0; i < 2; ++i)
    if (c.textures[i] == nullptr) c.textures[i] = slgLoadNumbered(pathWorldCursorTexCTid, i);
  return true;
}

bool slgCursorLoaded(const SlgBaseSystem* base) {
  const SlgCursor& c = base->cursor;
  return slgBankDone(c.anim, 0) && slgTexDone(c.textures[0]) && slgTexDone(c.textures[1]);
}

void slgCursorSetup(SlgBaseSystem* base) {
  SlgCursor& c = base->cursor;
  if (c.anim != nullptr && slgBankReady(c.anim, 0)) {
    // Leader 6 uses the second sheet and any other value the first. slgCursorUpdate and the
    // fallback in slgCursorDraw choose in the same way, so the three must change together.
    slgSetSheet(c.anim, c.textures[c.leader == 6 ? 1 : 0]);
    c.anim->SetColor(1.0f, 1.0f, 1.0f);
    c.anim->SetScale(kSlgCursorScaleX, kSlgCursorScaleY);
    c.anim->SetAnimation(0, false);
    c.anim->SetLoop();
  }
  c.fade = 1.0f;
  c.flags |= kSlgCursorReady;
}

void slgCursorRelease(SlgCursor* c) {
  slgFreePlayer(c->anim);
  slgFreeTexture(c->textures[0]);
  slgFreeTexture(c->textures[1]);
  c->flags &= ~kSlgCursorReady;
}

// True means that the stick moved the cursor in this call. The list button or a turn of the mouse
// wheel switches to list mode but still answers false.
bool slgCursorInput(SlgBaseSystem* base, float stickX, float stickY, bool listTrigger) {
  SlgCursor& c = base->cursor;
  if (effTimeLeapIsFading()) return false;
  if (std::fabs(stickX) >= kSlgStickThreshold || std::fabs(stickY) >= kSlgStickThreshold) {
    // Taking the stick drops list mode and any snap in progress. With the snap flag left set,
    // slgCursorUpdate would ignore the velocity and keep pulling towards the old target.
    c.flags = (c.flags & ~(kSlgCursorList | kSlgCursorSnapping)) | kSlgCursorMoving;
    c.mode = 0;
    // A fully tilted stick on a map with speedFactor 1 gives a speed of 10 map units per frame
    // step.
    c.vx = base->view.speedFactor * 10.0f * stickX;
    c.vy = base->view.speedFactor * 10.0f * stickY;
    c.targetX = c.targetY = kSlgUnset;
    base->idleFrames = 0;
    return true;
  }
  const MouseState& m = mouseState();
  if (listTrigger || m.wheelSteps != 0) {
    c.mode = 1;
    c.flags |= kSlgCursorList;
  }
  return false;
}

// Aims at the symbol's middle: a dungeon 80 high with its foot at y = 500 gives 460. Outside mode
// 1 an entry with a negative x is refused. A refused or null entry also cancels the snap under
// way. This sets only the target; slgCursorUpdate does the moving.
void slgCursorSnapTo(SlgCursor* c, const SlgSymbolEntry* e) {
  if (e != nullptr && (c->mode == 1 || e->x >= 0.0f)) {
    c->targetX = e->x;
    c->targetY = e->y - e->height * 0.5f;
    c->flags |= kSlgCursorMoving | kSlgCursorSnapping;
    c->vx = c->vy = 0.0f;
  } else {
    c->flags &= ~(kSlgCursorMoving | kSlgCursorSnapping);
    c->targetX = c->targetY = kSlgUnset;
  }
}

void slgCursorUpdate(SlgBaseSystem* base) {
  SlgCursor& c = base->cursor;
  if ((c.flags & kSlgCursorReady) == 0 || (c.flags & kSlgCursorHidden) != 0) return;
  const float step = slgFrameStep();
  const int32_t leader = dbGetLeader();
  // There are sheets for leaders 1 and 6; with any other leader the cursor keeps the one it has.
  if (leader != c.previousLeader && (leader == 1 || leader == 6)) {
    c.previousLeader = c.leader;
    c.leader = leader;
    slgSetSheet(c.anim, c.textures[leader == 6 ? 1 : 0]);
  }
  const bool snapping = (c.flags & kSlgCursorSnapping) != 0;
  // While a snap runs, the approach alone moves the cursor.
  if (!snapping) {
    c.x += c.vx * step;
    c.y += c.vy * step;
  }
  auto approach = [&]() {
    // Covers a share of the remaining way that grows with the frame step: an eighth at step 1, a
    // quarter at step 2, and all of it from step 8 on. The result is true within 4 units of the
    // target, where the callers set the exact position.
    const float d = std::max(1.0f, 8.0f / step);
    c.x += (c.targetX - c.x) / d;
    c.y += (c.targetY - c.y) / d;
    const float dx = c.targetX - c.x, dy = c.targetY - c.y;
    return dx * dx + dy * dy <= 16.0f;
  };
  if ((c.flags & kSlgCursorMoving) != 0) {
    if (c.mode == 1 && snapping) {
      if (approach()) {
        c.vx = c.vy = 0.0f;
        c.flags &= ~(kSlgCursorMoving | kSlgCursorSnapping);
        c.x = c.targetX;
        c.y = c.targetY;
        c.targetX = c.targetY = kSlgUnset;
      }
    } else if (c.mode == 0) {
      // The moving flag lasts for one update in mode 0, and slgCursorInput sets it again while the
      // stick is held. Once it is gone, a pending snap goes on in the next branch, or a nearby
      // symbol is looked for.
      c.flags &= ~kSlgCursorMoving;
    }
  } else if (snapping) {
    if (approach()) {
      c.flags &= ~kSlgCursorSnapping;
      c.x = c.targetX;
      c.y = c.targetY;
      c.targetX = c.targetY = kSlgUnset;
    }
  } else if (c.mode == 0) {
    // Free and still: the cursor settles onto a nearby symbol.
    const SlgSymbolEntry* near = slgBaseNearestSymbol(base, kSlgSnapDistance);
    if (near != nullptr) {
      const float tx = near->x, ty = near->y - near->height * 0.5f;
      // A cursor already on the symbol's middle is left alone; without this check a new snap would
      // start on each still frame.
      if (std::fabs(tx - c.x) > 0.01f || std::fabs(ty - c.y) > 0.01f) {
        c.targetX = tx;
        c.targetY = ty;
        c.flags |= kSlgCursorSnapping;
        c.vx = c.vy = 0.0f;
      }
    }
  }
  // The speed loses a quarter on each update, from 10 to 7.5 to about 5.6, so the cursor glides to
  // a stop after the stick is released. This is not scaled by the frame step.
  c.vx += (0.0f - c.vx) * 0.25f;
  c.vy += (0.0f - c.vy) * 0.25f;
  // The cursor keeps 88 units from the sides, 112 from the top and 62 from the bottom. The inner
  // max keeps the upper limit from falling below the lower one on a tiny map, which std::clamp
  // does not allow.
  c.x = std::clamp(c.x, 88.0f, std::max(88.0f, base->view.mapW - 88.0f));
  c.y = std::clamp(c.y, 112.0f, std::max(112.0f, base->view.mapH - 62.0f));
  // The view takes its centre from here, so slgMapViewPrepare has to run after this update to
  // follow the cursor without lagging a frame.
  c.centreX = c.x;
  c.centreY = c.y;
  base->idleFrames = std::min(base->idleFrames, kSlgIdleFramesCap);
}

void slgCursorDraw(SlgBaseSystem* base) {
  SlgCursor& c = base->cursor;
  if ((c.flags & kSlgCursorReady) == 0 || (c.flags & kSlgCursorHidden) != 0) return;
  // Stores the position, cut to whole units, for slgCursorEntryPoint to pick up later.
  dbSetGameVar(501, static_cast<int32_t>(c.x));
  dbSetGameVar(502, static_cast<int32_t>(c.y));
  const float step = slgFrameStep() / 15.0f;
  // While a conversation runs the cursor fades out over 15 frame steps, shrinking and sinking by
  // up to 16 pixels; afterwards it returns the same way.
  c.fade = std::clamp(c.fade + ((base->flags & kSlgBaseTalking) != 0 ? -step : step), 0.0f, 1.0f);
  const float sx = slgMapToScreenX(&base->view, c.x);
  const float sy = slgMapToScreenY(&base->view, c.y) + (1.0f - c.fade) * 16.0f;
  if (slgAnimUsable(c.anim)) {
    c.anim->SetAlpha(c.fade);
    c.anim->SetScale(c.fade * kSlgCursorScaleX, c.fade * kSlgCursorScaleY);
    c.anim->Update(60.0f / slgFrameStep());
    slgDrawAnimAt(c.anim, sx, sy);
    return;
  }
  // Without a usable animation the cursor's texture is drawn as it is, centred on the same point.
  TextureRecord* t = c.textures[c.leader == 6 ? 1 : 0];
  if (!slgTexReady(t)) return;
  const float w = static_cast<float>(gptGetWidth(t)) * kSlgCursorScaleX * c.fade;
  const float h = static_cast<float>(gptGetHeight(t)) * kSlgCursorScaleY * c.fade;
  slgDrawTexture(t, sx - w * 0.5f, sy - h * 0.5f, w, h, 0.0f, 0.0f, 1.0f, 1.0f, c.fade);
}

// ---- Symbols ----

bool slgBaseMakePlaceSymbol(const stArea* area, SlgMapSymbol* out) {
  if (area == nullptr || out == nullptr) return false;
  *out = slgSymbolFromPlaceBlock(dbAreaGetPlace(area));
  // These fields are set after the copy from the place block, which replaces the whole symbol.
  out->kind = kSlgSymbolPlace;
  out->zero = 0;
  out->areaId = dbAreaGetId(area);
  out->sourceKind = kSlgSourcePlace;
  out->area = area;
  return true;
}

bool slgBaseMakeDungeonSymbol(const stDungeon* dungeon, SlgMapSymbol* out) {
  if (dungeon == nullptr || out == nullptr) return false;
  *out = slgSymbolFromPlaceBlock(dbDungeonGetInfo(dungeon));
  out->kind = kSlgSymbolDungeon;
  out->zero = 0;
  out->sourceKind = kSlgSourceDungeon;
  out->dungeon = dungeon;
  return true;
}

// False for an avatar whose type shows no symbol. The output is then left untouched, so
// slgBaseBuildSymbols can offer the same slot to the next candidate.
bool slgBaseMakeAvatarSymbol(const SlgAvatarEntry& avatar, SlgMapSymbol* out) {
  const stAvatar* a = avatar.placement.avatar;
  if (a == nullptr || out == nullptr) return false;
  const int32_t kind = slgAvatarKind(dbAvatarGetSymbolKind(a));
  if (kind == 0) return false;
  *out = SlgMapSymbol{};
  out->kind = static_cast<uint8_t>(kind);
  out->pictureId = dbAvatarGetValue2(a);
  out->mapX = avatar.placement.valueA;
  out->mapY = avatar.placement.valueB;
  out->sourceKind = kSlgSourceAvatar;
  out->avatar = avatar;
  return true;
}

void slgBaseFillEntry(SlgSymbolEntry* e, SlgMapSymbol* s, bool takeAppear) {
  *e = SlgSymbolEntry{};
  e->symbol = s;
  // The reset just above drops the entry's player and texture pointers without freeing them, so
  // whoever refills a used entry must have moved or released them first. Entries start out wanting
  // a player of their own.
  e->flags = kSlgEntryOwnAnim;
  e->x = static_cast<float>(s->mapX);
  e->y = static_cast<float>(s->mapY);
  // Placed off the screen until slgBaseDrawSymbols works out the real position.
  e->screenX = e->screenY = -100.0f;
  e->width = e->height = slgSymbolWidth(s->kind);
  // Kinds above 4 begin at 0.78, the size at which slgBaseDrawSymbols rests them, so they do not
  // visibly shrink or grow at first.
  e->scale = s->kind >= 1 && s->kind <= 4 ? 1.0f : 0.78f;
  e->alpha = 1.0f;
  if (slgPlaceNotice(*s)) e->flags |= kSlgEntryNotice;
  // takeAppear guards a read that uses up the mark; with false the mark stays for a later fill.
  if (takeAppear && slgTakeAppear(*s)) e->flags |= kSlgEntryAppear;
  if (slgHasEvent(*s)) e->flags |= kSlgEntryEvent;
  if (s->kind == 8 && slgHasSpecialNotice()) e->flags |= kSlgEntrySpecial;
  e->unseen = (e->flags & kSlgEntryNotice) != 0;
}

// Compares identity rather than address, so a symbol can be recognised after the table has been
// rebuilt.
bool slgSymbolSame(const SlgMapSymbol& a, const SlgMapSymbol& b) {
  return a.kind == b.kind && a.sourceKind == b.sourceKind && slgRecordId(a) == slgRecordId(b);
}

// Fills the table from the current database state. Avatars and open dungeons are gathered first,
// and the entries are then made from the finished symbols. Making them consumes the appear marks,
// so a rebuild flags only symbols marked since.
void slgBaseBuildSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  t.count = 0;
  const bool world = base->mode != kGameSceneAreaBase;
  const int32_t areaId = world ? 5 : dbGetCurrentAreaId();
  const int32_t list = world ? kSlgListWorld : kSlgListArea;
  // A world map asks for trigger 1 with key 0 and takes all kinds of avatar; an area map asks for
  // trigger 2 with its own id and keeps type 12 alone.
  slgCollectAvatars(list, world ? 1 : 2, world ? 0 : areaId, !world);
  // A symbol is written into the first free slot, and the count moves on only if that worked. A
  // refused candidate leaves no gap.
  auto addAvatars = [&] {
    for (int32_t i = 0; i < slgListCount(list) && t.count < kSlgSymbolMax; ++i)
      if (slgBaseMakeAvatarSymbol(*slgListEntry(list, i), &t.symbols[t.count])) ++t.count;
  };
  auto addDungeons = [&] {
    const stDungeon* open[kSlgSymbolMax];
    const int32_t n = dbListOpenDungeons(areaId, open, kSlgSymbolMax);
    for (int32_t i = 0; i < n && t.count < kSlgSymbolMax; ++i)
      if (slgBaseMakeDungeonSymbol(open[i], &t.symbols[t.count])) ++t.count;
  };
  // The order counts: earlier symbols are hit first under the cursor, appear first and stand
  // higher in the list. If the table fills up, the group added second is the one cut short.
  if (world) {
    addAvatars();
    addDungeons();
  } else {
    addDungeons();
    addAvatars();
  }
  for (int32_t i = 0; i < t.count; ++i) slgBaseFillEntry(&t.entries[i], &t.symbols[i], true);
}

// Requests whatever is not there yet, so it may be called again after the table has changed. The
// requests finish later; slgBaseSymbolsLoaded tells when.
void slgBaseLoadSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  if (t.motion == nullptr) {
    t.motion = slgNewPlayer(kSlgMotionBanks, 1);
    for (uint32_t b = 0; t.motion != nullptr && b < kSlgMotionBanks; ++b) {
      int32_t volume = 1;
      char path[kSlgPathSize];
      if (pathSymbolMotionSsa(b, &volume, path, sizeof path)) {
        slgLoadBank(base, t.motion, volume, path, b);
      } else {
        t.motion->MarkBankFailed(b);
      }
    }
  }
  for (int32_t i = 0; i < t.count; ++i)
    if (t.entries[i].texture == nullptr) slgRequestEntryTexture(&t.entries[i]);
  if (t.worldName == nullptr) {
    int32_t volume = 1;
    char path[kSlgPathSize];
    if (pathWorldNameSymbolNameTid(100, &volume, path, sizeof path))
      t.worldName = gptLoad(volume, path, nullptr, 2, false, false);
  }
  if (t.frame == nullptr) {
    int32_t volume = 1;
    char path[kSlgPathSize];
    if (pathWorldFrameTid(&volume, path, sizeof path)) t.frame = gptLoad(volume, path, nullptr, 2, false, false);
  }
  if (t.namePlateCount == 0) {
    for (uint32_t i = 0; i < dbGetDungeonNum() && t.namePlateCount < kSlgNamePlateMax; ++i) {
      const stDungeon* d = dbGetDungeon(i);
      const int32_t id = d != nullptr ? dbDungeonGetId(d) : 0;
      // Dungeons with ids above 999 each have a name picture of their own. Lower ids find their
      // names on the shared worldName sheet, see slgNameStripCell.
      if (id <= 999) continue;
      int32_t volume = 1;
      char path[kSlgPathSize];
      if (!pathWorldNameSymbolNameTid(id, &volume, path, sizeof path)) continue;
      t.namePlates[t.namePlateCount].dungeonId = id;
      t.namePlates[t.namePlateCount].texture = gptLoad(volume, path, nullptr, 2, false, false);
      // Counted only when a path was found, so the plates stay packed at the front of the array.
      ++t.namePlateCount;
    }
  }
}

// A failed load counts as finished here, since the drawing code checks again what it can use. One
// broken picture does not hold up the base.
bool slgBaseSymbolsLoaded(const SlgBaseSystem* base) {
  const SlgSymbolTable& t = base->table;
  for (uint32_t b = 0; b < kSlgMotionBanks; ++b)
    if (!slgBankDone(t.motion, b)) return false;
  for (int32_t i = 0; i < t.count; ++i)
    if (!slgTexDone(t.entries[i].texture)) return false;
  if (!slgTexDone(t.worldName) || !slgTexDone(t.frame)) return false;
  for (int32_t i = 0; i < t.namePlateCount; ++i)
    if (!slgTexDone(t.namePlates[i].texture)) return false;
  return true;
}

void slgBaseSetupSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  for (int32_t i = 0; i < t.count; ++i) slgSetupEntryAnim(base, &t.entries[i]);
  // slgBaseDrawSymbols draws nothing until this flag is set.
  t.listFlags |= kSlgListSetUp;
}

// Rebuilds the table while keeping players and textures of symbols that are still there. The old
// entries are set aside, the new ones claim theirs by source and record id, and what nobody
// claimed is released.
void slgBaseRefreshSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  slgBaseSymbolListClose(base);
  t.listFlags &= ~(kSlgListOpen | kSlgListHidden);
  // The previous generation keeps its players and textures until the new one has taken them.
  t.oldCount = t.count;
  for (int32_t i = 0; i < t.count; ++i) {
    t.oldSymbols[i] = t.symbols[i];
    t.oldEntries[i] = t.entries[i];
    // The copied entry still points into t.symbols, which the rebuild overwrites, so it is turned
    // to the copied symbol.
    t.oldEntries[i].symbol = &t.oldSymbols[i];
    t.entries[i].anim = nullptr;
    t.entries[i].texture = nullptr;
  }
  const SlgMapSymbol selected = base->selected;
  slgBaseBuildSymbols(base);
  // An old entry may be claimed once. Two new entries sharing a player or texture would free it
  // twice at release.
  bool taken[kSlgSymbolMax] = {};
  for (int32_t i = 0; i < t.count; ++i) {
    SlgSymbolEntry& e = t.entries[i];
    for (int32_t j = 0; j < t.oldCount; ++j) {
      // The kind is not compared, so a record whose kind has changed still keeps its player and
      // picture.
      if (taken[j] || t.oldSymbols[j].sourceKind != e.symbol->sourceKind ||
          slgRecordId(t.oldSymbols[j]) != slgRecordId(*e.symbol))
        continue;
      taken[j] = true;
      e.anim = t.oldEntries[j].anim;
      e.texture = t.oldEntries[j].texture;
      // A player that is taken over starts again at the first frame of its first animation.
      if (e.anim != nullptr) {
        e.anim->SetAnimation(0, false);
        e.anim->SetFrame(0.0f);
        e.anim->ClearLoop();
      }
      // Tells slgSetupEntryAnim not to replace the player that was just taken over.
      e.flags &= ~kSlgEntryOwnAnim;
      break;
    }
    if (e.texture == nullptr) slgRequestEntryTexture(&e);
  }
  // Runs after all new entries have chosen; releasing earlier could free something that a later
  // entry claims.
  for (int32_t j = 0; j < t.oldCount; ++j)
    if (!taken[j]) slgReleaseEntry(&t.oldEntries[j]);
  t.oldCount = 0;
  base->selected = selected;
  t.listFlags |= kSlgListSetUp;
}

void slgBaseReleaseSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  // The windows close before the table is emptied, because their lines point to its symbols.
  slgBaseSymbolListClose(base);
  for (int32_t i = 0; i < t.count; ++i) slgReleaseEntry(&t.entries[i]);
  t.count = 0;
  slgFreePlayer(t.motion);
  slgFreePlayer(t.effect);
  slgFreeTexture(t.effectTexture);
  slgFreeTexture(t.worldName);
  slgFreeTexture(t.frame);
  for (int32_t i = 0; i < t.namePlateCount; ++i) slgFreeTexture(t.namePlates[i].texture);
  t.namePlateCount = 0;
  t.listFlags = 0;
  t.current = t.previous = nullptr;
}

// Accepts a pointer into the table as well as a separate copy of a symbol, which is matched by
// kind, source and record id. An empty symbol finds nothing.
SlgSymbolEntry* slgBaseFindEntry(SlgBaseSystem* base, const SlgMapSymbol* symbol) {
  if (symbol == nullptr || symbol->sourceKind == kSlgSourceNone) return nullptr;
  for (int32_t i = 0; i < base->table.count; ++i) {
    SlgSymbolEntry& e = base->table.entries[i];
    if (e.symbol == symbol || (e.symbol != nullptr && slgSymbolSame(*e.symbol, *symbol))) return &e;
  }
  return nullptr;
}

SlgSymbolEntry* slgBaseFirstAppearing(SlgBaseSystem* base) {
  for (int32_t i = 0; i < base->table.count; ++i)
    if ((base->table.entries[i].flags & kSlgEntryAppear) != 0) return &base->table.entries[i];
  return nullptr;
}

// The box stands on the symbol's foot. With a width and height of 80 and the foot at (400, 300), x
// counts from 360 up to but not including 440 and y from 220 up to 300. Where boxes overlap, the
// earlier entry in the table wins.
SlgSymbolEntry* slgBaseSymbolAtCursor(SlgBaseSystem* base) {
  const float cx = slgMapToScreenX(&base->view, base->cursor.x);
  const float cy = slgMapToScreenY(&base->view, base->cursor.y);
  for (int32_t i = 0; i < base->table.count; ++i) {
    SlgSymbolEntry& e = base->table.entries[i];
    if (e.symbol == nullptr || e.symbol->kind == 0) continue;
    // Worked out afresh instead of read from screenX and screenY, which hold the last draw's
    // values and a shift for places.
    const float sx = slgMapToScreenX(&base->view, e.x), sy = slgMapToScreenY(&base->view, e.y);
    if (cx >= sx - e.width * 0.5f && cx < sx + e.width * 0.5f && cy >= sy - e.height && cy < sy) return &e;
  }
  return nullptr;
}

SlgSymbolEntry* slgBaseNearestSymbol(SlgBaseSystem* base, float distance) {
  SlgSymbolEntry* best = nullptr;
  // Squared distances are compared, which saves the root. A symbol exactly at the limit counts,
  // and of two equally near the later one is taken.
  float bestD = distance * distance;
  for (int32_t i = 0; i < base->table.count; ++i) {
    SlgSymbolEntry& e = base->table.entries[i];
    if (e.symbol == nullptr || e.symbol->kind == 0) continue;
    const float dx = e.x - base->cursor.x, dy = e.y - e.height * 0.5f - base->cursor.y;
    const float d = dx * dx + dy * dy;
    if (d <= bestD) {
      bestD = d;
      best = &e;
    }
  }
  return best;
}

// In list mode the chosen row decides, even while the cursor is still on its way there; otherwise
// it is whatever lies under the cursor.
const SlgSymbolEntry* slgBaseTargetedEntry(SlgBaseSystem* base) {
  if ((base->cursor.flags & kSlgCursorList) != 0 && base->table.current != nullptr)
    return slgBaseFindEntry(base, base->table.current);
  return slgBaseSymbolAtCursor(base);
}

const char* slgBaseSymbolName(const SlgMapSymbol* s) {
  if (s == nullptr) return "";
  const char* name = nullptr;
  switch (s->sourceKind) {
    case kSlgSourcePlace: name = dbAreaGetName(s->area); break;
    case kSlgSourceDungeon: {
      const int32_t id = s->dungeon != nullptr ? dbDungeonGetId(s->dungeon) : 0;
      // Dungeons 29, 39 and 41 show the name of dungeon 28. If that record cannot be found, their
      // own name is used.
      const stDungeon* shown = (id == 29 || id == 39 || id == 41) ? dbSearchDungeon(28) : s->dungeon;
      name = dbDungeonGetName(shown != nullptr ? shown : s->dungeon);
      break;
    }
    case kSlgSourceAvatar: name = dbRecordText(s->avatar.placement.avatar, 12); break;
    default: break;
  }
  return name != nullptr ? name : "";
}

// Screen positions are worked out first, then the symbols are drawn with the targeted one last so
// that it lies on top. Facility plates, badges and name strips follow in passes of their own, so
// no symbol covers them.
void slgBaseDrawSymbols(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  if ((t.listFlags & kSlgListSetUp) == 0 || (t.listFlags & kSlgListSuspended) != 0) return;
  const SlgSymbolEntry* highlight = slgBaseTargetedEntry(base);
  const float step = slgFrameStep();
  auto drawOne = [&](SlgSymbolEntry& e) {
    const int32_t kind = e.symbol->kind;
    const bool lit = &e == highlight;
    float target = kind == kSlgSymbolPlace ? (lit ? 1.3f : 1.2f) : (kind <= 4 ? (lit ? 1.2f : 1.0f) : (lit ? 0.95f : 0.78f));
    // The size closes a quarter of the gap per frame step: going from 0.78 to 0.95, the first step
    // reaches 0.8225.
    e.scale += (target - e.scale) * 0.25f * step;
    // A symbol in conversation fades out over 15 frame steps and is fully visible again as soon as
    // the flag goes.
    e.alpha = (e.flags & kSlgEntryTalking) != 0 ? std::max(0.0f, e.alpha - step / 15.0f) : 1.0f;
    const float y = e.screenY - (kind >= 2 && kind <= 4 ? 6.0f : 0.0f);
    if (slgAnimUsable(e.anim)) {
      e.anim->SetScale(e.scale, e.scale);
      e.anim->SetAlpha(e.alpha);
      e.anim->Update(60.0f / step);
      slgDrawAnimAt(e.anim, e.screenX, y);
    } else if (slgTexReady(e.texture)) {
      // The still picture replaces a missing animation. The minimum of 40 keeps kinds whose width
      // is 0 visible, and the picture stands on y with its lower edge.
      const float w = std::max(e.width, 40.0f) * e.scale, h = std::max(e.height, 40.0f) * e.scale;
      slgDrawTexture(e.texture, e.screenX - w * 0.5f, y - h, w, h, 0.0f, 0.0f, 1.0f, 1.0f, e.alpha);
    }
  };
  for (int32_t i = 0; i < t.count; ++i) {
    SlgSymbolEntry& e = t.entries[i];
    if (e.symbol == nullptr || e.symbol->kind == 0) continue;
    // Done for symbols still waiting to appear as well, because appearPlace puts the effect at
    // this position.
    e.screenX = slgMapToScreenX(&base->view, e.x);
    e.screenY = slgMapToScreenY(&base->view, e.y) + (e.symbol->kind == kSlgSymbolPlace ? -70.0f : 0.0f);
  }
  for (int32_t i = 0; i < t.count; ++i) {
    SlgSymbolEntry& e = t.entries[i];
    if (e.symbol == nullptr || e.symbol->kind == 0 || (e.flags & kSlgEntryAppear) != 0 || &e == highlight) continue;
    drawOne(e);
  }
  if (highlight != nullptr && (highlight->flags & kSlgEntryAppear) == 0) drawOne(*const_cast<SlgSymbolEntry*>(highlight));
  // Facility plates, then badges.
  static const struct {
    int32_t kind, c, r;
  } kPlates[] = {{19, 0, 0}, {23, 1, 0}, {22, 0, 1}, {21, 1, 1}, {20, 0, 2}, {7, 1, 2}};
  if (slgTexReady(t.frame)) {
    const float fw = static_cast<float>(gptGetWidth(t.frame)), fh = static_cast<float>(gptGetHeight(t.frame));
    for (int32_t i = 0; i < t.count; ++i) {
      SlgSymbolEntry& e = t.entries[i];
      if (e.symbol == nullptr || (e.flags & kSlgEntryAppear) != 0) continue;
      for (const auto& p : kPlates) {
        if (p.kind != e.symbol->kind) continue;
        // Plate cells lie 187 by 47 pixels apart, starting at (1, 285). Kind 21 sits in column 1
        // and row 1, so it reads from (188, 332).
        const float u = 1.0f + 187.0f * p.c, v = 285.0f + 47.0f * p.r;
        slgDrawTexture(t.frame, e.screenX - 99.2f, e.screenY + 15.5f, 186.0f, 46.0f, u / fw, v / fh, (u + 186.0f) / fw,
                       (v + 46.0f) / fh, e.alpha);
      }
    }
  }
  for (int32_t i = 0; i < t.count; ++i) {
    SlgSymbolEntry& e = t.entries[i];
    if (e.symbol == nullptr || (e.flags & kSlgEntryAppear) != 0) continue;
    float x = e.screenX + 4.0f, y = e.screenY - 34.0f;
    // Badges stack upwards: an event mark lifts the next by 28 and a special one by 20, so a
    // notice with both below it stands 48 higher.
    if ((e.flags & kSlgEntryEvent) != 0) {
      uiDrawIcon(303, x, y - 3.0f, 0.0f, e.alpha, 1.0f);
      y -= 28.0f;
    }
    if ((e.flags & kSlgEntrySpecial) != 0) {
      uiDrawIcon(301, x, y, 0.0f, e.alpha, 1.0f);
      y -= 20.0f;
    }
    if ((e.flags & kSlgEntryNotice) != 0) {
      const int32_t k = e.symbol->kind;
      // The notice mark moves left by an amount chosen per facility kind; other kinds keep it in
      // the badge column.
      const float shift = k == 7 ? 80.0f : k == 19 ? 87.0f : (k == 20 || k == 23) ? 95.0f : k == 21 ? 86.0f : k == 22 ? 102.0f : 0.0f;
      // The mark's word is centred in its cell: raised by its upper part so that it ends above the badge.
      uiDrawIcon(296, x - shift, y - 7.0f, 0.0f, e.alpha, kSlgCursorScaleX);
    }
  }
  // Dungeon name strips.
  for (int32_t i = 0; i < t.count; ++i) {
    SlgSymbolEntry& e = t.entries[i];
    if (e.symbol == nullptr || (e.flags & kSlgEntryAppear) != 0) continue;
    TextureRecord* strip = nullptr;
    float u = 0.0f, v = 0.0f;
    if (!slgNameStripCell(t, *e.symbol, &strip, &u, &v) || !slgTexReady(strip)) continue;
    const float tw = static_cast<float>(gptGetWidth(strip)), th = static_cast<float>(gptGetHeight(strip));
    if (tw <= 0.0f || th <= 0.0f) continue;
    slgDrawTexture(strip, e.screenX - 165.33334f, e.screenY + 2.0f, 248.0f * kSlgCursorScaleX, 24.0f * kSlgCursorScaleY,
                   u / tw, v / th, (u + 248.0f) / tw, (v + 24.0f) / th, e.alpha);
  }
}

bool slgNameStripCell(const SlgSymbolTable& t, const SlgMapSymbol& s, TextureRecord** texture, float* u, float* v) {
  *texture = nullptr;
  // Only kind 2 and dungeons carry a name strip, and a picture or name id of 0 means that there is
  // none.
  if ((s.kind != 2 && s.kind != kSlgSymbolDungeon) || s.pictureId == 0 || s.nameId == 0) return false;
  if (s.nameId > 999) {
    for (int32_t i = 0; i < t.namePlateCount; ++i) {
      if (t.namePlates[i].dungeonId != s.nameId) continue;
      *texture = t.namePlates[i].texture;
      *u = *v = 1.0f;
      return *texture != nullptr;
    }
    return false;
  }
  if (s.nameId < 101 || s.nameId > 199) return false;
  // The shared sheet runs down its columns, ten names in each. Name 123 gives n = 22, column 2 and
  // row 2, so the cell starts at (499, 51).
  const int32_t n = s.nameId % 100 - 1;
  *texture = t.worldName;
  *u = 1.0f + 249.0f * static_cast<float>(n / 10);
  *v = 1.0f + 25.0f * static_cast<float>(n % 10);
  return *texture != nullptr;
}

// ---- Symbol list ----

int32_t slgSymbolListRows(int32_t listed) { return std::clamp(listed, 1, kSlgListRowsMax); }

bool slgSymbolListed(const SlgMapSymbol& s, bool avatarList) {
  // The list shows two separate pages, one for people and one for places. slgListedCount and
  // slgListedAt both go through this filter, so rows and count agree.
  if (avatarList) return s.kind == kSlgSymbolChat;
  const int32_t k = s.kind;
  return k == 1 || k == 2 || k == 4 || k == 7 || (k >= 18 && k <= 23);
}

namespace {

int32_t slgListedCount(const SlgBaseSystem* base, bool avatars) {
  int32_t n = 0;
  for (int32_t i = 0; i < base->table.count; ++i) n += slgSymbolListed(base->table.symbols[i], avatars) ? 1 : 0;
  return n;
}

// Counts down over the listed symbols in table order, so row 0 is the first one listed. A row
// outside the list gives null.
const SlgMapSymbol* slgListedAt(SlgBaseSystem* base, bool avatars, int32_t row) {
  for (int32_t i = 0; i < base->table.count; ++i) {
    if (!slgSymbolListed(base->table.symbols[i], avatars)) continue;
    if (row-- == 0) return &base->table.symbols[i];
  }
  return nullptr;
}

}  // namespace

namespace {

// The badge a listed symbol carries, or -1.
int32_t slgListBadge(const SlgSymbolEntry* e) {
  // A row has room for one badge, so the first match wins: event, then special, then notice. On
  // the map they are stacked instead.
  if (e == nullptr) return -1;
  if ((e->flags & kSlgEntryEvent) != 0) return 303;
  if ((e->flags & kSlgEntrySpecial) != 0) return 301;
  if ((e->flags & kSlgEntryNotice) != 0) return 296;
  return -1;
}

void slgSymbolListBar(const WndRowDraw& row, void* user) {
  auto* win = static_cast<WndObject*>(user);
  uiDrawBar3C(wndGetClientX(win) + row.x - 14.0f, wndGetClientY(win) + row.y - 1.0f, 0.0f, wndGetAlpha(win),
              wndGetClientW(win) - 32.0f);
}

int32_t slgSymbolListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* base = static_cast<SlgBaseSystem*>(wndGetUserData(win));
  if (base != nullptr) {
    SlgSymbolTable& t = base->table;
    // The input bits are kept for slgBaseSymbolListRun, which looks for cancel in them after
    // wndInput returns.
    if (msg == kWndMsgInput) t.listBits = static_cast<uint32_t>(a);
    // The row bars go down before the cursor bar and the names, which the row messages would cover.
    if (msg == kWndMsgDrawBeforeText) wndForEachVisibleRow(win, slgSymbolListBar, win);
    if (msg == kWndMsgRow && b != 0) {
      const auto* rec = reinterpret_cast<const WndRowDraw*>(b);
      // Row 0 is the header and has no symbol; the listed lines begin at row 1.
      WndTextLine* line = rec->row > 0 ? wndGetLine(win, rec->row) : nullptr;
      const float x = wndGetClientX(win), y = wndGetClientY(win);
      const float alpha = wndGetAlpha(win);
      const auto* symbol = line != nullptr ? static_cast<const SlgMapSymbol*>(line->user) : nullptr;
      const int32_t badge = slgListBadge(slgBaseFindEntry(base, symbol));
      if (badge >= 0) uiDrawIcon(badge, x + 200.0f, y + rec->y, 0.0f, alpha, 1.0f);
    }
    // The handle is cleared only if it still means this window. Another list may have been opened
    // before the old one is unlinked.
    if (msg == kWndMsgUnlinked && t.list == win) t.list = nullptr;
  }
  return wndDefProc(win, msg, a, b);
}

int32_t slgSymbolListBackProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* base = static_cast<SlgBaseSystem*>(wndGetUserData(win));
  if (base != nullptr && msg == kWndMsgUnlinked && base->table.listBack == win) base->table.listBack = nullptr;
  return wndDefProc(win, msg, a, b);
}

void slgSymbolListWindowsClose(SlgSymbolTable& t) { slgCloseDetached({&t.list, &t.listBack}); }

}  // namespace

// Three listed symbols need 3 * 23 + 12 = 81 pixels plus the frame's border. The row count is
// limited, so a longer list scrolls.
float slgSymbolListHeight(int32_t listed) {
  float h = 0.0f, v = 0.0f;
  wndGetFrameBorderSize(6, &h, &v);
  return static_cast<float>(slgSymbolListRows(listed)) * 23.0f + 12.0f + v;
}

// Opens the list on the row nearest the cursor and sends the cursor to that symbol. The answer is
// false when nothing is listed or a window cannot be made; slgBaseSymbolListRun then leaves list
// mode.
bool slgBaseSymbolListWindow(SlgBaseSystem* base) {
  SlgSymbolTable& t = base->table;
  const bool avatars = (t.listFlags & kSlgListAvatars) != 0;
  const int32_t listed = slgListedCount(base, avatars);
  if (listed == 0) return false;
  // The line of the listed symbol nearest the cursor.
  int32_t best = 0;
  float bestD = 10000.0f * 10000.0f;
  for (int32_t row = 0; row < listed; ++row) {
    const SlgMapSymbol* s = slgListedAt(base, avatars, row);
    const float dx = static_cast<float>(s->mapX) - base->cursor.x;
    const float dy = static_cast<float>(s->mapY) - slgSymbolHalfHeight(s->kind) + 32.0f - base->cursor.y;
    if (dx * dx + dy * dy < bestD) {
      bestD = dx * dx + dy * dy;
      best = row;
    }
  }
  t.listRow = best;
  t.current = slgListedAt(base, avatars, best);
  SlgSymbolEntry* e = slgBaseFindEntry(base, t.current);
  if (e != nullptr) slgCursorSnapTo(&base->cursor, e);
  // Any windows still open go first, since the new handles would replace theirs.
  slgSymbolListWindowsClose(t);
  const char* title = dbGetStrSystem(avatars ? 29 : 28);
  if (title == nullptr) title = "";
  const char* header = dbGetStrTown(avatars ? 12 : 1);
  if (header == nullptr) header = "";
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slgBaseSymbolListBackWindowProc";
  desc.style = kWndStyleScrollBar;
  desc.frameType = 6;
  desc.x = 18.0f;
  desc.y = 67.0f;
  desc.w = 288.0f;
  desc.h = slgSymbolListHeight(listed);
  desc.proc = slgSymbolListBackProc;
  t.listBack = wndCreate(&desc);
  if (t.listBack != nullptr) {
    wndSetUserData(t.listBack, base);
    wndSetTextColour(t.listBack, 13);
    wndSetFont(t.listBack, 0, 18, 22);
    wndSetTextPos(t.listBack, 0.0f, -24.0f);
    wndSetTextString(t.listBack, title);
    wndDescInit(&desc);
    desc.name = "slgBaseSimbleListWindow";
    desc.style = kWndStyleList | kWndStyleCursorSprite;
    desc.frameType = 4;
    // The inner list takes its place and size from the back window, which therefore has to exist
    // first.
    desc.x = wndGetContentX(t.listBack);
    desc.y = wndGetContentY(t.listBack);
    desc.w = wndGetClientW(t.listBack);
    desc.h = wndGetClientH(t.listBack);
    desc.proc = slgSymbolListProc;
    t.list = wndCreate(&desc);
  }
  if (t.list != nullptr) {
    wndSetUserData(t.list, base);
    wndSetFont(t.list, 0, 16, 20);
    wndSetTextSpacing(t.list, 0.0f, 1.0f);
    wndShowCursor(t.list);
    wndSetTextString(t.list, header);
    for (int32_t row = 0; row < listed && row < kSlgSymbolMax; ++row) {
      const SlgMapSymbol* s = slgListedAt(base, avatars, row);
      // The lines live in the table and the window is given their addresses, so they must last as
      // long as it does. Each also carries its symbol's address for the badge drawing.
      t.listLines[row] = WndTextLine{};
      wndAddLineText(t.list, &t.listLines[row], slgBaseSymbolName(s), s->kind == kSlgSymbolChat ? 7 : 27,
                     const_cast<SlgMapSymbol*>(s));
    }
    wndLinkScrollBar(t.listBack, t.list);
    wndListSetIndex(t.list, best);
  } else {
    // If the inner list could not be made, the back window must not stay behind alone.
    slgSymbolListWindowsClose(t);
  }
  t.listFlags |= kSlgListOpen;
  t.listFlags &= ~kSlgListHidden;
  if (t.list != nullptr) QV_LOG_INFO("world base: %s list open (%d listed)", avatars ? "people" : "place", listed);
  return t.list != nullptr;
}

// Runs the list for one frame and answers true just when the selection has moved. Without a window
// it opens one, unless the list is hidden; that is also how the other page appears after a switch.
bool slgBaseSymbolListRun(SlgBaseSystem* base, PadState* pad) {
  SlgSymbolTable& t = base->table;
  t.listFlags &= ~kSlgListMoved;
  if (t.list == nullptr) {
    if ((t.listFlags & kSlgListHidden) == 0) {
      if (slgBaseSymbolListWindow(base)) {
        slgSound(kSlgSoundListSwitch);
      } else {
        base->cursor.mode = 0;
        base->cursor.flags &= ~kSlgCursorList;
        t.listFlags &= ~kSlgListOpen;
      }
    }
    return false;
  }
  const bool avatars = (t.listFlags & kSlgListAvatars) != 0;
  t.previous = t.current;
  // Cleared before the input so that last frame's cancel is not read a second time.
  t.listBits = 0;
  wndInput(t.list, slgListInput);
  // The window counts its header as row 0, so the first symbol is selection 1 and becomes row 0
  // here. A selection on the header gives -1 and is ignored.
  const int32_t row = wndListGetSelection(t.list) - 1;
  if (row >= 0 && row != t.listRow) {
    t.listRow = row;
    t.listFlags |= kSlgListMoved;
  }
  if ((t.listFlags & kSlgListHidden) == 0) t.current = slgListedAt(base, avatars, t.listRow);
  // A move ends the frame's work, so cancel, stick and page switch are not looked at in the same
  // call.
  if ((t.listFlags & kSlgListMoved) != 0) return true;
  const bool cancel = (t.listBits & kWndInCancel) != 0;
  const bool stick = pad != nullptr && (std::fabs(padGetAnalog(pad, 1, 0)) >= kSlgStickThreshold ||
                                        std::fabs(padGetAnalog(pad, 1, 1)) >= kSlgStickThreshold);
  const bool listButton = pad != nullptr && padGetTrigger(pad, 0x8000) != 0;
  // Leaving the list, by whichever input, resets it to the place page and frees the cursor. The
  // sound is the one difference.
  if (cancel || stick || listButton) {
    slgBaseSymbolListClose(base);
    t.listFlags &= ~kSlgListAvatars;
    base->cursor.mode = 0;
    base->cursor.flags &= ~kSlgCursorList;
    slgSound(cancel ? kSlgSoundCancel : kSlgSoundListClose);
    return false;
  }
  if ((pad != nullptr && padGetTrigger(pad, 0x80 | 0x20) != 0) || mouseState().wheelSteps != 0) {
    // Only the old page closes here; the next call finds no window and opens the other one. If
    // that page has nothing listed, list mode ends.
    slgBaseSymbolListClose(base);
    t.listFlags ^= kSlgListAvatars;
    t.listFlags |= kSlgListOpen;
    slgSound(kSlgSoundListSwitch);
  }
  return false;
}

// Takes the windows away but leaves kSlgListOpen set. The hidden flag keeps slgBaseSymbolListRun
// from opening them again before slgBaseSymbolListReopen.
void slgBaseSymbolListHide(SlgBaseSystem* base) {
  slgSymbolListWindowsClose(base->table);
  base->table.listFlags |= kSlgListHidden;
}

void slgBaseSymbolListReopen(SlgBaseSystem* base) {
  if ((base->table.listFlags & kSlgListHidden) == 0) return;
  base->table.listFlags &= ~kSlgListHidden;
  slgBaseSymbolListWindow(base);
}

void slgBaseSymbolListClose(SlgBaseSystem* base) {
  // The page choice and the hidden flag are left as they are; callers that want them reset do so
  // themselves.
  slgSymbolListWindowsClose(base->table);
  base->table.listFlags &= ~kSlgListOpen;
}

// Points into the symbol table, so the answer should not be kept across a rebuild; it is null
// after the symbols have been released.
const SlgMapSymbol* slgBaseListSelection(SlgBaseSystem* base) { return base->table.current; }
