#pragma once
// The event runtime on fakes: while one exists it is the event layer's service record.
//
// - Script slots: each event id can be given a script that settles (ready or failed) after a number
//   of frames and, once its "main" runs, finishes after a number of frames; the test counts frames
//   with frame(). A script that was not given counts as a missing file.
// - The trigger-7 rule walk (and any other kind): result blocks {kind, four arguments} per (kind, key).
// - Event flags and achievements are recorded; mission-goal checks counted.
// - The game core's scene mode, camera and lights are plain values here, and their saves and
//   restores are counted.
// - Files: sizes the test sets; loads are recorded and heap blocks counted.
// Any part can be left to the real services by the options.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/core/GameCore.h"
#include "game/event/AdvServices.h"

namespace qvtest {

struct FakeEventScript {
  int32_t settleFrames = 1;  // frames after the request until it is settled
  bool fails = false;        // settles as failed (a damaged script)
  bool hasMain = true;
  int32_t runFrames = 3;     // frames from "main" until every thread has ended
};

struct FakeScriptSlot {
  int32_t eventId = 0;
  FakeEventScript script;
  int32_t requestedAt = 0;
  int32_t startedAt = -1;  // frame of the "main" start, -1 before
  int32_t starts = 0;
  bool released = false;
};

class FakeEventServices {
 public:
  struct Options {
    bool fakeScripts = true;
    bool fakeRules = true;
    bool fakeFlags = true;
    bool fakeGameCore = true;
    bool fakeFiles = true;
    bool fakeSharedLoads = true;
  };
  FakeEventServices();
  explicit FakeEventServices(const Options& options);
  ~FakeEventServices();
  FakeEventServices(const FakeEventServices&) = delete;
  FakeEventServices& operator=(const FakeEventServices&) = delete;

  // One frame passes for the script slots.
  void frame() { ++frame_; }
  int32_t frameNumber() const { return frame_; }

  // Scripts.
  void addScript(int32_t eventId, const FakeEventScript& script = {});
  void setFreeSlots(int32_t n) { freeSlots_ = n; }  // requests beyond this many fail
  const std::vector<FakeScriptSlot*>& slots() const { return slotList_; }
  FakeScriptSlot* lastSlot() const { return slotList_.empty() ? nullptr : slotList_.back(); }
  int32_t requests() const { return static_cast<int32_t>(slotList_.size()); }
  int32_t liveSlots() const;
  std::vector<std::string> scriptRunFlags;  // "01" for (hide 0, freeze 1), in order
  bool scriptSoundsPaused = false;
  int32_t scriptSoundStops = 0;

  // Rules: each (kind, key) walk hands out these result blocks in order.
  void addRule(int32_t kind, int32_t key, int32_t resultKind, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0,
               int32_t a3 = 0);
  const std::vector<std::pair<int32_t, int32_t>>& walks() const { return walks_; }
  int32_t missionChecks() const { return missionChecks_; }

  // Flags and achievements.
  const std::vector<std::pair<int32_t, int32_t>>& flags() const { return flags_; }
  bool flagSet(int32_t eventId) const;
  const std::vector<int32_t>& achievements() const { return achievements_; }

  // Game core.
  int32_t sceneMode = 0;
  GameCamera camera{};
  GameLightBlock lights{};
  int32_t cameraSaves = 0, cameraRestores = 0, lightSaves = 0, lightRestores = 0;
  std::vector<int32_t> sceneModeSets;

  // Files and heaps.
  void setFileSize(int32_t archive, const std::string& path, uint64_t size);
  bool refuseLoads = false;
  int32_t loads() const { return loads_; }
  uint64_t lastCapacity = 0;  // the byte bound of the last load
  int32_t lastPriority = -1;
  void* lastBuffer = nullptr;  // the buffer of the last load
  int32_t heapBlocks() const { return heapBlocks_; }  // allocated and not yet freed
  int32_t heapAllocations() const { return heapAllocations_; }
  int32_t resourceBlocks() const { return resourceBlocks_; }
  bool pendingIoAtOrAbove3 = false;

  // The resource root's shared loads: frames from the request until each is in (-1: its load fails).
  int32_t fontFrames = 0;
  bool systemFont = true;  // the system font can stand in for the event font
  int32_t textureFrames = 0;
  bool textureRefused = false;  // the texture request itself fails
  int32_t textureWidth = 256, textureHeight = 256;  // the size of every loaded texture
  int32_t cursorFrames = 0;
  std::vector<std::string> fontLoads;  // "slot path"
  std::vector<std::string> textureLoads;
  int32_t fontFallbacks = 0, fontUnloads = 0, textureReleases = 0, cursorInits = 0, cursorReleases = 0;
  bool fontInstalled() const;

  // The event script's path for an id ("/EVENT/SCRIPT/%04u/main.CL3").
  static std::string scriptPath(int32_t eventId);

 private:
  static FakeEventServices* self();
  static Stcm2LoaderSlot* load(int32_t volume, const char* path, int32_t priority, uint32_t flags);
  static bool isSettled(Stcm2LoaderSlot* slot);
  static bool isFailed(Stcm2LoaderSlot* slot);
  static bool hasEntry(Stcm2LoaderSlot* slot, const char* label);
  static bool isFinished(Stcm2LoaderSlot* slot);
  static int32_t startThread(Stcm2LoaderSlot* slot, const char* label, int32_t priority);
  static void release(Stcm2LoaderSlot* slot);
  static const uint8_t* walk(int32_t kind, int32_t key, const void** cursor);
  static FakeScriptSlot* slotOf(Stcm2LoaderSlot* slot);

  int32_t frame_ = 0;
  int32_t freeSlots_ = 512;
  std::map<int32_t, FakeEventScript> scripts_;
  std::vector<FakeScriptSlot*> slotList_;
  std::map<std::pair<int32_t, int32_t>, std::vector<std::vector<int32_t>>> rules_;
  std::vector<std::pair<int32_t, int32_t>> walks_;
  int32_t missionChecks_ = 0;
  std::vector<std::pair<int32_t, int32_t>> flags_;
  std::vector<int32_t> achievements_;
  std::map<std::pair<int32_t, std::string>, uint64_t> files_;
  int32_t loads_ = 0;
  int32_t heapBlocks_ = 0;
  int32_t heapAllocations_ = 0;
  int32_t resourceBlocks_ = 0;
  int32_t fontAt_ = -1;
  bool fontFallback_ = false;
  int32_t textureAt_ = -1;
  int32_t cursorAt_ = -1;
};

}  // namespace qvtest
