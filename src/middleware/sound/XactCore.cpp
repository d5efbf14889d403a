/*
 * Plays the game's cues through a sound engine that is given only files accepted by the bank
 * checks. Init opens the engine and loads the banks; if that fails everything is closed again, and
 * the play, stop, pause and volume requests do nothing. Until the streaming banks are prepared or
 * a time-out passes, such requests wait in `held_`, and Update, which must be called regularly,
 * then runs them in order. `sounding_` lists the players with a live cue, so that reopen can start
 * them again after the audio output has changed.
 */
#include "middleware/sound/XactCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "platform/os/Clock.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

using platform::audio::Notice;
using platform::audio::NoticeType;

std::atomic<XactCore*> gInstance{nullptr};
// A null factory selects the default engine or file source. open() asks for them anew each time,
// so a replacement must be set before Init and is used again by a reopen.
XactCore::EngineFactory gEngineFactory = nullptr;
XactCore::SourceFactory gSourceFactory = nullptr;
// In microseconds: 5 seconds.
uint64_t gReadyTimeout = 5000000;

// The position is the bank number: loadBanks fills `soundBanks_` in this order and players index
// it with their `bank`. A change here must agree with XactBank.
constexpr const char* kSoundBankFiles[kXactSoundBankCount] = {
    "SE.xsb", "BGM.xsb", "JINGLE.xsb", "JP_BATTLE.xsb", "JP_EVENT.xsb", "US_BATTLE.xsb", "US_EVENT.xsb"};
constexpr const char* kStreamBankFiles[kXactStreamBankCount] = {
    "BGM.xwb", "JINGLE.xwb", "JP_BATTLE.xwb", "JP_EVENT.xwb", "US_BATTLE.xwb", "US_EVENT.xwb"};
constexpr uint16_t kStreamPacketSectors = 64;
// Leading bytes of a streaming bank read to check it; beyond this its tables are refused.
constexpr uint64_t kMaxWaveBankHeader = 16ull << 20;

struct PathClass {
  const char* folder;
  XactBank bank;
};
// The first entry whose folder occurs anywhere in the path wins, with case respected.
// "/sound/VOICE_EN/EVENT/x" becomes kXactBankUsEvent; a path with none of these folders goes to
// the SE bank.
constexpr PathClass kClasses[] = {
    {"/VOICE_EN/BATTLE/", kXactBankUsBattle}, {"/VOICE_EN/EVENT/", kXactBankUsEvent},
    {"/VOICE/BATTLE/", kXactBankJpBattle},    {"/VOICE/EVENT/", kXactBankJpEvent},
    {"/BGM/", kXactBankBgm},                  {"/JINGLE/", kXactBankJingle},
};

std::unique_ptr<platform::audio::SoundEngine> makeEngine() {
  return gEngineFactory != nullptr ? gEngineFactory()
                                   : platform::audio::createSoundEngine(platform::audio::Backend::Faudio);
}

std::unique_ptr<XactFileSource> makeSource() {
  return gSourceFactory != nullptr ? gSourceFactory() : xactMakeDataFileSource();
}

}  // namespace

void xactTrace(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument, so a percent sign in a path is not taken as a
  // format again.
  kernelLogPrint("%s", text);
}

XactBank xactClassifyPath(const char* path) {
  if (path == nullptr) return kXactBankSe;
  for (const PathClass& c : kClasses)
    if (std::strstr(path, c.folder) != nullptr) return c.bank;
  return kXactBankSe;
}

// Only the last slash and the last dot count: "/BGM/a.b.wav" gives "a.b". A name without either is
// kept whole, and null gives an empty name.
std::string xactCueName(const char* path) {
  if (path == nullptr) return {};
  std::string name(path);
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

XactCore* XactCore::Instance() { return gInstance.load(std::memory_order_acquire); }
void XactCore::SetEngineFactory(EngineFactory factory) { gEngineFactory = factory; }
void XactCore::SetSourceFactory(SourceFactory factory) { gSourceFactory = factory; }
void XactCore::SetReadyTimeoutMicros(uint64_t micros) { gReadyTimeout = micros; }

XactCore::XactCore() { gInstance.store(this, std::memory_order_release); }

XactCore::~XactCore() {
  XactCore* self = this;
  // The pointer is cleared only if it still names this core, so a core constructed later stays
  // reachable.
  gInstance.compare_exchange_strong(self, nullptr);
  close();
}

int32_t XactCore::Init() {
  if (initialised_) return 0;
  // The generation is noted before opening, so an output change that happens during open() still
  // differs from it and makes Update reopen.
  generation_ = platform::audio::outputGeneration();
  const int32_t rc = open();
  if (rc != 0) {
    close();
    return rc;
  }
  initialised_ = true;
  return 0;
}

// The order matters: the settings are checked before the engine gets them, the banks need the
// initialised engine and `settings_`, and the mix format sets the channels for positional sound. A
// nonzero result can leave things half open; Init and reopen then call close().
int32_t XactCore::open() {
  engine_ = makeEngine();
  if (engine_ == nullptr) {
    xactTrace("XactCore::Init Error 1\r\n");
    return -1;
  }
  files_ = makeSource();
  std::vector<uint8_t> gs;
  std::string why;
  if (files_ == nullptr || !files_->readWhole("SOUND.xgs", gs)) {
    QV_LOG_WARN("sound: cannot read data/SND/SOUND.xgs; the game runs silent");
    // Emptying the buffer drops a partly read file and leads to the -5 below.
    gs.clear();
  } else if (!xactCheckSettings(gs.data(), gs.size(), settings_, why)) {
    QV_LOG_WARN("sound: data/SND/SOUND.xgs is refused: %s; the game runs silent", why.c_str());
    return -5;
  }
  if (gs.empty()) return -5;

  platform::audio::EngineParams params;
  params.lookAheadMs = 250;
  params.settings = gs.data();
  params.settingsSize = static_cast<uint32_t>(gs.size());
  params.notice = onNotice;
  params.noticeContext = this;

  const int renderers = engine_->rendererCount();
  if (renderers == 0) return -1;  // the audio layer has said why
  for (int i = 0; i < renderers; ++i) {
    platform::audio::Renderer r;
    if (engine_->renderer(i, r) && r.isDefault) {
      rendererId_ = r.id;
      break;
    }
  }
  if (!engine_->initialize(params)) {
    xactTrace("XactCore::Init Error 2\r\n");
    return -2;
  }
  // Registered before any bank is created, so that a notice about a bank prepared during loadBanks
  // reaches onNotice.
  for (NoticeType t : {NoticeType::WaveBankPrepared, NoticeType::SoundBankDestroyed, NoticeType::CueStop,
                       NoticeType::CuePrepared})
    engine_->registerNotice(t);

  if (!loadBanks(why)) {
    QV_LOG_WARN("sound: %s; the game runs silent", why.c_str());
    return -4;
  }

  platform::audio::MixFormat mix;
  float speedOfSound = 0;
  if (!engine_->mixFormat(mix) || mix.channels == 0) {
    xactTrace("XactCore::Init Error 5\r\n");
    QV_LOG_WARN("sound: the output reports no mix format; the game runs silent");
    return -5;
  }
  // The negated comparison also catches a NaN, which `<= 0` would let through.
  if (!engine_->globalVariable("SpeedOfSound", speedOfSound) || !(speedOfSound > 0)) speedOfSound = 343.5f;
  dspChannels_ = std::min<uint32_t>(mix.channels, 8);
  // An output that gives no speaker mask is treated as front left and front right.
  if (!engine_->init3d(mix.channelMask != 0 ? mix.channelMask : 0x3, speedOfSound)) {
    xactTrace("XactCore::Init Error 5\r\n");
    QV_LOG_WARN("sound: positional sound cannot be set up; the game runs silent");
    return -5;
  }
  // The wave banks are prepared by real reads: their time-out is real time, also on a frame-driven clock.
  openedAt_ = platform::os::monotonicMicros();
  return 0;
}

// Wave banks come first because each sound bank is checked against all of them. `waveInfo` has the
// SE bank at 0 and streaming bank i at 1 + i. Any failure ends the loading with a reason; what was
// created by then is released by close().
bool XactCore::loadBanks(std::string& why) {
  std::vector<XactWaveBankInfo> waveInfo(1 + kXactStreamBankCount);

  if (!files_->readWhole("SE.xwb", seImage_)) {
    xactTrace("XactCore::Init Error 3\r\n");
    why = "cannot read data/SND/SE.xwb";
    return false;
  }
  std::string reason;
  if (!xactCheckWaveBank(seImage_.data(), seImage_.size(), seImage_.size(), waveInfo[0], reason)) {
    xactTrace("XactCore::Init Error 3\r\n");
    why = "data/SND/SE.xwb is refused: " + reason;
    return false;
  }
  // The engine is given a pointer into `seImage_`, which therefore is a member and is cleared in
  // close() only after the engine has shut down.
  seWaves_ = engine_->createInMemoryWaveBank(seImage_.data(), static_cast<uint32_t>(seImage_.size()));
  if (seWaves_ == nullptr) {
    xactTrace("XactCore::Init Error 3\r\n");
    why = "the engine refused data/SND/SE.xwb";
    return false;
  }

  for (int i = 0; i < kXactStreamBankCount; ++i) {
    const std::string name = kStreamBankFiles[i];
    uint64_t size = 0;
    streams_[i] = files_->openStream(name, size);
    if (streams_[i] == nullptr) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "cannot open data/SND/" + name;
      return false;
    }
    // The engine reads the bank's tables from the stream; check them from the same bytes first.
    std::vector<uint8_t> head(52);
    uint32_t got = 0;
    if (!streams_[i]->readAt(0, head.data(), 52, got) || got != 52) {
      why = "data/SND/" + name + " is refused: shorter than a wave bank header";
      return false;
    }
    // The header may claim tables beyond the end of the file; the clamp keeps the read inside it,
    // and xactCheckWaveBank then refuses the bank. If the tables end at 388, the second read
    // fetches 336 bytes from offset 52.
    const uint64_t need = std::min<uint64_t>(xactWaveBankHeaderBytes(head.data(), head.size()), size);
    if (need > kMaxWaveBankHeader) {
      why = "data/SND/" + name + " is refused: its tables are too large";
      return false;
    }
    head.resize(need);
    if (need > 52 && (!streams_[i]->readAt(52, head.data() + 52, static_cast<uint32_t>(need - 52), got) ||
                      got != need - 52)) {
      why = "cannot read data/SND/" + name;
      return false;
    }
    // `size` is the length of the whole stream, while `head` holds just the tables.
    if (!xactCheckWaveBank(head.data(), head.size(), size, waveInfo[1 + i], reason)) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "data/SND/" + name + " is refused: " + reason;
      return false;
    }
    streamWaves_[i] = engine_->createStreamingWaveBank(streams_[i].get(), kStreamPacketSectors);
    if (streamWaves_[i] == nullptr) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "the engine refused data/SND/" + name;
      return false;
    }
  }

  // The pointers stay valid because `waveInfo` is not resized after this.
  std::vector<const XactWaveBankInfo*> waves;
  for (const XactWaveBankInfo& w : waveInfo) waves.push_back(&w);
  for (int i = 0; i < kXactSoundBankCount; ++i) {
    const std::string name = kSoundBankFiles[i];
    std::vector<uint8_t> image;
    XactSoundBankInfo info;
    if (!files_->readWhole(name, image)) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "cannot read data/SND/" + name;
      return false;
    }
    // The second check uses what the first one put into `info`, so the order of the two calls must
    // stay.
    if (!xactCheckSoundBank(image.data(), image.size(), info, reason) ||
        !xactCheckSoundBankLinks(info, settings_, waves, reason)) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "data/SND/" + name + " is refused: " + reason;
      return false;
    }
    // The length of each cue that plays one wave a set number of times.
    cueLengths_[i].assign(info.cues.size(), 0);
    for (size_t c = 0; c < info.cuePlays.size() && c < info.cues.size(); ++c) {
      const XactCuePlay& play = info.cuePlays[c];
      // 255 repeats endlessly and so has no length. Otherwise the wave sounds `loopCount` + 1
      // times: 96000 frames at 48000 Hz with one repeat give 96000 * 1000 * 2 / 48000 = 4000 ms.
      // The product is taken in 64 bits and capped to fit the result.
      if (!play.single || play.loopCount == 255 || play.waveBank >= info.waveBanks.size()) continue;
      for (const XactWaveBankInfo& w : waveInfo)
        if (w.name == info.waveBanks[play.waveBank] && play.wave < w.waves.size() && w.waves[play.wave].sampleRate != 0)
          cueLengths_[i][c] = static_cast<uint32_t>(std::min<uint64_t>(
              uint64_t{w.waves[play.wave].durationFrames} * 1000u * (play.loopCount + 1u) / w.waves[play.wave].sampleRate,
              UINT32_MAX));
    }
    {
      // The image moves into the member before the engine sees its address, so the bytes outlive
      // this function. The lock is shared with onNotice, which may release images.
      std::lock_guard<std::mutex> lock(imageLock_);
      images_[i] = std::move(image);
    }
    soundBanks_[i] = engine_->createSoundBank(images_[i].data(), static_cast<uint32_t>(images_[i].size()));
    if (soundBanks_[i] == nullptr) {
      xactTrace("XactCore::Init Error 4\r\n");
      why = "the engine refused data/SND/" + name;
      return false;
    }
  }
  return true;
}

void XactCore::close() {
  std::lock_guard<std::recursive_mutex> lock(engineLock_);
  // Shutting the engine down destroys the cues, so the players' handles are dropped first. The
  // list itself is left as it is, and `held_` too.
  for (XactCueRecord* p : sounding_) p->cue = nullptr;
  // The streams and images the engine was given are released only after this. `soundBanks_` is
  // also still filled here, so that onNotice can match a destroyed bank to its image.
  if (engine_ != nullptr) engine_->shutDown();  // destroys cues and banks
  engine_.reset();
  for (auto& s : streams_) s.reset();
  files_.reset();
  seImage_.clear();
  seWaves_ = nullptr;
  std::fill(std::begin(streamWaves_), std::end(streamWaves_), nullptr);
  std::fill(std::begin(soundBanks_), std::end(soundBanks_), nullptr);
  {
    std::lock_guard<std::mutex> images(imageLock_);
    for (auto& image : images_) image.clear();
  }
  {
    std::lock_guard<std::mutex> prepared(preparedLock_);
    prepared_.clear();
  }
  ready_ = false;
  initialised_ = false;
}

void XactCore::onNotice(const Notice& notice, void* context) {
  // The context is the core that open() put into the engine parameters.
  auto* self = static_cast<XactCore*>(context);
  if (notice.type == NoticeType::WaveBankPrepared) {
    // Counted against the streaming banks on the main thread, which may still be creating them.
    std::lock_guard<std::mutex> lock(self->preparedLock_);
    self->prepared_.push_back(notice.waveBank);
  } else if (notice.type == NoticeType::SoundBankDestroyed) {
    for (int i = 0; i < kXactSoundBankCount; ++i) {
      if (self->soundBanks_[i] != nullptr && self->soundBanks_[i] == notice.soundBank) {
        std::lock_guard<std::mutex> lock(self->imageLock_);
        // clear() alone would keep the memory; shrink_to_fit asks for it to be given back.
        self->images_[i].clear();
        self->images_[i].shrink_to_fit();
      }
    }
  }
}

// Requests --------------------------------------------------------------------------------------------

bool XactCore::gateOpen(Op op, XactCueRecord* player, int32_t flag) {
  // True tells the caller to act now; false means that the request was queued for runHeld. The
  // queue keeps the bare player pointer, so a record must be passed to Forget before it goes away.
  if (ready_) return true;
  held_.push_back({op, player, flag});
  return false;
}

void XactCore::runHeld() {
  std::vector<Held> held;
  // The swap empties `held_` first, so a request queued while these run lands in a new list and
  // does not disturb the loop. The order is kept: a play followed by a stop ends silent.
  held.swap(held_);
  for (const Held& h : held) {
    switch (h.op) {
      case Op::Play: playNow(h.player); break;
      case Op::Stop: stopNow(h.player, false); break;
      case Op::StopNow: stopNow(h.player, true); break;
      case Op::Pause: pauseNow(h.player, h.flag); break;
      case Op::Volume: volumeNow(h.player); break;
    }
  }
}

// Takes the player out of both lists that hold its pointer. A cue it still has is not stopped or
// destroyed here.
void XactCore::Forget(XactCueRecord* player) {
  held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.player == player; }),
              held_.end());
  track(player, false);
}

// Adds a player at most once, so a reopen does not start it twice.
void XactCore::track(XactCueRecord* player, bool sounding) {
  auto it = std::find(sounding_.begin(), sounding_.end(), player);
  if (sounding && it == sounding_.end()) sounding_.push_back(player);
  if (!sounding && it != sounding_.end()) sounding_.erase(it);
}

uint16_t XactCore::SetFile(XactCueRecord* player, const char* path) {
  if (player == nullptr) return kXactNoCue;
  xactTrace("SOUND: %s\r\n", path != nullptr ? path : "");
  // Cleared first, so every early return leaves the player without a cue to start. A cue that is
  // already sounding is not touched.
  player->cueIndex = kXactNoCue;
  player->bank = xactClassifyPath(path);
  if (!initialised_ || soundBanks_[player->bank] == nullptr) return kXactNoCue;
  const std::string name = xactCueName(path);
  player->cueIndex = engine_->cueIndex(soundBanks_[player->bank], name.c_str());
  return player->cueIndex;
}

void XactCore::SetCueByName(XactCueRecord* player, const char* name) { SetFile(player, name); }

bool XactCore::CueExists(const char* path) {
  // reopen() and close() hold the same lock, so a lookup cannot meet banks that are just being
  // replaced.
  std::lock_guard<std::recursive_mutex> lock(engineLock_);
  if (path == nullptr) return false;
  // Without an engine there is nothing to look in, and any path that is not null counts as
  // existing.
  if (!initialised_) return true;
  const XactBank bank = xactClassifyPath(path);
  if (soundBanks_[bank] == nullptr) return false;
  return engine_->cueIndex(soundBanks_[bank], xactCueName(path).c_str()) != kXactNoCue;
}

void XactCore::PlayCue(XactCueRecord* player) {
  if (player == nullptr || !initialised_) return;
  // The old cue ends at once, even when the new start has to wait at the gate.
  if (player->cue != nullptr) {
    engine_->destroyCue(player->cue);
    player->cue = nullptr;
    track(player, false);
  }
  if (!gateOpen(Op::Play, player, 0)) {
    // A waiting start shows as preparing (1), provided that SetFile found a cue.
    player->status = player->cueIndex != kXactNoCue ? 1 : 0;
    return;
  }
  playNow(player);
}

void XactCore::playNow(XactCueRecord* player) {
  // Held starts arrive here without passing PlayCue again, so two of them for one player would
  // leave the first cue behind without this.
  if (player->cue != nullptr) {
    engine_->destroyCue(player->cue);
    player->cue = nullptr;
  }
  if (player->cueIndex == kXactNoCue || player->bank < 0 || soundBanks_[player->bank] == nullptr) {
    track(player, false);
    return;
  }
  player->cue = engine_->playCue(soundBanks_[player->bank], player->cueIndex);
  if (player->cue == nullptr) {
    xactTrace("SOUND:NOT FOUND CUE!\r\n");
    track(player, false);
    return;
  }
  track(player, true);
  // Volume, pause and position belong to the cue and not to the player, so each new cue has to be
  // given them again.
  volumeNow(player);
  if (player->paused == 1) engine_->pauseCue(player->cue, true);
  Apply3d(player);
}

void XactCore::Stop(XactCueRecord* player, bool immediate) {
  if (player == nullptr || !initialised_) return;
  if (!gateOpen(immediate ? Op::StopNow : Op::Stop, player, 0)) return;
  stopNow(player, immediate);
}

void XactCore::stopNow(XactCueRecord* player, bool immediate) {
  // With these gone Apply3d skips the player, so its next cue is not positioned until both are set
  // again.
  player->listener = nullptr;
  player->emitter = nullptr;
  if (player->cue != nullptr) {
    engine_->stopCue(player->cue, immediate);
    engine_->destroyCue(player->cue);
    player->cue = nullptr;
  }
  track(player, false);
}

void XactCore::Pause(XactCueRecord* player, int32_t flag) {
  if (player == nullptr || !initialised_) return;
  if (!gateOpen(Op::Pause, player, flag)) return;
  pauseNow(player, flag);
}

void XactCore::pauseNow(XactCueRecord* player, int32_t flag) {
  // Only 1 pauses; every other value resumes.
  if (player->cue != nullptr) engine_->pauseCue(player->cue, flag == 1);
}

// The result is 0 for silent, 1 for preparing, 2 for playing, paused or stopping, and 4 when the
// engine cannot tell the state. Without an engine the last known value is returned.
int32_t XactCore::Status(XactCueRecord* player) {
  if (player == nullptr) return 0;
  if (!initialised_) return player->status;
  if (player->cue == nullptr) {
    // A start that waits for the streaming banks counts as preparing.
    const bool waiting = std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
      return h.player == player && h.op == Op::Play && player->cueIndex != kXactNoCue;
    });
    player->status = waiting ? 1 : 0;
    return player->status;
  }
  uint32_t state = 0;
  if (!engine_->cueState(player->cue, state)) {
    player->status = 4;
  } else if ((state & platform::audio::kCuePaused) != 0) {
    player->status = 2;
  } else if ((state & (platform::audio::kCuePlaying | platform::audio::kCueStopping)) != 0) {
    player->status = 2;
  } else if ((state & platform::audio::kCueStopped) != 0) {
    player->status = 0;
  } else if ((state & (platform::audio::kCuePreparing | platform::audio::kCuePrepared)) != 0) {
    player->status = 1;
  } else {
    player->status = 0;
  }
  return player->status;
}

// Answers only while the player has a live cue and its length is known; otherwise `ms` is left
// unchanged.
bool XactCore::CueLengthMs(XactCueRecord* player, uint32_t& ms) {
  if (player == nullptr || !initialised_ || player->cue == nullptr) return false;
  if (player->bank < 0 || player->bank >= kXactSoundBankCount || player->cueIndex >= cueLengths_[player->bank].size() ||
      cueLengths_[player->bank][player->cueIndex] == 0)
    return false;
  ms = cueLengths_[player->bank][player->cueIndex];
  return true;
}

void XactCore::SetCueVolume(XactCueRecord* player) {
  if (player == nullptr || !initialised_) return;
  if (!gateOpen(Op::Volume, player, 0)) return;
  volumeNow(player);
}

void XactCore::volumeNow(XactCueRecord* player) {
  if (player->cue == nullptr) return;
  const float v = player->volume;
  // Maps decibels from -96 to 0 onto 0 to 1. A volume of 1.0 gives 1, and 0.1 is -20 dB and gives
  // 76 / 96 = 0.79. Zero and below are set apart because the logarithm is not defined there.
  const float vol = v > 0.0f ? (20.0f * std::log10(v) + 96.0f) / 96.0f : 0.0f;
  engine_->setCueVariable(player->cue, "Vol", vol);
  Apply3d(player);
}

void XactCore::Apply3d(XactCueRecord* player) {
  if (player == nullptr || !initialised_ || player->cue == nullptr || player->listener == nullptr ||
      player->emitter == nullptr)
    return;
  platform::audio::Dsp3d dsp;
  // The matrix is for a two-channel source and the output's channels, of which open() allows at
  // most 8.
  dsp.srcChannels = 2;
  dsp.dstChannels = dspChannels_;
  // A failed calculation (an emitter the engine cannot take) leaves the cue's previous matrix.
  if (!engine_->calculate3d(*player->listener, *player->emitter, dsp)) return;
  engine_->apply3d(dsp, player->cue);
}

void XactCore::GlobalMute(int32_t flag) {
  // Remembered even without an engine, because reopen() applies it to the new one.
  muted_ = flag != 0;
  if (initialised_) engine_->setCategoryVolume("Global", muted_ ? 0.0f : 1.0f);
}

// Frame ----------------------------------------------------------------------------------------------

void XactCore::Update() {
  if (engine_ == nullptr) return;
  // Runs on every call, also before the banks are ready.
  engine_->doWork();
  if (!initialised_) return;
  if (!ready_) {
    int prepared = 0;
    {
      std::lock_guard<std::mutex> lock(preparedLock_);
      // Counting goes by the streaming banks and not by the notices, so a repeated notice or the
      // one for the SE bank adds nothing.
      for (platform::audio::WaveBank* w : streamWaves_)
        if (w != nullptr && std::find(prepared_.begin(), prepared_.end(), w) != prepared_.end()) ++prepared;
    }
    if (prepared >= kXactStreamBankCount) {
      // Set before runHeld, and it stays set until close(), so the held requests run once per
      // opening.
      ready_ = true;
    } else if (platform::os::monotonicMicros() - openedAt_ > gReadyTimeout) {
      QV_LOG_WARN("sound: %d of %d streaming wave banks reported ready in time; playing without waiting",
                  prepared, kXactStreamBankCount);
      ready_ = true;
    }
    if (ready_) runHeld();
  }
  // Comes after the held requests, so cues they have just started are in `sounding_` and are
  // started again too.
  if (platform::audio::outputGeneration() != generation_) reopen();
}

void XactCore::reopen() {
  std::lock_guard<std::recursive_mutex> lock(engineLock_);
  generation_ = platform::audio::outputGeneration();
  QV_LOG_INFO("sound: the audio output changed; opening the default device again");
  // A copy, because the list is cleared below and PlayCue changes it through track().
  std::vector<XactCueRecord*> restart = sounding_;
  close();
  // After a failure the second close() leaves no engine, and Update returns at its first test, so
  // the opening is not tried again on each frame.
  if (open() != 0) {
    close();
    QV_LOG_WARN("sound: no audio output after the change; the game runs silent");
    return;
  }
  // Must be set before the loop below, since PlayCue ignores requests while it is false.
  initialised_ = true;
  if (muted_) engine_->setCategoryVolume("Global", 0.0f);
  // The cues that were sounding start again; they wait for the new banks like any request.
  sounding_.clear();
  // `ready_` is false again after close(), so these starts are queued behind requests that were
  // already waiting. They reuse the cue index that SetFile stored, without a new lookup.
  for (XactCueRecord* p : restart) PlayCue(p);
}
