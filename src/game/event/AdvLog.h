#pragma once
// The backlog's records: the last 50 lines of event text with their speakers and voices, kept in the
// persistent event system so they outlive every event (entry 0 is the newest line, 49 the oldest).
// The backlog window that shows them comes with the event windows; here are the records and the
// operations the event runtime needs of them.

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
// No windows, empty entries and lines, replay request -1.
void advLogInit(AdvLogWork* work);
// Windows destroyed and entries emptied.
void advLogRelease(AdvLogWork* work);
// The backlog window's windows destroyed; the entries stay.
void advLogDestroyWindows(AdvLogWork* work);
bool advLogIsOpen(const AdvLogWork* work);
// Rotates the entries one place toward the old end (the oldest drops out) and puts the line into
// entry 0, each text cut to what its field holds. Returns entry 0.
AdvLogEntry* advLogAppend(AdvLogEntry* entries, const char* text, const char* name);
