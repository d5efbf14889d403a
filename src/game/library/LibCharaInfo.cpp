/*
 * Runs a library screen that lists the roster's characters and shows a description, a cross-fading
 * picture and a playable voice list for the selected one, over background animations.
 * MenuCharacterInfoMainWindowIsOpen has to be called each frame: it feeds the screen window input,
 * and ciMainProc answers by running ciStep, which builds the parts, follows the selection and
 * tears the parts down after cancel. The picture, animation and list windows advance on their own
 * tick messages and own their data blocks. Both lists work on copies of the character records, so
 * the current character is a pointer into the list window's block and dies with it.
 */
#include "game/library/LibCharaInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "game/library/LibraryMain.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaPreload.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvTween.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/util/Random.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kCiRowText = 128;
constexpr int32_t kCiVisibleRows = 8;
constexpr float kCiRowHeight = 32.0f;
// Bytes copied from a character record, and the spacing of the copies below. The copies are used
// through stChara pointers, so it has to cover the whole record; 1528 is 191 times 8, which keeps
// every copy on the 8-byte boundary the array starts on.
constexpr size_t kCiRecordSize = 1528;

// One row of either list. The line member is linked into the inner list window, so a row must stay
// in place until that window's lines are cleared. A null record marks the single message row of an
// empty list.
struct CharaInfoListRow {
  WndTextLine line;
  WndObject* box;  // draws the row while it is in view
  char text[kCiRowText];
  stChara* record;
  int32_t id;
};

// Shared by the holder window and the inner list window, whose user data both point here. The
// holder owns the block and frees it in ciListProc.
struct CharaInfoListData {
  WndObject* list;
  WndObject* frame;
  int32_t rowCount;
  int32_t visibleRows;
  bool voices;  // the voice list: row ids are voice numbers of the character in copies[0]
  // Offsets by visible slot, not by row: in the character list slot 3 is at 96, whichever row is
  // scrolled into it.
  float rowOffsets[kCiVisibleRows];
  CharaInfoListRow rows[kCharaInfoMax];
  // The character list fills one copy per row, at the row's own index; the voice list uses the
  // first one alone, shared by its rows.
  alignas(8) uint8_t copies[kCharaInfoMax][kCiRecordSize];
};

struct CharaInfoSlot {
  TextureRecord* image;
  AdvTween alpha;
};
// State 3 is not left when the fade ends; the next ciPictureSet takes it back to 1.
struct CharaInfoPictureData {
  CharaInfoSlot slots[2];  // 0 fading out, 1 current
  int32_t state;           // 0 idle, 1 requested, 2 loading, 3 fading
};

constexpr int32_t kCiBgAnims = 4;

// Where an animation is drawn, and how many ticks it still rests at its end before it moves.
struct CiBgPlace {
  float x, y;
  int32_t countdown;
};
// 0 none, 1 created, 2 set-up pending, 3 loading, 4 playing, 5 releasing.
struct UiCharaInfoSsaData {
  // Random places are given to the first two at creation; the other two start at 0, 0.
  CiBgPlace places[kCiBgAnims];
  SsaPlayer players[kCiBgAnims];
  // False when the player's Setup failed; the bank of such a player is not asked about or drawn.
  bool setUp[kCiBgAnims];
  TextureRecord* texture;
  int32_t state;
};

// The list, picture, description, animation and voice list windows are made and closed here. The
// frame and key guide are the caller's and are only written to. State 0 builds, 1 runs, and 2
// closes everything.
struct CharaInfoMainState {
  int32_t state;
  WndObject* screen;
  WndObject* owner;
  WndObject* frame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* list;
  WndObject* picture;
  WndObject* description;
  WndObject* animation;
  WndObject* voiceList;  // the current character's voices, while open
  // -1 until the first step, then 0 with the form switch shown in the key guide or 1 without it.
  int32_t guideMode;
  // Points into the list's copies, so it must be dropped when the list closes.
  stChara* current;
};

CharaInfoMainState* ciState(const WndObject* w) {
  return w != nullptr ? static_cast<CharaInfoMainState*>(wndGetUserData(w)) : nullptr;
}
CharaInfoListData* ciList(const WndObject* w) {
  return w != nullptr ? static_cast<CharaInfoListData*>(wndGetUserData(w)) : nullptr;
}
CharaInfoPictureData* ciPicture(const WndObject* w) {
  return w != nullptr ? static_cast<CharaInfoPictureData*>(wndGetUserData(w)) : nullptr;
}

// No texture and a failed texture count as loaded, so waiting code cannot hang on them. Code that
// draws has to test for state 2 itself.
bool ciLoaded(const TextureRecord* t) { return t == nullptr || texPoolGetState(t) == 2 || gptIsLoadFailed(t); }

// Makes the current picture the outgoing one and requests the new one. An outgoing picture that
// was still fading is released at once, since there are two slots.
void ciPictureSet(WndObject* win, const stChara* c) {
  CharaInfoPictureData* p = ciPicture(win);
  if (p == nullptr) return;
  if (p->slots[0].image != nullptr) gptRelease(p->slots[0].image);
  // The alpha goes along with the image, so a picture replaced halfway through its fade-in leaves
  // from the alpha it had reached and does not jump.
  p->slots[0] = p->slots[1];
  // Clearing the slot leaves the old image with a single owner; otherwise it would be released
  // twice when the new path gives no image.
  p->slots[1] = CharaInfoSlot{};
  advTweenInit(&p->slots[1].alpha, 0.0f);
  char path[64] = {};
  int32_t archive = 1;
  if (pathPictureCharaTid(c, &archive, path, sizeof path) && path[0] != '\0') {
    p->slots[1].image = gptLoadTid(archive, path, nullptr, 2, false, true, false);
    QV_LOG_INFO("character information: picture \"%s\"%s", path, p->slots[1].image != nullptr ? "" : " cannot be loaded");
  }
  // Set even without a new image, so that the old picture still fades out.
  p->state = 1;
}

// Draws at half the texture's size: a 1024 by 1024 texture covers 512 by 512, from 448, 32 to the
// corner at 960, 544.
void ciPictureDrawSlot(const CharaInfoSlot& s, float windowAlpha) {
  const float a = s.alpha.current * windowAlpha;
  if (a <= 0.0f || s.image == nullptr || texPoolGetState(s.image) != 2) return;
  SpriteDrawParam sprite;
  const float w = static_cast<float>(s.image->texture.width) * 0.5f;
  const float h = static_cast<float>(s.image->texture.height) * 0.5f;
  sprDrawParamInit(&sprite, w, h);
  sprDrawParamSetTexture(&sprite, s.image, 0, 0, 0, 0);
  // Anchored at its bottom-right corner to the screen's.
  sprite.pivotX = w;
  sprite.pivotY = h;
  sprite.a = a;
  primDrawSprite(&sprite, 960.0f, 544.0f, 0.0f);
}

int32_t ciPictureProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  CharaInfoPictureData* p = ciPicture(win);
  if (p == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      if (p->state == 1) {
        p->state = 2;
      } else if (p->state == 2 && ciLoaded(p->slots[0].image) && ciLoaded(p->slots[1].image)) {
        // A picture that failed fades in as nothing; the fade is not held up by it.
        advTweenStart(&p->slots[0].alpha, 0.0f, 0.5f);
        advTweenStartFrom(&p->slots[1].alpha, 0.0f, 1.0f, 0.5f);
        p->state = 3;
      }
      // Stepping goes on while the next picture loads, so an old picture still fading in completes
      // its rise and does not freeze partway.
      if (p->state >= 1 && p->state <= 3) {
        advTweenStep(&p->slots[0].alpha);
        advTweenStep(&p->slots[1].alpha);
      }
      break;
    case kWndMsgDrawAfterBack:
      // The outgoing picture is drawn first and the current one over it.
      for (const CharaInfoSlot& s : p->slots) ciPictureDrawSlot(s, wndGetAlpha(win));
      break;
    // Either message may come, or both. Clearing the user data makes a second one return at the
    // top, so the images and the block are released once.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      for (CharaInfoSlot& s : p->slots)
        if (s.image != nullptr) gptRelease(s.image);
      wndSetUserData(win, nullptr);
      uiFreeData(p);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* ciPictureCreate() {
  auto* p = static_cast<CharaInfoPictureData*>(uiAllocData(sizeof(CharaInfoPictureData), "UI_CHARA_INFO_IMAGE_WND"));
  if (p == nullptr) return nullptr;
  std::memset(static_cast<void*>(p), 0, sizeof(*p));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiCharaInfoImage";
  desc.proc = ciPictureProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(p);
    return nullptr;
  }
  // Until this is set the window procedure finds no data and ignores its messages.
  wndSetUserData(win, p);
  return win;
}

// Background animations ----------------------------------------------------------------------------------

UiCharaInfoSsaData* ciBg(const WndObject* w) {
  return w != nullptr ? static_cast<UiCharaInfoSsaData*>(wndGetUserData(w)) : nullptr;
}

// IsBankEmpty answering kSsaDone is taken as the bank being loaded and usable.
bool ciBgBankReady(const UiCharaInfoSsaData* d, int32_t i) {
  return d->setUp[i] && d->players[i].IsBankEmpty(0) == kSsaDone;
}
// A bank that failed (or a player that could not be set up) is as good as loaded: it is only not
// drawn, so a missing file cannot hold the screen.
bool ciBgBankSettled(const UiCharaInfoSsaData* d, int32_t i) {
  return !d->setUp[i] || ciBgBankReady(d, i) || d->players[i].IsBankFailed(0);
}
// Stricter than ciLoaded: a missing or failed texture is settled but not ready, and nothing is
// drawn with it.
bool ciBgTextureReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }

// Picks a new rest of 60 to 180 ticks and a new spot in the right-hand part of the 960 by 544
// screen.
void ciBgPlace(CiBgPlace* p) {
  p->countdown = randGetRange(60, 180);
  p->x = randGetRangeF(540.0f, 920.0f);
  p->y = randGetRangeF(30.0f, 530.0f);
}

// Starts the loads without waiting for them. The animation files are numbered from 1, so player 0
// takes file 1, and all four players share one texture.
void ciBgRequest(UiCharaInfoSsaData* d) {
  for (int32_t i = 0; i < kCiBgAnims; ++i) {
    SsaPlayer& p = d->players[i];
    d->setUp[i] = p.Setup(1, 1) == kSsaDone;
    if (!d->setUp[i]) continue;
    // The first two play once and come back elsewhere; the other two loop where they stand.
    if (i >= 2) p.SetLoop();
    else p.ClearLoop();
    p.SetRotation(0.0f, 0.0f, 0.0f);
    p.SetScale(1.0f, 1.0f);
    char path[64] = {};
    int32_t archive = 1;
    // A load that could not even start is marked as failed; unmarked, the bank would be neither
    // ready nor failed and ciBgSettled would wait for it without end.
    if (!pathMenuLibCharaBgAnimeSsa(static_cast<uint32_t>(i + 1), &archive, path, sizeof path) ||
        !ssaGameLoadBank(&p, archive, path, 0))
      p.MarkBankFailed(0);
  }
  char path[64] = {};
  int32_t archive = 1;
  if (pathMenuLibCharaBgAnimeTex01Tid(&archive, path, sizeof path))
    d->texture = gptLoadTid(archive, path, nullptr, 2, false, true, false);
}

// True once nothing is left to wait for, whether the loads succeeded or not.
bool ciBgSettled(const UiCharaInfoSsaData* d) {
  if (d->texture != nullptr && !ciLoaded(d->texture)) return false;
  for (int32_t i = 0; i < kCiBgAnims; ++i)
    if (!ciBgBankSettled(d, i)) return false;
  return true;
}

// Gives each loaded player the shared texture and starts its animation. Without the texture none
// starts, yet ciBgProc still goes on to state 4, which ends the busy time that holds back cancel.
void ciBgStart(UiCharaInfoSsaData* d) {
  int32_t shown = 0;
  if (ciBgTextureReady(d->texture)) {
    const TextureObject& t = d->texture->texture;
    for (int32_t i = 0; i < kCiBgAnims; ++i) {
      if (!ciBgBankReady(d, i)) continue;
      d->players[i].SetTexture(0, grTextureGetGpu(&t), t.width, t.height);
      d->players[i].SetAnimation(0, false);
      ++shown;
    }
  }
  QV_LOG_INFO("character information: %d background animations play", shown);
}

void ciBgStep(UiCharaInfoSsaData* d) {
  // Falls back to 60 when no frame rate is known, so Update is not given zero or less.
  const float rate = frameRateGet() > 0.0f ? frameRateGet() : 60.0f;
  for (int32_t i = 0; i < kCiBgAnims; ++i) {
    if (!ciBgBankReady(d, i)) continue;
    SsaPlayer& p = d->players[i];
    p.Update(rate);
    uint8_t end = 0;
    if (p.IsEnd(&end) != kSsaDone || end == 0) continue;
    // The countdown runs only while the animation stands at its end. With 60 it rests there for 59
    // ticks, and the 60th gives it a new place and countdown and rewinds it to frame 0.
    if (--d->places[i].countdown < 1) {
      ciBgPlace(&d->places[i]);
      p.SetFrame(0.0f);
    }
  }
}

void ciBgRelease(UiCharaInfoSsaData* d) {
  for (SsaPlayer& p : d->players) p.Release();
  if (d->texture != nullptr) gptRelease(d->texture);
  d->texture = nullptr;
}

int32_t ciBgProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  UiCharaInfoSsaData* d = ciBg(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      wndSetAlpha(win, 1.0f);
      // The load is requested on the second tick after creation, and the results are first checked
      // on the tick after that.
      if (d->state == 1) {
        d->state = 2;
      } else if (d->state == 2) {
        ciBgRequest(d);
        d->state = 3;
      } else if (d->state == 3 && ciBgSettled(d)) {
        ciBgStart(d);
        d->state = 4;
      } else if (d->state == 4) {
        ciBgStep(d);
      }
      break;
    case kWndMsgDrawLast:
      if (d->state != 4 || !ciBgTextureReady(d->texture)) break;
      for (int32_t i = 0; i < kCiBgAnims; ++i) {
        if (!ciBgBankReady(d, i)) continue;
        d->players[i].SetAlpha(wndGetAlpha(win));
        ssaGameDrawOnScreen(&d->players[i], d->places[i].x, d->places[i].y);
      }
      break;
    // The players were built by placement new in a raw block, so their destructor is run by hand
    // before the block is freed. With the user data cleared, a second closing message does
    // nothing.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      d->state = 5;
      ciBgRelease(d);
      wndSetUserData(win, nullptr);
      d->~UiCharaInfoSsaData();
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* ciBgCreate() {
  void* block = uiAllocData(sizeof(UiCharaInfoSsaData), "UiCharaInfoSsaData");
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(UiCharaInfoSsaData));
  // The players need their constructors run; zeroed memory alone is not enough.
  auto* d = new (block) UiCharaInfoSsaData();
  ciBgPlace(&d->places[0]);
  ciBgPlace(&d->places[1]);
  d->state = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UiCharaInfoSsaWnd";
  // The window's size does not bound the animations, which are drawn at screen positions of their
  // own.
  desc.w = 1.0f;
  desc.h = 1.0f;
  desc.proc = ciBgProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    d->~UiCharaInfoSsaData();
    uiFreeData(block);
    return nullptr;
  }
  wndSetUserData(win, d);
  return win;
}

// Busy while the animations are being set up or loaded (an absent window is never busy).
bool ciBgBusy(const WndObject* w) {
  const UiCharaInfoSsaData* d = ciBg(w);
  return d != nullptr && d->state != 0 && d->state != 4;
}

WndObject* ciDescriptionCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiCharaInfoText";
  desc.frameType = 5;
  desc.x = 35.0f;
  desc.y = 365.0f;
  desc.w = 454.0f;
  desc.h = uiKeyAssignFitAbove(desc.y, 140.0f);  // its foot clear of the key guide's band
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  // Language 1 gets a smaller font in the same box.
  if (kernelGetLanguage() == 1) {
    wndSetFont(win, 0, 15, 20);
  } else {
    wndSetFont(win, 0, 18, 22);
  }
  wndSetTextSpacing(win, 0.0f, 0.0f);
  wndSetTextColour(win, 7);
  wndSetKerning(win, true);
  wndSetTextClip(win, false);
  wndSetEdging(win, false);
  wndSetShadow(win, false);
  return win;
}

// Used for both lists. At 39 it is 7 more than the character list's row spacing, so neighbouring
// boxes overlap there, and 2 less than the voice list's 41.
constexpr float kCiRowBoxHeight = 39.0f;

void ciCloseRowBoxes(CharaInfoListData* d) {
  for (int32_t i = 0; i < d->rowCount; ++i) d->rows[i].box = uiSimpleTextBoxClose(d->rows[i].box);
}

// The inner list draws no text of its own: each row in view stands in its own text box, made when it
// scrolls in, closed when it leaves, and kept on the row's place, text and the list's fade.
void ciTickRowBoxes(WndObject* w, CharaInfoListData* d) {
  WndListState s{};
  wndListGetState(w, &s);
  // A negative top item is treated as 0. With top 5, row 7 is in slot 2 and, in the character
  // list, stands 64 below the client top.
  const int32_t top = std::max(0, s.topItem);
  const float x = wndGetClientX(w), y = wndGetClientY(w), width = wndGetClientW(w);
  for (int32_t i = 0; i < d->rowCount; ++i) {
    CharaInfoListRow& r = d->rows[i];
    const int32_t slot = i - top;
    const bool inView = slot >= 0 && slot < d->visibleRows;
    bool made = false;
    // A row out of view has no slot, so the plain y is passed to keep the offset table from being
    // read out of range.
    r.box = uiListRowTextBoxTick(w, r.box, r.text, inView, x, inView ? y + d->rowOffsets[slot] : y, width,
                                 kCiRowBoxHeight, 2.0f, &made);
    // Font and colour are set once, on the tick the box is made, so a row that scrolls out and
    // back gets them again with its new box.
    if (!made) continue;
    wndSetFont(r.box, 0, 18, 22);
    wndSetTextSpacing(r.box, 0.0f, 10.0f);
    if (r.record == nullptr) wndSetTextColour(r.box, 7);
  }
}

int32_t ciInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t) {
  CharaInfoListData* d = ciList(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  if (msg == kWndMsgTick) {
    ciTickRowBoxes(w, d);
    wndInvalidate(w);
  }
  return 0;
}

// Closes either list. The inner list refers to this block through its user data and its lines, so
// it is detached, emptied and closed before the block is freed; ciInnerProc then finds no data if
// a late message arrives.
int32_t ciListProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  CharaInfoListData* d = ciList(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    ciCloseRowBoxes(d);
    if (d->list != nullptr) {
      wndSetUserData(d->list, nullptr);
      wndClearLines(d->list);
      wndClose(d->list);
    }
    wndClose(d->frame);
    wndSetUserData(win, nullptr);
    uiFreeData(d);
  }
  return 0;
}

// The inner list of the character or voice list: its rows, `offsets` row places of `rowHeight`, the
// first `d->visibleRows` of them shown, linked to the frame's scroll bar.
void ciSetUpList(CharaInfoListData* d, float rowHeight, int32_t offsets, bool cursor) {
  if (d->list == nullptr) return;
  wndSetUserData(d->list, d);
  wndSetFont(d->list, 0, 0, 31);
  wndSetNoCursorPos(d->list);
  if (cursor) wndShowCursor(d->list);
  else wndHideCursor(d->list);
  if (d->frame != nullptr) {
    wndLinkScrollBar(d->frame, d->list);
    wndPlaceAfter(d->list, d->frame);
  }
  wndSetMouseHeight(d->list, rowHeight);
  wndSetMouseOffsetY(d->list, -4.0f);
  // The voice list may ask for more offsets than it shows; the row table below is limited to the
  // visible rows.
  for (int32_t i = 0; i < offsets; ++i) d->rowOffsets[i] = rowHeight * static_cast<float>(i);
  wndListSetVisibleRows(d->list, d->visibleRows);
  wndListSetRowTable(d->list, d->rowOffsets, d->visibleRows);
  wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
  for (int32_t i = 0; i < d->rowCount; ++i)
    wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", d->rows[i].record != nullptr ? 0 : 7, &d->rows[i]);
  wndListSetIndex(d->list, 0);
}

WndObject* ciListCreate() {
  auto* d = static_cast<CharaInfoListData*>(uiAllocData(sizeof(CharaInfoListData), "UI_CHARA_INFO_LIST_WND"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  // The holder has no size of its own. It takes over the data block here, so closing it frees the
  // block; before this succeeds the block must be freed by hand.
  WndObject* holder =
      wndCreateBox("uiCharaInfoListWnd", 0, 1, 35.0f, 109.0f, 0.0f, 0.0f, ciListProc, wndTransNone, d);
  if (holder == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  // Copies: a form switched here stays on the screen's copy.
  stChara* roster[kCharaInfoMax] = {};
  const int32_t n = dbListRosterRecords(roster, kCharaInfoMax);
  for (int32_t i = 0; i < n; ++i) {
    // Records with id 0 are skipped without using up a row, which keeps rows and copies on the
    // same index.
    if (dbCharaGetId(roster[i]) == 0) continue;
    auto* copy = reinterpret_cast<stChara*>(d->copies[d->rowCount]);
    std::memcpy(static_cast<void*>(copy), roster[i], kCiRecordSize);
    CharaInfoListRow& r = d->rows[d->rowCount++];
    r.record = copy;
    r.id = dbCharaGetId(copy);
    const char* name = dbCharaGetName(copy);
    // A record whose name was never filled in still has its table record's.
    if (name == nullptr || name[0] == '\0') name = dbCharaGetName(dbSearchCharaPlayer(r.id));
    std::snprintf(r.text, sizeof r.text, "%s", name != nullptr ? name : "");
  }
  // An empty roster still gets one row, holding a message. Its record stays null, so ciSelected
  // returns null and no description or picture is made.
  if (d->rowCount == 0) {
    const char* none = dbGetStrMenu(220);
    std::snprintf(d->rows[0].text, sizeof d->rows[0].text, "%s", none != nullptr ? none : "");
    d->rowCount = 1;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiCharaInfoListInside";
  desc.frameType = 5;
  desc.style = 8;
  desc.x = 35.0f;
  desc.y = 84.0f;
  desc.w = 454.0f;
  desc.h = 273.0f;
  desc.proc = nullptr;
  desc.transProc = wndDefTransition;
  d->frame = wndCreate(&desc);
  desc.name = "uiCharaInfoListInside";
  desc.frameType = 4;
  desc.style = 0x100012;
  // The description is reused for the inner list; without the frame window it keeps the frame's
  // own place and size.
  if (d->frame != nullptr) {
    desc.x = wndGetContentX(d->frame);
    desc.y = wndGetContentY(d->frame) + 2.0f;
    desc.w = wndGetClientW(d->frame);
    desc.h = wndGetClientH(d->frame) + 20.0f;
  }
  desc.proc = ciInnerProc;
  desc.transProc = wndTransNone;
  d->list = wndCreate(&desc);
  d->visibleRows = kCiVisibleRows;
  ciSetUpList(d, kCiRowHeight, kCiVisibleRows, true);
  QV_LOG_INFO("character information: %d rows", d->rowCount);
  return holder;
}

// Voice list ---------------------------------------------------------------------------------------------

constexpr int32_t kCiVoiceShown = 6;
constexpr float kCiVoiceRowHeight = 41.0f;
// A function left null here falls back to the game's own file, stop or play call.
CharaVoiceHost gVoiceHost{};

uint64_t ciVoiceFileSize(int32_t archive, const char* path) {
  return gVoiceHost.fileSize != nullptr ? gVoiceHost.fileSize(archive, path) : fsoGetFileSize(archive, path);
}

// Voice j of the character has a file with something in it.
bool ciVoicePath(const stChara* c, int32_t j, int32_t* archive, char* path, int32_t size) {
  // The voice number depends on the form, so the same row can lead to another file for a
  // transformed character.
  const int32_t form = dbCharaIsTransformed(c) ? 1 : 0;
  const int32_t n = dbCharaGetBattleVoiceId(c, j, form);
  return n > 0 && pathVoiceBattleHca2(static_cast<uint32_t>(n), archive, path, size) && path[0] != '\0' &&
         ciVoiceFileSize(*archive, path) > 0;
}

// Labels are menu strings from 231 on, capped at 246: voice 1 takes 231, voice 16 takes 246, and
// so does a higher one. A voice still marked new gets an icon behind its label.
void ciVoiceRowText(CharaInfoListRow& r, int32_t charaId) {
  const char* label = dbGetStrMenu(std::min(r.id + 230, 246));
  if (label == nullptr) label = "";
  if (dbIsVoiceLetterNew(charaId, r.id)) {
    wndSnprintf(r.text, static_cast<int32_t>(sizeof r.text), "%s#FontPos[%d,@]#Icon[%d]", label, 330, 296);
  } else {
    wndSnprintf(r.text, static_cast<int32_t>(sizeof r.text), "%s", label);
  }
}

// The list window counts its selection from 1, and the result is clamped: with 3 rows, selection 0
// or 1 gives row 0, and 3 or more gives row 2.
CharaInfoListRow* ciSelectedRow(CharaInfoListData* d) {
  if (d == nullptr || d->list == nullptr || d->rowCount <= 0) return nullptr;
  const int32_t i = std::clamp(wndListGetSelection(d->list) - 1, 0, d->rowCount - 1);
  return &d->rows[i];
}

// The selected row's record, with the same clamping; null for the message row or a missing list.
stChara* ciSelected(const WndObject* holder) {
  const CharaInfoListData* d = ciList(holder);
  if (d == nullptr || d->list == nullptr || d->rowCount <= 0) return nullptr;
  int32_t i = wndListGetSelection(d->list) - 1;
  if (i < 0) i = 0;
  if (i >= d->rowCount) i = d->rowCount - 1;
  return d->rows[i].record;
}

void ciShow(CharaInfoMainState* d, stChara* c) {
  d->current = c;
  // Both windows are made when the first character is shown and kept for later ones, so an empty
  // list never creates them.
  if (d->description == nullptr) d->description = ciDescriptionCreate();
  if (d->picture == nullptr) d->picture = ciPictureCreate();
  const char* text = dbCharaGetDescription(c);
  if (d->description != nullptr) wndSetText(d->description, text != nullptr ? text : "", -5.0f, 5.0f, nullptr);
  ciPictureSet(d->picture, c);
}

// Returns 1 once everything is closed, which ciMainProc turns into the window's finished flag, and
// 0 until then.
int32_t ciStep(CharaInfoMainState* d) {
  const PadState* pad = padGet(0);
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frame, 10, false);
      uiMenuFrameSetMode(d->frame, 1, false);
      d->list = ciListCreate();
      d->animation = ciBgCreate();
      d->state = 1;
      break;
    case 1: {
      stChara* c = ciSelected(d->list);
      // Comparing pointers is enough, because each row has its own copy of a record.
      if (c != d->current) ciShow(d, c);
      const bool canSwitch = d->current != nullptr && dbCharaHasTransformPicture(d->current);
      if (d->voiceList != nullptr) {
        // The voice list has the input until cancel closes it.
        if (padGetTrigger(pad, padCancelMask) != 0) {
          wndPlaySystemSound(2);
          d->voiceList = wndClose(d->voiceList);
        } else {
          charaInfoVoiceListInput(d->voiceList);
        }
      } else if (padGetTrigger(pad, padCancelMask) != 0 && !ciBgBusy(d->animation)) {
        wndPlaySystemSound(2);
        d->state = 2;
      } else if (padGetTrigger(pad, kCharaInfoFormButton) != 0 && canSwitch) {
        wndPlaySystemSound(0);
        // This switches the list's copy. The picture is requested again for the new form, and the
        // copy keeps the form when the selection moves away and back.
        dbCharaSetTransformed(d->current, !dbCharaIsTransformed(d->current));
        ciPictureSet(d->picture, d->current);
      } else if (padGetTrigger(pad, kCharaInfoVoiceButton) != 0 && d->current != nullptr) {
        wndPlaySystemSound(0);
        // The new voice list gets its first input on the next step, so the press that opened it
        // does not also act in it.
        d->voiceList = charaInfoVoiceListCreate(d->current);
      } else if (const CharaInfoListData* l = ciList(d->list); l != nullptr && l->list != nullptr) {
        // Reached only when none of the buttons above was taken this frame, so the selection
        // cannot move in the same step as a form switch.
        wndInput(l->list, wndGetDefaultInput());
      }
      const int32_t mode = canSwitch ? 0 : 1;
      // The key guide is rebuilt only when the mode changes; the -1 set at opening makes the first
      // step fill it.
      if (mode != d->guideMode) {
        d->guideMode = mode;
        ifKeyAssignClear(d->keyGuide);
        if (mode == 0) ifKeyAssignSetHelp(d->keyGuide, 32);
        ifKeyAssignSetHelp(d->keyGuide, 5);
      }
      // Animations above the screen, the picture above the animations.
      if (d->picture != nullptr) wndPlaceAfter(d->picture, d->screen);
      // Each call puts its window directly after the screen, so the one placed last lies between
      // the screen and the picture. Swapping the calls would put the animations over the picture.
      if (d->animation != nullptr) wndPlaceAfter(d->animation, d->screen);
      break;
    }
    default:
      // The results are stored back so that ciMainProc does not close these windows again when the
      // screen itself closes.
      d->voiceList = wndClose(d->voiceList);
      d->list = wndClose(d->list);
      d->animation = wndClose(d->animation);
      d->description = wndClose(d->description);
      d->picture = wndClose(d->picture);
      d->current = nullptr;
      // These are the party's own records, not the list's copies: members left in their other form
      // are returned to the normal one on the way out.
      for (int32_t i = 0; i < dbGetPartyNum(); ++i) {
        stChara* m = dbGetPartyMember(i);
        if (dbCharaHasTransformPicture(m) && dbCharaIsTransformed(m)) dbCharaSetTransformed(m, false);
      }
      QV_LOG_INFO("character information: closed");
      return 1;
  }
  return 0;
}

int32_t ciMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  CharaInfoMainState* d = ciState(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (ciStep(d) != 0) wndSetFinished(win);
      break;
    // Covers a screen closed before ciStep reached its last state; the parts still open are closed
    // before the state block is freed.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      wndClose(d->voiceList);
      wndClose(d->list);
      wndClose(d->animation);
      wndClose(d->description);
      wndClose(d->picture);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Only prepares the state and the window; the title, the list and the animations are made by the
// first step. Returns null when memory or the window cannot be had.
WndObject* MenuCharacterInfoMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide) {
  auto* d = static_cast<CharaInfoMainState*>(mlMemory::AllocInterfaceHigh(sizeof(CharaInfoMainState), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->owner = owner;
  d->frame = frame;
  d->underExp = underExp;
  d->keyGuide = keyGuide;
  d->guideMode = -1;
  WndObject* win = libraryScreenWindow("MenuCharacterInfoMainWindow", ciMainProc, d);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->screen = win;
  QV_LOG_INFO("character information: opened");
  return win;
}

// This call also runs the step, so calling it twice in a frame would advance the screen twice. The
// frame in which the step finishes already answers false.
bool MenuCharacterInfoMainWindowIsOpen(WndObject* screen) {
  if (screen == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return ciState(screen) != nullptr && !wndIsFinished(screen);
}

WndObject* MenuCharacterInfoMainWindowClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

WndObject* charaInfoGetList(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->list : nullptr;
}
// Counts the message row too, so an empty list reports 1.
int32_t charaInfoRowCount(const WndObject* list) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr ? d->rowCount : 0;
}
// The text lives in the list's data, so the pointer is good only while that list is open.
const char* charaInfoRowText(const WndObject* list, int32_t row) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].text : nullptr;
}
WndObject* charaInfoRowBox(const WndObject* list, int32_t row) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].box : nullptr;
}
const stChara* charaInfoGetCurrent(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->current : nullptr;
}
WndObject* charaInfoGetPicture(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->picture : nullptr;
}
WndObject* charaInfoGetAnimation(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->animation : nullptr;
}
bool charaInfoAnimationBusy(const WndObject* animation) { return ciBgBusy(animation); }
WndObject* charaInfoGetDescription(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->description : nullptr;
}

// The struct is copied, so the caller's need not outlive the call; null brings back the game's own
// functions.
void charaInfoSetVoiceHost(const CharaVoiceHost* host) { gVoiceHost = host != nullptr ? *host : CharaVoiceHost{}; }

WndObject* charaInfoVoiceListCreate(const stChara* chara, float x, float y) {
  auto* d = static_cast<CharaInfoListData*>(uiAllocData(sizeof(CharaInfoListData), "UI_CHARA_INFO_LIST_LETTER"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndObject* holder = wndCreateBox("uiCharaInfoVoiceList", 0, 1, x, y, 0.0f, 0.0f, ciListProc, wndTransNone, d);
  if (holder == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  d->voices = true;
  auto* copy = reinterpret_cast<stChara*>(d->copies[0]);
  // The form is taken over with the record at opening, and both the rows and later playback use
  // it.
  if (chara != nullptr) std::memcpy(static_cast<void*>(copy), chara, kCiRecordSize);
  const int32_t id = chara != nullptr ? dbCharaGetId(copy) : 0;
  // Voice numbers start at 1. Each accepted one takes a row, so kCharaVoiceMax must not exceed the
  // kCharaInfoMax rows there are.
  for (int32_t j = 1; j <= kCharaVoiceMax && id != 0; ++j) {
    char path[64] = {};
    int32_t archive = 1;
    // Locked voices and voices without a file leave no gap: if only 2 and 5 pass, rows 0 and 1
    // carry ids 2 and 5.
    if (!dbIsVoiceLetterUnlocked(id, j) || !ciVoicePath(copy, j, &archive, path, sizeof path)) continue;
    CharaInfoListRow& r = d->rows[d->rowCount++];
    r.record = copy;
    r.id = j;
    ciVoiceRowText(r, id);
  }
  if (d->rowCount == 0) {
    const char* none = dbGetStrMenu(230);
    wndSnprintf(d->rows[0].text, static_cast<int32_t>(sizeof d->rows[0].text), "%s", none != nullptr ? none : "");
    d->rowCount = 1;
  }
  // The list shrinks to its rows: 3 rows make it 123 high, while 6 or more make it 246 and the
  // rest scroll.
  d->visibleRows = std::min(d->rowCount, kCiVoiceShown);
  float bw = 0.0f, bh = 0.0f;
  wndGetFrameBorderSize(4, &bw, &bh);
  const float listW = 362.0f + bw, listH = kCiVoiceRowHeight * static_cast<float>(d->visibleRows);
  float fw = 0.0f, fh = 0.0f;
  wndGetFrameBorderSize(5, &fw, &fh);
  d->frame = wndCreateBox("uiCharaInfoListInside", 8, 5, x, y - 25.0f, listW + fw + 10.0f, listH + fh, nullptr,
                          wndDefTransition, nullptr);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiCharaInfoListInside";
  desc.frameType = 4;
  desc.style = 0x100012;
  desc.x = d->frame != nullptr ? wndGetContentX(d->frame) : x;
  desc.y = d->frame != nullptr ? wndGetContentY(d->frame) + 2.0f : y;
  desc.w = listW;
  desc.h = listH;
  desc.proc = ciInnerProc;
  desc.transProc = wndTransNone;
  d->list = wndCreate(&desc);
  // The message row of an empty list gets no cursor.
  ciSetUpList(d, kCiVoiceRowHeight, kCiVoiceShown, d->rows[0].record != nullptr);
  QV_LOG_INFO("character information: voice list of character %d, %d rows", id, d->rows[0].record != nullptr ? d->rowCount : 0);
  return holder;
}

// Gives the frame's input to the voice list: decide plays the selected voice, and without it the
// inner list gets the input. True only when a voice started; a character list is turned away by
// its voices flag.
bool charaInfoVoiceListInput(WndObject* list) {
  CharaInfoListData* d = ciList(list);
  if (d == nullptr || !d->voices || d->list == nullptr) return false;
  if (padGetTrigger(padGet(0), padDecideMask) == 0) {
    wndInput(d->list, wndGetDefaultInput());
    return false;
  }
  CharaInfoListRow* r = ciSelectedRow(d);
  if (r == nullptr || r->record == nullptr) return false;
  char path[64] = {};
  int32_t archive = 1;
  if (!ciVoicePath(r->record, r->id, &archive, path, sizeof path)) return false;
  // Voices already playing are stopped first, so that two do not sound together.
  if (gVoiceHost.stopAll != nullptr) gVoiceHost.stopAll(0);
  else mmVoiceStopAll(0);
  const bool played =
      gVoiceHost.play != nullptr ? gVoiceHost.play(archive, path) : mmVoicePlay(archive, path, -1, 0, 0) != nullptr;
  const int32_t id = dbCharaGetId(r->record);
  // The new mark goes even if playback did not start. The rebuilt text reaches the screen through
  // ciTickRowBoxes, which passes the row's text to its box on each tick.
  if (dbIsVoiceLetterNew(id, r->id)) {
    dbClearVoiceLetterNew(id, r->id);
    ciVoiceRowText(*r, id);
  }
  QV_LOG_INFO("character information: voice %d \"%s\"%s", r->id, path, played ? "" : " did not start");
  return played;
}

// A character id in the character list, a voice number in the voice list; 0 for the message row
// and for a row out of range.
int32_t charaInfoRowId(const WndObject* list, int32_t row) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].id : 0;
}
int32_t charaInfoVisibleRows(const WndObject* list) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr ? d->visibleRows : 0;
}
WndObject* charaInfoGetVoiceList(const WndObject* screen) {
  const CharaInfoMainState* d = ciState(screen);
  return d != nullptr ? d->voiceList : nullptr;
}
WndObject* charaInfoGetInnerList(const WndObject* list) {
  const CharaInfoListData* d = ciList(list);
  return d != nullptr ? d->list : nullptr;
}
