#include "game/event/AdvBin.h"

#include <cstring>
#include <new>

#include "base/Log.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/gbn/Gbn.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kAdvBinName = "AdvBin";
constexpr const char* kAdvBinProcName = "AdvBinProc";
constexpr uint32_t kAdvBinTextField = 32;

// ---- The game's own stage operations ----

void advBinSwapPortrait(int32_t id, int32_t file) { advCharaMpSwapById(id, file); }
int32_t advBinMotion(int32_t* step, int32_t id, int32_t motion) { return advCharaMotion(step, id, motion, 0, 0); }
int32_t advBinExpression(int32_t* step, int32_t id, int32_t e) { return advCharaExpression(step, id, e); }
int32_t advBinVoice(int32_t* step, int32_t id, int32_t voice) { return advCharaVoiceById(step, id, voice); }
int32_t advBinLine(int32_t* step, int32_t name, int32_t face, const char* text, int32_t id) {
  return advTalkLine(step, 1, name, face, text, id);
}
uint32_t advBinPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

AdvBinOps advBinDefaults() {
  return AdvBinOps{advBinSwapPortrait, advBinMotion,     advCharaMpStopMotion, advBinExpression,
                   advBinVoice,        advDungeonPlayVoice, advBinLine,        advBinPlayMode};
}

AdvBinOps g_advBinOps = advBinDefaults();

void advBinFileRelease(AdvBinFile* file) {
  if (file->request != nullptr) {
    for (int32_t w = 0; w < 4; ++w) fsoSetUserData(file->request, w, 0);
    fsoRelease(file->request, false);
  }
  if (file->data != nullptr) mlMemory::FreeResource(file->data);
  file->request = nullptr;
  file->data = nullptr;
  file->size = 0;
}

void advBinReset(AdvBinWork* w) {
  std::memset(static_cast<void*>(w), 0, sizeof(AdvBinWork));
}

bool advBinLive(PruvTaskManager* m, PruvTask* t) { return m != nullptr && t != nullptr && m->Owns(t) && !m->IsDead(t); }

int advBinProcTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterface(sizeof(AdvBinProcWork), kAdvBinProcName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for a line procedure");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvBinProcWork));
    manager->SetTaskWork(task, block);
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvBinProcWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w != nullptr) mlMemory::FreeInterface(w);
    return kPruvRunChildren;
  }
  if (w == nullptr || w->running != 1) return kPruvKill;
  const int32_t r = (w->flags & kAdvBinProcShort) != 0 ? advBinProcRunShort(w) : advBinProcRunFull(w);
  if (r == 0) return kPruvRunChildren;
  w->running = 0;
  return kPruvKill;
}

int advBinTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterface(sizeof(AdvBinWork), kAdvBinName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the table holder");
      return kPruvKill;
    }
    auto* w = static_cast<AdvBinWork*>(block);
    advBinReset(w);
    w->task = task;
    manager->SetTaskWork(task, w);
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvBinWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w != nullptr) {
      advBinReleaseTable(w);  // the table's bytes stay the script's; only the reader goes
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  if (w == nullptr || advBinUpdate(w) != 0) return kPruvKill;
  return kPruvRunChildren;
}

// One stage's operation; true when it is over (the sub-step is cleared for the next one).
template <typename Op>
bool advBinStage(AdvBinProcWork* p, Op op) {
  if (op(&p->subStep) == 0) return false;
  p->subStep = 0;
  ++p->stage;
  return true;
}

// The dungeon voice of a line: tried once (unless skipping), staged for the backlog; when it cannot
// play, the speaker's own voice takes over, its step kept above 0 in the sub-step.
int32_t advBinVoiceDungeon(int32_t* step, int32_t charaId, int32_t voice) {
  if (*step == 0) {
    bool played = true;
    if ((g_advBinOps.playMode() & (kAdvPlaySkip | kAdvPlaySkipConfirmed)) == 0)
      played = g_advBinOps.dungeonVoice(charaId, voice);
    if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists())
      advLogStageVoice(&sys->log.staged, voice);
    if (played) return 1;
    *step = 1;
  }
  int32_t inner = *step - 1;
  const int32_t r = g_advBinOps.voice(&inner, charaId, voice);
  *step = inner + 1;
  return r;
}

}  // namespace

void advBinSetOps(const AdvBinOps* ops) {
  const AdvBinOps d = advBinDefaults();
  AdvBinOps o = ops != nullptr ? *ops : d;
  if (o.swapPortrait == nullptr) o.swapPortrait = d.swapPortrait;
  if (o.motion == nullptr) o.motion = d.motion;
  if (o.stopMotion == nullptr) o.stopMotion = d.stopMotion;
  if (o.expression == nullptr) o.expression = d.expression;
  if (o.voice == nullptr) o.voice = d.voice;
  if (o.dungeonVoice == nullptr) o.dungeonVoice = d.dungeonVoice;
  if (o.line == nullptr) o.line = d.line;
  if (o.playMode == nullptr) o.playMode = d.playMode;
  g_advBinOps = o;
}

PruvTask* advBinCreate(PruvTask* parent, int32_t eventId) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  PruvTask* task = manager->CreateTask(parent, 0, kAdvBinName, 0, 0, advBinTask, nullptr);
  AdvBinWork* w = advBinGetWork(task);
  if (w != nullptr && eventId != 0 && w->state == kAdvBinFresh) {
    w->eventId = eventId;
    w->state = kAdvBinCreated;
  }
  return task;
}

AdvBinWork* advBinGetWork(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (!advBinLive(manager, task)) return nullptr;
  return static_cast<AdvBinWork*>(manager->GetTaskWork(task));
}

int32_t advBinUpdate(AdvBinWork* work) {
  if (work == nullptr) return 1;
  switch (work->state) {
    case kAdvBinCreated:
      work->state = kAdvBinSettling;
      return 0;
    case kAdvBinSettling:
      if (work->file.request != nullptr) return 0;
      if (work->file.data != nullptr && work->file.size > 0 && work->file.size <= UINT32_MAX)
        advBinSetTable(work, work->file.data, static_cast<uint32_t>(work->file.size));
      work->state = kAdvBinReady;
      return 0;
    case kAdvBinFinished:
      return 1;
    default:
      return 0;
  }
}

bool advBinSetTable(AdvBinWork* work, const void* data, uint32_t size) {
  if (work == nullptr || data == nullptr || size < 1) return false;
  auto* table = new (std::nothrow) GbnTable();
  if (table == nullptr) return false;
  GbnFooter footer;
  const char* why = nullptr;
  if (gbnSetup(data, size, table, &footer) != 0) why = "is not a sound table";
  else if (!gbnIsLittleEndian(footer)) why = "is big-endian";
  else if (gbnGetRecordCount(footer) > 0 && gbnGetRecordSize(footer) < kAdvBinRecordBytes) why = "has records too short for a line";
  else if (gbnGetRecordCount(footer) > INT32_MAX) why = "has too many records";
  if (why != nullptr) {
    QV_LOG_WARN("events: a line table of %u bytes %s; it is not taken", size, why);
    delete table;
    return false;
  }
  delete work->table;
  work->table = table;
  work->recordCount = static_cast<int32_t>(gbnGetRecordCount(footer));
  return true;
}

void advBinReleaseTable(AdvBinWork* work) {
  if (work == nullptr) return;
  delete work->table;
  work->table = nullptr;
  work->recordCount = 0;
  advBinFileRelease(&work->file);
}

bool advBinHandOver(AdvBinWork* work, int32_t kind, const void* data, uint32_t size, int32_t replace) {
  if (work == nullptr || kind != 1 || data == nullptr || size == 0) return false;
  if (replace > 0) advBinReleaseTable(work);
  if (work->table != nullptr) return false;
  return advBinSetTable(work, data, size);
}

bool advBinHasTable(const AdvBinWork* work) { return work != nullptr && work->table != nullptr; }

bool advBinFindRecord(const AdvBinWork* work, int32_t key, AdvBinRecord* out) {
  if (work == nullptr || work->table == nullptr || out == nullptr) return false;
  const GbnTable& t = *work->table;
  for (int32_t i = 0; i < work->recordCount; ++i) {
    const auto n = static_cast<uint32_t>(i);
    if (t.fieldI32(n, 0, key + 1) != key) continue;
    int32_t v[8];
    for (uint32_t f = 0; f < 8; ++f) v[f] = t.fieldI32(n, f * 4, 0);
    *out = AdvBinRecord{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], t.text(n, kAdvBinTextField)};
    if (out->text == nullptr) {
      QV_LOG_WARN("events: line %d of the table has no readable text; it shows empty", key);
      out->text = "";
    }
    return true;
  }
  return false;
}

bool advBinStartProc(AdvBinWork* work, int32_t kind, int32_t key, bool shortForm) {
  PruvTaskManager* manager = gtfGetManager();
  if (work == nullptr || kind != 1 || !advBinLive(manager, work->task)) return false;
  PruvTask* task = manager->CreateTask(work->task, 0, kAdvBinProcName, 0, 0, advBinProcTask, nullptr);
  auto* p = task != nullptr ? static_cast<AdvBinProcWork*>(manager->GetTaskWork(task)) : nullptr;
  if (p == nullptr) return false;
  p->running = 1;
  p->hasRecord = advBinFindRecord(work, key, &p->record) ? 1 : 0;
  p->flags = shortForm ? kAdvBinProcShort : 0;
  if (p->hasRecord == 0) QV_LOG_WARN("events: the line table has no line %d", key);
  return p->hasRecord != 0;
}

int32_t advBinProcRunFull(AdvBinProcWork* p) {
  if (p == nullptr || p->hasRecord == 0) return -1;
  const AdvBinRecord& r = p->record;
  const AdvBinOps& o = g_advBinOps;
  for (;;) {
    switch (p->stage) {
      case 0:
        p->subStep = 0;
        ++p->stage;
        break;
      case 1:
        if (r.portrait > 0) o.swapPortrait(r.charaId, r.portrait);
        ++p->stage;
        break;
      case 2:
        if (r.motion > 0) {
          if (!advBinStage(p, [&](int32_t* s) { return o.motion(s, r.charaId, r.motion); })) return 0;
          break;
        }
        if (r.motion == 0) o.stopMotion(r.charaId);
        ++p->stage;
        break;
      case 3:
        if (r.expression >= 0) {
          if (!advBinStage(p, [&](int32_t* s) { return o.expression(s, r.charaId, r.expression); })) return 0;
          break;
        }
        ++p->stage;
        break;
      case 4:
        if (r.voice > 0) {
          if (!advBinStage(p, [&](int32_t* s) { return o.voice(s, r.charaId, r.voice); })) return 0;
          break;
        }
        ++p->stage;
        break;
      case 5:
        if (!advBinStage(p, [&](int32_t* s) { return o.line(s, r.name, r.face, r.text, r.charaId); })) return 0;
        break;
      default:
        return 1;
    }
  }
}

int32_t advBinProcRunShort(AdvBinProcWork* p) {
  if (p == nullptr || p->hasRecord == 0) return -1;
  const AdvBinRecord& r = p->record;
  const AdvBinOps& o = g_advBinOps;
  for (;;) {
    switch (p->stage) {
      case 0:
        p->subStep = 0;
        ++p->stage;
        break;
      case 1:
        if (r.voice > 0) {
          if (!advBinStage(p, [&](int32_t* s) { return advBinVoiceDungeon(s, r.charaId, r.voice); })) return 0;
          break;
        }
        ++p->stage;
        break;
      case 2:
        if (!advBinStage(p, [&](int32_t* s) { return o.line(s, r.name, r.face, r.text, r.charaId); })) return 0;
        break;
      default:
        return 1;
    }
  }
}

bool advBinIsBusy(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (!advBinLive(manager, task)) return false;
  const int n = manager->GetChildCount(task);
  for (int i = 0; i < n; ++i) {
    PruvTask* child = manager->GetChild(task, i);
    if (child != nullptr && !manager->IsDead(child)) return true;
  }
  return false;
}
