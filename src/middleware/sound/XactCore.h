#pragma once
// The sound core: one engine with the project's global settings, the in-memory sound-effect wave bank,
// six streaming wave banks and seven sound banks, all read from "data/SND" (loose files in the data
// folder, or the same names under "SND/" in the SOUND archive). Every sound the game plays is a cue
// found by name in one of the seven sound banks; the middleware layer plays, pauses, stops and sets the
// volume of cues through here.
//
// Requests that change what sounds (play, stop, pause, volume) wait until the six streaming banks
// report themselves ready and then run in the order they came; cue lookups answer at once. When an
// output device goes away the core opens the engine again on what is now the default device and
// restarts the cues that were sounding.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "middleware/sound/XactBankCheck.h"
#include "platform/audio/Audio.h"

constexpr int kXactSoundBankCount = 7;
constexpr int kXactStreamBankCount = 6;
constexpr uint16_t kXactNoCue = 0xFFFF;

// Sound banks in the core's order.
enum XactBank : int8_t {
  kXactBankNone = -1,
  kXactBankSe = 0,
  kXactBankBgm,
  kXactBankJingle,
  kXactBankJpBattle,
  kXactBankJpEvent,
  kXactBankUsBattle,
  kXactBankUsEvent,
};

// What a sound player record carries for the core.
struct XactCueRecord {
  float volume = 1.0f;
  uint16_t cueIndex = kXactNoCue;
  platform::audio::Cue* cue = nullptr;
  int8_t bank = kXactBankNone;
  // 3D links: the listener and emitter of the player's 3D objects; both are needed to position it.
  const platform::audio::Listener3d* listener = nullptr;
  const platform::audio::Emitter3d* emitter = nullptr;
  uint8_t paused = 0;
  int32_t status = 0;  // 0 none or stopped, 1 preparing, 2 playing, 4 error
};

// Where the core's files come from.
class XactFileSource {
 public:
  virtual ~XactFileSource() = default;
  virtual bool readWhole(const std::string& name, std::vector<uint8_t>& out) = 0;
  // A stream over the file for a streaming bank, and its size; null when it cannot be opened.
  virtual std::unique_ptr<platform::audio::StreamSource> openStream(const std::string& name, uint64_t& size) = 0;
};

// Loose files "app0:/data/SND/<name>" first, else "SND/<name>" in the archive "app0:/data/SOUND".
std::unique_ptr<XactFileSource> xactMakeDataFileSource();

// The bank of a path: the first of the voice, music and jingle folders it contains, else SE.
XactBank xactClassifyPath(const char* path);
// The last component of a path without its extension ("/VOICE/EVENT/v001.wav" -> "v001").
std::string xactCueName(const char* path);

class XactCore {
 public:
  using EngineFactory = std::unique_ptr<platform::audio::SoundEngine> (*)();
  using SourceFactory = std::unique_ptr<XactFileSource> (*)();

  XactCore();  // publishes the instance
  ~XactCore();
  XactCore(const XactCore&) = delete;
  XactCore& operator=(const XactCore&) = delete;

  // 0, or a negative code with the reason logged; the core then stays silent.
  int32_t Init();
  bool IsInitialised() const { return initialised_; }
  // The streaming banks reported ready (held requests have run).
  bool IsReady() const { return ready_; }

  // Lookups: classify the path (or take a bare cue name from SE), store bank and cue index in the
  // player; the index (kXactNoCue when absent).
  uint16_t SetFile(XactCueRecord* player, const char* path);
  void SetCueByName(XactCueRecord* player, const char* name);
  // True when the cue of the path exists in its bank, and for every path while the core is silent
  // (it did not start, or lost its device): the game then finds its sound files and plays them
  // without a sound instead of treating each as missing.
  bool CueExists(const char* path);

  void PlayCue(XactCueRecord* player);
  void Stop(XactCueRecord* player, bool immediate);
  void Pause(XactCueRecord* player, int32_t flag);
  // 0, 1, 2 or 4, stored in the player as well; the stored value when the core is silent.
  int32_t Status(XactCueRecord* player);
  // The length of the player's cue when it ends by itself (false when it loops or is not known).
  bool CueLengthMs(XactCueRecord* player, uint32_t& ms);
  // "Vol" = (20 log10 v + 96) / 96 for v > 0, 0 for v = 0; then 3D.
  void SetCueVolume(XactCueRecord* player);
  void Apply3d(XactCueRecord* player);
  void GlobalMute(int32_t flag);
  // Drops queued requests of a player record that is being freed.
  void Forget(XactCueRecord* player);

  // Once per frame: the engine's work, the readiness of the streaming banks, output changes.
  void Update();

  // The engine's speaker calculation for the 3D code.
  platform::audio::SoundEngine* engine() { return engine_.get(); }
  uint32_t mixChannels() const { return dspChannels_; }

  static XactCore* Instance();
  // Test seams; null restores FAudio and the data folder.
  static void SetEngineFactory(EngineFactory factory);
  static void SetSourceFactory(SourceFactory factory);
  // How long requests wait for the streaming banks before the core gives up waiting (default 5 s).
  static void SetReadyTimeoutMicros(uint64_t micros);

 private:
  enum class Op : uint8_t { Play, Stop, StopNow, Pause, Volume };
  struct Held {
    Op op;
    XactCueRecord* player;
    int32_t flag;
  };

  int32_t open();
  void close();
  void reopen();
  bool loadBanks(std::string& why);
  bool gateOpen(Op op, XactCueRecord* player, int32_t flag);
  void runHeld();
  void playNow(XactCueRecord* player);
  void stopNow(XactCueRecord* player, bool immediate);
  void pauseNow(XactCueRecord* player, int32_t flag);
  void volumeNow(XactCueRecord* player);
  void track(XactCueRecord* player, bool sounding);
  static void onNotice(const platform::audio::Notice& notice, void* self);

  std::unique_ptr<platform::audio::SoundEngine> engine_;
  std::unique_ptr<XactFileSource> files_;
  bool initialised_ = false;
  bool ready_ = false;
  bool muted_ = false;
  uint32_t generation_ = 0;
  uint64_t openedAt_ = 0;
  std::string rendererId_;
  uint32_t dspChannels_ = 2;

  XactSettingsInfo settings_;
  std::vector<uint8_t> seImage_;  // the in-memory wave bank's bytes, read by the engine while it plays
  std::unique_ptr<platform::audio::StreamSource> streams_[kXactStreamBankCount];
  platform::audio::WaveBank* seWaves_ = nullptr;
  platform::audio::WaveBank* streamWaves_[kXactStreamBankCount] = {};
  platform::audio::SoundBank* soundBanks_[kXactSoundBankCount] = {};
  // Per sound bank, by cue index: how long the cue plays in milliseconds, 0 when it loops or is not known.
  std::vector<uint32_t> cueLengths_[kXactSoundBankCount];

  // Sound bank images live until the engine reports the bank destroyed (its notice thread frees them).
  std::mutex imageLock_;
  std::vector<uint8_t> images_[kXactSoundBankCount];

  std::mutex preparedLock_;
  std::vector<platform::audio::WaveBank*> prepared_;  // banks that reported ready, from any thread

  // Guards the engine and banks against the loader thread's existence checks during a re-open.
  std::recursive_mutex engineLock_;

  std::vector<Held> held_;
  std::vector<XactCueRecord*> sounding_;  // players with a cue, restarted after a re-open
};

// The emulation layer's trace sink, as every sound entry point writes it.
void xactTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
