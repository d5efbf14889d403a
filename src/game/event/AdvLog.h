#pragma once
// The backlog: the last 50 lines of event text with their speakers and voices, kept in the persistent
// event system so they outlive every event (entry 0 is the newest line, 49 the oldest), and the window
// that shows them over the dimmed scene: a list that scrolls line by line around a cursor, where decide
// or a click on a row replays that line's voices.

#include <cstddef>
#include <cstdint>

#include "game/event/AdvTween.h"

struct WndObject;

constexpr int32_t kAdvLogEntries = 50;
constexpr int32_t kAdvLogTextSize = 512;
constexpr int32_t kAdvLogNameSize = 128;
constexpr int32_t kAdvLogVoices = 4;

struct AdvLogVoice {
  int32_t id;    // 0 or less: none
  int32_t slot;  // -1: not playing from the backlog
};

struct AdvLogEntry {
  char text[kAdvLogTextSize];  // with text markup, terminated
  char name[kAdvLogNameSize];  // the name plate's text; empty for no speaker
  AdvLogVoice voices[kAdvLogVoices];
};

// One line while the backlog window is open.
struct AdvLogLine {
  WndObject* body;
  WndObject* name;
  AdvTween x;
  AdvTween y;
};

struct AdvLogWork {
  WndObject* backdrop;
  WndObject* keyGuide;
  AdvLogEntry entries[kAdvLogEntries];
  AdvLogLine lines[kAdvLogEntries];
  AdvLogEntry staged;  // voice ids recorded for the line being prepared
  int32_t cursor;
  int32_t replayRequest;  // entry index, -1 none
};

// Empty text and name, every voice pair (0, -1).
void advLogEntryClear(AdvLogEntry* entry);
void advLogClearEntries(AdvLogEntry* entries);
// Records a voice of the line being prepared: 1 kept in the first free pair, 0 already there, -1
// every pair taken.
int32_t advLogStageVoice(AdvLogEntry* staged, int32_t voice);
// No windows, empty entries and lines, replay request -1.
// Window procedure of a black cover over the whole screen at the window's alpha (the backlog's and the
// settings screen's dimming).
int32_t advBlackCoverProc(WndObject* win, uint32_t msg, int32_t param, intptr_t extra);

void advLogInit(AdvLogWork* work);
// Windows destroyed and entries emptied.
void advLogRelease(AdvLogWork* work);
// The backlog window's windows destroyed; the entries stay.
void advLogDestroyWindows(AdvLogWork* work);
bool advLogIsOpen(const AdvLogWork* work);
// Rotates the entries one place toward the old end (the oldest drops out) and puts the line into
// entry 0, each text cut to what its field holds at a character boundary. Returns entry 0.
AdvLogEntry* advLogAppend(AdvLogEntry* entries, const char* text, const char* name);
// Copies at most size - 1 bytes of UTF-8 text, never splitting a character; the result is terminated.
void advLogCopyText(char* out, size_t size, const char* text);
// Appends the line with the staged voice ids, then empties the staged entry.
void advLogCommitLine(AdvLogWork* work, const char* text, const char* name);

// One frame of the open backlog (the first call builds its windows); false on the frame the player
// closes it.
bool advLogStep(AdvLogWork* work);
// Voices stopped and forgotten, windows destroyed, no replay pending.
void advLogClose(AdvLogWork* work);
// Stops every voice the backlog plays; true when one still played. Slots that still play are kept
// unless `forget`.
bool advLogStopVoices(AdvLogEntry* entries, bool forget);
void advLogPlayVoices(AdvLogEntry* entry);
// True when a voice id of the entry names a voice file that exists and is not empty.
bool advLogEntryHasVoice(const AdvLogEntry* entry);
// The key guide: help 3 (replay) only for a line with a voice, then 13 and 5.
void advLogKeyGuideRefresh(AdvLogWork* work);

// Where entry i stands with the cursor at `cursor`: target x and y.
struct AdvLogLayout {
  float width;      // placement width W
  float bodyHeight;
  float lineStep;   // S
  float x;          // X
};
AdvLogLayout advLogLayout();
float advLogEntryY(const AdvLogLayout& layout, int32_t cursor, int32_t i);
// The row (+2 .. -2) a click at (x, y) picks relative to the cursor; false for none.
bool advLogClickRow(float x, float y, int32_t* row);
