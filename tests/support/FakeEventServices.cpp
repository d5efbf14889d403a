/*
 * Supplies the event code with scripted services: scripts, rules, flags, scene state, files,
 * memory, fonts, textures and the cursor. The constructor fills the groups chosen in Options and
 * leaves the rest of the table zeroed before handing it to advSetServices(). Timed work does not
 * run in the background: a request stores the current frame_, and later questions compare the
 * frames passed with the length the test chose. The table functions capture nothing and find the
 * object through self(), so the newest object answers. Calls are noted in counters and lists for
 * the test to read.
 */
#include "FakeEventServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"

namespace qvtest {
namespace {

FakeEventServices* g_fakeEvents = nullptr;

}  // namespace

FakeEventServices::FakeEventServices() : FakeEventServices(Options{}) {}

FakeEventServices::FakeEventServices(const Options& options) {
  g_fakeEvents = this;
  AdvServices s{};
  if (options.fakeScripts) {
    s.scriptLoad = load;
    s.scriptIsSettled = isSettled;
    s.scriptIsFailed = isFailed;
    s.scriptHasEntry = hasEntry;
    s.scriptIsFinished = isFinished;
    s.scriptStartThread = startThread;
    s.scriptRelease = release;
    s.scriptSetRunFlags = [](Stcm2LoaderSlot*, bool hide, bool freeze) {
      // Each call adds two digits, hide first: "10" means hidden but not frozen.
      self()->scriptRunFlags.push_back(std::to_string(hide) + std::to_string(freeze));
    };
    s.scriptPauseSounds = [](Stcm2LoaderSlot*, bool pause, uint32_t) { self()->scriptSoundsPaused = pause; };
    s.scriptStopSounds = [](Stcm2LoaderSlot*) { ++self()->scriptSoundStops; };
  }
  if (options.fakeRules) {
    s.ruleWalk = walk;
    s.missionGoals = [] { ++self()->missionChecks_; };
  }
  if (options.fakeFlags) {
    s.setEventFlag = [](int32_t id, int32_t on) { self()->flags_.emplace_back(id, on); };
    s.unlockAchievement = [](int32_t id) {
      self()->achievements_.push_back(id);
      return true;
    };
  }
  if (options.fakeGameCore) {
    s.getSceneMode = [] { return self()->sceneMode; };
    s.setSceneMode = [](int32_t mode) {
      const int32_t before = self()->sceneMode;
      // The earlier mode is read before it is overwritten because the caller gets it back.
      self()->sceneMode = mode;
      self()->sceneModeSets.push_back(mode);
      return before;
    };
    s.saveCamera = [](GameCamera* out) {
      ++self()->cameraSaves;
      *out = self()->camera;
      return true;
    };
    s.restoreCamera = [](const GameCamera* c) {
      ++self()->cameraRestores;
      self()->camera = *c;
      return true;
    };
    s.saveLights = [](GameLightBlock* out) {
      ++self()->lightSaves;
      *out = self()->lights;
      return true;
    };
    s.restoreLights = [](const GameLightBlock* l) {
      ++self()->lightRestores;
      self()->lights = *l;
      return true;
    };
  }
  if (options.fakeFiles) {
    // A script the test gave counts as a file of some bytes; other files as the test sized them.
    s.fileSize = [](int32_t archive, const char* path) -> uint64_t {
      FakeEventServices* f = self();
      const auto it = f->files_.find({archive, path});
      // A size set by the test wins, even over a script of the same path; the 64 for scripts
      // ignores the archive.
      if (it != f->files_.end()) return it->second;
      for (const auto& [id, script] : f->scripts_)
        if (scriptPath(id) == path) return 64;
      return 0;
    };
    s.fileLoad = [](FileLoadRequest**, int32_t, const char*, void* buffer, const FileLoadParams* params,
                    int32_t priority) {
      // No bytes are read: the buffer stays as it was and the request slot is not set. The test
      // sees what was asked through the last* fields.
      ++self()->loads_;
      self()->lastBuffer = buffer;
      self()->lastCapacity = params != nullptr ? params->capacity : 0;
      self()->lastPriority = priority;
      return !self()->refuseLoads;
    };
    // Only questions about priority 3 and above can be told that reading is pending.
    s.fileIsLoading = [](int32_t priority) { return priority >= 3 && self()->pendingIoAtOrAbove3; };
    s.heapAlloc = [](size_t bytes) -> void* {
      // heapBlocks_ is a balance that returns to zero when each block is freed; heapAllocations_
      // is not lowered by a free.
      ++self()->heapBlocks_;
      ++self()->heapAllocations_;
      return std::malloc(bytes);
    };
    s.heapFree = [](void* block) {
      --self()->heapBlocks_;
      std::free(block);
    };
    s.resourceAllocHigh = [](size_t bytes, const char*) -> void* {
      ++self()->resourceBlocks_;
      return std::malloc(bytes);
    };
    s.resourceFree = [](void* block) {
      --self()->resourceBlocks_;
      std::free(block);
      return 0;
    };
  }
  if (options.fakeSharedLoads) {
    s.fontLoad = [](int32_t slot, int32_t, int32_t, int32_t, int32_t, const char* path) {
      FakeEventServices* f = self();
      f->fontLoads.push_back(std::to_string(slot) + " " + path);
      // A new load starts the wait again and drops the system font, so the slot counts as loading
      // or failed until its own frames have passed.
      f->fontAt_ = f->frame_;
      f->fontFallback_ = false;
      return true;
    };
    s.fontIsLoading = [](int32_t) {
      const FakeEventServices* f = self();
      // With a negative fontFrames the font is neither loading nor installed, which is how a
      // failed load looks.
      return f->fontAt_ >= 0 && !f->fontInstalled() && f->fontFrames >= 0 && f->frame_ - f->fontAt_ < f->fontFrames;
    };
    s.fontPages = [](int32_t) { return self()->fontInstalled() ? 1 : 0; };
    s.fontAtlas = [](int32_t, int32_t k) -> TextureRecord* {
      // Only the address matters, as a handle that is not null; there is no record behind it to
      // read.
      static char atlas;
      return self()->fontInstalled() && k == 0 ? reinterpret_cast<TextureRecord*>(&atlas) : nullptr;
    };
    s.fontFromSystem = [](int32_t) {
      FakeEventServices* f = self();
      ++f->fontFallbacks;
      // The fallback counts as an installed font at once, but only when the test allows a system
      // font.
      f->fontFallback_ = f->systemFont;
      return f->systemFont;
    };
    s.fontUnload = [](int32_t) {
      FakeEventServices* f = self();
      ++f->fontUnloads;
      f->fontAt_ = -1;
      f->fontFallback_ = false;
      return true;
    };
    s.textureLoad = [](int32_t, const char* path, int32_t) -> TextureRecord* {
      // A real record, as the event code may set its filtering or hand it to a sprite.
      static TextureRecord texture;
      FakeEventServices* f = self();
      f->textureLoads.push_back(path);
      if (f->textureRefused) return nullptr;
      // One record and one start frame serve every path, so a second load also restarts the wait
      // for the first.
      f->textureAt_ = f->frame_;
      return reinterpret_cast<TextureRecord*>(&texture);
    };
    s.textureReady = [](const TextureRecord* record) -> int32_t {
      const FakeEventServices* f = self();
      if (record == nullptr) return -1;
      // A negative textureFrames means failure: 0 in the frame of the request, then -2. Otherwise,
      // with textureFrames 2 and a load in frame 5, the answer is 0 in frame 6 and 1 in frame 7.
      if (f->textureFrames < 0) return f->frame_ > f->textureAt_ ? -2 : 0;
      return f->frame_ - f->textureAt_ >= f->textureFrames ? 1 : 0;
    };
    s.textureSize = [](const TextureRecord* record, int32_t* w, int32_t* h) {
      if (record == nullptr) return false;
      *w = self()->textureWidth;
      *h = self()->textureHeight;
      return true;
    };
    s.textureRelease = [](TextureRecord*) {
      ++self()->textureReleases;
      return true;
    };
    s.cursorInit = [](AdvEventCursor*) {
      FakeEventServices* f = self();
      ++f->cursorInits;
      f->cursorAt_ = f->frame_;
      return true;
    };
    s.cursorIsReady = [](const AdvEventCursor*) {
      const FakeEventServices* f = self();
      // A cursorAt_ below zero means no cursor was started or it was released, so it is not ready
      // however many frames pass.
      return f->cursorAt_ >= 0 && f->frame_ - f->cursorAt_ >= f->cursorFrames;
    };
    s.cursorRelease = [](AdvEventCursor*) {
      ++self()->cursorReleases;
      self()->cursorAt_ = -1;
      return true;
    };
  }
  advSetServices(&s);
}

// A system font counts at once; a loaded one after fontFrames frames: requested in frame 10 with 3
// frames, it is there from frame 13.
bool FakeEventServices::fontInstalled() const {
  if (fontFallback_) return true;
  return fontAt_ >= 0 && fontFrames >= 0 && frame_ - fontAt_ >= fontFrames;
}

FakeEventServices::~FakeEventServices() {
  advSetServices(nullptr);
  // Slots are deleted here and not on release, so the test can still look at a released one.
  for (FakeScriptSlot* s : slotList_) delete s;
  // A newer object may have taken the pointer over, and then it stays.
  if (g_fakeEvents == this) g_fakeEvents = nullptr;
}

FakeEventServices* FakeEventServices::self() { return g_fakeEvents; }

std::string FakeEventServices::scriptPath(int32_t eventId) {
  char path[64];
  // Event 12 gives "/EVENT/SCRIPT/0012/main.CL3"; load() and fileSize find a script by comparing
  // with this text.
  std::snprintf(path, sizeof path, "/EVENT/SCRIPT/%04d/main.CL3", eventId);
  return path;
}

// A script added again for the same event replaces the first, but slots already loaded keep their
// own copy.
void FakeEventServices::addScript(int32_t eventId, const FakeEventScript& script) { scripts_[eventId] = script; }

int32_t FakeEventServices::liveSlots() const {
  int32_t n = 0;
  for (const FakeScriptSlot* s : slotList_) n += s->released ? 0 : 1;
  return n;
}

void FakeEventServices::addRule(int32_t kind, int32_t key, int32_t resultKind, int32_t a0, int32_t a1, int32_t a2,
                                int32_t a3) {
  // Rules are walked in the order they were added. Add them before a walk of the same kind and key
  // begins, since a growing list may move and leave the cursor pointing at the old place.
  rules_[{kind, key}].push_back({resultKind, a0, a1, a2, a3});
}

bool FakeEventServices::flagSet(int32_t eventId) const {
  // The whole history is searched, so a flag once set on counts even if a later call turned it
  // off.
  for (const auto& [id, on] : flags_)
    if (id == eventId && on != 0) return true;
  return false;
}

void FakeEventServices::setFileSize(int32_t archive, const std::string& path, uint64_t size) {
  files_[{archive, path}] = size;
}

// The loader slot seen by the event code is really a FakeScriptSlot, so it may be passed around
// but not read as its declared type.
FakeScriptSlot* FakeEventServices::slotOf(Stcm2LoaderSlot* slot) { return reinterpret_cast<FakeScriptSlot*>(slot); }

Stcm2LoaderSlot* FakeEventServices::load(int32_t, const char* path, int32_t, uint32_t) {
  FakeEventServices* f = self();
  // Released slots stay in the list but do not count, so releasing one makes room for another
  // load.
  if (f->liveSlots() >= f->freeSlots_) return nullptr;
  for (const auto& [id, script] : f->scripts_) {
    if (scriptPath(id) != path) continue;
    auto* slot = new FakeScriptSlot;
    slot->eventId = id;
    slot->script = script;
    slot->requestedAt = f->frame_;
    f->slotList_.push_back(slot);
    return reinterpret_cast<Stcm2LoaderSlot*>(slot);
  }
  return nullptr;
}

bool FakeEventServices::isSettled(Stcm2LoaderSlot* slot) {
  const FakeScriptSlot* s = slotOf(slot);
  // A null slot counts as settled and as failed, so waiting on a refused load ends. With
  // settleFrames 2, a request in frame 5 settles in frame 7.
  return s == nullptr || self()->frame_ - s->requestedAt >= s->script.settleFrames;
}

bool FakeEventServices::isFailed(Stcm2LoaderSlot* slot) {
  const FakeScriptSlot* s = slotOf(slot);
  // A script marked as failing shows it only once it has settled.
  return s == nullptr || (isSettled(slot) && s->script.fails);
}

bool FakeEventServices::hasEntry(Stcm2LoaderSlot* slot, const char* label) {
  const FakeScriptSlot* s = slotOf(slot);
  // This does not wait for the script to settle, so the entry can be found, and a thread started,
  // while loading still runs.
  return s != nullptr && !isFailed(slot) && std::strcmp(label, "main") == 0 && s->script.hasMain;
}

bool FakeEventServices::isFinished(Stcm2LoaderSlot* slot) {
  const FakeScriptSlot* s = slotOf(slot);
  // A script that was not started counts as finished.
  if (s == nullptr || s->startedAt < 0) return true;
  return self()->frame_ - s->startedAt >= s->script.runFrames;
}

int32_t FakeEventServices::startThread(Stcm2LoaderSlot* slot, const char* label, int32_t) {
  FakeScriptSlot* s = slotOf(slot);
  if (!hasEntry(slot, label)) return -1;
  // Starting again restarts the run time, so isFinished() counts runFrames from the latest start.
  s->startedAt = self()->frame_;
  ++s->starts;
  return 1;
}

void FakeEventServices::release(Stcm2LoaderSlot* slot) {
  if (FakeScriptSlot* s = slotOf(slot)) s->released = true;
}

// Steps through the rules of one kind and key. With two rules, the first call (null cursor) gives
// rule 0, the second rule 1, and the third returns null and clears the cursor, so a further call
// begins again.
const uint8_t* FakeEventServices::walk(int32_t kind, int32_t key, const void** cursor) {
  FakeEventServices* f = self();
  // Looking up an unknown pair creates an empty list, which ends the walk at once.
  auto& list = f->rules_[{kind, key}];
  size_t next = 0;
  if (*cursor == nullptr) {
    // Only the start of a walk is noted, not each step.
    f->walks_.emplace_back(kind, key);
  } else {
    // The cursor is the address of the last rule given; its distance from the start of the list is
    // that rule's index.
    next = static_cast<size_t>(static_cast<const std::vector<int32_t>*>(*cursor) - list.data()) + 1;
  }
  if (next >= list.size()) {
    *cursor = nullptr;
    return nullptr;
  }
  *cursor = &list[next];
  // The caller gets the five stored integers as raw bytes: resultKind, then a0 to a3, in the
  // machine's byte order.
  return reinterpret_cast<const uint8_t*>(list[next].data());
}

}  // namespace qvtest
