#pragma once
// Trophies: the game unlocks console trophies by number (1 to 37); each becomes the store achievement
// of the same number. The client queues a request and returns at once; its worker thread
// "TrophyUnlockThread" hands the queued ids to the achievement service one after another, so the
// store's round trip never blocks the game. The rest of the console's trophy service (module, context,
// set-up dialog, handles) is emulated by calls that succeed at once.

#include <cstdint>

class INetTrophy {
 public:
  virtual ~INetTrophy();
};

constexpr int32_t kTrophyQueueSize = 64;

// States of the client.
constexpr int32_t kTrophyStateReady = 1;
constexpr int32_t kTrophyStateThreadStarted = 2;
constexpr int32_t kTrophyStateOpened = 4;
constexpr int32_t kTrophyStateCreated = 5;

class CNetTrophy : public INetTrophy {
 public:
  CNetTrophy();
  // Ends the worker (after it has handed on what is queued) and waits for it.
  ~CNetTrophy() override;
  CNetTrophy(const CNetTrophy&) = delete;
  CNetTrophy& operator=(const CNetTrophy&) = delete;

  // 1, or 0 (nothing changes) in any state but created.
  virtual int32_t Open(const char* trophySetId, const void* signature);
  virtual int32_t Close();
  virtual int32_t GetState();
  virtual uint32_t GetStatusWordA();
  virtual uint32_t GetStatusWordB();
  virtual int32_t GetInfoCount();
  // 1, or 0 (nothing changes) in any state but opened.
  virtual int32_t StartThread();
  // Once the thread is started: ready as soon as the set-up dialog has finished.
  virtual void Update();
  virtual void SetThreadParams(int32_t priority, int32_t affinity);
  // 0 when the id is queued or already waiting; -1 for the id -1 or a full queue (64 waiting).
  virtual int32_t RequestUnlock(int32_t trophyId);

  // Ends the worker after it has handed on every queued id and waits for it to end; later requests
  // stay queued. True when no worker runs afterwards.
  bool StopThread();
  // The completion result of the last unlock: 0 when it also unlocked the completion achievement.
  int32_t GetLastCompletionId() const;
  int32_t GetQueuedCount();
  bool IsAborted() const { return aborted_ != 0; }

 private:
  struct Impl;
  static int32_t workerEntry(uint32_t argSize, void* argBlock);
  void serve();
  // Takes the next queued id; false when none is left.
  bool takeNext(int32_t* idOut);

  Impl* impl_;
  uint8_t aborted_ = 0;
};

// The process-wide client. Create makes it with the worker's priority and affinity (when none exists);
// destroy closes it, stops its worker and forgets it.
void trophyCreate(int32_t priority, int32_t affinity);
void trophyDestroy();
CNetTrophy* trophyGet();
void trophyUpdate();
// The client's RequestUnlock, or -1 without a client.
int32_t trophyUnlock(int32_t trophyId);

// Registers the trophy steps of system start-up, the frame and shutdown. With openAtStart the client
// is also opened and its worker started at creation, for as long as no boot sequence does that (its
// later Open and StartThread then answer 0 and change nothing).
void trophyRegisterSteps(bool openAtStart);

// The emulated console trophy service ----------------------------------------------------------------
int32_t sceNpTrophyInit(const void* options);
int32_t sceNpTrophyTerm();
int32_t sceNpTrophyCreateContext(int32_t* contextOut, const char* setId, const void* signature,
                                 uint64_t options);
int32_t sceNpTrophyDestroyContext(int32_t context);
int32_t sceNpTrophySetupDialogInit(const void* parameters);
// Always 2: finished.
int32_t sceNpTrophySetupDialogGetStatus();
int32_t sceNpTrophySetupDialogGetResult(void* result);
int32_t sceNpTrophySetupDialogTerm();
// Unlocks the store achievement of the id; completionIdOut = 0 when that also unlocked the completion
// achievement, else -1.
int32_t sceNpTrophyUnlockTrophy(int32_t context, int32_t handle, int32_t trophyId, int32_t* completionIdOut);
