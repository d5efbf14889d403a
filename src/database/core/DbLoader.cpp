// The loader thread "SetupDataBaseCore" and the completions of the files it asks for. The thread
// queues every table part, class parameter file, level table and string file; the file manager's
// completions fill the table set on the main thread. Counters the two sides share are atomic, and
// every request is counted before it is queued, so a completion can never run ahead of its count.

#include <cinttypes>
#include <cstdio>

#include "base/Log.h"
#include "database/core/DbCoreBlock.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbCoreServices.h"
#include "platform/os/Clock.h"
#include "sources/kernel/Kernel.h"

namespace {

// All priorities, the affinity mask and the volume go to the kernel and file service unchanged.
// kPauseMicros is the wait used both between requests and in the polling loop.
constexpr int32_t kLoaderPriority = 176;
constexpr int32_t kLoaderStack = 16384;
constexpr int32_t kLoaderAffinity = 0x70000;
constexpr int32_t kTablePriority = 3;
constexpr int32_t kDatabaseVolume = 0;
constexpr uint64_t kPauseMicros = 100;

// Packs a request into one user word: kind from bit 24 up, a in bits 12 to 23, b in bits 0 to 11.
// Both a and b must lie in 0..4095, or they spill into the neighbouring field. With a = 5 and b =
// 2 the low part is 5 * 4096 + 2 = 20482. dbCoreLoadDone unpacks this layout and dbSsaRequest
// builds it by hand, so the three change together.
intptr_t pack(int32_t kind, int32_t a, int32_t b) {
  return static_cast<intptr_t>((static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(a) << 12) |
                               static_cast<uint32_t>(b));
}

// Tests one bit, since loaderState also carries the loading flag. The loader polls this between
// requests; reads it has already queued still complete on their own.
bool aborted(const DataBaseCore* db) {
  return (db->loaderState.load(std::memory_order_acquire) & kDbLoaderAbort) != 0;
}

// The file slot a request of that kind fills, or null (string files and animations have none).
DbFileSlot* slotOf(DataBaseCore* db, int32_t kind, int32_t a, int32_t b) {
  DbTableSet& s = db->tables;
  switch (kind) {
    case kDbLoadTablePart:
      // The cast turns a negative b into a huge number, so one comparison rejects both ends of the
      // range.
      return a < kDbTableCount && static_cast<uint32_t>(b) < s.tables[a].partCount ? &s.tables[a].parts[b] : nullptr;
    case kDbLoadLevelUp: return &s.levelUp[a];
    case kDbLoadLevelCap: return &s.levelCaps[a].parts[b];
    case kDbLoadClassParam: return &s.classParams[a];
    case kDbLoadClassParamPart: return &s.classParamSets[a].parts[b];
    default: return nullptr;
  }
}

// Counts a request before it is queued (and takes the count back when it cannot be).
void markPending(DataBaseCore* db, int32_t kind, int32_t a, int32_t b, bool on) {
  // An index maps to bit a & 31. Classes spread over several words chosen by a >> 5, so class 37
  // is bit 5 of word 1; levels and string files have a single word each and so room for indices
  // 0..31.
  const uint32_t bit = 1u << (a & 31);
  std::atomic<uint32_t>* word = nullptr;
  switch (kind) {
    case kDbLoadTablePart: {
      DbFileSlot* slot = slotOf(db, kind, a, b);
      // Bit 0 of a part's state means its read is outstanding. The or/and pair leaves the other
      // bits as they are.
      if (on)
        slot->state.fetch_or(1u, std::memory_order_acq_rel);
      else
        slot->state.fetch_and(~1u, std::memory_order_acq_rel);
      break;
    }
    case kDbLoadLevelUp: word = &db->levelPending; break;
    case kDbLoadClassParam: word = &db->classPending[a >> 5]; break;
    case kDbLoadStrings: word = &db->stringPending; break;
    // Level cap and class parameter parts have no bit of their own and show only in the total.
    default: break;
  }
  if (word != nullptr) {
    if (on)
      word->fetch_or(bit, std::memory_order_acq_rel);
    else
      word->fetch_and(~bit, std::memory_order_acq_rel);
  }
  // The total changes after the bit, so whoever sees it reach 0 also sees the bits cleared.
  if (on)
    db->pending.fetch_add(1, std::memory_order_acq_rel);
  else
    db->pending.fetch_sub(1, std::memory_order_acq_rel);
}

// Asks for "/database/<name>": false (nothing queued) when the file is absent or cannot be queued.
bool requestFile(DataBaseCore* db, const char* name, int32_t kind, int32_t a, int32_t b, FileLoadRequest** handle) {
  char path[128];
  // snprintf returns the length it wanted, so a name that would be cut off is refused instead of
  // asking for a different file. The prefix takes 10 characters, which leaves 117 for the name.
  if (std::snprintf(path, sizeof path, "/database/%s", name) >= static_cast<int>(sizeof path)) return false;
  const DbCoreFiles& files = dbCoreFiles();
  const uint64_t size = files.fileSize(kDatabaseVolume, path);
  if (size == 0) return false;
  void* buffer = files.allocBuffer(size, name);
  if (buffer == nullptr) {
    QV_LOG_ERROR("database: no memory for %s (%" PRIu64 " bytes); it is left out", path, size);
    return false;
  }
  markPending(db, kind, a, b, true);
  // The buffer travels in the user words because the completion gets null data on failure and must
  // still free it. The generation lets it recognise a read queued for an earlier block.
  const intptr_t user[3] = {pack(kind, a, b), reinterpret_cast<intptr_t>(buffer), static_cast<intptr_t>(db->generation)};
  if (!files.load(handle, kDatabaseVolume, path, buffer, size, kTablePriority, dbCoreLoadDone, user)) {
    QV_LOG_WARN("database: %s could not be queued; it is left out", path);
    // A refused read gets no completion, so the count and the buffer are given back here. A count
    // left behind would keep runLoader waiting until an abort.
    markPending(db, kind, a, b, false);
    files.freeBuffer(buffer);
    return false;
  }
  return true;
}

void pause() { platform::os::sleepMicros(kPauseMicros); }

void requestCapSet(DataBaseCore* db, DbLevelCapSet& set, int32_t kind, int32_t n, const char* format) {
  // Reset before the first request, because a completion may run on the main thread while this
  // loop is still queueing. Parts that are absent are simply skipped.
  set.loadedCount = 0;
  set.highestPart = 0;
  for (int32_t part = 0; part < kDbLevelCapParts; ++part) {
    char name[64];
    // Level caps number their parts 01..03, class parameter sets 00..02.
    std::snprintf(name, sizeof name, format, kind == kDbLoadLevelCap ? n + 1 : n,
                  kind == kDbLoadLevelCap ? part + 1 : part);
    requestFile(db, name, kind, n, part, &set.parts[part].request);
  }
}

// Queues in a fixed order: tables, then class files, level files and strings, posting stage bits
// for dbCorePump on the way. An abort ends it at the next check without posting further stages.
void runLoader(DataBaseCore* db) {
  DbTableSet& set = db->tables;
  for (int32_t t = 0; t < kDbTableCount && !aborted(db); ++t) {
    set.prepareTable(t);
    const DbTableDef* def = dbTableDef(t);
    // Part 0 is the plain file and the extra parts follow, hence the <=: extraParts = 2 asks for
    // the plain name, then 01 and 02.
    for (uint32_t part = 0; part <= def->extraParts && !aborted(db); ++part) {
      DbFileSlot& slot = set.tables[t].parts[part];
      // Cleared before requestFile sets the outstanding bit; the other way round would wipe it.
      slot.state.store(0, std::memory_order_release);
      char name[64];
      if (part == 0)
        std::snprintf(name, sizeof name, "%s.gbin", def->name);
      else
        std::snprintf(name, sizeof name, "%s%02u.gbin", def->name, part);
      // Only a read that was really queued costs a pause; absent files are passed over at once.
      if (requestFile(db, name, kDbLoadTablePart, t, static_cast<int32_t>(part), &slot.request)) pause();
    }
  }

  // The class requests read the class header table, so every table completion must be in first.
  while (!aborted(db) && db->pending.load(std::memory_order_acquire) != 0) pause();

  const DbTable& headers = set.tables[kDbClassHeader];
  for (int32_t c = 1; c < kDbClassSlots && !aborted(db); ++c) {
    // The index may be shorter than the class range or have gaps, so the size is checked before
    // the element is read. A class without a header row gets no requests.
    if (static_cast<size_t>(c) >= headers.index.size() || headers.index[static_cast<size_t>(c)] == nullptr) continue;
    char name[64];
    std::snprintf(name, sizeof name, "stClassParameter%03d.gbin", c);
    requestFile(db, name, kDbLoadClassParam, c, 0, &set.classParams[c].request);
    requestCapSet(db, set.classParamSets[c], kDbLoadClassParamPart, c, "stClassParameter%03d%02d.gbin");
    pause();
  }

  for (int32_t n = 0; n < kDbLevelTablesLoaded && !aborted(db); ++n) {
    char name[64];
    // File numbers start at 1 and slots at 0: slot 0 reads stCharaLevelUp01.gbin.
    std::snprintf(name, sizeof name, "stCharaLevelUp%02d.gbin", n + 1);
    requestFile(db, name, kDbLoadLevelUp, n, 0, &set.levelUp[n].request);
    requestCapSet(db, set.levelCaps[n], kDbLoadLevelCap, n, "stLvCap%02d%02d.gbin");
    pause();
  }
  if (aborted(db)) return;
  // Posted once the requests are queued, not when they have arrived; db->pending tells about
  // arrival.
  db->stagesPosted.fetch_or(kDbStageFaces, std::memory_order_acq_rel);

  for (int32_t k = 0; k < kDbStringFileCount && !aborted(db); ++k)
    requestFile(db, dbStringFileName(k), kDbLoadStrings, k, 0, &set.strings[k].request);
  if (aborted(db)) return;
  db->stagesPosted.fetch_or(kDbStageCommon, std::memory_order_acq_rel);
  db->stagesPosted.fetch_or(kDbStageRest, std::memory_order_acq_rel);
}

int32_t loaderEntry(uint32_t argSize, void* argBlock) {
  if (argSize != sizeof(DataBaseCore*) || argBlock == nullptr) return 1;
  DataBaseCore* db = *static_cast<DataBaseCore**>(argBlock);
  if (db->loaderState.load(std::memory_order_acquire) != 0) runLoader(db);
  // Zero means the thread has finished queueing. Reads may still be on their way and are counted
  // in db->pending.
  db->loaderState.store(0, std::memory_order_release);
  return 0;
}

}  // namespace

bool dbLoaderStart(DataBaseCore* db) {
  // Set before the thread exists: loaderEntry does nothing when it finds 0, and a fast thread
  // could store its final 0 before a later store here, leaving the state at loading for good.
  db->loaderState.store(kDbLoaderLoading, std::memory_order_release);
  db->loaderThread = kernelCreateThread("SetupDataBaseCore", loaderEntry, kLoaderPriority, kLoaderStack, 0,
                                        kLoaderAffinity, nullptr);
  if (db->loaderThread >= 0 && kernelStartThread(db->loaderThread, sizeof db, &db) == 0) return true;
  // Nothing would ever finish loading: go on with an empty database instead of waiting forever.
  QV_LOG_ERROR("database: the loader thread could not be started; the game data stays empty");
  db->loaderThread = -1;
  db->loaderState.store(0, std::memory_order_release);
  return false;
}

// Finds the current block, checks the generation, unpacks the request and hands the buffer to the
// table set. When an add call returns true the set owns the buffer; otherwise it is freed here.
void dbCoreLoadDone(void* data, uint64_t size, const intptr_t user[3]) {
  const DbCoreFiles& files = dbCoreFiles();
  auto* buffer = reinterpret_cast<uint8_t*>(user[1]);
  DataBaseCore* db = dbCore();
  if (db == nullptr || db->generation != static_cast<uint32_t>(user[2])) {
    // A read that outlived the block that asked for it.
    files.freeBuffer(buffer);
    // The counters stay untouched, since the current block never counted this read.
    return;
  }
  const auto word = static_cast<uint32_t>(user[0]);
  const auto kind = static_cast<int32_t>(word >> 24);
  const auto a = static_cast<int32_t>((word >> 12) & 0xfff);
  const auto b = static_cast<int32_t>(word & 0xfff);
  DbTableSet& set = db->tables;
  // A failed or cancelled read skips the add call but still reaches markPending, so it cannot hold
  // up the loader.
  const bool arrived = data != nullptr;
  bool kept = false;
  switch (kind) {
    case kDbLoadTablePart: kept = arrived && set.addTablePart(a, static_cast<uint32_t>(b), buffer, size); break;
    case kDbLoadLevelUp: kept = arrived && set.addLevelUp(a, buffer, size); break;
    case kDbLoadLevelCap: kept = arrived && set.addLevelCapPart(a, static_cast<uint32_t>(b), buffer, size); break;
    case kDbLoadClassParam: kept = arrived && set.addClassParam(a, buffer, size); break;
    case kDbLoadClassParamPart:
      kept = arrived && set.addClassParamPart(a, static_cast<uint32_t>(b), buffer, size);
      break;
    case kDbLoadStrings: kept = arrived && set.addStrings(a, buffer, size); break;
    case kDbLoadSsa: {
      // For animations a picks the player (0 the menu circle, otherwise the cursor) and b is the
      // bank.
      DbSharedAnim& anim = a == 0 ? db->menuCircle : db->cursor;
      if (arrived && anim.player != nullptr) {
        if (dbAnimHooks().loadBank == nullptr)
          dbHookMissing("the sprite-animation players");
        else if (dbAnimHooks().loadBank(anim.player, b, buffer, size))
          ++db->animsLoaded;
        else
          QV_LOG_WARN("database: the %s animation does not parse; it stays empty", a == 0 ? "menu-circle" : "cursor");
      }
      // Freed whether or not the bank was accepted, so loadBank must be finished with the data
      // when it returns.
      files.freeBuffer(buffer);
      // Leaves before markPending because dbSsaRequest never counted this read; subtracting here
      // would take the total below the reads still outstanding.
      return;
    }
    default: break;
  }
  if (!kept) files.freeBuffer(buffer);
  // The count goes last: a loader that sees 0 sees everything the completions wrote.
  markPending(db, kind, a, b, false);
}

// Asks for cancellation without waiting: each completion still comes with null data, frees its
// buffer and lowers the count. The loader must have stopped queueing first, or it could add reads
// behind this sweep. The shared animations are cancelled by dbSharedRelease instead.
void dbLoaderCancelAll(DataBaseCore* db) {
  const DbCoreFiles& files = dbCoreFiles();
  auto cancel = [&](FileLoadRequest* request) {
    if (request != nullptr) files.cancel(request);
  };
  DbTableSet& set = db->tables;
  for (DbTable& t : set.tables)
    for (uint32_t p = 0; p < t.partCount; ++p) cancel(t.parts[p].request);
  for (DbFileSlot& s : set.levelUp) cancel(s.request);
  for (DbFileSlot& s : set.classParams) cancel(s.request);
  for (DbLevelCapSet& s : set.levelCaps)
    for (DbFileSlot& p : s.parts) cancel(p.request);
  for (DbLevelCapSet& s : set.classParamSets)
    for (DbFileSlot& p : s.parts) cancel(p.request);
  for (DbStrFile& s : set.strings) cancel(s.request);
}

// Runs posted stages in order and each one once, however often it is called.
void dbCorePump(DataBaseCore* db) {
  const uint32_t posted = db->stagesPosted.load(std::memory_order_acquire);
  for (uint32_t stage : {kDbStageFaces, kDbStageCommon, kDbStageRest}) {
    // Stops at the first stage not yet posted, so a later stage cannot overtake it. With only the
    // faces posted, that stage runs and the loop ends at the common one.
    if ((posted & stage) == 0) return;
    if ((db->stagesRun & stage) != 0) continue;
    // Marked before the call, so a pump entered again from inside the stage would not start it
    // twice.
    db->stagesRun |= stage;
    dbSharedRunStage(db, stage);
  }
}
