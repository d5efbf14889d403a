/*
 * Runs the message window of an event: an opening frame, a text window inside it, a name plate and
 * a face box that crossfades between two slots. advTalkLine is the entry for one line; called
 * again with the same step variable, it sets text, name, face and anchor, logs the line, and then
 * waits until the text window is gone. The frame's tick puts the prepared line into the text
 * window once its opening has come to rest, and publishes the position and alpha that the task
 * gives to the name plate every run. Voices must be taken before the message is set, because they
 * shorten the automatic wait.
 */
#include "game/event/AdvTalk.h"

#include <cstring>
#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSystem.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/text/WndText.h"

namespace {

constexpr const char* kAdvTalkTaskName = "AdvTalk";
constexpr int32_t kAdvTalkFontSlot = 2;
constexpr int32_t kAdvTalkFrameType = 10;
constexpr float kAdvTalkFrameX = 56.0f;
constexpr float kAdvTalkFrameY = 388.0f;
constexpr float kAdvTalkFrameW = 841.0f;
constexpr float kAdvTalkFrameH = 128.0f;
constexpr float kAdvTalkOpenSeconds = 0.15f;
constexpr int32_t kAdvNamePlateFrameType = 9;
constexpr int32_t kAdvNameShownMax = 123;  // the plate adds two blanks on each side
constexpr float kAdvFaceBoxX = 4.0f;
constexpr float kAdvFaceBoxY = 439.0f;
constexpr float kAdvFaceSide = 256.0f;
constexpr float kAdvFaceMaxSide = 160.0f;
constexpr float kAdvFaceFadeSeconds = 0.1f;
constexpr int32_t kAdvFacePriority = 3;
constexpr float kAdvCursorDrawX = 814.0f;
constexpr float kAdvCursorDrawY = 484.0f;
// Length of the second wait, which runs beside the settings-based one; a line is done only when
// both have ended.
constexpr float kAdvWaitBSeconds = 0.04f;

PruvTask* g_advTalkTask = nullptr;

// A non-null mark for the line's user field. It is only compared with null, to tell a prepared
// line from a cleared one, and must not be dereferenced.
void* advTalkLineMark() { return reinterpret_cast<void*>(intptr_t{1}); }

// Takes the pointer by reference and nulls it even when the window has already died, so no stale
// handle stays in the work.
void advTalkDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

uint32_t advTalkPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

// Null when the work, the frame or its data is missing; callers use this one test as their guard.
AdvTalkFrameData* advTalkFrameData(AdvTalkWork* work) {
  if (work == nullptr || work->frame == nullptr || !wndIsAlive(work->frame)) return nullptr;
  return static_cast<AdvTalkFrameData*>(wndGetUserData(work->frame));
}

void advTalkFrameReset(AdvTalkFrameData* d) {
  std::memset(static_cast<void*>(d), 0, sizeof(AdvTalkFrameData));
  d->line = WndTextLine{};
  // A scale of zero would keep the frame invisible, since its tick multiplies the alpha tween by
  // it.
  d->alphaScale = 1.0f;
}

void advTalkFrameRelease(WndObject* win) {
  auto* d = static_cast<AdvTalkFrameData*>(wndGetUserData(win));
  if (d == nullptr) return;
  // Both the unlinked and the closing message lead here. Clearing the user data first makes the
  // second call find null and stop, so the block is freed once.
  wndSetUserData(win, nullptr);
  advTalkClearTextWnd(d);
  mlMemory::FreeInterface(d);
}

// The cursor of the resource root, drawn by the text window once a line is complete.
SsaPlayer* advTalkCursorPlayer() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? r->cursor.player : nullptr;
}

int32_t advTalkTextProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated:
      wndSetTextSpacing(win, 0.0f, 0.0f);
      wndSetLetterInterval(win, advTalkLetterInterval(dbGetConfigTextSpeed()));
      wndSetTextColour(win, 24);
      wndSetKerning(win, true);
      wndSetTextClip(win, true);
      wndSetEdging(win, true);
      wndSetShadow(win, false);
      wndSetFontF(win, kAdvTalkFontSlot, 27.0f, 32.0f);
      wndSetSize(win, 621.0f, 96.0f);
      // Starts invisible; the frame's tick raises the alpha when the frame has finished opening.
      wndSetAlpha(win, 0.0f);
      if (AdvResourceWork* r = advGetResourceWork(); r != nullptr && r->cursor.player != nullptr) {
        int32_t w = 0, h = 0;
        if (advServices().textureSize(r->cursor.texture, &w, &h))
          r->cursor.player->SetTexture(0, texPoolGetReadyTexture(r->cursor.texture), w, h);
      }
      return 0;
    case kWndMsgTick: {
      // While the system is busy, or the scene is suspended or hidden, the letters stop and the
      // cursor animation stands still with them.
      const bool paused = sysIsBusy() || (advTalkPlayMode() & (kAdvPlaySuspended | kAdvPlayHidden)) != 0;
      wndPauseLetters(win, paused);
      if (!paused)
        if (SsaPlayer* p = advTalkCursorPlayer(); p != nullptr) p->Update(frameRateGet());
      // Said once per line, so a scripted run can wait for the whole text rather than count frames.
      if (AdvTalkFrameData* d = advTalkFrameData(advTalkGetWork());
          d != nullptr && d->textWindow == win && !d->wholeLogged && wndCountLines(win, nullptr) > 0 &&
          wndLettersPending(win) == 0) {
        d->wholeLogged = true;
        QV_LOG_INFO("events: the line shows whole");
      }
      return 0;
    }
    case kWndMsgDrawAfterBack: {
      // The cursor appears only after the last letter is out, and not at all in dungeon play mode.
      if ((advTalkPlayMode() & kAdvPlayDungeon) != 0 || wndLettersPending(win) > 0) return 0;
      SsaPlayer* p = advTalkCursorPlayer();
      const float alpha = wndGetAlpha(win);
      if (p == nullptr || alpha <= 0.0f) return 0;
      p->SetAlpha(alpha);
      primFlush();
      ssaGameDrawOnScreen(p, kAdvCursorDrawX, kAdvCursorDrawY);
      return 0;
    }
    default:
      return 0;
  }
}

// The tick has two phases. While width or alpha still moves, it only applies the tweens and
// returns; at rest it fills and places the text window and publishes the anchor for the name
// plate. Until then publishedAlpha keeps its zero, so a new plate stays unseen while the frame
// opens.
int32_t advTalkFrameProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated: {
      void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvTalkFrameData), wndGetName(win));
      if (block == nullptr) return 0;
      auto* d = static_cast<AdvTalkFrameData*>(block);
      advTalkFrameReset(d);
      wndSetUserData(win, d);
      return 0;
    }
    case kWndMsgTick: {
      auto* d = static_cast<AdvTalkFrameData*>(wndGetUserData(win));
      if (d == nullptr) return 0;
      advTweenStep(&d->width);
      advTweenStep(&d->alpha);
      float w = 0.0f, h = 0.0f;
      wndGetSize(win, &w, &h);
      wndSetAlpha(win, d->alphaScale * d->alpha.current);
      wndSetSize(win, d->width.current, h);
      if (advTweenIsMoving(&d->width) || advTweenIsMoving(&d->alpha)) return 0;
      const float alpha = wndGetAlpha(win);
      if (d->textWindow != nullptr && wndIsAlive(d->textWindow)) {
        if (d->line.user != nullptr) {
          // The line is inserted only into an empty window, so that later ticks do not insert it
          // again.
          if (wndCountLines(d->textWindow, nullptr) == 0) wndInsertLine(d->textWindow, &d->line);
          wndSetPos(d->textWindow, wndGetClientX(win), wndGetClientY(win), false);
          wndSetAlpha(d->textWindow, alpha);
        } else {
          // A text window without a prepared line has nothing to show and is closed.
          advTalkClearTextWnd(d);
        }
      }
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      // The name plate's place relative to the frame: a frame at 56, 388 gives 106, 359.
      d->anchorX = x + 50.0f;
      d->anchorY = y - 29.0f;
      d->publishedAlpha = alpha;
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      advTalkFrameRelease(win);
      return 0;
    default:
      return 0;
  }
}

WndObject* advTalkFrameCreate() {
  float border = 0.0f;
  wndGetFrameBorderSize(kAdvTalkFrameType, &border, nullptr);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvTalkMsgWnd";
  desc.frameType = kAdvTalkFrameType;
  desc.w = border;
  desc.h = kAdvTalkFrameH;
  desc.proc = advTalkFrameProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetTextSpacing(win, 0.0f, 0.0f);
  wndSetFontF(win, kAdvTalkFontSlot, 27.0f, 32.0f);
  wndSetPos(win, kAdvTalkFrameX, kAdvTalkFrameY, false);
  // The data is null when the created message found no memory; the window then exists without
  // tweens, and advTalkSetText gives up on it.
  if (auto* d = static_cast<AdvTalkFrameData*>(wndGetUserData(win)); d != nullptr) {
    d->alphaScale = 1.0f;
    advTweenInit(&d->alpha, 1.0f);
    // The opening starts at the bare border width and grows to 841 in 0.15 seconds; the height is
    // full from the start.
    advTweenInit(&d->width, border);
    advTweenStart(&d->width, kAdvTalkFrameW, kAdvTalkOpenSeconds);
  }
  wndSetSize(win, border, kAdvTalkFrameH);
  return win;
}

// ---- Name plate ----

int32_t advNamePlateProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated: {
      wndSetAlpha(win, 0.0f);
      wndSetFontF(win, 0, 24.0f, 30.0f);
      wndSetTextSpacing(win, 0.0f, 0.0f);
      wndSetLetterInterval(win, 0);
      wndSetTextColour(win, 8);
      // The plate owns this buffer through its user data; advNamePlateGetText reads the name back
      // from it.
      auto* buffer = static_cast<char*>(mlMemory::AllocInterfaceHigh(kAdvNameSize, wndGetName(win)));
      if (buffer != nullptr) buffer[0] = '\0';
      wndSetUserData(win, buffer);
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing: {
      auto* buffer = static_cast<char*>(wndGetUserData(win));
      if (buffer == nullptr) return 0;
      wndSetUserData(win, nullptr);
      // The text is taken off the window before the buffer behind it is freed.
      wndSetTextString(win, nullptr);
      buffer[0] = '\0';
      mlMemory::FreeInterface(buffer);
      return 0;
    }
    default:
      return 0;
  }
}

WndObject* advNamePlateCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvTalkName";
  desc.style = kWndStyleAutoWidth;
  desc.frameType = kAdvNamePlateFrameType;
  desc.h = 40.0f;
  desc.proc = advNamePlateProc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

bool advNamePlateFormat(WndObject* plate, const char* text) {
  if (plate == nullptr) return false;
  auto* buffer = static_cast<char*>(wndGetUserData(plate));
  if (buffer == nullptr) return false;
  if (text == nullptr || text[0] == '\0') {
    buffer[0] = '\0';
  } else {
    // The name is cut to 123 bytes; with the four blanks that makes 127, and 128 with the
    // terminator.
    char name[kAdvNameShownMax + 1];
    advLogCopyText(name, sizeof name, text);
    wndSnprintf(buffer, kAdvNameSize, "  %s  ", name);
  }
  wndSetText(plate, buffer, 0.0f, 0.0f, nullptr);
  return true;
}

// Brings the plate to the anchor and alpha that the frame's last tick published. It runs with
// every task run and also right after a name is set, so a new plate need not wait for the next
// run.
void advTalkLayout(AdvTalkWork* work) {
  AdvTalkFrameData* d = advTalkFrameData(work);
  if (d == nullptr || work->namePlate == nullptr || !wndIsAlive(work->namePlate)) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(work->namePlate, &x, &y);
  // The position is set only when it differs, while alpha and window order are renewed on every
  // call.
  if (x != d->anchorX || y != d->anchorY) wndSetPos(work->namePlate, d->anchorX, d->anchorY, false);
  wndSetAlpha(work->namePlate, d->publishedAlpha);
  wndPlaceAfter(work->namePlate, work->frame);
}

// ---- Face box ----

// The animated face's texture came through the event services: it goes back the same way.
void advFaceSsaRelease(AdvFaceSlot* slot) {
  // The texture must go back before the block is released, because the pointer to it lives in the
  // block.
  if (TextureRecord** tex = advSsaBlockTextureSlot(&slot->ssa, 0); tex != nullptr && *tex != nullptr) {
    advServices().textureRelease(*tex);
    *tex = nullptr;
  }
  slot->flags &= static_cast<uint8_t>(~kAdvFaceSsaBound);
  advSsaBlockRelease(&slot->ssa);
}

// Empties both halves of a slot, picture and animation, since the slot may last have held either
// kind of face.
void advFaceSlotClear(AdvFaceSlot* slot) {
  if (slot->texture != nullptr) advServices().textureRelease(slot->texture);
  slot->texture = nullptr;
  sprDrawParamInit(&slot->sprite, 0.0f, 0.0f);
  advFaceSsaRelease(slot);
}

bool advFaceSsaLoading(AdvFaceSlot* slot) {
  const SsaPlayer* p = slot->ssa.player;
  // A failed bank counts as finished; otherwise the box would stay in its loading state for good.
  if (p != nullptr && p->IsBankEmpty(0) != kSsaDone && !p->IsBankFailed(0)) return true;
  TextureRecord** tex = advSsaBlockTextureSlot(&slot->ssa, 0);
  return tex != nullptr && advServices().textureReady(*tex) == kTexReadyLoading;
}

// Requests the face for the current slot and returns whether the box should enter its loading
// state. Ids up to kAdvFacePictureMax are pictures, higher ones are animated. A picture that
// cannot be requested gives false and starts no crossfade, while an animated face gives true even
// without a player.
bool advFaceBoxLoad(AdvFaceBox* box, int32_t id) {
  AdvFaceSlot* slot = &box->slots[box->current];
  char path[64];
  int32_t archive = 0;
  if (id <= kAdvFacePictureMax) {
    if (slot->texture != nullptr) advServices().textureRelease(slot->texture);
    slot->texture = nullptr;
    sprDrawParamInit(&slot->sprite, 0.0f, 0.0f);
    if (!pathEventCharaFaceTid(static_cast<uint32_t>(id), &archive, path, sizeof path)) return false;
    slot->texture = advServices().textureLoad(archive, path, kAdvFacePriority);
    if (slot->texture == nullptr) QV_LOG_WARN("events: the face \"%s\" cannot be requested", path);
    return slot->texture != nullptr;
  }
  advFaceSsaRelease(slot);
  if (!advSsaBlockSetup(&slot->ssa, 1, 1)) {
    QV_LOG_WARN("events: no animation player for face %d", id);
    return true;
  }
  // All animated faces share motion 0; the id only picks the texture, counted from
  // kAdvFaceAnimatedMin, so the first animated id takes texture 0.
  if (pathSymbolMotionSsa(0, &archive, path, sizeof path) &&
      !uiLoadSsaBank(advSsaBlockBankSlot(&slot->ssa, 0), archive, path, 0, slot->ssa.player)) {
    QV_LOG_WARN("events: the face motion \"%s\" cannot be requested", path);
    // Marking the bank failed lets advFaceSsaLoading report an end to the wait.
    slot->ssa.player->MarkBankFailed(0);
  }
  if (pathSymbolTextureTid(static_cast<uint32_t>(id - kAdvFaceAnimatedMin), &archive, path, sizeof path))
    *advSsaBlockTextureSlot(&slot->ssa, 0) = advServices().textureLoad(archive, path, kAdvFacePriority);
  return true;
}

void advFaceBoxSwitch(AdvFaceBox* box, int32_t id) {
  // The two slots alternate, 0 to 1 and back. The slot cleared here held the face before the last
  // one, so the face on screen stays up until the new one has loaded.
  box->current ^= 1;
  AdvFaceSlot* slot = &box->slots[box->current];
  advFaceSlotClear(slot);
  slot->alpha = AdvTween{};
  if (advFaceBoxLoad(box, id)) box->state = kAdvFaceLoading;
}

void advFaceBoxBind(AdvFaceSlot* slot) {
  int32_t w = 0, h = 0;
  if (slot->texture != nullptr && advServices().textureSize(slot->texture, &w, &h)) {
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Only the width is tested, and both sides are then set: 256 by 256 becomes 160 by 160, while
    // 128 by 128 stays as it is.
    if (fw > kAdvFaceMaxSide) fw = fh = kAdvFaceMaxSide;
    sprDrawParamInit(&slot->sprite, fw, fh);
    // Drawing needs this pointer as well as the slot's own texture, so a picture stays hidden
    // until it has been bound.
    slot->sprite.texture = slot->texture;
    slot->sprite.texcoordMode = 1;
    slot->sprite.texcoord[0] = slot->sprite.texcoord[1] = 0.0f;
    slot->sprite.texcoord[2] = slot->sprite.texcoord[3] = 1.0f;
    slot->sprite.pivotX = 0.0f;
    // The pivot is halfway down the left edge, at 80 for a face 160 high.
    slot->sprite.pivotY = fh / 2.0f;
  }
  if (slot->ssa.player != nullptr) {
    advSsaBlockBindTextures(&slot->ssa, slot->ssa.player);
    slot->ssa.player->SetLoop();
    slot->ssa.player->SetAnimation(0, false);
    slot->flags |= kAdvFaceSsaBound;
  }
}

// Fades are stepped in every state. A loading slot is bound once neither its picture nor its
// animation is still loading, and only then does the crossfade begin.
void advFaceBoxStep(AdvFaceBox* box) {
  for (AdvFaceSlot& s : box->slots) advTweenStep(&s.alpha);
  AdvFaceSlot* cur = &box->slots[box->current];
  if (box->state == kAdvFaceLoading) {
    if (advServices().textureReady(cur->texture) == kTexReadyLoading || advFaceSsaLoading(cur)) return;
    advFaceBoxBind(cur);
    advTweenStart(&cur->alpha, 1.0f, kAdvFaceFadeSeconds);
    // The other slot fades out over the same 0.1 seconds. Its texture is kept until the next
    // switch clears that slot.
    advTweenStart(&box->slots[box->current ^ 1].alpha, 0.0f, kAdvFaceFadeSeconds);
    box->state = kAdvFaceShown;
  } else if (box->state == kAdvFaceShown && (cur->flags & kAdvFaceSsaBound) != 0 && cur->ssa.player != nullptr) {
    // Only the current face is animated; an outgoing animated face holds its last pose while it
    // fades.
    cur->ssa.player->Update(frameRateGet());
  }
}

void advFaceBoxDraw(WndObject* win, AdvFaceBox* box) {
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float windowAlpha = wndGetAlpha(win);
  for (AdvFaceSlot& s : box->slots) {
    // Slot fade and window alpha multiply: a face half faded in on a half transparent window is
    // drawn at 0.25.
    const float a = s.alpha.current * windowAlpha;
    if (s.texture != nullptr && s.sprite.texture != nullptr) {
      s.sprite.r = s.sprite.g = s.sprite.b = 1.0f;
      s.sprite.a = a;
      primDrawSprite(&s.sprite, x, y, 0.0f);
    }
    if ((s.flags & kAdvFaceSsaBound) != 0 && s.ssa.player != nullptr) {
      SsaPlayer* p = s.ssa.player;
      p->SetRotation(s.ssa.rotX, s.ssa.rotY, s.ssa.rotZ);
      p->SetScale(s.ssa.scaleX, s.ssa.scaleY);
      p->SetAlpha(a);
      p->ClearDrawFlag();
      // Half of the 256 side is added, so the animation is placed at the middle of the box's
      // width, whereas a picture starts at its left edge.
      ssaGameDrawOnScreen(p, x + 128.0f, y);
    }
  }
}

int32_t advFaceBoxProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* box = static_cast<AdvFaceBox*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      // This block comes from the resource heap, unlike the other window data here, and must go
      // back through FreeResource.
      void* block = mlMemory::AllocResourceHigh(sizeof(AdvFaceBox), wndGetName(win));
      if (block == nullptr) return 0;
      std::memset(block, 0, sizeof(AdvFaceBox));
      box = static_cast<AdvFaceBox*>(block);
      for (AdvFaceSlot& s : box->slots) {
        sprDrawParamInit(&s.sprite, 0.0f, 0.0f);
        s.r = s.g = s.b = 1.0f;
      }
      wndSetUserData(win, box);
      return 0;
    }
    case kWndMsgTick:
      if (box != nullptr) advFaceBoxStep(box);
      return 0;
    case kWndMsgDrawFirst:
      if (box != nullptr) advFaceBoxDraw(win, box);
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (box == nullptr) return 0;
      // Cleared first, so that the second of the two end messages finds no box and releases
      // nothing twice.
      wndSetUserData(win, nullptr);
      for (AdvFaceSlot& s : box->slots) advFaceSlotClear(&s);
      mlMemory::FreeResource(box);
      return 0;
    default:
      return 0;
  }
}

WndObject* advFaceBoxCreate(float x, float y, int32_t id) {
  float bh = 0.0f, bv = 0.0f;
  wndGetFrameBorderSize(0, &bh, &bv);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndTalkFace";
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = kAdvFaceSide + bh;
  desc.h = kAdvFaceSide + bv;
  desc.proc = advFaceBoxProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  // An id of 0 leaves the new box empty with both slots blank.
  if (auto* box = static_cast<AdvFaceBox*>(wndGetUserData(win)); box != nullptr && id != 0) advFaceBoxSwitch(box, id);
  return win;
}

void advTalkFaceShow(WndObject** slot, int32_t id) {
  // A living box is reused, which gives the crossfade; a new box is made only when there is none.
  if (*slot != nullptr && wndIsAlive(*slot)) {
    if (auto* box = static_cast<AdvFaceBox*>(wndGetUserData(*slot)); box != nullptr) advFaceBoxSwitch(box, id);
    return;
  }
  *slot = advFaceBoxCreate(kAdvFaceBoxX, kAdvFaceBoxY, id);
}

void advTalkStep(AdvTalkWork* work) { advTalkLayout(work); }

void advTalkResetLine(AdvTalkWork* work) {
  // Voices and the staged backlog line are reset together. A staged voice left behind would keep
  // its slot claimed in advFindFreeVoiceSlot.
  advVoiceSlotsReset(work->voices);
  if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists()) advLogEntryClear(&sys->log.staged);
}

// The work owns the three windows, so the destroy message closes them before the block is freed.
// The global is cleared only if it still names this task.
int advTalkTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvTalkWork), kAdvTalkTaskName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the message window");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvTalkWork));
    manager->SetTaskWork(task, block);
    g_advTalkTask = task;
    advTalkInit(static_cast<AdvTalkWork*>(block));
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvTalkWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (g_advTalkTask == task) g_advTalkTask = nullptr;
    if (w != nullptr) {
      advTalkDestroyWindows(w);
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  if (w == nullptr) return kPruvKill;
  advTalkStep(w);
  return kPruvRunChildren;
}

}  // namespace

// ---- Task ----

PruvTask* advTalkCreate(PruvTask* parent) {
  // There is one message task at a time; a second call returns the running one and ignores its
  // parent argument.
  if (advTalkGetWork() != nullptr) return g_advTalkTask;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  PruvTask* task = manager->CreateTask(parent, 0, kAdvTalkTaskName, 0, 0, advTalkTask, nullptr);
  // A task without work means that its create message found no memory, and it is reported as a
  // failure.
  if (task == nullptr || manager->GetTaskWork(task) == nullptr) return nullptr;
  return task;
}

AdvTalkWork* advTalkGetWork() { return static_cast<AdvTalkWork*>(advTaskWork(g_advTalkTask)); }

void advTalkInit(AdvTalkWork* work) {
  if (work == nullptr) return;
  work->frame = work->namePlate = work->faceBox = nullptr;
  work->faceId = 0;
  // A voice is free when its slot is negative, so the zeroed block alone would read as four-way
  // use of slot 0 rather than as unused.
  advVoiceSlotsReset(work->voices);
  work->waitA = AdvTween{};
  work->waitB = AdvTween{};
}

void advTalkKill(PruvTask** slot) { advTaskKill(slot); }

void advTalkDestroyWindows(AdvTalkWork* work) {
  if (work == nullptr) return;
  advTalkDestroyWindow(work->faceBox);
  // Forgetting the id makes advTalkSetFace load the same face again next time instead of taking it
  // for shown.
  work->faceId = 0;
  advTalkDestroyWindow(work->namePlate);
  advTalkDestroyWindow(work->frame);
}

// The face box takes the alpha directly. The frame takes it as a scale that its next tick
// multiplies in, and text and name plate follow from the frame's result.
void advTalkSetAlpha(float alpha) {
  AdvTalkWork* w = advTalkGetWork();
  if (w == nullptr) return;
  if (w->faceBox != nullptr && wndIsAlive(w->faceBox)) wndSetAlpha(w->faceBox, alpha);
  if (AdvTalkFrameData* d = advTalkFrameData(w); d != nullptr) d->alphaScale = alpha;
}

AdvTalkVoice* advTalkVoiceTake(AdvTalkWork* work) {
  if (work == nullptr) return nullptr;
  // The entry is not marked as taken here: until the caller writes a slot number into it, the next
  // call returns the same one.
  for (AdvTalkVoice& v : work->voices)
    if (v.slot < 0) return &v;
  return nullptr;
}

// ---- The line ----

int32_t advTalkLetterInterval(int32_t textSpeed) {
  // Higher speeds give shorter intervals, from 4 at speed 0 down to 0 at speed 3. Unknown values
  // behave like speed 1.
  switch (textSpeed) {
    case 0:
      return 4;
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 0;
    default:
      return 3;
  }
}

// Prepares a line without showing it: the text window is always made anew, while a living frame is
// kept and does not open again. The frame's next tick at rest inserts the line.
void advTalkSetText(AdvTalkWork* work, const char* text) {
  if (work == nullptr) return;
  if (work->frame == nullptr || !wndIsAlive(work->frame)) work->frame = advTalkFrameCreate();
  AdvTalkFrameData* d = advTalkFrameData(work);
  if (d == nullptr) return;
  advTalkClearTextWnd(d);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvTalkMsgTextWnd";
  desc.style = kWndStylePage;
  desc.frameType = 0;
  desc.proc = advTalkTextProc;
  desc.transProc = wndTransNone;
  d->textWindow = wndCreate(&desc);
  if (d->textWindow == nullptr) {
    QV_LOG_WARN("events: no window for the message text");
    return;
  }
  wndLineUnlink(&d->line);
  wndLineInit(&d->line, 0.0f, 0.0f, text != nullptr ? text : "", 0, advTalkLineMark());
  d->wholeLogged = false;
}

// Sets the text and starts both waits. They do not run down by themselves: advTalkStepWaits
// advances them only after the letters are out and the voices silent.
void advTalkSetMessage(AdvTalkWork* work, const char* text) {
  if (work == nullptr) return;
  advTalkSetText(work, text);
  int32_t voices = 0;
  for (const AdvTalkVoice& v : work->voices)
    if (v.slot >= 0) ++voices;
  const bool voiced = voices > 0 || advDungeonIsVoiceSet();
  int32_t autoWait = dbGetConfigAutoWait();
  if (autoWait < 0) autoWait = 0;
  if (autoWait > 100) autoWait = 100;
  // A setting of 20 gives 2.5 seconds after a voiced line and 5 after a silent one; the limits 0
  // and 100 give 0.5 to 10.5 and 3 to 13.
  float a = static_cast<float>(autoWait) * 0.1f + (voiced ? 0.5f : 3.0f);
  float b = kAdvWaitBSeconds;
  // Voiced lines in dungeon play mode get no extra wait beyond the text and the voice itself.
  if ((advTalkPlayMode() & kAdvPlayDungeon) != 0 && voiced) a = b = 0.0f;
  advTweenStartFrom(&work->waitA, 0.0f, 1.0f, a);
  advTweenStartFrom(&work->waitB, 0.0f, 1.0f, b);
}

WndObject* advTalkTextWindow(AdvTalkWork* work) {
  AdvTalkFrameData* d = advTalkFrameData(work);
  return d != nullptr && d->textWindow != nullptr && wndIsAlive(d->textWindow) ? d->textWindow : nullptr;
}

// Done means all letters out, no voice of the line playing and both waits over. A text window with
// no lines yet is not done, because the frame is still opening; a missing work counts as done so
// that nobody waits on it.
bool advTalkIsLineDone(AdvTalkWork* work) {
  if (work == nullptr) return true;
  if (WndObject* text = advTalkTextWindow(work);
      text != nullptr && (wndCountLines(text, nullptr) == 0 || wndLettersPending(text) > 0))
    return false;
  for (const AdvTalkVoice& v : work->voices)
    if (v.slot >= 0 && v.slot < kAdvVoiceSlots && mmVoiceIsPlaying(v.slot) >= 1) return false;
  return !advTweenIsMoving(&work->waitA) && !advTweenIsMoving(&work->waitB);
}

void advTalkClearTextWnd(AdvTalkFrameData* frame) {
  if (frame == nullptr) return;
  // The line hangs in the text window's list: the window's clear unlinks it before it goes.
  if (frame->textWindow != nullptr && wndIsAlive(frame->textWindow)) wndClearLines(frame->textWindow);
  // The emptied line has no user mark, which tells the frame's tick that there is nothing to
  // insert.
  frame->line = WndTextLine{};
  advTalkDestroyWindow(frame->textWindow);
}

// Closes the text but leaves frame, plate and face standing. The missing text window is what
// advTalkLine waits for in step 10.
void advTalkClearText(AdvTalkWork* work) { advTalkClearTextWnd(advTalkFrameData(work)); }

// Also acts on a window whose line is not inserted yet, as happens in skip mode right after
// advTalkSetMessage.
void advTalkFinishText(AdvTalkWork* work) {
  // Setting the interval lays the text out again: a complete line is left alone.
  if (WndObject* text = advTalkTextWindow(work);
      text != nullptr && (wndCountLines(text, nullptr) == 0 || wndLettersPending(text) > 0))
    wndSetLetterInterval(text, 0);
}

// Holds the waits back while text or voice is under way, so the automatic delay counts from the
// end of both and not from the start of the line.
void advTalkStepWaits(AdvTalkWork* work) {
  if (work == nullptr) return;
  if (WndObject* text = advTalkTextWindow(work);
      text != nullptr && (wndCountLines(text, nullptr) == 0 || wndLettersPending(text) > 0))
    return;
  for (const AdvTalkVoice& v : work->voices)
    if (v.slot >= 0 && v.slot < kAdvVoiceSlots && mmVoiceIsPlaying(v.slot) >= 1) return;
  advTweenStep(&work->waitA);
  advTweenStep(&work->waitB);
}

// ---- Face and name ----

void advTalkSetFace(AdvTalkWork* work, int32_t id) {
  if (work == nullptr || id < 1) return;
  if (id > kAdvFaceAnimatedMax) {
    QV_LOG_WARN("events: face %d is neither a picture nor an animated face", id);
    return;
  }
  // The same id again leaves the box alone, with no reload and no fade.
  if (id != work->faceId) {
    advTalkFaceShow(&work->faceBox, id);
    if (work->faceBox != nullptr) wndGetPos(work->faceBox, &work->faceX, &work->faceY);
  }
  work->faceId = id;
}

void advTalkFaceOff(AdvTalkWork* work) {
  if (work == nullptr) return;
  if (AdvResourceWork* r = advGetResourceWork(); r != nullptr) advEffectKillLinked(advResourceGetEffectWork(r));
  advTalkDestroyWindow(work->faceBox);
  work->faceId = 0;
  if (AdvTalkFrameData* d = advTalkFrameData(work); d != nullptr && d->anchor.modeBits == 2) d->anchor = AdvTalkAnchor{};
}

// Points the line's anchor at its speaker. A character that is found gives only x; without one,
// the face box gives x and y. When neither exists, the anchor stays as it was.
void advTalkPlaceAnchor(AdvTalkWork* work, int32_t anchor) {
  AdvTalkFrameData* d = advTalkFrameData(work);
  if (d == nullptr) return;
  if (anchor >= 0) {
    if (AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), anchor); c != nullptr) {
      // The target of the x tween is used, so a character still walking is met where it will stop.
      d->anchor.x = c->x.target;
      d->anchor.modeBits &= ~3u;
      return;
    }
  }
  if (work->faceBox != nullptr && wndIsAlive(work->faceBox)) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    wndGetPos(work->faceBox, &x, &y);
    wndGetSize(work->faceBox, &w, &h);
    d->anchor.x = x;
    // Three quarters down the box: 192 below the top for a height of 256.
    d->anchor.y = y + 0.75f * h;
    d->anchor.modeBits &= ~3u;
  }
}

void advNamePlateSet(WndObject** slot, const char* text) {
  if (slot == nullptr) return;
  // An empty name closes the plate rather than showing a blank one.
  if (text == nullptr || text[0] == '\0') {
    advTalkDestroyWindow(*slot);
    return;
  }
  if (*slot == nullptr || !wndIsAlive(*slot)) *slot = advNamePlateCreate();
  if (*slot == nullptr) return;
  advNamePlateFormat(*slot, text);
  wndInvalidate(*slot);
}

void advNamePlateSetId(WndObject** slot, int32_t id) {
  char buffer[kAdvNameSize] = {};
  // An id outside 1 to kAdvNameIdMax, or one without a string, leaves the buffer empty, and the
  // plate is closed.
  if (id >= 1 && id <= kAdvNameIdMax) {
    const char* s = dbGetStr(kAdvNameStringBase + id);
    if (s != nullptr) wndSnprintf(buffer, sizeof buffer, "%s", s);
  }
  advNamePlateSet(slot, buffer);
}

// Returns the plate's own buffer, padding blanks included. The pointer holds only until the plate
// is renamed or closed.
const char* advNamePlateGetText(const WndObject* plate) {
  if (plate == nullptr || !wndIsAlive(plate)) return "";
  const auto* buffer = static_cast<const char*>(wndGetUserData(plate));
  return buffer != nullptr ? buffer : "";
}

void advTalkSetNameText(AdvTalkWork* work, const char* text) {
  if (work == nullptr) return;
  advNamePlateSet(&work->namePlate, text);
  advTalkLayout(work);
}

void advTalkSetNameId(AdvTalkWork* work, int32_t id) {
  if (work == nullptr) return;
  advNamePlateSetId(&work->namePlate, id);
  advTalkLayout(work);
}

int32_t advTalkFaceState(const AdvTalkWork* work, int32_t* slot) {
  if (work == nullptr || work->faceBox == nullptr || !wndIsAlive(work->faceBox)) return -1;
  const auto* box = static_cast<const AdvFaceBox*>(wndGetUserData(work->faceBox));
  if (box == nullptr) return -1;
  // Written only when a box exists; after a result of -1 the caller's value is unchanged.
  if (slot != nullptr) *slot = box->current;
  return box->state;
}

bool advTalkFaceIsAnimated(const AdvTalkWork* work) {
  if (advTalkFaceState(work, nullptr) < 0) return false;
  const auto* box = static_cast<const AdvFaceBox*>(wndGetUserData(work->faceBox));
  return box->slots[box->current].ssa.player != nullptr;
}

// Returns 0 while the line is in progress and 1 when it is finished; the caller keeps the step
// between calls and starts it at 0. A positive mode goes from 0 to 10 and ends at 11; zero or
// negative modes end through step 1, a negative one closing all windows first.
int32_t advTalkLine(int32_t* step, int32_t mode, int32_t name, int32_t face, const char* text, int32_t anchor) {
  if (step == nullptr) return 1;
  AdvTalkWork* w = advTalkGetWork();
  if (w == nullptr) return 1;
  switch (*step) {
    case 0:
      *step = 1;
      if (mode < 0) {
        advTalkDestroyWindows(w);
        return 0;
      }
      if (mode == 0) return 0;
      advTalkSetMessage(w, text);
      if ((advTalkPlayMode() & (kAdvPlaySkip | kAdvPlaySkipConfirmed)) != 0) advTalkFinishText(w);
      // A negative name closes the plate, zero keeps the present one and a positive id replaces
      // it.
      if (name < 0) {
        advNamePlateSet(&w->namePlate, "");
      } else if (name > 0) {
        advTalkSetNameId(w, name);
      }
      // The face works the other way round: zero takes it off and a negative id keeps it.
      if (face > 0) {
        advTalkSetFace(w, face);
      } else if (face == 0) {
        advTalkFaceOff(w);
      }
      advTalkPlaceAnchor(w, anchor);
      // The backlog entry reads the name from the plate, so it must come after the name is set;
      // with name 0 it records the name still showing.
      if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists())
        advLogCommitLine(&sys->log, text, advNamePlateGetText(w->namePlate));
      QV_LOG_INFO("events: line of %d (name %d): %s", anchor, name, text != nullptr ? text : "");
      *step = 10;
      return 0;
    case 1:
      advTalkResetLine(w);
      return 1;
    case 10:
      // Waits for the text window to be closed from elsewhere. If it could not be created, the
      // line passes on the next call.
      if (advTalkTextWindow(w) != nullptr) return 0;
      if (AdvTalkFrameData* d = advTalkFrameData(w); d != nullptr) d->anchor = AdvTalkAnchor{};
      advTalkResetLine(w);
      *step = 11;
      QV_LOG_INFO("events: line passed");
      return 1;
    default:
      return 1;
  }
}
