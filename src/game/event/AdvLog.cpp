#include "game/event/AdvLog.h"

#include <cstring>

#include "ui/core/Wnd.h"

namespace {

void advLogCopyText(char* out, size_t size, const char* text) {
  if (text == nullptr) text = "";
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void advLogDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

}  // namespace

void advLogEntryClear(AdvLogEntry* entry) {
  if (entry == nullptr) return;
  entry->text[0] = '\0';
  entry->name[0] = '\0';
  for (AdvLogVoice& v : entry->voices) v = AdvLogVoice{0, -1};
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
  for (AdvLogLine& line : work->lines) {
    advLogDestroyWindow(line.body);
    advLogDestroyWindow(line.name);
  }
  if (work->keyGuide != nullptr && wndIsAlive(work->keyGuide)) wndClose(work->keyGuide);
  work->keyGuide = nullptr;
  advLogDestroyWindow(work->backdrop);
  work->cursor = 0;
}

void advLogRelease(AdvLogWork* work) {
  if (work == nullptr) return;
  advLogDestroyWindows(work);
  advLogClearEntries(work->entries);
}

bool advLogIsOpen(const AdvLogWork* work) { return work != nullptr && work->backdrop != nullptr; }

AdvLogEntry* advLogAppend(AdvLogEntry* entries, const char* text, const char* name) {
  if (entries == nullptr) return nullptr;
  std::memmove(&entries[1], &entries[0], sizeof(AdvLogEntry) * (kAdvLogEntries - 1));
  AdvLogEntry* e = &entries[0];
  advLogEntryClear(e);
  advLogCopyText(e->text, sizeof e->text, text);
  advLogCopyText(e->name, sizeof e->name, name);
  return e;
}
