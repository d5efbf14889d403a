/*
 * Parses lip-sync text into an array of frames, answers shape and level queries by frame or by
 * time, and runs a task that plays a voice along with its lip file. The task loads the file, waits
 * for the ready flag, starts the voice and then looks up the frame for the voice's time on each
 * run. A small ticket links the task to the running load, so either may end first. A failed load
 * still sets the ready flag, so a missing lip file costs the mouth movement and not the voice.
 */
#include "middleware/sound/MmClip.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kShapes[6] = {"  A", "  I", "  U", "  E", "  O", "SLT"};

// The characters of a line from `column` on, at most `count` of them (fewer, or none, when the line is
// shorter).
std::string columns(const char* line, size_t length, size_t column, size_t count) {
  // A short line yields an empty string, which toInt turns into 0 and which matches no shape, so
  // truncated lines need no handling of their own.
  if (column >= length) return {};
  return std::string(line + column, std::min(count, length - column));
}

// Text without leading digits gives 0. The clamp matters where long is wider than 32 bits, since
// the plain cast would then lose the high part.
int32_t toInt(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int32_t>(v);
}

void copyText(char* out, size_t capacity, const std::string& text) {
  // The capacity must be at least 1; the text is cut to leave room for the terminator.
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// What a header line holds: the text before its last ';', or the whole line without one.
std::string headerValue(const char* line, size_t length) {
  const std::string all(line, length);
  const size_t semicolon = all.find_last_of(';');
  return semicolon == std::string::npos ? all : all.substr(0, semicolon);
}

// Leaves the record with no array and a count of 0, so a repeated call does nothing and the parser
// stores no frame lines until a new array exists.
void freeFrames(LipSyncData* record) {
  if (record->frames != nullptr) mlMemory::FreeResource(record->frames);
  record->frames = nullptr;
  record->frameCount = 0;
}

}  // namespace

// The record's frame pointer must be null or a live array, since the old array is freed before
// anything is read. Memory fresh from an allocator therefore has to be zeroed first, as
// mmClipCreate and mmClipPlayStart do.
bool mmClipParse(LipSyncData* record, const char* text, size_t length) {
  if (record == nullptr) return false;
  freeFrames(record);
  std::memset(record->title, 0, sizeof record->title);
  std::memset(record->speaker, 0, sizeof record->speaker);
  std::memset(record->note, 0, sizeof record->note);
  record->rate = 0;
  record->time[0] = record->time[1] = record->time[2] = 0;
  record->ready = 0;
  // A null text is parsed as an empty one: the result is a ready record without frames, and the
  // call succeeds.
  if (text == nullptr) length = 0;

  size_t pos = 0;
  int lineNo = 0;
  int32_t count = 0;
  int32_t frame = 0;
  while (pos < length) {
    const char* line = text + pos;
    const void* nl = std::memchr(line, '\n', length - pos);
    const size_t lineLength = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - line) : length - pos;
    // Steps over the newline if there is one; a last line without it ends exactly at the length.
    pos += lineLength + (nl != nullptr ? 1 : 0);
    ++lineNo;
    if (lineNo <= 6) {
      const std::string value = headerValue(line, lineLength);
      switch (lineNo) {
        case 1: copyText(record->title, sizeof record->title, value); break;
        case 2: copyText(record->speaker, sizeof record->speaker, value); break;
        case 3: record->rate = std::strtof(value.c_str(), nullptr); break;
        case 4:
          // Two digits are read at columns 0, 3 and 6, so "12:34:56" gives 12, 34 and 56, whatever
          // the separators are.
          for (int i = 0; i < 3; ++i) record->time[i] = toInt(columns(value.c_str(), value.size(), 3 * i, 2));
          break;
        case 5: copyText(record->note, sizeof record->note, value); break;
        case 6: count = toInt(value); break;
        default: break;
      }
      // A count of zero or less allocates nothing; the frame count then stays 0 and the later
      // lines are skipped.
      if (lineNo == 6 && count > 0) {
        const size_t bytes = static_cast<size_t>(count) * sizeof(LipSyncFrame);
        record->frames = static_cast<LipSyncFrame*>(mlMemory::AllocResourceHigh(bytes, "clip_frame"));
        if (record->frames == nullptr) {
          // The record counts as ready even here, so a task waiting on the flag goes on.
          record->ready = 1;
          return false;
        }
        // If the text has fewer frame lines than its count, the remaining frames keep these zeros.
        std::memset(record->frames, 0, bytes);
        record->frameCount = count;
      }
      continue;
    }
    if (frame >= record->frameCount) continue;  // frames beyond the count are not stored
    LipSyncFrame& f = record->frames[frame++];
    // A frame line has fixed columns: the time at 0 to 7, the shape at 9 to 11, the level at 21 to
    // 25. "00:01:15   A" gives the times 0, 1 and 15 and the shape text "  A", which is shape 0.
    for (int i = 0; i < 3; ++i) f.time[i] = toInt(columns(line, lineLength, 3 * i, 2));
    const std::string shape = columns(line, lineLength, 9, 3);
    // The three characters must match a table entry exactly, leading blanks included. Unknown text
    // stays silence.
    f.shape = kLipShapeSilence;
    for (int s = 0; s < 6; ++s)
      if (shape == kShapes[s]) f.shape = s;
    f.level = toInt(columns(line, lineLength, 21, 5));
  }
  record->ready = 1;
  return true;
}

LipSyncData* mmClipCreate(const char* text, size_t length) {
  void* block = mlMemory::AllocResource(sizeof(LipSyncData), "mmClipData");
  if (block == nullptr) return nullptr;
  auto* record = static_cast<LipSyncData*>(block);
  // The parser frees the old frame array first, so the pointer must be null before the first
  // parse.
  std::memset(record, 0, sizeof *record);
  if (!mmClipParse(record, text, length)) {
    mmClipDestroy(record);
    return nullptr;
  }
  return record;
}

bool mmClipDestroy(LipSyncData* record) {
  if (record == nullptr) return false;
  freeFrames(record);
  mlMemory::FreeResource(record);
  return true;
}

int32_t mmClipFrameAt(int64_t milliseconds) {
  // At 400 ms this gives 500 / 1000 x 60 = frame 30. The limits are checked before the cast
  // because converting a float outside the int range is undefined; INT_MAX rounds up to 2^31 as a
  // float, hence the ">=".
  const float frame = (static_cast<float>(milliseconds) + 100.0f) / 1000.0f * 60.0f;
  return frame < static_cast<float>(INT_MIN) ? INT_MIN
         : frame >= static_cast<float>(INT_MAX) ? INT_MAX
                                                 : static_cast<int32_t>(frame);
}

namespace {

// The one bounds and readiness check behind the shape and level queries, so they may pass on any
// frame number, negative ones from mmClipFrameAt included.
const LipSyncFrame* frameOf(const LipSyncData* record, int32_t frame) {
  if (record == nullptr || record->ready == 0 || record->frames == nullptr || frame < 0 ||
      frame >= record->frameCount)
    return nullptr;
  return &record->frames[frame];
}

}  // namespace

int32_t mmClipGetShape(const LipSyncData* record, int32_t frame) {
  const LipSyncFrame* f = frameOf(record, frame);
  return f != nullptr ? f->shape : kLipShapeSilence;
}
int32_t mmClipGetShapeAtTime(const LipSyncData* record, int64_t milliseconds) {
  return mmClipGetShape(record, mmClipFrameAt(milliseconds));
}
int32_t mmClipGetLevel(const LipSyncData* record, int32_t frame) {
  const LipSyncFrame* f = frameOf(record, frame);
  return f != nullptr ? f->level : kLipSilentLevel;
}
int32_t mmClipGetLevelAtTime(const LipSyncData* record, int64_t milliseconds) {
  return mmClipGetLevel(record, mmClipFrameAt(milliseconds));
}

// The "ClipperVoicePlay" task --------------------------------------------------------------------------

namespace {

struct ClipWork;

// Outlives a task whose lip file is still loading: the completion finds the task gone and only frees
// the buffer.
struct ClipTicket {
  ClipWork* work = nullptr;
  void* block = nullptr;
  FileLoadRequest* request = nullptr;
};

// State 1 starts the load, 2 waits for it, 3 follows the playing voice and 0 is the end. The
// struct is made by zeroing raw memory, without a constructor, so its members must be valid when
// all their bytes are zero.
struct ClipWork {
  LipSyncData data;
  int32_t state;
  mmPlayHandle* voice;
  int32_t voiceArchive;
  char voicePath[kMmPathMax];
  int32_t voiceSlot;
  int32_t voiceKind;
  int32_t word;
  int32_t lipArchive;
  char lipPath[kMmPathMax];
  int32_t shape;
  int32_t level;
  // Set only while a lip load is under way; lipLoaded clears it.
  ClipTicket* ticket;
};

// Owns the ticket and the text buffer and frees both on each path that finds a ticket. The parse
// comes first because it reads from that buffer; afterwards the record keeps only its own copies.
int32_t lipLoaded(void* buffer, FileLoadRequest* request) {
  auto* ticket = reinterpret_cast<ClipTicket*>(fsoGetUserData(request, 0));
  if (ticket == nullptr) return 1;
  if (ClipWork* w = ticket->work) {
    // A lip file that cannot be loaded still lets the voice play.
    if (buffer == nullptr || !mmClipParse(&w->data, static_cast<const char*>(buffer),
                                          static_cast<size_t>(fsoGetLoadedSize(request))))
      w->data.ready = 1;
    w->ticket = nullptr;
  }
  mlMemory::FreeResource(ticket->block);
  delete ticket;
  return 1;
}

// Each way this can fail sets the ready flag, since state 2 of the task waits for nothing else.
void startLoad(ClipWork* w) {
  w->data.ready = 0;
  const uint64_t size = fsoGetFileSize(w->lipArchive, w->lipPath);
  // The size is passed on as a 32-bit value, so larger files are refused here.
  void* block = size > 0 && size < 0x7FFFFFFF ? mlMemory::AllocResourceHigh(static_cast<size_t>(size), w->lipPath)
                                              : nullptr;
  auto* ticket = block != nullptr ? new (std::nothrow) ClipTicket() : nullptr;
  if (ticket == nullptr) {
    if (block != nullptr) mlMemory::FreeResource(block);
    w->data.ready = 1;
    return;
  }
  ticket->work = w;
  ticket->block = block;
  w->ticket = ticket;
  FileLoadParams params;
  params.params[0] = static_cast<int32_t>(size);
  params.user[0] = reinterpret_cast<intptr_t>(ticket);
  params.callback = lipLoaded;
  // No handle slot: the manager would clear it after the completion, which frees the ticket.
  ticket->request = fsoCreateRequest(w->lipArchive, w->lipPath, block, &params, 2);
  if (ticket->request == nullptr) {
    w->ticket = nullptr;
    mlMemory::FreeResource(block);
    delete ticket;
    w->data.ready = 1;
  }
}

int clipTask(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* w = static_cast<ClipWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskCreate) return 0;
  // Cutting the ticket's link before the work is freed keeps a later completion from writing into
  // freed memory. Clearing the task's work pointer is what mmClipPlayIsDone looks for.
  if (type == kPruvTaskDestroy) {
    if (w != nullptr) {
      if (ClipTicket* t = w->ticket) {
        t->work = nullptr;
        if (t->request != nullptr) fsoRelease(t->request, false);
      }
      freeFrames(&w->data);
      mlMemory::FreeInterface(w);
      manager->SetTaskWork(task, nullptr);
    }
    return 0;
  }
  if (w == nullptr) return kPruvKill;
  switch (w->state) {
    case 1:
      startLoad(w);
      w->state = 2;
      return kPruvRunChildren;
    case 2:
      // The voice starts only once the lip data is settled, so its first frames already have
      // shapes.
      if (w->data.ready != 1) return kPruvRunChildren;
      w->voice = mmVoicePlay(w->voiceArchive, w->voicePath, w->voiceSlot, w->voiceKind, w->word);
      // Without a voice there is nothing to follow, so the task leaves the switch and ends in the
      // same run.
      w->state = w->voice != nullptr ? 3 : 0;
      if (w->state != 0) return kPruvRunChildren;
      break;
    case 3:
      if (mmVoiceIsPlaying(w->voiceSlot) != 0) {
        const int64_t t = mmVoiceGetTime(w->voice);
        // Until the voice reports a time above 0, the shape and level stay as they were, at first
        // silence and 0.
        if (t > 0) {
          w->shape = mmClipGetShapeAtTime(&w->data, t);
          w->level = mmClipGetLevelAtTime(&w->data, t);
        }
        return kPruvRunChildren;
      }
      w->state = 0;
      break;
    default:
      break;
  }
  w->shape = kLipShapeSilence;
  w->level = 0;
  return kPruvKill;
}

}  // namespace

PruvTask* mmClipPlayStart(int32_t voiceArchive, const char* voicePath, int32_t lipArchive, const char* lipPath,
                          int32_t voiceSlot, int32_t voiceKind, int32_t word) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr || voicePath == nullptr || lipPath == nullptr) return nullptr;
  auto* w = static_cast<ClipWork*>(mlMemory::AllocInterface(sizeof(ClipWork), "ClipperVoicePlay"));
  if (w == nullptr) return nullptr;
  std::memset(w, 0, sizeof *w);
  w->state = 1;
  w->voiceArchive = voiceArchive;
  // Both paths are copied into the work, because the load and the voice start happen in later runs
  // of the task.
  mmCopyPath(w->voicePath, kMmPathMax, voicePath);
  w->lipArchive = lipArchive;
  mmCopyPath(w->lipPath, kMmPathMax, lipPath);
  w->voiceSlot = voiceSlot;
  w->voiceKind = voiceKind;
  w->word = word;
  w->shape = kLipShapeSilence;
  PruvTask* task = manager->CreateTask(gtfWork(), 0, "ClipperVoicePlay", 0, 0, clipTask, w);
  // Once the task exists, the destroy branch of clipTask owns the work; only a failed creation
  // leaves it to be freed here.
  if (task == nullptr) mlMemory::FreeInterface(w);
  return task;
}

int32_t mmClipPlayGetShape(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  const auto* w = task != nullptr && manager != nullptr ? static_cast<ClipWork*>(manager->GetTaskWork(task)) : nullptr;
  return w != nullptr ? w->shape : kLipShapeSilence;
}

int32_t mmClipPlayGetLevel(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  const auto* w = task != nullptr && manager != nullptr ? static_cast<ClipWork*>(manager->GetTaskWork(task)) : nullptr;
  return w != nullptr ? w->level : kLipSilentLevel;
}

// A finished task is known by its cleared work pointer. A null task or an absent manager counts as
// not done.
bool mmClipPlayIsDone(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (task == nullptr || manager == nullptr) return false;
  return manager->GetTaskWork(task) == nullptr;
}
