// The sound engine over FAudio's XACT-compatible engine and F3DAudio, rendering through SDL2 audio.

#include <FACT.h>
#include <FACT3D.h>
#include <F3DAudio.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioInternal.h"

namespace platform::audio {

// A source voice on the engine's output with the sample buffers it still reads.
struct PcmVoice {
  FAudioSourceVoice* voice = nullptr;  // null once the engine went down
  uint32_t channels = 0;
  // One entry per submitted buffer, oldest first. FAudio reads the samples in place, so an entry
  // has to live until its buffer has played; adding or removing at the ends of the deque does not
  // move the others' sample memory.
  std::deque<std::vector<int16_t>> buffers;
  // Starts true because FAudio creates source voices stopped; pcmVoicePause compares against it.
  bool paused = true;
};

namespace {

// The running engine's FAudio and the PCM voices on it, under one lock.
std::mutex gOutputLock;
// Set by initialize once the output works and cleared by shutDown; null makes pcmVoiceOpen refuse.
FAudio* gOutput = nullptr;
// Lists the voices that shutDown has to destroy. The PcmVoice objects themselves belong to whoever
// opened them and are freed by pcmVoiceClose.
std::vector<PcmVoice*> gVoices;

// Buffers the voice has finished with are the oldest ones.
void dropPlayed(PcmVoice& v) {
  // Callers hold gOutputLock. With the FAudio voice gone nothing reads the samples any more, so
  // all of them can go.
  if (v.voice == nullptr) {
    v.buffers.clear();
    return;
  }
  FAudioVoiceState state;
  std::memset(&state, 0, sizeof state);
  // BuffersQueued includes the buffer now playing. With five entries held and two still queued,
  // the three oldest are freed. The flag skips the played-sample count, which is not needed here.
  FAudioSourceVoice_GetState(v.voice, &state, FAUDIO_VOICE_NOSAMPLESPLAYED);
  while (v.buffers.size() > state.BuffersQueued) v.buffers.pop_front();
}

// Stops at a zero or at the capacity, since a full array need not be terminated. Units outside
// ASCII become one question mark each: 0x00E9 gives "?", and so do units from 0x8000 up, which are
// negative as int16_t.
std::string narrow(const int16_t* wide, size_t capacity) {
  std::string out;
  for (size_t i = 0; i < capacity && wide[i] != 0; ++i)
    out.push_back(wide[i] > 0 && wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?');
  return out;
}

// Streaming reads: the engine hands us the StreamSource as its file handle and the byte offset in
// the overlapped record; the transferred count travels back in InternalHigh, as the overlapped
// protocol the engine follows expects.
int32_t FACTCALL readStream(void* file, void* buffer, uint32_t length, uint32_t* bytesRead,
                            FACTOverlapped* overlapped) {
  auto* source = static_cast<StreamSource*>(file);
  uint32_t got = 0;
  bool ok = false;
  if (source != nullptr && overlapped != nullptr) {
    // Joins the two 32-bit halves so that banks beyond 4 GB can be addressed: Offset 0x800 with
    // OffsetHigh 1 is 0x100000800.
    const uint64_t offset = static_cast<uint64_t>(overlapped->Offset) |
                            (static_cast<uint64_t>(overlapped->OffsetHigh) << 32);
    ok = source->readAt(offset, buffer, length, got);
    // A failed read counts as no bytes at all, so the fill below clears the whole buffer rather
    // than keeping a half-read piece.
    if (!ok) got = 0;
    // Whatever the source did not fill reads as silence rather than stale memory.
    if (got < length) std::memset(static_cast<uint8_t*>(buffer) + got, 0, length - got);
  }
  if (overlapped != nullptr) {
    // The field has pointer type but carries a plain number; streamResult casts it back the same
    // way.
    overlapped->InternalHigh = reinterpret_cast<void*>(static_cast<uintptr_t>(got));
    overlapped->Internal = nullptr;
  }
  if (bytesRead != nullptr) *bytesRead = got;
  // A short read still succeeds, and the count tells how much arrived. Only a failed or impossible
  // read returns 0.
  return ok ? 1 : 0;
}

// Reports a read that readStream has already finished before returning, so there is nothing to
// wait for and the answer is immediate.
int32_t FACTCALL streamResult(void* file, FACTOverlapped* overlapped, uint32_t* transferred, int32_t wait) {
  (void)file;
  (void)wait;
  if (transferred != nullptr)
    *transferred = overlapped != nullptr
                       ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(overlapped->InternalHigh))
                       : 0;
  return 1;
}

// Moves through three states: nothing, an engine made by ensureEngine (enough to list devices),
// and an engine with an output after initialize. shutDown goes back to nothing from either. Bank
// and cue handles are the FACT pointers under another type, cast back on each call, so there is no
// table to keep in step.
class FactEngine final : public SoundEngine {
 public:
  FactEngine() { std::memset(f3d_, 0, sizeof f3d_); }
  ~FactEngine() override { shutDown(); }

  const char* backendName() const override { return "faudio"; }

  // Works before initialize, because ensureEngine creates the engine on demand. A failed query
  // counts as no devices, and the warning is logged once per object.
  int rendererCount() override {
    if (!ensureEngine()) return 0;
    uint16_t count = 0;
    if (FACTAudioEngine_GetRendererCount(engine_, &count) != 0) count = 0;
    if (count == 0 && !loggedNoAudio_) {
      QV_LOG_WARN("audio: no audio output device; the game runs silent");
      loggedNoAudio_ = true;
    }
    return count;
  }

  bool renderer(int index, Renderer& out) override {
    // rendererCount caps the index below a 16-bit count, so the narrowing cast further down loses
    // nothing.
    if (!ensureEngine() || index < 0 || index >= rendererCount()) return false;
    FACTRendererDetails details;
    std::memset(&details, 0, sizeof details);
    if (FACTAudioEngine_GetRendererDetails(engine_, static_cast<uint16_t>(index), &details) != 0) return false;
    // Both names are fixed arrays of 0xFF units in FACT's structure.
    out.id = narrow(details.rendererID, 0xFF);
    out.name = narrow(details.displayName, 0xFF);
    out.isDefault = details.defaultDevice != 0;
    return true;
  }

  bool initialize(const EngineParams& params) override {
    // A second call while running is refused and leaves the running engine as it is.
    if (initialised_ || !ensureEngine()) return false;
    // Keeps a copy for as long as the engine runs, so the pointer given to FACT does not depend on
    // the caller's buffer.
    settings_.assign(params.settings, params.settings + params.settingsSize);
    // Stored before the engine starts, since onNotice may be called from the engine's thread as
    // soon as it does.
    notice_ = params.notice;
    noticeContext_ = params.noticeContext;
    FACTRuntimeParameters p;
    std::memset(&p, 0, sizeof p);
    p.lookAheadTime = params.lookAheadMs;
    p.pGlobalSettingsBuffer = settings_.empty() ? nullptr : settings_.data();
    p.globalSettingsBufferSize = static_cast<uint32_t>(settings_.size());
    p.fileIOCallbacks.readFileCallback = readStream;
    p.fileIOCallbacks.getOverlappedResultCallback = streamResult;
    p.fnNotificationCallback = onNotice;
    // The output is made here and handed over, so movie sound can play through it too. The engine
    // takes one reference and the mastering voice (its shut-down destroys that voice).
    FAudioMasteringVoice* master = nullptr;
    // Creation gives the first reference, which stays ours in audio_.
    uint32_t rc = FAudioCreate(&audio_, 0, FAUDIO_DEFAULT_PROCESSOR);
    if (rc == 0)
      rc = FAudio_CreateMasteringVoice(audio_, &master, FAUDIO_DEFAULT_CHANNELS, FAUDIO_DEFAULT_SAMPLERATE, 0, 0,
                                       nullptr);
    if (rc == 0) {
      // The second reference is the one the engine gives up at its shut-down. After success two
      // are held; when initialization fails, the engine's is dropped at once and ours in the
      // common cleanup below.
      FAudio_AddRef(audio_);
      p.pXAudio2 = audio_;
      p.pMasteringVoice = master;
      rc = FACTAudioEngine_Initialize(engine_, &p);
      if (rc != 0) FAudio_Release(audio_);  // the engine's reference
    }
    if (rc != 0) {
      // The mastering voice is destroyed while the FAudio object that mixes it still exists.
      if (master != nullptr) FAudioVoice_DestroyVoice(master);
      if (audio_ != nullptr) FAudio_Release(audio_);
      audio_ = nullptr;
      const char* driver = SDL_GetCurrentAudioDriver();
      QV_LOG_WARN("audio: the sound engine could not open an output (code 0x%08X, driver \"%s\": %s); "
                  "the game runs silent",
                  rc, driver != nullptr ? driver : "none", SDL_GetError());
      // Dropping the engine as well lets a later call start afresh through ensureEngine. The count
      // on SDL's audio stays held until shutDown.
      FACTAudioEngine_Release(engine_);
      engine_ = nullptr;
      return false;
    }
    // Has to be set before logOutput, whose mixFormat call fails without it.
    initialised_ = true;
    {
      std::lock_guard<std::mutex> lock(gOutputLock);
      // From here on pcmVoiceOpen can make voices on this output.
      gOutput = audio_;
    }
    logOutput();
    return true;
  }

  // Undoes the set-up in reverse: PCM voices, FACT engine, our FAudio reference, then SDL's audio.
  // Each step tests its own handle, so calling it twice, or after a failed initialize, does
  // nothing further.
  void shutDown() override {
    if (audio_ != nullptr) {
      // Voices go before the mastering voice they send to, which the engine's shut-down destroys.
      std::lock_guard<std::mutex> lock(gOutputLock);
      for (PcmVoice* v : gVoices) {
        if (v->voice != nullptr) FAudioVoice_DestroyVoice(v->voice);
        // The PcmVoice stays allocated because its owner still points to it. The null marks it as
        // silenced, and the other voice functions test for that before calling FAudio.
        v->voice = nullptr;
        v->buffers.clear();
      }
      gVoices.clear();
      if (gOutput == audio_) gOutput = nullptr;
    }
    if (engine_ != nullptr) {
      // An engine that was only created for the device list has no output to shut down and is just
      // released.
      if (initialised_) FACTAudioEngine_ShutDown(engine_);
      FACTAudioEngine_Release(engine_);
      engine_ = nullptr;
    }
    if (audio_ != nullptr) {
      // Comes after the engine has let go of its own reference, so the output outlives everything
      // the engine still does with it.
      FAudio_Release(audio_);
      audio_ = nullptr;
    }
    initialised_ = false;
    has3d_ = false;
    settings_.clear();
    if (sdlAudio_) {
      sdlAudioRelease();
      sdlAudio_ = false;
    }
  }

  void doWork() override {
    if (initialised_) FACTAudioEngine_DoWork(engine_);
  }

  bool registerNotice(NoticeType type) override {
    if (!initialised_) return false;
    FACTNotificationDescription d;
    std::memset(&d, 0, sizeof d);
    // The enum carries FACT's own type numbers (1, 3, 6 and 17), so a cast is the whole
    // translation. The bank and cue pointers stay null from the memset, which asks for notices
    // about all of them.
    d.type = static_cast<uint8_t>(type);
    // Without this flag a registration is used up by its first notice.
    d.flags = FACT_FLAG_NOTIFICATION_PERSIST;
    d.cueIndex = FACTINDEX_INVALID;
    d.waveIndex = FACTINDEX_INVALID;
    // Comes back as pvContext in onNotice, which has no other way to find this object.
    d.pvContext = this;
    return FACTAudioEngine_RegisterNotification(engine_, &d) == 0;
  }

  bool mixFormat(MixFormat& out) override {
    if (!initialised_) return false;
    FAudioWaveFormatExtensible f;
    std::memset(&f, 0, sizeof f);
    if (FACTAudioEngine_GetFinalMixFormat(engine_, &f) != 0) return false;
    out.channels = f.Format.nChannels;
    out.sampleRate = f.Format.nSamplesPerSec;
    out.channelMask = f.dwChannelMask;
    return true;
  }

  bool globalVariable(const char* name, float& value) override {
    if (!initialised_ || name == nullptr) return false;
    // Names are looked up on each call, and an unknown one yields the invalid index rather than an
    // error code.
    const uint16_t index = FACTAudioEngine_GetGlobalVariableIndex(engine_, name);
    if (index == FACTVARIABLEINDEX_INVALID) return false;
    return FACTAudioEngine_GetGlobalVariable(engine_, index, &value) == 0;
  }

  bool setCategoryVolume(const char* category, float volume) override {
    if (!initialised_ || category == nullptr) return false;
    const uint16_t index = FACTAudioEngine_GetCategory(engine_, category);
    if (index == FACTCATEGORY_INVALID) return false;
    return FACTAudioEngine_SetVolume(engine_, index, volume) == 0;
  }

  WaveBank* createInMemoryWaveBank(const uint8_t* image, uint32_t size) override {
    if (!initialised_ || image == nullptr) return nullptr;
    FACTWaveBank* bank = nullptr;
    if (FACTAudioEngine_CreateInMemoryWaveBank(engine_, image, size, 0, 0, &bank) != 0) return nullptr;
    return reinterpret_cast<WaveBank*>(bank);
  }

  WaveBank* createStreamingWaveBank(StreamSource* source, uint16_t packetSize) override {
    if (!initialised_ || source == nullptr || packetSize == 0) return nullptr;
    FACTStreamingParameters p;
    std::memset(&p, 0, sizeof p);
    // This pointer comes back as the file argument of readStream. It is not a real file handle,
    // which is why both file callbacks are replaced in initialize.
    p.file = source;
    p.offset = 0;
    p.flags = 0;
    p.packetSize = packetSize;
    FACTWaveBank* bank = nullptr;
    if (FACTAudioEngine_CreateStreamingWaveBank(engine_, &p, &bank) != 0) return nullptr;
    return reinterpret_cast<WaveBank*>(bank);
  }

  SoundBank* createSoundBank(const uint8_t* image, uint32_t size) override {
    if (!initialised_ || image == nullptr) return nullptr;
    FACTSoundBank* bank = nullptr;
    if (FACTAudioEngine_CreateSoundBank(engine_, image, size, 0, 0, &bank) != 0) return nullptr;
    return reinterpret_cast<SoundBank*>(bank);
  }

  void destroyWaveBank(WaveBank* bank) override {
    // A handle dies with its engine, so nothing is passed on while the engine is down.
    if (initialised_ && bank != nullptr) FACTWaveBank_Destroy(reinterpret_cast<FACTWaveBank*>(bank));
  }
  void destroySoundBank(SoundBank* bank) override {
    if (initialised_ && bank != nullptr) FACTSoundBank_Destroy(reinterpret_cast<FACTSoundBank*>(bank));
  }

  uint16_t cueIndex(SoundBank* bank, const char* name) override {
    if (!initialised_ || bank == nullptr || name == nullptr) return kInvalidIndex;
    // FACT's value for an unknown name is 0xFFFF, the same as kInvalidIndex, so a miss needs no
    // translation.
    return FACTSoundBank_GetCueIndex(reinterpret_cast<FACTSoundBank*>(bank), name);
  }

  Cue* playCue(SoundBank* bank, uint16_t index) override {
    if (!initialised_ || bank == nullptr) return nullptr;
    auto* sb = reinterpret_cast<FACTSoundBank*>(bank);
    // The engine indexes its cue table without a check.
    uint16_t count = 0;
    // With 12 cues the indices 0 to 11 pass. kInvalidIndex is refused here too, since no 16-bit
    // count exceeds it, so the result of cueIndex can be passed in directly.
    if (FACTSoundBank_GetNumCues(sb, &count) != 0 || index >= count) return nullptr;
    FACTCue* cue = nullptr;
    if (FACTSoundBank_Play(sb, index, 0, 0, &cue) != 0) return nullptr;
    return reinterpret_cast<Cue*>(cue);
  }

  void stopCue(Cue* cue, bool immediate) override {
    // An immediate stop cuts the sound off, while a release stop lets the cue play its ending and
    // pass through the stopping state.
    if (initialised_ && cue != nullptr)
      FACTCue_Stop(reinterpret_cast<FACTCue*>(cue), immediate ? FACT_FLAG_STOP_IMMEDIATE : FACT_FLAG_STOP_RELEASE);
  }
  void destroyCue(Cue* cue) override {
    if (initialised_ && cue != nullptr) FACTCue_Destroy(reinterpret_cast<FACTCue*>(cue));
  }
  void pauseCue(Cue* cue, bool pause) override {
    if (initialised_ && cue != nullptr) FACTCue_Pause(reinterpret_cast<FACTCue*>(cue), pause ? 1 : 0);
  }

  bool cueState(Cue* cue, uint32_t& state) override {
    if (!initialised_ || cue == nullptr) return false;
    // The kCue constants have the same bit values as FACT's states, so the mask is passed through
    // unchanged. Several bits can be set at once, as for a cue that is playing and paused.
    return FACTCue_GetState(reinterpret_cast<FACTCue*>(cue), &state) == 0;
  }

  bool setCueVariable(Cue* cue, const char* name, float value) override {
    if (!initialised_ || cue == nullptr || name == nullptr) return false;
    auto* c = reinterpret_cast<FACTCue*>(cue);
    const uint16_t index = FACTCue_GetVariableIndex(c, name);
    if (index == FACTVARIABLEINDEX_INVALID) return false;
    return FACTCue_SetVariable(c, index, value) == 0;
  }

  bool init3d(uint32_t channelMask, float speedOfSound) override {
    // Written as a negated comparison so that NaN is refused along with zero, negative and
    // denormal speeds. A zero mask would name no speakers.
    if (!initialised_ || !(speedOfSound >= FLT_MIN) || channelMask == 0) return false;
    F3DAudioInitialize(channelMask, speedOfSound, f3d_);
    has3d_ = true;
    return true;
  }

  bool calculate3d(const Listener3d& listener, const Emitter3d& emitter, Dsp3d& dsp) override {
    // The matrix has room for 16 coefficients: 8 source channels to 2 speakers just fit, while 4
    // to 6 would need 24 and are refused. The destination count comes from the caller in dsp; the
    // source count is taken from the emitter.
    if (!has3d_ || emitter.channelCount == 0 || emitter.channelCount > 8 || dsp.dstChannels == 0 ||
        emitter.channelCount * dsp.dstChannels > 16)
      return false;
    F3DAUDIO_LISTENER l;
    // Zeroing leaves the cone pointer null, which means the listener hears equally in all
    // directions.
    std::memset(&l, 0, sizeof l);
    l.OrientFront = {listener.front.x, listener.front.y, listener.front.z};
    l.OrientTop = {listener.top.x, listener.top.y, listener.top.z};
    l.Position = {listener.position.x, listener.position.y, listener.position.z};
    l.Velocity = {listener.velocity.x, listener.velocity.y, listener.velocity.z};
    F3DAUDIO_EMITTER e;
    // The azimuth and curve pointers stay null, which makes FACT3DCalculate put in its defaults.
    std::memset(&e, 0, sizeof e);
    e.OrientFront = {emitter.front.x, emitter.front.y, emitter.front.z};
    e.OrientTop = {emitter.top.x, emitter.top.y, emitter.top.z};
    e.Position = {emitter.position.x, emitter.position.y, emitter.position.z};
    e.Velocity = {emitter.velocity.x, emitter.velocity.y, emitter.velocity.z};
    e.InnerRadius = emitter.innerRadius;
    e.InnerRadiusAngle = emitter.innerRadiusAngle;
    e.ChannelCount = emitter.channelCount;
    e.ChannelRadius = emitter.channelRadius;
    e.CurveDistanceScaler = emitter.curveDistanceScaler;
    e.DopplerScaler = emitter.dopplerScaler;
    // Must come before fillSettings, which copies this count into the structure given to the
    // calculation.
    dsp.srcChannels = emitter.channelCount;
    F3DAUDIO_DSP_SETTINGS d;
    fillSettings(dsp, d);
    FACT3DCalculate(f3d_, &l, &e, &d);
    // The matrix was written straight into dsp through the pointer set by fillSettings; these
    // scalars live in d and have to be copied back.
    dsp.dopplerFactor = d.DopplerFactor;
    dsp.emitterToListenerAngle = d.EmitterToListenerAngle;
    dsp.emitterToListenerDistance = d.EmitterToListenerDistance;
    return true;
  }

  bool apply3d(const Dsp3d& dsp, Cue* cue) override {
    if (!initialised_ || cue == nullptr || dsp.srcChannels == 0 || dsp.dstChannels == 0 ||
        dsp.srcChannels * dsp.dstChannels > 16)
      return false;
    // The settings structure wants writable pointers, and dsp is const, so they point into a local
    // copy that lives until the call returns.
    Dsp3d copy = dsp;
    F3DAUDIO_DSP_SETTINGS d;
    fillSettings(copy, d);
    // fillSettings zeroes the structure, so the scalars are set after it; otherwise the cue would
    // receive a Doppler factor and distance of 0.
    d.DopplerFactor = dsp.dopplerFactor;
    d.EmitterToListenerAngle = dsp.emitterToListenerAngle;
    d.EmitterToListenerDistance = dsp.emitterToListenerDistance;
    return FACT3DApply(&d, reinterpret_cast<FACTCue*>(cue)) == 0;
  }

 private:
  // Lends dsp's arrays to d without copying them, so dsp has to outlive each use of d.
  static void fillSettings(Dsp3d& dsp, F3DAUDIO_DSP_SETTINGS& d) {
    std::memset(&d, 0, sizeof d);
    d.pMatrixCoefficients = dsp.matrix;
    d.pDelayTimes = dsp.delayTimes;
    d.SrcChannelCount = dsp.srcChannels;
    d.DstChannelCount = dsp.dstChannels;
  }

  // SDL's audio side comes up with the engine, so the device list is known before initialize.
  bool ensureEngine() {
    // Can be called freely: an existing engine is simply kept.
    if (engine_ != nullptr) return true;
    // The flag stands for one count on SDL's audio. When creating the engine fails, the count is
    // kept and a retry does not take a second one.
    if (!sdlAudio_) {
      if (!sdlAudioAcquire()) {
        if (!loggedNoAudio_) QV_LOG_WARN("audio: no audio output (%s); the game runs silent", SDL_GetError());
        loggedNoAudio_ = true;
        return false;
      }
      sdlAudio_ = true;
    }
    if (FACTCreateEngine(0, &engine_) != 0) {
      QV_LOG_WARN("audio: the sound engine could not be created");
      // Stays null after a failure so that the next call tries again.
      engine_ = nullptr;
      return false;
    }
    return true;
  }

  void logOutput() {
    MixFormat mix;
    // The result is not needed: if the query fails, mix keeps its zeros and the log line shows
    // those.
    mixFormat(mix);
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver opens without error yet plays nothing, so it is told apart by name and
    // logged as a warning.
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
      QV_LOG_WARN("audio: SDL's \"dummy\" driver has no output; the game runs silent");
    } else {
      QV_LOG_INFO("audio: output through SDL \"%s\", %u channels at %u Hz", driver != nullptr ? driver : "?",
                  mix.channels, mix.sampleRate);
    }
  }

  static void FACTCALL onNotice(const FACTNotification* n) {
    if (n == nullptr) return;
    auto* self = static_cast<FactEngine*>(n->pvContext);
    if (self == nullptr || self->notice_ == nullptr) return;
    Notice out;
    // The notification holds a union, so only the member that belongs to the type may be read. The
    // other fields of the notice keep their null and kInvalidIndex defaults.
    switch (n->type) {
      case FACTNOTIFICATIONTYPE_CUEPREPARED:
      case FACTNOTIFICATIONTYPE_CUESTOP:
        // Both types share the cue member of the union and the same numbers in NoticeType.
        out.type = static_cast<NoticeType>(n->type);
        out.soundBank = reinterpret_cast<SoundBank*>(n->cue.pSoundBank);
        out.cue = reinterpret_cast<Cue*>(n->cue.pCue);
        out.cueIndex = n->cue.cueIndex;
        break;
      case FACTNOTIFICATIONTYPE_SOUNDBANKDESTROYED:
        out.type = NoticeType::SoundBankDestroyed;
        out.soundBank = reinterpret_cast<SoundBank*>(n->soundBank.pSoundBank);
        break;
      case FACTNOTIFICATIONTYPE_WAVEBANKPREPARED:
        out.type = NoticeType::WaveBankPrepared;
        out.waveBank = reinterpret_cast<WaveBank*>(n->waveBank.pWaveBank);
        break;
      default:
        // Types without a NoticeType counterpart are dropped before they reach the callback.
        return;
    }
    self->notice_(out, self->noticeContext_);
  }

  FACTAudioEngine* engine_ = nullptr;
  FAudio* audio_ = nullptr;  // our reference to the engine's output
  bool initialised_ = false;
  // True while this object holds its one count on SDL's audio, which shutDown gives back.
  bool sdlAudio_ = false;
  // Set by init3d and cleared by shutDown; calculate3d depends on it because f3d_ holds only zeros
  // until then.
  bool has3d_ = false;
  // Not reset by shutDown, so reopening on a machine without a device does not repeat the warning.
  bool loggedNoAudio_ = false;
  F3DAUDIO_HANDLE f3d_;
  std::vector<uint8_t> settings_;
  NoticeFn notice_ = nullptr;
  void* noticeContext_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundEngine> makeFactEngine() { return std::make_unique<FactEngine>(); }

PcmVoice* pcmVoiceOpen(uint32_t sampleRate, uint32_t channels) {
  // Held through the creation, so shutDown cannot take the output away between the null test and
  // the new voice.
  std::lock_guard<std::mutex> lock(gOutputLock);
  if (gOutput == nullptr) return nullptr;
  FAudioWaveFormatEx format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = FAUDIO_FORMAT_PCM;
  format.nChannels = static_cast<uint16_t>(channels);
  format.nSamplesPerSec = sampleRate;
  format.wBitsPerSample = 16;
  // Two bytes per sample and channel: stereo gives 4 bytes a frame, and at 48000 Hz 192000 bytes a
  // second.
  format.nBlockAlign = static_cast<uint16_t>(channels * 2);
  format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
  auto* v = new PcmVoice();
  v->channels = channels;
  if (FAudio_CreateSourceVoice(gOutput, &v->voice, &format, 0, FAUDIO_DEFAULT_FREQ_RATIO, nullptr, nullptr,
                               nullptr) != 0) {
    QV_LOG_WARN("audio: the sound engine refuses a PCM voice of %u channels at %u Hz", channels, sampleRate);
    // The object is not in gVoices yet, so deleting it is the whole cleanup.
    delete v;
    return nullptr;
  }
  gVoices.push_back(v);
  return v;
}

void pcmVoiceClose(PcmVoice* voice) {
  if (voice == nullptr) return;
  std::lock_guard<std::mutex> lock(gOutputLock);
  // Destroying the voice waits for the mix to let go of its buffers.
  if (voice->voice != nullptr) FAudioVoice_DestroyVoice(voice->voice);
  // Taken off the list before the delete, so shutDown never meets a freed pointer. After a
  // shut-down the list is already empty and this removes nothing.
  gVoices.erase(std::remove(gVoices.begin(), gVoices.end(), voice), gVoices.end());
  delete voice;
}

bool pcmVoiceQueue(PcmVoice* voice, const int16_t* samples, uint32_t frames) {
  std::lock_guard<std::mutex> lock(gOutputLock);
  if (voice == nullptr || voice->voice == nullptr) return false;
  // Finished buffers are freed here, on the caller's thread, so a stream that keeps queueing does
  // not grow without end.
  dropPlayed(*voice);
  // The caller may reuse its memory once this returns, since the voice reads from this copy.
  voice->buffers.emplace_back(samples, samples + static_cast<size_t>(frames) * voice->channels);
  const std::vector<int16_t>& data = voice->buffers.back();
  FAudioBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  // The size is in bytes: 100 stereo frames are 200 samples and 400 bytes.
  buffer.AudioBytes = static_cast<uint32_t>(data.size() * sizeof(int16_t));
  buffer.pAudioData = reinterpret_cast<const uint8_t*>(data.data());
  if (FAudioSourceVoice_SubmitSourceBuffer(voice->voice, &buffer, nullptr) != 0) {
    // Takes back the entry just added. The deque must match the voice's own queue one for one,
    // because dropPlayed frees entries by count alone.
    voice->buffers.pop_back();
    return false;
  }
  return true;
}

uint32_t pcmVoiceQueuedFrames(PcmVoice* voice) {
  std::lock_guard<std::mutex> lock(gOutputLock);
  if (voice == nullptr) return 0;
  // Counts whole buffers, so the one now playing counts in full until it ends. Stereo buffers of
  // 1024 and 512 frames hold 3072 samples and give 1536.
  dropPlayed(*voice);
  size_t samples = 0;
  for (const std::vector<int16_t>& b : voice->buffers) samples += b.size();
  return static_cast<uint32_t>(samples / std::max<uint32_t>(voice->channels, 1));
}

void pcmVoiceClear(PcmVoice* voice) {
  std::lock_guard<std::mutex> lock(gOutputLock);
  // The sample memory is not freed here, since the voice may still be reading the current buffer;
  // a later dropPlayed frees it once the voice reports it gone.
  if (voice != nullptr && voice->voice != nullptr) FAudioSourceVoice_FlushSourceBuffers(voice->voice);
}

void pcmVoicePause(PcmVoice* voice, bool paused) {
  std::lock_guard<std::mutex> lock(gOutputLock);
  // Repeating the current state does nothing. Stopping keeps the queued buffers and the position,
  // so a later start goes on where the sound left off.
  if (voice == nullptr || voice->voice == nullptr || voice->paused == paused) return;
  voice->paused = paused;
  if (paused)
    FAudioSourceVoice_Stop(voice->voice, 0, FAUDIO_COMMIT_NOW);
  else
    FAudioSourceVoice_Start(voice->voice, 0, FAUDIO_COMMIT_NOW);
}

}  // namespace platform::audio

// FAudio's engine keeps two of its small locks (made through SDL) after it is shut down and released;
// the leak check of sanitizer builds is told so, since nothing here can free them. SDL's library has
// no frame pointers, so the check's quick stack walk ends inside it and the module is what it names.
extern "C" const char* __lsan_default_suppressions() {
  // The leak checker finds this function by its exact name and C linkage. Each line is one rule,
  // matched against the function and module names in a leak's stack.
  return "leak:FACTCreateEngineWithCustomAllocatorEXT\nleak:libSDL2-2.0.so\n";
}
