/*
 * Keeps a history of event lines and runs the window that browses it. Voices are staged while a
 * line is prepared, then advLogCommitLine stores them with the text in entry 0 of a newest-first
 * array. advLogStep drives the window once a frame: its first call builds the backdrop and the
 * nearby lines, later calls move the tweens, start a pending replay and read input. Only lines
 * near the screen have windows, and a body shows its entry's text in place, so windows must close
 * before entries change. The backdrop pointer doubles as the open flag.
 */
#include "game/event/AdvLog.h"

#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSystem.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"

namespace {

// Takes the pointer by reference so the caller's copy is cleared too. A window that has already
// died is only forgotten, not destroyed again.
void advLogDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

constexpr int32_t kAdvLogFrame = 5;
constexpr float kAdvLogCentreY = 272.0f;
// The limits lie half a screen height (272) outside the 544-high screen: 0 - 272 and 544 + 272. A
// line keeps its window until its centre passes one of them.
constexpr float kAdvLogTop = -272.0f;
constexpr float kAdvLogBottom = 816.0f;
constexpr float kAdvLogMoveSeconds = 0.2f;
constexpr uint32_t kAdvLogKey = 0x1000;
constexpr uint32_t kAdvLogUp = 0x10;
constexpr uint32_t kAdvLogDown = 0x40;
constexpr int32_t kAdvVoiceKindEvent = 1;

float advLogBorderH() {
  float h = 0.0f;
  wndGetFrameBorderSize(kAdvLogFrame, &h, nullptr);
  return h;
}

float advLogBorderV() {
  float v = 0.0f;
  wndGetFrameBorderSize(kAdvLogFrame, nullptr, &v);
  return v;
}

bool advLogInView(float y) { return y > kAdvLogTop && y < kAdvLogBottom; }

void advLogLineClose(AdvLogLine* line) {
  // The body shows the entry's text in place: its pointer goes before the window.
  if (line->body != nullptr && wndIsAlive(line->body)) wndSetTextString(line->body, nullptr);
  advLogDestroyWindow(line->body);
  advLogDestroyWindow(line->name);
}

void advLogTextLook(WndObject* win, float cellW, float cellH) {
  wndSetFontF(win, 0, cellW, cellH);
  wndSetTextSpacing(win, 0.0f, 0.0f);
  wndSetLetterInterval(win, 0);
  wndSetTextColour(win, 7);
  wndSetKerning(win, true);
  wndSetTextClip(win, true);
  wndSetEdging(win, false);
  wndSetShadow(win, false);
}

WndObject* advLogBodyCreate(const char* text, float height) {
  const int32_t chars = kernelGetLanguage() == 1 ? 26 : 25;
  WndCreateDesc d;
  wndDescInit(&d);
  d.name = "AdvLogWndBody";
  d.style = kWndStyleCentreY;
  d.frameType = kAdvLogFrame;
  d.w = static_cast<float>(chars) * 20.0f + advLogBorderH();
  d.h = height;
  d.transProc = wndDefTransition;
  WndObject* win = wndCreate(&d);
  if (win == nullptr) return nullptr;
  advLogTextLook(win, 20.0f, 24.0f);
  wndSetText(win, text, 0.0f, 0.0f, nullptr);
  return win;
}

WndObject* advLogNameCreate(const char* name, float x, float y) {
  WndCreateDesc d;
  wndDescInit(&d);
  d.name = "AdvLogWndName";
  d.style = kWndStyleAutoWidth | kWndStyleAutoHeight;
  d.frameType = kAdvLogFrame;
  d.x = x;
  d.y = y;
  d.transProc = wndDefTransition;
  WndObject* win = wndCreate(&d);
  if (win == nullptr) return nullptr;
  advLogTextLook(win, 18.0f, 22.0f);
  wndSetText(win, name, 0.0f, 0.0f, nullptr);
  return win;
}

void advLogLinePlace(AdvLogLine* line, float x, float y) {
  if (line->body != nullptr) wndSetPos(line->body, x, y, false);
  if (line->name != nullptr) {
    float w = 0.0f, h = 0.0f;
    // The name window sizes itself to its text, so its height has to be read back before it can
    // sit above the body. With y 272, a vertical border of 20 and a name 40 high, its top is 272 -
    // 40 - 40 - 5 = 187.
    wndGetSize(line->name, &w, &h);
    wndSetPos(line->name, x, y - h - (advLogBorderV() + 60.0f) / 2.0f - 5.0f, false);
  }
}

void advLogLineOpen(AdvLogLine* line, AdvLogEntry* entry, float height, float x, float y) {
  // An existing body means the line is already open, and its running tweens must not be reset. If
  // creating the body failed, the pointer stays null and a later call tries again.
  if (line->body != nullptr) return;
  line->body = advLogBodyCreate(entry->text, height);
  advTweenInit(&line->x, x);
  advTweenInit(&line->y, y);
  if (line->name == nullptr && entry->name[0] != '\0') line->name = advLogNameCreate(entry->name, x, y);
  advLogLinePlace(line, x, y);
}

WndObject* advLogBackdropCreate(AdvLogWork* work) {
  WndCreateDesc d;
  wndDescInit(&d);
  d.style = kWndStyleCentreX | kWndStyleCentreY;
  d.frameType = 0;
  d.x = 480.0f;
  d.y = 272.0f;
  d.w = 960.0f;
  d.h = 544.0f;
  d.proc = advBlackCoverProc;
  d.transProc = wndDefTransition;
  WndObject* win = wndCreate(&d);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, work);
  wndSetAlpha(win, 0.75f);
  return win;
}

// The id test comes first, so an empty voice pair (id 0 or less) never reaches the path lookup,
// and the cast to unsigned only sees positive values.
bool advLogVoicePath(int32_t id, int32_t* archive, char* path, int32_t size) {
  return id > 0 && pathVoiceEventAt9(static_cast<uint32_t>(id), archive, path, size);
}

bool advLogVoiceExists(int32_t id) {
  char path[96];
  int32_t archive = 0;
  return advLogVoicePath(id, &archive, path, sizeof path) && advServices().fileSize(archive, path) > 0;
}

}  // namespace

int32_t advBlackCoverProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  // The cover draws itself on this one message and answers 0 to the rest. Alpha is read at every
  // draw, so a fade on the window shows at once.
  if (msg != kWndMsgDrawAfterBack) return 0;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  SpriteDrawParam s;
  sprDrawParamInit(&s, 960.0f, 544.0f);
  s.r = s.g = s.b = 0.0f;
  s.a = wndGetAlpha(win);
  primDrawSprite(&s, x, y, 0.0f);
  return 0;
}

void advLogCopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  if (text == nullptr) text = "";
  // At most size - 1 bytes are taken, leaving room for the terminator. With size 4 and "ab"
  // followed by a three-byte character, n starts at 3 on a continuation byte, steps back to 2 on
  // the lead byte, and the result is "ab".
  size_t n = strnlen(text, size - 1);
  // A cut inside a multi-byte character drops the whole character.
  if (text[n] != '\0')
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void advLogEntryClear(AdvLogEntry* entry) {
  if (entry == nullptr) return;
  entry->text[0] = '\0';
  entry->name[0] = '\0';
  for (AdvLogVoice& v : entry->voices) v = AdvLogVoice{0, -1};
}

int32_t advLogStageVoice(AdvLogEntry* staged, int32_t voice) {
  if (staged == nullptr) return -1;
  // The whole entry is searched for the id before a free pair is looked for, so a voice is never
  // stored twice. An id below 1 marks a free pair.
  for (const AdvLogVoice& v : staged->voices)
    if (v.id == voice) return 0;
  for (AdvLogVoice& v : staged->voices) {
    if (v.id >= 1) continue;
    v = AdvLogVoice{voice, -1};
    return 1;
  }
  return -1;
}

void advLogClearEntries(AdvLogEntry* entries) {
  if (entries == nullptr) return;
  for (int32_t i = 0; i < kAdvLogEntries; ++i) advLogEntryClear(&entries[i]);
}

void advLogInit(AdvLogWork* work) {
  if (work == nullptr) return;
  work->backdrop = nullptr;
  work->keyGuide = nullptr;
  advLogClearEntries(work->entries);
  for (AdvLogLine& line : work->lines) line = AdvLogLine{};
  advLogEntryClear(&work->staged);
  work->cursor = 0;
  work->replayRequest = -1;
}

void advLogDestroyWindows(AdvLogWork* work) {
  if (work == nullptr) return;
  // Lines go before the backdrop, and clearing the backdrop is what makes advLogIsOpen false. The
  // cursor returns to the newest line for the next opening.
  for (AdvLogLine& line : work->lines) advLogLineClose(&line);
  if (work->keyGuide != nullptr && wndIsAlive(work->keyGuide)) wndClose(work->keyGuide);
  work->keyGuide = nullptr;
  advLogDestroyWindow(work->backdrop);
  work->cursor = 0;
}

void advLogRelease(AdvLogWork* work) {
  if (work == nullptr) return;
  // The windows go first because the bodies still point at the text that is emptied next.
  advLogDestroyWindows(work);
  advLogClearEntries(work->entries);
}

bool advLogIsOpen(const AdvLogWork* work) { return work != nullptr && work->backdrop != nullptr; }

// The array must hold kAdvLogEntries entries. Neither string may point into entry 0, which is
// cleared before the copies are made.
AdvLogEntry* advLogAppend(AdvLogEntry* entries, const char* text, const char* name) {
  if (entries == nullptr) return nullptr;
  // Source and destination overlap by all but one entry, hence memmove. Entries 0 to 48 move to 1
  // to 49, which overwrites the oldest.
  std::memmove(&entries[1], &entries[0], sizeof(AdvLogEntry) * (kAdvLogEntries - 1));
  AdvLogEntry* e = &entries[0];
  advLogEntryClear(e);
  advLogCopyText(e->text, sizeof e->text, text);
  advLogCopyText(e->name, sizeof e->name, name);
  return e;
}

void advLogCommitLine(AdvLogWork* work, const char* text, const char* name) {
  if (work == nullptr) return;
  AdvLogEntry* e = advLogAppend(work->entries, text, name);
  // Only the ids are taken over. The slots stay at -1 from advLogAppend, since a slot records
  // playback started from the backlog.
  for (int32_t i = 0; i < kAdvLogVoices; ++i) e->voices[i].id = work->staged.voices[i].id;
  advLogEntryClear(&work->staged);
}

bool advLogStopVoices(AdvLogEntry* entries, bool forget) {
  if (entries == nullptr) return false;
  bool playing = false;
  for (int32_t i = 0; i < kAdvLogEntries; ++i) {
    for (AdvLogVoice& v : entries[i].voices) {
      if (v.slot < 0) continue;
      // A slot outside the range 0 to 3 is dropped without a call to the sound side.
      if (v.slot >= kAdvLogVoices) {
        v.slot = -1;
        continue;
      }
      mmVoiceStop(0, v.slot);
      // A voice may still count as playing right after its stop. Without forget its slot is kept,
      // so a later call can ask again; this is how advLogStep waits for silence.
      if (mmVoiceIsPlaying(v.slot) >= 1) {
        playing = true;
        if (!forget) continue;
      }
      v.slot = -1;
    }
  }
  return playing;
}

void advLogPlayVoices(AdvLogEntry* entry) {
  if (entry == nullptr) return;
  for (AdvLogVoice& v : entry->voices) {
    char path[96];
    int32_t archive = 0;
    if (!advLogVoicePath(v.id, &archive, path, sizeof path) || advServices().fileSize(archive, path) == 0) continue;
    // The slot is stored in the entry so that advLogStopVoices can find the voice later. With no
    // free slot it becomes -1 and the voice is left out.
    v.slot = advFindFreeVoiceSlot();
    if (v.slot >= 0) mmVoicePlay(archive, path, v.slot, kAdvVoiceKindEvent, 0);
  }
}

bool advLogEntryHasVoice(const AdvLogEntry* entry) {
  if (entry == nullptr) return false;
  for (const AdvLogVoice& v : entry->voices)
    if (advLogVoiceExists(v.id)) return true;
  return false;
}

void advLogKeyGuideRefresh(AdvLogWork* work) {
  if (work == nullptr || work->cursor < 0 || work->cursor >= kAdvLogEntries) return;
  ifKeyAssignClear(work->keyGuide);
  // The test looks up files, so the guide is refreshed only when the window is built and when the
  // cursor moves, not every frame.
  if (advLogEntryHasVoice(&work->entries[work->cursor])) ifKeyAssignSetHelp(work->keyGuide, 3);
  ifKeyAssignSetHelp(work->keyGuide, 13);
  ifKeyAssignSetHelp(work->keyGuide, 5);
}

void advLogClose(AdvLogWork* work) {
  if (work == nullptr) return;
  advLogStopVoices(work->entries, true);
  advLogDestroyWindows(work);
  work->replayRequest = -1;
}

AdvLogLayout advLogLayout() {
  AdvLogLayout l{};
  const int32_t chars = kernelGetLanguage() == 2 ? 25 : 26;
  l.width = static_cast<float>(chars) * 20.0f + advLogBorderH();
  // With a vertical border of 20, for example, the body is 92 high and the step is 20 + 92 + 18 +
  // 4 = 134.
  l.bodyHeight = advLogBorderV() + 72.0f;
  l.lineStep = advLogBorderV() + l.bodyHeight + 18.0f + 4.0f;
  l.x = 480.0f - l.width / 2.0f - 30.0f;
  return l;
}

// Older entries stand higher. With a step of 134 and the cursor at 3, entry 3 is at 272, entry 4
// at 138 and entry 2 at 406.
float advLogEntryY(const AdvLogLayout& layout, int32_t cursor, int32_t i) {
  return kAdvLogCentreY + static_cast<float>(cursor - i) * layout.lineStep;
}

bool advLogClickRow(float x, float y, int32_t* row) {
  struct Area {
    float x0, x1, y0, y1;
    int32_t row;
  };
  // The areas are fixed screen rectangles, listed from top to bottom. The middle one starts
  // further left, as the cursor's line does. Edges do not count as hits, and row is left untouched
  // when nothing is hit.
  static constexpr Area kAreas[] = {{204, 723, 0, 49, 2},
                                    {204, 723, 90, 182, 1},
                                    {175, 694, 225, 317, 0},
                                    {204, 723, 358, 450, -1},
                                    {204, 723, 493, 585, -2}};
  bool found = false;
  for (const Area& a : kAreas) {
    if (x > a.x0 && x < a.x1 && y > a.y0 && y < a.y1) {
      *row = a.row;
      found = true;
    }
  }
  return found;
}

bool advLogStep(AdvLogWork* work) {
  if (work == nullptr) return false;
  const PadState* pad = padGet(0);
  UiMouseInput mouse;
  uiMouseReadInput(&mouse);
  const AdvLogLayout l = advLogLayout();
  auto trigger = [pad](uint32_t mask) { return pad != nullptr && padGetTrigger(pad, mask) != 0; };
  auto repeat = [pad](uint32_t mask) { return pad != nullptr && padGetRepeat(pad, mask) != 0; };

  // Closing is tested before everything else, so it also works while a replay waits for old voices
  // to stop.
  if (trigger(padCancelMask | kAdvLogKey)) {
    advLogClose(work);
    wndPlaySystemSound(2);
    return false;
  }
  // A null backdrop means the window is not built yet. If creating it fails, the next call comes
  // here again, and advLogLineOpen skips the lines that already have a body.
  if (work->backdrop == nullptr) {
    if (work->keyGuide == nullptr || !wndIsAlive(work->keyGuide)) work->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
    advLogKeyGuideRefresh(work);
    work->backdrop = advLogBackdropCreate(work);
    float y = kAdvLogCentreY;
    // The walk goes upward from the newest line and ends at the first empty entry or above the top
    // limit. With a step of 134 the lines stand at 272, 138, 4, -130 and -264; the next would be
    // at -398, so five are opened.
    for (int32_t i = 0; i < kAdvLogEntries && work->entries[i].text[0] != '\0'; ++i) {
      advLogLineOpen(&work->lines[i], &work->entries[i], l.bodyHeight, i == 0 ? l.x - 15.0f : l.x + 15.0f, y);
      y -= l.lineStep;
      if (y < kAdvLogTop) break;
    }
    return true;
  }
  // Tweens move before any early return below, so scrolling goes on while a replay waits. A line
  // that has left the limits loses its windows, but its entry stays.
  for (AdvLogLine& line : work->lines) {
    if (line.body == nullptr) continue;
    advTweenStep(&line.x);
    advTweenStep(&line.y);
    advLogLinePlace(&line, line.x.current, line.y.current);
    if (!advLogInView(line.y.current)) advLogLineClose(&line);
  }
  if (work->replayRequest >= 0) {
    // The request stays pending, and scrolling and decide are not read, until every earlier
    // backlog voice is silent. Only then does the chosen line start, so two lines never overlap.
    if (advLogStopVoices(work->entries, false)) return true;
    if (work->replayRequest < kAdvLogEntries) advLogPlayVoices(&work->entries[work->replayRequest]);
    work->replayRequest = -1;
  }
  int32_t cursor = work->cursor;
  // Up moves to an older entry. At either end of the list the call returns with the cursor, the
  // sound and the guide unchanged.
  if (repeat(kAdvLogUp) || trigger(kAdvLogUp) || mouse.wheel < 0) {
    cursor = work->cursor + 1;
    if (cursor >= kAdvLogEntries || work->entries[cursor].text[0] == '\0') return true;
  } else if (repeat(kAdvLogDown) || trigger(kAdvLogDown) || mouse.wheel > 0) {
    cursor = work->cursor - 1;
    if (cursor < 0) return true;
  }
  if (cursor != work->cursor) {
    work->cursor = cursor;
    for (int32_t i = 0; i < kAdvLogEntries; ++i) {
      const float x = i == cursor ? l.x - 15.0f : l.x + 15.0f;
      const float y = advLogEntryY(l, cursor, i);
      AdvLogLine& line = work->lines[i];
      // A line that comes into view enters from one step above its place.
      if (advLogInView(y) && work->entries[i].text[0] != '\0')
        advLogLineOpen(&line, &work->entries[i], l.bodyHeight, x, y - l.lineStep);
      if (line.body != nullptr) {
        advTweenStart(&line.x, x, kAdvLogMoveSeconds);
        advTweenStart(&line.y, y, kAdvLogMoveSeconds);
      }
    }
    wndPlaySystemSound(3);
    advLogKeyGuideRefresh(work);
  }
  if (trigger(padDecideMask)) {
    advLogStopVoices(work->entries, false);
    // Decide only leaves a request; the next call starts the voices once the old ones have
    // stopped.
    work->replayRequest = work->cursor;
    return true;
  }
  if ((mouse.bits & padDecideMask) != 0) {
    int32_t row = 0;
    if (advLogClickRow(mouse.x, mouse.y, &row)) {
      // A click replays the row without moving the cursor. With the cursor at 4, the top row (+2)
      // picks entry 6; rows outside the list or without text are ignored.
      const int32_t target = work->cursor + row;
      if (target >= 0 && target < kAdvLogEntries && work->entries[target].text[0] != '\0') work->replayRequest = target;
    }
  }
  return true;
}
