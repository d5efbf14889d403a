#pragma once
// The table holder "AdvBin": the task that keeps an event's table of prepared lines while the event
// runs. The part creates it under its own task when the event's script loads; it is settled (state
// 0 or 3) a frame after that. A script hands it a GBN table (little-endian, records of at least 36
// bytes: key, speaker, portrait file, motion, expression, name, face, voice, text) and plays one line
// by key: an "AdvBinProc" child runs the line's stages, one per frame as each finishes.
//
// The table stays the script's own bytes, never written: every field is read through the table
// reader and each text is found by its offset inside the table, so a damaged table gives empty lines
// (logged), never a read outside it.

#include <cstdint>

class GbnTable;
struct PruvTask;

// States.
constexpr uint8_t kAdvBinFresh = 0;
constexpr uint8_t kAdvBinCreated = 1;
constexpr uint8_t kAdvBinSettling = 2;
constexpr uint8_t kAdvBinReady = 3;
constexpr uint8_t kAdvBinFinished = 4;

constexpr uint32_t kAdvBinRecordBytes = 36;
constexpr int32_t kAdvBinPathSize = 64;

// One line of the table, read out of it.
struct AdvBinRecord {
  int32_t key;
  int32_t charaId;
  int32_t portrait;    // > 0: the speaker's portrait file changes
  int32_t motion;      // > 0 motion, 0 stop queued portrait motions, < 0 no change
  int32_t expression;  // >= 0 expression or face pattern
  int32_t name;        // > 0 name id, < 0 no plate, 0 as it is
  int32_t face;        // > 0 face id, 0 none, < 0 as it is
  int32_t voice;       // > 0 voice number
  const char* text;    // inside the table; "" when its offset was bad
};

// A file the holder could load a table from; nothing in the game fills it.
struct AdvBinFile {
  int32_t archive;
  char path[kAdvBinPathSize];
  struct FileLoadRequest* request;
  void* data;
  uint64_t size;
};

struct AdvBinWork {
  PruvTask* task;
  int32_t eventId;
  AdvBinFile file;
  GbnTable* table;  // null when none is held
  int32_t recordCount;
  uint8_t state;
};

// Flags of a line procedure.
constexpr uint32_t kAdvBinProcShort = 0x1;

struct AdvBinProcWork {
  uint8_t running;
  uint32_t stage;
  int32_t subStep;
  AdvBinRecord record;
  uint8_t hasRecord;
  uint32_t flags;
};

// What a line's stages do; tests record them. Members left null keep the game's own.
struct AdvBinOps {
  void (*swapPortrait)(int32_t charaId, int32_t file);
  int32_t (*motion)(int32_t* step, int32_t charaId, int32_t motion);  // 1 done, 0 again
  void (*stopMotion)(int32_t charaId);
  int32_t (*expression)(int32_t* step, int32_t charaId, int32_t expression);
  int32_t (*voice)(int32_t* step, int32_t charaId, int32_t voice);
  bool (*dungeonVoice)(int32_t charaId, int32_t voice);  // false when it cannot play
  int32_t (*line)(int32_t* step, int32_t name, int32_t face, const char* text, int32_t charaId);
  uint32_t (*playMode)();
};
void advBinSetOps(const AdvBinOps* ops);  // null: the game's own

// The task (under `parent`, or the work root for null), holding the event id; null when it could
// not be made.
PruvTask* advBinCreate(PruvTask* parent, int32_t eventId);
AdvBinWork* advBinGetWork(PruvTask* task);
// 0 while it runs, 1 when it has finished.
int32_t advBinUpdate(AdvBinWork* work);
// Takes `size` bytes of script data as the table: false (the held table stays) for null data, size
// 0, data that is not a sound GBN table, a big-endian one or records shorter than a line.
bool advBinSetTable(AdvBinWork* work, const void* data, uint32_t size);
void advBinReleaseTable(AdvBinWork* work);
// The script's hand-over: kind 1 with data only; `replace` > 0 lets the held table go first, and a
// table is taken only while none is held. True when the data became the table.
bool advBinHandOver(AdvBinWork* work, int32_t kind, const void* data, uint32_t size, int32_t replace);
bool advBinHasTable(const AdvBinWork* work);
// The first line with that key; false when there is none.
bool advBinFindRecord(const AdvBinWork* work, int32_t key, AdvBinRecord* out);
// Kind 1 starts the line's procedure under the holder; true when the key named a line (a key with no
// line starts a procedure that ends at once).
bool advBinStartProc(AdvBinWork* work, int32_t kind, int32_t key, bool shortForm);
// One frame of a procedure: 0 again next frame, 1 over, -1 no line.
int32_t advBinProcRunFull(AdvBinProcWork* proc);
int32_t advBinProcRunShort(AdvBinProcWork* proc);
// True while a line plays.
bool advBinIsBusy(PruvTask* task);
