// The gallery's windows: the frame that runs the steps and draws the card grid, the name window above
// the grid, the page counter, the detail window and the viewer that shows a still picture.

#include "game/library/GalleryWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/library/GalleryMa.h"
#include "game/library/GalleryModel.h"
#include "game/world/SlgBase.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiMarks.h"

namespace {

constexpr float kGalScreenW = 960.0f;
// The first card row lies 50 below this, at 192. galPlaceCursor has that 192 written out, so the
// two must change together or the cursor frame leaves its card.
constexpr float kGalPageY = 142.0f;
constexpr int32_t kGalMenuTitle = 18;
constexpr int32_t kGalMenuMode = 4;
// The pointer helpers answer in these same bits, which lets the steps merge wheel, click and pad
// input with a plain OR.
constexpr uint32_t kGalPadUp = 0x10;
constexpr uint32_t kGalPadRight = 0x20;
constexpr uint32_t kGalPadDown = 0x40;
constexpr uint32_t kGalPadLeft = 0x80;
constexpr uint32_t kGalPadL = 0x100;
constexpr uint32_t kGalPadR = 0x200;

// Comes to 97. Cards add another 96, so the first column's reference x is 193, both for the cards
// and for the cursor.
float galPageX0() { return (kGalScreenW - 796.0f) / 2.0f + 15.0f; }

// One card's thumbnail. An empty path means there is nothing to load; a path with a null texture
// means the request is still to be made.
struct GalThumb {
  int32_t archive;
  char path[128];
  TextureRecord* texture;
};

// The entry on show. `state` describes a still picture only; an animation keeps its own state in
// `ma`, and `animation` decides which of the two is ticked, drawn and released.
struct GalViewer {
  const stGallery* record;
  int32_t number;
  GalleryEase fade;
  TextureRecord* picture;
  GalleryPictureLayout layout;
  float scrollY;
  // Ticks to wait before the request. It starts at 2, the request goes out on the tick that finds
  // 0, and it then rests at -1.
  int8_t countdown;
  uint8_t state;  // 0 idle, 1 loading, 3 shown
  bool animation;  // an event 2D animation instead of a picture
  GalleryMaView ma;
};

// The steps run from Open through Layout and FirstPage to Grid. Grid and Viewer alternate from
// there, and Closing is entered from Grid only, so leaving the gallery from a picture takes two
// cancels.
enum class GalStep : uint8_t { Open, Layout, FirstPage, Grid, Viewer, Closing };

// Everything one open gallery owns or borrows. The memory comes from uiAllocData and no
// constructor runs, so the default values in the member types do not apply; the code tests window
// pointers before it has set them and so depends on the block arriving zeroed.
struct GameGalleryData {
  GalleryModel model;
  TextureRecord* parts;
  GalleryEase fadeColour, fadeAlpha;
  int32_t page;
  GalleryEase slideX;
  GalleryEase cardBright, cardAlpha;
  // Indexed like the model's entries. The length follows from the page count, so that count must
  // stay unchanged while the array lives.
  GalThumb* thumbs;  // page count x 12
  bool thumbsLoaded;
  GalleryCursor cursor;
  GalleryEase cursorX, cursorY;
  // Index 0 is the left marker, 1 the right one.
  GalleryEase markerX[2], markerAlpha;
  WndObject* keyGuide;
  WndObject* pageCounter;
  WndObject* nameWnd;
  WndObject* nameText;  // "UiGalleryNameText": the name, sized to it
  bool nameLaidOut;
  WndObject* detailWnd;
  WndObject* detailText;     // "UiGalleryDetailText": the detail text, paged with a scroll bar
  WndObject* detailSize[2];  // "UiGalleryDetailSize": lay out the title and the text to measure them
  bool detailLaidOut;
  bool detailInput;  // the detail text takes page input in the viewer
  // The caller's own pointer variables, either of which may be missing. The gallery writes through
  // them when it closes or makes a window, so they must outlive the gallery.
  WndObject** menuFrameSlot;
  WndObject** keyGuideSlot;
  WndObject* ownMenuFrame;  // made when the caller lends none
  char title[1024];
  // Shared by the card name in the grid and the detail text in the viewer. That works because the
  // name windows are closed before a detail is shown and the detail before a name. galDetailTick
  // also reads it to learn whether there is a text.
  char text[4096];
  char pageText[32];
  GalStep step;
  GalleryEase backdropAlpha, blackout;
  GalViewer viewer;
  bool viewerOpen;
  // Camera and lights as they were when the gallery opened; the viewer changes both, and
  // galRelease puts them back.
  GameCamera savedCamera;
  GameLightBlock savedLights;
};

GameGalleryData* galData(const WndObject* w) { return static_cast<GameGalleryData*>(uiCommonData(w)); }
PadState* galPad() { return padGet(0); }

bool galTexReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
// Settled means there is nothing left to wait for: no texture, a ready one or a failed one. Steps
// wait on this and not on readiness, so a failed file cannot hold the gallery.
bool galTexSettled(const TextureRecord* t) { return t == nullptr || galTexReady(t) || gptIsLoadFailed(t); }

int32_t galCursorIndex(const GameGalleryData* d) {
  return galleryCardIndex(d->page, d->cursor.column, d->cursor.row);
}

WndObject** galMenuSlot(GameGalleryData* d) {
  // Returns the slot's address and not the frame, so that closing or creating through it updates
  // the caller's pointer as well.
  return d->menuFrameSlot != nullptr ? d->menuFrameSlot : &d->ownMenuFrame;
}

// ---- Thumbnails ----

int32_t galLoadPage(GameGalleryData* d, int32_t page) {
  // Requests the thumbnails of this page that have not been asked for yet and counts those neither
  // ready nor failed. Calling it again is cheap, because a filled texture pointer blocks a second
  // request.
  int32_t pending = 0;
  for (int32_t i = 0; i < kGalleryCards; ++i) {
    GalThumb& t = d->thumbs[page * kGalleryCards + i];
    if (t.path[0] != '\0' && t.texture == nullptr) {
      t.texture = gptLoadTid(t.archive, t.path, nullptr, 3, false, true, false);
      if (t.texture == nullptr) t.path[0] = '\0';  // never tried again
    }
    if (!galTexSettled(t.texture)) ++pending;
  }
  return pending;
}

// No page starts loading while an earlier one has more than three thumbnails outstanding.
bool galLoadThumbs(GameGalleryData* d) {
  int32_t pending = 0;
  for (int32_t p = 0; p < d->model.pageCount; ++p) {
    pending = galLoadPage(d, p);
    if (pending > 3) break;
  }
  // The count is that of the last page visited. False therefore means the loop reached the end and
  // every page has been requested, although up to three thumbnails of an earlier page may still be
  // loading.
  return pending > 0;
}

// ---- Small windows ----

void galSetKeyHelp(GameGalleryData* d) {
  if (d->keyGuide == nullptr) return;
  // The guide is rebuilt from empty after each move, because help 0 belongs only to an unlocked
  // card; galViewerOpen refuses the others.
  ifKeyAssignClear(d->keyGuide);
  if (galleryModelUnlocked(d->model, galCursorIndex(d))) ifKeyAssignSetHelp(d->keyGuide, 0);
  ifKeyAssignSetHelp(d->keyGuide, 5);
}

constexpr float kGalNameCentreX = 480.0f;
constexpr float kGalNameY = 72.0f;
constexpr float kGalNameHeight = 40.0f;
// The detail window's lower edge. Its y is this value minus its height, so a longer text makes it
// grow upwards.
constexpr float kGalDetailBottom = 513.0f;  // 0.9433 of the screen's height
constexpr float kGalDetailLines = 110.0f;   // five lines of 22
constexpr float kGalMeasured = 5.0f;        // a measure below this is not laid out yet

float galFrameBorderW(int32_t frameType) {
  float w = 0.0f, h = 0.0f;
  // Without border data the width counts as 0 and the layout goes on with the bare text size.
  return wndGetFrameBorderSize(frameType, &w, &h) ? w : 0.0f;
}
float galFrameBorderH(int32_t frameType) {
  float w = 0.0f, h = 0.0f;
  return wndGetFrameBorderSize(frameType, &w, &h) ? h : 0.0f;
}

// A frameless text window of the gallery's: font slot 0 at w x h, text colour 7, every letter at once.
WndObject* galTextWindow(const char* name, uint32_t style, int32_t fontW, int32_t fontH) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = 0;
  desc.colourIndex = 1;
  desc.transProc = wndTransNone;
  WndObject* w = wndCreate(&desc);
  if (w == nullptr) return nullptr;
  wndSetFont(w, 0, fontW, fontH);
  wndSetTextSpacing(w, 0.0f, 0.0f);
  wndSetTextColour(w, 7);
  wndSetLetterInterval(w, 0);
  wndSetKerning(w, true);
  wndSetNoCursorPos(w);
  // Starts transparent so that nothing shows at an unfinished position. The ticks raise the alpha
  // once the window is placed; the two measuring windows stay at 0 for good.
  wndSetAlpha(w, 0.0f);
  return w;
}

void galCloseName(GameGalleryData* d) {
  if (d->nameText != nullptr) d->nameText = wndClose(d->nameText);
  if (d->nameWnd != nullptr) d->nameWnd = wndClose(d->nameWnd);
  d->nameLaidOut = false;
}

// Shows the name of the card under the cursor: a hole closes the windows, a locked card gets
// question marks. The windows are made on first use and reused afterwards. The work is split in
// two, since the text's width is not known here: this method sets the text and hides both windows,
// and galNameTick sizes and reveals them.
void galUpdateName(GameGalleryData* d) {
  const int32_t index = galCursorIndex(d);
  const stGallery* g = galleryModelEntry(d->model, index);
  if (g == nullptr) {
    galCloseName(d);
    return;
  }
  galleryCopyText(d->text, sizeof d->text, galleryModelUnlocked(d->model, index) ? dbGalleryGetTitle(g) : "???");
  if (d->nameWnd == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "uiGalleryName";
    desc.style = kWndStyleCentreX;
    desc.frameType = 5;
    desc.colourIndex = 1;
    desc.x = kGalNameCentreX;
    desc.y = kGalNameY;
    desc.w = galFrameBorderW(5);
    desc.h = kGalNameHeight;
    desc.transProc = wndTransNone;
    d->nameWnd = wndCreate(&desc);
    if (d->nameWnd == nullptr) return;
  }
  if (d->nameText == nullptr) {
    d->nameText = galTextWindow("UiGalleryNameText", kWndStyleAutoWidth | kWndStyleAutoHeight, 20, 24);
    if (d->nameText == nullptr) return;
    wndSetTextClip(d->nameText, false);
    wndSetEdging(d->nameText, true);
    wndSetShadow(d->nameText, false);
  }
  // Hidden until the text is laid out; the tick then sizes the plate to it.
  wndBringToFront(d->nameWnd);
  wndBringToFront(d->nameText);
  d->nameLaidOut = false;
  wndSetTextString(d->nameText, d->text);
  // Resets the measured size. galNameTick waits for a width above 1, so it cannot take the width
  // of the previous name for the new one.
  wndSetSize(d->nameText, 0.0f, 0.0f);
  wndSetAlpha(d->nameText, 0.0f);
  wndSetAlpha(d->nameWnd, 0.0f);
}

void galNameTick(GameGalleryData* d) {
  if (d->nameWnd == nullptr || d->nameText == nullptr || d->nameLaidOut) return;
  float tw = 0.0f, th = 0.0f;
  if (!wndGetSize(d->nameText, &tw, &th) || tw <= 1.0f) return;
  // The plate is the text's width plus 20 and the border, at a fixed height. A name 200 wide gives
  // 220 plus the border.
  wndSetSize(d->nameWnd, galFrameBorderW(5) + tw + 20.0f, kGalNameHeight);
  wndSetPos(d->nameWnd, kGalNameCentreX, kGalNameY, false);
  // Read only after the plate has its new size and position, because the text is centred inside
  // this client area. In a client area 220 wide, a text 200 wide starts 10 in.
  const float cx = wndGetClientX(d->nameWnd), cy = wndGetClientY(d->nameWnd);
  wndSetPos(d->nameText, cx + (wndGetClientW(d->nameWnd) - tw) * 0.5f, cy + (wndGetClientH(d->nameWnd) - th) * 0.5f,
            false);
  wndSetAlpha(d->nameText, 1.0f);
  wndSetAlpha(d->nameWnd, 1.0f);
  d->nameLaidOut = true;
}

// Shows the page as a number from 1, though `page` itself counts from 0. The window is made on
// first use, and again after the viewer, since opening an entry closes it.
void galUpdatePageCounter(GameGalleryData* d) {
  if (d->pageCounter == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "---";
    desc.style = 0x8000E0;
    desc.frameType = 0;
    desc.x = 850.0f;
    desc.y = 105.0f;
    desc.transProc = wndTransNone;
    d->pageCounter = wndCreate(&desc);
    if (d->pageCounter == nullptr) return;
    wndSetFont(d->pageCounter, 0, 18, 22);
    wndSetTextColour(d->pageCounter, 7);
    wndSetEdging(d->pageCounter, true);
    // The counter is display only, so it takes no input.
    wndLockInput(d->pageCounter);
    wndSetNoCursorPos(d->pageCounter);
  }
  std::snprintf(d->pageText, sizeof d->pageText, "%2d/%d", d->page + 1, d->model.pageCount);
  // Packs the page into the low 16 bits and the page count into the high ones: page 2 of 5 gives 2
  // + 5 x 65536 = 327682.
  wndSetValue(d->pageCounter, ((d->page + 1) & 0xFFFF) | (d->model.pageCount << 16));
  wndSetTextString(d->pageCounter, d->pageText);
}

void galStoreCompletion(GameGalleryData* d) {
  // Runs on each entry into the grid. The stored rate is what the menu frame's hook in
  // galleryRegister reads back, so the plate depends on this call.
  const uint32_t rate = galleryCompletion(d->model);
  dbSetCompletionRate(static_cast<int32_t>(rate), 100);
}

void galCloseDetail(GameGalleryData* d) {
  for (WndObject** w : {&d->detailSize[0], &d->detailSize[1], &d->detailText, &d->detailWnd})
    if (*w != nullptr) *w = wndClose(*w);
  // Both flags go with the windows: a later detail has to be laid out again, and it takes page
  // input only after galStepGrid has switched that on.
  d->detailLaidOut = false;
  d->detailInput = false;
}

// The detail window's height for a title and a text: a title line with a rule stands taller.
float galDetailTitleHeight(const char* title) {
  if (title[0] == '\0') return 0.0f;
  // The tag that galleryFormatTitle appends is recognised by its characters, so a title that
  // contains them itself is measured as the taller line too.
  return std::strstr(title, "#-") != nullptr ? 30.0f : 22.0f;
}

// Prepares the detail windows for the entry under the cursor; without an unlocked entry it closes
// them. It runs on opening the viewer and on each turn inside it, so windows are made once and
// refilled later. All of them are left transparent, and galDetailTick does the final layout when
// the measuring windows have their sizes.
void galShowDetail(GameGalleryData* d) {
  const int32_t index = galCursorIndex(d);
  const stGallery* g = galleryModelEntry(d->model, index);
  if (g == nullptr || !galleryModelUnlocked(d->model, index)) {
    galCloseDetail(d);
    return;
  }
  const char* caption = dbGalleryGetCaption(g);
  const bool hasText = caption != nullptr && caption[0] != '\0';
  // The rule separates title and text, so it is asked for only when a caption follows.
  galleryFormatTitle(d->title, sizeof d->title, dbGalleryGetTitle(g), hasText);
  galleryCopyText(d->text, sizeof d->text, hasText ? caption : "");
  if (d->detailWnd == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "UiGalleryDetail";
    desc.style = kWndStyleCentreLines | kWndStylePriority | kWndStyleCentreX;
    desc.frameType = 5;
    desc.colourIndex = 1;
    desc.x = kGalNameCentreX;
    desc.y = kGalDetailBottom;
    desc.w = galFrameBorderW(5);
    desc.h = galFrameBorderH(5);
    desc.transProc = wndTransNone;
    d->detailWnd = wndCreate(&desc);
    if (d->detailWnd == nullptr) return;
    wndSetFont(d->detailWnd, 0, 22, 22);
    wndSetTextSpacing(d->detailWnd, 0.0f, 0.0f);
    wndSetTextColour(d->detailWnd, 7);
    wndSetLetterInterval(d->detailWnd, 0);
    wndSetLetterFade(d->detailWnd, 0.1f);
    wndSetKerning(d->detailWnd, true);
    wndSetNoCursorPos(d->detailWnd);
  }
  if (d->detailText == nullptr) {
    d->detailText = galTextWindow("UiGalleryDetailText",
                                  kWndStyleCentreLines | kWndStylePriority | kWndStyleScrollBar | kWndStylePage, 22, 22);
    if (d->detailText != nullptr) {
      wndSetLetterFade(d->detailText, 0.1f);
      wndSetTextClip(d->detailText, true);
    }
  }
  for (WndObject*& m : d->detailSize) {
    // These hidden windows size themselves to their content and so reveal how large the title and
    // the text come out. They use the same 22 x 22 font as the visible windows; a change to one
    // side alone would make the measure wrong.
    if (m != nullptr) continue;
    m = galTextWindow("UiGalleryDetailSize", kWndStyleCentreLines | kWndStyleAutoWidth | kWndStyleAutoHeight | kWndStyleCentreX,
                      22, 22);
    if (m != nullptr) wndSetTextClip(m, true);
  }
  const float titleH = galDetailTitleHeight(d->title);
  const float textH = hasText ? kGalDetailLines : 0.0f;
  // A provisional height with the full text box: a ruled title and a caption give 30 + 110 plus
  // the border. galDetailTick takes the minimum with this value, so it can shrink the window but
  // not enlarge it.
  const float height = galFrameBorderH(5) + titleH + textH;
  wndSetValue(d->detailWnd, 0);
  wndBringToFront(d->detailWnd);
  wndSetSize(d->detailWnd, galFrameBorderW(5), height);
  wndSetPos(d->detailWnd, kGalNameCentreX, kGalDetailBottom - height, false);
  wndSetAlpha(d->detailWnd, 0.0f);
  wndSetTextString(d->detailWnd, d->title);
  if (d->detailText != nullptr) {
    wndBringToFront(d->detailText);
    wndSetTextString(d->detailText, d->text);
    wndSetAlpha(d->detailText, 0.0f);
    wndSetPos(d->detailText, wndGetClientX(d->detailWnd), wndGetClientY(d->detailWnd) + titleH, false);
    wndSetSize(d->detailText, wndGetClientW(d->detailWnd), textH);
  }
  const char* measured[2] = {d->title, d->text};
  for (int32_t i = 0; i < 2; ++i) {
    if (d->detailSize[i] == nullptr) continue;
    wndSetTextString(d->detailSize[i], measured[i]);
    wndSetValue(d->detailSize[i], static_cast<int32_t>(std::strlen(measured[i])));
    wndSetAlpha(d->detailSize[i], 0.0f);
  }
  // Must be cleared for every new entry, otherwise the tick would keep the previous layout and
  // only copy the alpha.
  d->detailLaidOut = false;
}

// Until laid out: the window takes the measured width and at most the measured height, the text sits
// at the bottom of its client area; afterwards the text follows the window's alpha.
void galDetailTick(GameGalleryData* d) {
  if (d->detailWnd == nullptr) return;
  if (d->detailLaidOut) {
    if (d->detailText != nullptr) wndSetAlpha(d->detailText, wndGetAlpha(d->detailWnd));
    return;
  }
  const bool hasText = d->text[0] != '\0';
  float titleW = 0.0f, titleH = 0.0f, textW = 0.0f, textH = 0.0f;
  if (d->detailSize[0] != nullptr) wndGetSize(d->detailSize[0], &titleW, &titleH);
  if (d->detailSize[1] != nullptr && hasText) wndGetSize(d->detailSize[1], &textW, &textH);
  // The wider of title and text decides, up to 920, which leaves 20 free on each side of the
  // screen.
  const float width = std::min(std::max(titleW, textW), kGalScreenW - 40.0f);
  // Tries again next tick while a measure is missing. An entry with an empty title and no caption
  // has no width at all, so its window stays transparent.
  if (width < kGalMeasured || (hasText && textH < kGalMeasured)) return;
  const float bw = galFrameBorderW(5), bh = galFrameBorderH(5);
  float w = 0.0f, h = 0.0f;
  wndGetSize(d->detailWnd, &w, &h);
  // A text 66 high gets a box of 66; one 220 high gets 110 and is read by paging or scrolling.
  const float textBox = hasText ? std::min(kGalDetailLines, textH) : 0.0f;
  h = std::min(h, textBox + galDetailTitleHeight(d->title) + bh);
  w = std::min(width + bw + 20.0f, kGalScreenW);
  wndSetSize(d->detailWnd, w, h);
  wndSetPos(d->detailWnd, kGalNameCentreX, kGalDetailBottom - h, false);
  wndSetAlpha(d->detailWnd, 1.0f);
  if (d->detailText != nullptr) {
    const float cw = wndGetClientW(d->detailWnd);
    wndSetSize(d->detailText, cw, textBox);
    wndSetPos(d->detailText, wndGetClientX(d->detailWnd),
              wndGetClientY(d->detailWnd) + wndGetClientH(d->detailWnd) - textBox, false);
    wndSetAlpha(d->detailText, 1.0f);
  }
  d->detailLaidOut = true;
  QV_LOG_INFO("gallery: detail window %.0f x %.0f", w, h);
}

void galMakeKeyGuide(GameGalleryData* d) {
  // The guide is made if it is absent, which is also the case after the viewer has closed it, and
  // its help is then matched to the cursor.
  if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  galSetKeyHelp(d);
}

// ---- Viewer ----

void galViewerClose(GameGalleryData* d) {
  // Also runs with no entry open, as galViewerOpen, the grid's cancel and galRelease call it
  // without checking. The picture and the animation must be released before the viewer is reset,
  // because the reset drops the only pointers to them.
  if (d->viewer.picture != nullptr) gptRelease(d->viewer.picture);
  if (d->viewer.animation) galleryMaRelease(&d->viewer.ma);
  d->viewer = GalViewer{};
  d->viewerOpen = false;
}

bool galViewerOpen(GameGalleryData* d, int32_t index) {
  const stGallery* g = galleryModelEntry(d->model, index);
  // Checked before the present view is closed, so a refused entry leaves what is on screen
  // untouched.
  if (g == nullptr || !galleryModelUnlocked(d->model, index)) return false;
  galViewerClose(d);
  GalViewer& v = d->viewer;
  v.record = g;
  v.number = index + 1;
  // The request goes out on the third tick from here, by way of 2, 1 and 0.
  v.countdown = 2;
  galleryEaseSet(&v.fade, 0.0f);
  d->viewerOpen = true;
  // Opening an entry is what removes its new mark; moving the cursor over the card does not.
  dbClearGalleryNewMark(v.number);
  // A fixed view and light for the entry. The values in use before the gallery were saved in
  // UiGallery and return when the window is released.
  gameCoreResetCamera();
  gameCoreSetCameraTarget(0.0f, 1.25f, 0.0f);
  gameCoreSetCameraDistance(3.0f);
  gameCoreSetFov(15.0f);
  gameCoreSetCameraPitch(0.0f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetLightDirection(-0.2725f, -0.905f, -0.3282f);
  gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
  QV_LOG_INFO("gallery: entry %d in the viewer (kind %u)", v.number, dbGalleryGetKind(g));
  return true;
}

// Requests a still picture; the entry's kind picks the path. Kind 2 is an animation and does not
// come here, and other kinds find no path. Without a texture the state stays 0, and the viewer
// fades in empty instead of waiting.
void galViewerRequest(GalViewer& v) {
  char path[128] = {};
  int32_t archive = 1;
  const uint16_t kind = dbGalleryGetKind(v.record);
  bool ok = false;
  if (kind == 0) ok = pathPicturePrivilegeTid(v.record, &archive, path, sizeof path);
  if (kind == 1) ok = pathGalleryEventBgTid(v.record, &archive, path, sizeof path);
  if (ok) v.picture = gptLoadTid(archive, path, nullptr, 2, false, true, false);
  if (v.picture == nullptr) {
    QV_LOG_WARN("gallery: entry %d has no picture to show", v.number);
    v.state = 0;
    return;
  }
  v.state = 1;
}

void galViewerTick(GalViewer& v) {
  if (v.countdown >= 0) {
    if (v.countdown == 0) {
      v.animation = dbGalleryGetKind(v.record) == 2;
      if (v.animation) {
        galleryMaStart(&v.ma, v.record);
      } else {
        galViewerRequest(v);
      }
      // Only arms the fade. It advances further down once the content has loaded or failed, so
      // loading time does not use up its 30 frames.
      galleryEaseStart(&v.fade, 1.0f, 30.0f);
    }
    --v.countdown;
  }
  if (v.animation) {
    galleryMaTick(&v.ma);
    // Ready includes a failed animation, so the fade still completes and the player can leave the
    // empty view.
    if (galleryMaReady(v.ma)) galleryEaseStep(&v.fade, uiFrameStep());
    return;
  }
  if (v.state == 1 && galTexSettled(v.picture)) {
    // Falls back to empty first; only a ready texture with a usable size raises the state to 3.
    v.state = 0;
    if (galTexReady(v.picture) &&
        galleryPictureLayout(static_cast<int32_t>(v.picture->texture.width),
                             static_cast<int32_t>(v.picture->texture.height), &v.layout)) {
      v.scrollY = v.layout.scrollY;
      v.state = 3;
      QV_LOG_INFO("gallery: picture %d shown 960 x %d", v.number, static_cast<int32_t>(v.layout.height));
    } else {
      QV_LOG_WARN("gallery: the picture of entry %d cannot be shown", v.number);
    }
  }
  // A picture still loading holds the fade; an empty view fades in like a picture.
  if (v.countdown < 0 && v.state != 1) galleryEaseStep(&v.fade, uiFrameStep());
}

// Input opens halfway through the fade, about 15 frames after it begins at a frame step of 1.
// Until then galStepViewer ignores cancel and turns too.
bool galViewerReady(const GalViewer& v) { return v.fade.current >= 0.5f; }

void galViewerInput(GalViewer& v) {
  const float speed = 10.0f * uiFrameStep();
  // The pointer's drag (once it has moved 5 pixels from where it was pressed), read every frame so
  // its anchor follows the button.
  float dragX = 0.0f, dragY = 0.0f;
  uiMouseDragAfter5(&dragX, &dragY);
  const PadState* pad = galPad();
  if (v.animation) {
    // A click counts as decide; dragging moves the view the other way, as if pulling the picture.
    const bool decide = padGetTrigger(pad, padDecideMask) != 0 || (uiMouseWheelToPad(0) & padDecideMask) != 0;
    // A held direction key overrides the drag, and left wins over right when both are down.
    const float dx = padGetHold(pad, kGalPadLeft) != 0 ? -speed : padGetHold(pad, kGalPadRight) != 0 ? speed : -dragX;
    const float dy = padGetHold(pad, kGalPadUp) != 0 ? -speed : padGetHold(pad, kGalPadDown) != 0 ? speed : -dragY;
    galleryMaInput(&v.ma, decide, dx, dy, uiFrameStep());
    return;
  }
  if (v.state != 3 || !v.layout.scrolls) return;
  // The value is the picture's own y and not a view offset, so the signs are the reverse of the
  // animation's: up raises y towards 0 and brings back the top, and dragging down does the same.
  float delta = dragY;
  if (padGetHold(pad, kGalPadUp) != 0) {
    delta = speed;
  } else if (padGetHold(pad, kGalPadDown) != 0) {
    delta = -speed;
  }
  const float before = v.scrollY;
  v.scrollY = galleryPictureScroll(v.layout, v.scrollY, delta);
  // Logs only the move that arrives at the top or bottom edge, not each scrolled frame.
  if (before != v.scrollY && (v.scrollY == 0.0f || v.scrollY == 544.0f - v.layout.height)) {
    QV_LOG_INFO("gallery: picture %d scrolled to %d", v.number, static_cast<int32_t>(v.scrollY));
  }
}

void galViewerDraw(const GalViewer& v) {
  if (v.animation) {
    galleryMaDraw(v.ma, v.fade.current);
    return;
  }
  if (v.state != 3 || !galTexReady(v.picture)) return;
  SpriteDrawParam sprite;
  sprDrawParamInit(&sprite, 960.0f, v.layout.height);
  sprDrawParamSetTexture(&sprite, v.picture, 0, 0, 0, 0);
  sprite.pivotX = 0.0f;
  sprite.pivotY = 0.0f;
  // A picture follows the fade continuously, unlike the animation, which appears near the end of
  // it.
  sprite.a = v.fade.current;
  primDrawSprite(&sprite, 0.0f, v.scrollY, 0.0f);
}

// ---- Grid drawing ----

void galDrawSprite(TextureRecord* tex, float w, float h, float x, float y, float c, float a, float u0, float v0,
                   float u1, float v1) {
  SpriteDrawParam s;
  sprDrawParamInit(&s, w, h);
  sprDrawParamSetTexture(&s, tex, 0, 0, 0, 0);
  // The coordinates are fractions of the texture, so 0 to 0.5 in v selects its upper half. The
  // zero pivot below makes x and y the sprite's upper left corner.
  s.texcoordMode = 1;
  s.texcoord[0] = u0;
  s.texcoord[1] = v0;
  s.texcoord[2] = u1;
  s.texcoord[3] = v1;
  s.pivotX = 0.0f;
  s.pivotY = 0.0f;
  s.r = s.g = s.b = c;
  s.a = a;
  primDrawSprite(&s, x, y, 0.0f);
}

void galDrawPages(GameGalleryData* d) {
  const float c = d->fadeColour.current;
  const float a = d->fadeAlpha.current;
  const float strip = static_cast<float>(d->model.pageCount) * kGalScreenW;
  const bool parts = galTexReady(d->parts);
  for (int32_t p = 0; p < d->model.pageCount; ++p) {
    float px = static_cast<float>(p) * kGalScreenW + galPageX0() + d->slideX.current;
    // Closes the strip into a loop. With three pages and the slide just set to 960, the last page
    // would stand at 1920 + 97 + 960 = 2977; taking off 2880 puts it at 97, in full view, while
    // page 0 waits on the right.
    if (px > kGalScreenW) px -= strip;
    if (px < -(strip - kGalScreenW)) px += strip;
    for (int32_t i = 0; i < kGalleryCards; ++i) {
      const int32_t index = p * kGalleryCards + i;
      if (galleryModelEntry(d->model, index) == nullptr) continue;
      const float x = px + 96.0f + 201.0f * static_cast<float>(i % kGalleryColumns);
      const float y = kGalPageY + 50.0f + 120.0f * static_cast<float>(i / kGalleryColumns);
      // Skips cards well outside the screen. The margin is wider than a card, so none vanishes
      // while part of it can still be seen.
      if (x < -193.0f || x > kGalScreenW + 193.0f) continue;
      const float cc = c * d->cardBright.current;
      const float ca = a * d->cardAlpha.current;
      // The lower half of the parts texture is the card's plate, drawn 4% larger than the
      // thumbnail so that it shows as a rim. The upper half is the cursor frame used in
      // galDrawGrid.
      if (parts) galDrawSprite(d->parts, 184.0f * 1.04f, 110.0f * 1.04f, x - 106.2f, y - 56.0f, cc, ca, 0, 0.5f, 1, 1);
      // A locked card ends here with its bare plate.
      if (!galleryModelUnlocked(d->model, index)) continue;
      TextureRecord* thumb = d->thumbs[index].texture;
      if (galTexReady(thumb)) {
        galDrawSprite(thumb, 184.0f, 110.0f, x - 9.0f - 96.5f, y - 8.0f - 50.0f, cc, ca, 0, 0, 1, 1);
      }
    }
  }
}

void galDrawGrid(GameGalleryData* d) {
  const float a = d->fadeAlpha.current;
  // The backdrop dims what lies behind (the base's map when the base opens the gallery).
  if (d->backdropAlpha.current > 0.0f) uiDrawRect(0.0f, 0.0f, 0.0f, 960.0f, 544.0f, 0, 0, 0, d->backdropAlpha.current * 0.5f);
  // Drawn before the cards, so the screen behind goes black while the cards fade out on top of it;
  // the entry is then drawn over everything.
  if (d->blackout.current > 0.0f) uiDrawRect(0.0f, 0.0f, 0.0f, 960.0f, 544.0f, 0, 0, 0, d->blackout.current);
  galDrawPages(d);
  if (galTexReady(d->parts)) {
    galDrawSprite(d->parts, 184.0f * 1.04f, 110.0f * 1.04f, d->cursorX.current - 106.2f, d->cursorY.current - 60.0f,
                  d->fadeColour.current, a, 0, 0, 1, 0.5f);
  }
  // Multiplied by the grid's alpha, so the markers disappear with the cards.
  const float ma = d->markerAlpha.current * a;
  if (d->model.pageCount > 1 && ma > 0.0f) {
    // Each marker points the way its page turn goes.
    uiDrawMark1(d->markerX[0].current, 297.0f, ma);
    uiDrawMark2(d->markerX[1].current, 297.0f, ma);
  }
}

// ---- Steps ----

void galPlaceCursor(GameGalleryData* d, bool instant) {
  // Has to match the card positions in galDrawPages for a page at rest: column 2, row 1 gives 97 +
  // 96 + 402 = 595 and 192 + 120 = 312.
  const float x = galPageX0() + 96.0f + 201.0f * static_cast<float>(d->cursor.column);
  const float y = 192.0f + 120.0f * static_cast<float>(d->cursor.row);
  galleryEaseStart(&d->cursorX, x, instant ? 0.0f : 3.0f);
  galleryEaseStart(&d->cursorY, y, instant ? 0.0f : 3.0f);
}

// Moves markers, backdrop and cards together. Closing waits for the card alpha alone, so all three
// share one length.
void galFadeGrid(GameGalleryData* d, float to) {
  galleryEaseStart(&d->markerAlpha, to, 20.0f);
  galleryEaseStart(&d->backdropAlpha, to, 20.0f);
  galleryEaseStart(&d->fadeAlpha, to, 20.0f);
}

void galCloseSmallWindows(GameGalleryData* d) {
  galCloseName(d);
  for (WndObject** w : {&d->pageCounter, &d->keyGuide}) {
    if (*w != nullptr) *w = wndClose(*w);
  }
}

// Used after loading and on the way back from the viewer. Turning entries there may have changed
// page and cursor, so both positions are set at once instead of sliding across the strip.
void galEnterGrid(GameGalleryData* d) {
  galPlaceCursor(d, true);
  galleryEaseSet(&d->slideX, -static_cast<float>(d->page) * kGalScreenW);
  galUpdatePageCounter(d);
  galStoreCompletion(d);
  galUpdateName(d);
  galMakeKeyGuide(d);
  d->step = GalStep::Grid;
}

// One frame of the card grid, in order of priority: decide, cancel, page turn, cursor move. A step
// that acts returns, so a page turn and a cursor move cannot happen in the same frame. A decide on
// a locked card or a hole only plays a sound, and the later checks still run.
void galStepGrid(GameGalleryData* d) {
  const uint32_t wheel = uiMouseWheelToPad(0);
  // The pointer: the card under it (when it moved), a click on the cursor's card decides, a click on
  // a marker turns the page.
  int32_t hitColumn = d->cursor.column, hitRow = d->cursor.row;
  // Column and row go in preset to the cursor, so if the call leaves them alone the comparison
  // below finds no move.
  const uint32_t mouse = uiMouseHitGrid4x3(0, &hitColumn, &hitRow);
  if (padGetTrigger(galPad(), padDecideMask) != 0 || (mouse & padDecideMask) != 0) {
    if (galViewerOpen(d, galCursorIndex(d))) {
      wndPlaySystemSound(0);
      // Has to come before galShowDetail, which overwrites the text buffer the name window was
      // filled from.
      galCloseSmallWindows(d);
      galShowDetail(d);
      d->detailInput = true;
      WndObject** frame = galMenuSlot(d);
      // Closes a lent frame as well, and the result goes back into the slot for the caller to see.
      // Leaving the viewer makes a new frame in the same slot.
      if (*frame != nullptr) *frame = uiMenuFrameClose(*frame);
      if (d->keyGuideSlot != nullptr && *d->keyGuideSlot != nullptr) *d->keyGuideSlot = wndClose(*d->keyGuideSlot);
      galleryEaseStart(&d->blackout, 1.0f, 20.0f);
      galFadeGrid(d, 0.0f);
      d->step = GalStep::Viewer;
      return;
    }
    wndPlaySystemSound(6);
  }
  if (padGetTrigger(galPad(), padCancelMask) != 0) {
    wndPlaySystemSound(2);
    galViewerClose(d);
    galCloseSmallWindows(d);
    // Starts the card fade that the Closing step waits for; without it the window would finish at
    // once.
    galFadeGrid(d, 0.0f);
    d->step = GalStep::Closing;
    QV_LOG_INFO("gallery: closing");
    return;
  }
  // No turn is accepted while the strip is sliding, so a held key turns one page per slide, and
  // the loop's jump starts from a strip at rest.
  if (!galleryEaseMoving(d->slideX) && d->model.pageCount >= 2) {
    const uint32_t turn = padGetRepeat(galPad(), kGalPadL | kGalPadR) | wheel | (mouse & (kGalPadL | kGalPadR));
    const int32_t dir = (turn & kGalPadR) != 0 ? 1 : (turn & kGalPadL) != 0 ? -1 : 0;
    if (dir != 0) {
      const GalleryTurn t = galleryTurnPage(d->page, d->model.pageCount, dir, kGalScreenW);
      wndPlaySystemSound(4);
      // The jump must precede the slide: galleryEaseSet also clears the frames left and would
      // cancel a slide already started.
      if (t.jumped) galleryEaseSet(&d->slideX, t.jumpTo);
      d->page = t.page;
      galleryEaseStart(&d->slideX, -static_cast<float>(d->page) * kGalScreenW, 16.0f);
      GalleryEase& marker = d->markerX[dir > 0 ? 1 : 0];
      // The marker on the side of the turn is put 22 outside its resting place and slides back in
      // with the page: 900 to 878 on the right, 31 to 53 on the left.
      galleryEaseSet(&marker, dir > 0 ? 900.0f : 31.0f);
      galleryEaseStart(&marker, dir > 0 ? 878.0f : 53.0f, 16.0f);
      // A new page starts at its first card even if that is a hole; galUpdateName then simply
      // closes the name.
      d->cursor = GalleryCursor{};
      galPlaceCursor(d, true);
      galUpdatePageCounter(d);
      galUpdateName(d);
      galSetKeyHelp(d);
      QV_LOG_INFO("gallery: page %d of %d", d->page + 1, d->model.pageCount);
      return;
    }
  }
  const uint32_t keys = padGetRepeat(galPad(), kGalPadLeft | kGalPadRight | kGalPadUp | kGalPadDown);
  int32_t dx = 0;
  int32_t dy = 0;
  // One direction per frame, horizontal before vertical, so a diagonal press moves along the row.
  if ((keys & kGalPadLeft) != 0) {
    dx = -1;
  } else if ((keys & kGalPadRight) != 0) {
    dx = 1;
  } else if ((keys & kGalPadUp) != 0) {
    dy = -1;
  } else if ((keys & kGalPadDown) != 0) {
    dy = 1;
  }
  GalleryCursor to = d->cursor;
  if (dx != 0 || dy != 0) {
    // Keys come before the pointer, so a mouse lying on a card does not pull the cursor back.
    to = galleryMoveCursor(d->model, d->page, d->cursor, dx, dy);
  } else if (hitColumn >= 0 && hitRow >= 0 &&
             galleryModelEntry(d->model, galleryCardIndex(d->page, hitColumn, hitRow)) != nullptr) {
    to = GalleryCursor{hitColumn, hitRow};
  }
  // Without a change there is no sound, and the name is not laid out again.
  if (to.column == d->cursor.column && to.row == d->cursor.row) return;
  wndPlaySystemSound(3);
  d->cursor = to;
  galPlaceCursor(d, false);
  galUpdateName(d);
  galSetKeyHelp(d);
}

// One frame of the viewer: the detail text's paging works from the start, while panning, cancel
// and turning to another entry wait until the view is half faded in.
void galStepViewer(GameGalleryData* d) {
  const uint32_t wheel = uiMouseWheelToPad(0);
  // A detail text longer than its five lines pages and scrolls by the window system's page input.
  if (d->detailInput && d->detailText != nullptr) wndInput(d->detailText, nullptr);
  if (!galViewerReady(d->viewer)) return;
  galViewerInput(d->viewer);
  if (padGetTrigger(galPad(), padCancelMask) != 0) {
    wndPlaySystemSound(2);
    galViewerClose(d);
    // The detail has to go before galEnterGrid, since the name it creates reuses the same text
    // buffer.
    galCloseDetail(d);
    WndObject** frame = galMenuSlot(d);
    if (*frame == nullptr) *frame = uiMenuFrameCreate(kGalMenuTitle, kGalMenuMode);
    galEnterGrid(d);
    galFadeGrid(d, 1.0f);
    galleryEaseStart(&d->blackout, 0.0f, 20.0f);
    QV_LOG_INFO("gallery: back to the cards");
    return;
  }
  const uint32_t turn = padGetRepeat(galPad(), kGalPadL | kGalPadR) | wheel;
  const int32_t dir = (turn & kGalPadR) != 0 ? 1 : (turn & kGalPadL) != 0 ? -1 : 0;
  if (dir == 0) return;
  // The search starts at the cursor, which always stands on the entry being shown. With no other
  // unlocked entry the view stays as it is.
  const int32_t next = galleryNextUnlocked(d->model, galCursorIndex(d), dir);
  if (next < 0) return;
  wndPlaySystemSound(4);
  // Splits the index the way galleryCardIndex builds it: 17 is page 1, column 1, row 1. It must
  // happen before galShowDetail, which reads the entry from the cursor, and it also decides where
  // the grid reopens.
  d->cursor.column = next % kGalleryColumns;
  d->cursor.row = (next % kGalleryCards) / kGalleryColumns;
  d->page = next / kGalleryCards;
  galViewerOpen(d, next);
  galShowDetail(d);
}

// Runs one step per input message and returns 1 once the closing fade is over, upon which the
// window is marked finished. The two main fades advance here, while the other eased values advance
// on the tick message, so a window that gets no input stops fading.
int32_t galRunStep(WndObject* win, GameGalleryData* d) {
  const float step = uiFrameStep();
  galleryEaseStep(&d->fadeColour, step);
  galleryEaseStep(&d->fadeAlpha, step);
  switch (d->step) {
    case GalStep::Open:
      galMakeKeyGuide(d);
      d->page = 0;
      d->step = GalStep::Layout;
      break;
    case GalStep::Layout:
      // Waits for the card plates, loaded or failed, before the cards begin to light up.
      if (!galTexSettled(d->parts)) break;
      galleryEaseSet(&d->slideX, 0.0f);
      galleryEaseSet(&d->cardBright, 0.0f);
      galleryEaseSet(&d->cardAlpha, 0.0f);
      // The cards brighten from black over 60 frames but reach full opacity after 40.
      galleryEaseStart(&d->cardBright, 1.0f, 60.0f);
      galleryEaseStart(&d->cardAlpha, 1.0f, 40.0f);
      d->step = GalStep::FirstPage;
      break;
    case GalStep::FirstPage: {
      bool ready = true;
      for (int32_t i = 0; i < kGalleryCards; ++i) ready = ready && galTexSettled(d->thumbs[i].texture);
      if (!ready) break;
      d->cursor = GalleryCursor{};
      // The resting places of the two markers; galStepGrid slides them back to the same 53 and 878
      // after a turn.
      galleryEaseSet(&d->markerX[0], 53.0f);
      galleryEaseSet(&d->markerX[1], 878.0f);
      galleryEaseSet(&d->markerAlpha, 0.0f);
      galleryEaseStart(&d->markerAlpha, 1.0f, 30.0f);
      galleryEaseSet(&d->backdropAlpha, 0.0f);
      galleryEaseStart(&d->backdropAlpha, 1.0f, 30.0f);
      galleryEaseSet(&d->blackout, 0.0f);
      galEnterGrid(d);
      QV_LOG_INFO("gallery: %d entries on %d pages, %u%% complete", d->model.entryCount, d->model.pageCount,
                  galleryCompletion(d->model));
      break;
    }
    case GalStep::Grid:
      galStepGrid(d);
      break;
    case GalStep::Viewer:
      galStepViewer(d);
      break;
    case GalStep::Closing:
      return galleryEaseMoving(d->fadeColour) || galleryEaseMoving(d->fadeAlpha) ? 0 : 1;
  }
  (void)win;
  return 0;
}

void galRelease(GameGalleryData* d) {
  galViewerClose(d);
  galCloseSmallWindows(d);
  galCloseDetail(d);
  // Only the gallery's own frame is closed here; a lent one remains with its caller.
  if (d->ownMenuFrame != nullptr) d->ownMenuFrame = uiMenuFrameClose(d->ownMenuFrame);
  if (d->thumbs != nullptr) {
    // The textures go before the array that holds their pointers. The bound is the number of slots
    // allocated, which includes the unused ones on the last page.
    for (int32_t i = 0; i < d->model.pageCount * kGalleryCards; ++i) {
      if (d->thumbs[i].texture != nullptr) gptRelease(d->thumbs[i].texture);
    }
    uiFreeData(d->thumbs);
    d->thumbs = nullptr;
  }
  if (d->parts != nullptr) gptRelease(d->parts);
  d->parts = nullptr;
  gameCoreRestoreCamera(&d->savedCamera);
  gameCoreRestoreLights(&d->savedLights);
}

// Divides the work by message: input runs the steps, the tick loads thumbnails, lays out texts and
// moves the eased values, and drawing only reads the result.
int32_t galleryProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  GameGalleryData* d = galData(win);
  switch (msg) {
    case kWndMsgInput:
      // A finished window ignores further input, so the closing step cannot run again before the
      // owner destroys it.
      if (d != nullptr && !wndIsFinished(win) && galRunStep(win, d) != 0) {
        wndSetFinished(win);
        QV_LOG_INFO("gallery: closed");
      }
      return 0;
    case kWndMsgTick:
      if (d != nullptr) {
        if (!d->thumbsLoaded && !galLoadThumbs(d)) d->thumbsLoaded = true;
        if (d->viewerOpen) galViewerTick(d->viewer);
        galNameTick(d);
        galDetailTick(d);
        const float step = uiFrameStep();
        for (GalleryEase* e : {&d->slideX, &d->cardBright, &d->cardAlpha, &d->cursorX, &d->cursorY, &d->markerX[0],
                               &d->markerX[1], &d->markerAlpha, &d->backdropAlpha, &d->blackout}) {
          galleryEaseStep(e, step);
        }
      }
      break;
    case kWndMsgDrawAfterBack:
      if (d != nullptr) {
        // While the first page loads only the cards are drawn; cursor, backdrop and markers get
        // their values on entering the grid. In the viewer the grid is still drawn, as its fade
        // and the black come from there.
        if (d->step == GalStep::Layout || d->step == GalStep::FirstPage) {
          galDrawPages(d);
        } else if (d->step != GalStep::Open) {
          galDrawGrid(d);
        }
        if (d->viewerOpen) galViewerDraw(d->viewer);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Must precede uiCommonRelease, because it still works on the window's data.
      if (d != nullptr) galRelease(d);
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

// Builds the gallery window and returns it, or null when memory or the window is lacking. The
// model and the thumbnail paths are prepared here, while the thumbnails themselves are requested
// later from the tick. Both slots may be null or hold null.
WndObject* UiGallery(WndObject** menuFrameSlot, WndObject** keyGuideSlot) {
  auto* d = static_cast<GameGalleryData*>(uiAllocData(sizeof(GameGalleryData), "GameGalleryData"));
  if (d == nullptr) {
    QV_LOG_WARN("gallery: no memory for the gallery");
    return nullptr;
  }
  d->menuFrameSlot = menuFrameSlot;
  d->keyGuideSlot = keyGuideSlot;
  // The result is not checked: with no records the gallery still opens, on one page without cards.
  galleryModelBuild(&d->model);
  // Whole pages are allocated, so 13 entries get 24 slots and galLoadPage can run over all twelve
  // cards of the last page.
  const int32_t slots = d->model.pageCount * kGalleryCards;
  d->thumbs = static_cast<GalThumb*>(uiAllocData(sizeof(GalThumb) * static_cast<size_t>(slots), "GameGalleryPage"));
  if (d->thumbs != nullptr) {
    for (int32_t i = 0; i < d->model.entryCount && i < slots; ++i) {
      const stGallery* g = d->model.entries[i];
      if (g == nullptr) continue;
      GalThumb& t = d->thumbs[i];
      t.archive = 1;
      // An emptied path tells galLoadPage to leave this card alone.
      if (!pathArchiveThumTid(g, &t.archive, t.path, sizeof t.path)) t.path[0] = '\0';
    }
  } else {
    d->model.entryCount = 0;
    d->model.pageCount = 1;
  }
  char path[64] = {};
  int32_t archive = 1;
  if (pathArchiveParts00Tid(&archive, path, sizeof path)) d->parts = gptLoadTid(archive, path, nullptr, 2, false, true, false);
  galleryEaseSet(&d->fadeColour, 1.0f);
  galleryEaseSet(&d->fadeAlpha, 1.0f);
  // Saved before any entry can be opened, since the viewer replaces these settings.
  gameCoreSaveCamera(&d->savedCamera);
  gameCoreSaveLights(&d->savedLights);
  d->step = GalStep::Open;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UiGallery";
  desc.frameType = 0;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = galleryProc;
  desc.transProc = wndTransNone;
  WndObject* frame = uiCommonCreate(&desc, d, 0);
  if (frame == nullptr) {
    QV_LOG_WARN("gallery: the window cannot be made");
    return nullptr;
  }
  // Without a lent frame the gallery makes its own, so the completion plate still shows.
  WndObject** menu = galMenuSlot(galData(frame));
  if (*menu == nullptr) {
    *menu = uiMenuFrameCreate(kGalMenuTitle, kGalMenuMode);
  } else {
    // A lent frame is only switched to the gallery's title and mode.
    uiMenuFrameSetTitle(*menu, kGalMenuTitle, false);
    uiMenuFrameSetMode(*menu, kGalMenuMode, false);
  }
  if (keyGuideSlot != nullptr && *keyGuideSlot != nullptr) {
    ifKeyAssignClear(*keyGuideSlot);
    ifKeyAssignSetHelp(*keyGuideSlot, 0);
    ifKeyAssignSetHelp(*keyGuideSlot, 5);
  }
  QV_LOG_INFO("gallery: open");
  return frame;
}

bool UiGalleryIsOpen(WndObject* frame) {
  if (frame == nullptr || galData(frame) == nullptr) return false;
  // More than a query: it feeds the window its input and so drives the steps. The owner should
  // call it once per frame; without the call the gallery stands still, and with two it would run
  // twice as fast.
  wndInput(frame, nullptr);
  return !wndIsFinished(frame);
}

WndObject* UiGalleryClose(WndObject* frame) {
  if (frame != nullptr) wndDestroy(frame);
  // The null result lets the caller clear its pointer in the same statement.
  return nullptr;
}

int32_t uiGalleryGetPage(WndObject* frame) {
  const GameGalleryData* d = galData(frame);
  return d != nullptr ? d->page : -1;
}

int32_t uiGalleryGetCursorIndex(WndObject* frame) {
  const GameGalleryData* d = galData(frame);
  return d != nullptr ? galCursorIndex(d) : -1;
}

int32_t uiGalleryGetViewerEntry(WndObject* frame) {
  const GameGalleryData* d = galData(frame);
  // Gallery numbers start at 1, so 0 can stand for no open entry.
  return d != nullptr && d->viewerOpen ? d->viewer.number : 0;
}

float uiGalleryGetViewerScroll(WndObject* frame) {
  const GameGalleryData* d = galData(frame);
  return d != nullptr && d->viewerOpen ? d->viewer.scrollY : 0.0f;
}

bool uiGalleryGetViewerPan(WndObject* frame, float* x, float* y) {
  const GameGalleryData* d = galData(frame);
  // Only an animation can be panned in two axes; for a still picture this returns false and leaves
  // x and y unwritten.
  if (d == nullptr || !d->viewerOpen || !d->viewer.animation) return false;
  if (x != nullptr) *x = d->viewer.ma.object.origin[0];
  if (y != nullptr) *y = d->viewer.ma.object.origin[1];
  return true;
}

void galleryRegister() {
  // Starts from the hooks already set, so that those of other windows survive when the whole set
  // is written back.
  SlgBaseHooks slg = slgBaseGetHooks();
  // The base lends neither frame nor guide, so the gallery makes and closes its own.
  slg.gallery.open = [] { return UiGallery(nullptr, nullptr); };
  slg.gallery.isOpen = UiGalleryIsOpen;
  slg.gallery.close = [](WndObject* w) { UiGalleryClose(w); };
  slgBaseSetHooks(slg);
  // The menu frame's completion plate shows what the gallery last stored in the save.
  UiMenuFrameHooks frame;
  frame.galleryPercent = [] { return static_cast<int32_t>(std::min<uint32_t>(dbGetCompletionRate(), 100u)); };
  uiMenuFrameSetHooks(frame);
}
