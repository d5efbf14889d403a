// The null backend: a machine without audio output. It opens nothing, and every bank, cue and 3D
// call fails, so the sound core above it stays silent.

#include "base/Log.h"
#include "platform/audio/AudioInternal.h"

namespace platform::audio {
namespace {

// Stateless: no call here creates an object, so the destroy, stop and pause calls have nothing to
// act on and are empty.
class NullEngine final : public SoundEngine {
 public:
  const char* backendName() const override { return "null"; }
  // Zero agrees with renderer(), which refuses each index, so a loop over the renderers never
  // runs.
  int rendererCount() override { return 0; }
  bool renderer(int, Renderer&) override { return false; }
  // Returning false tells the caller that no engine came up; the warning leaves a trace of why the
  // game is silent.
  bool initialize(const EngineParams&) override {
    QV_LOG_WARN("audio: no audio output (null backend); the game runs silent");
    return false;
  }
  void shutDown() override {}
  void doWork() override {}
  bool registerNotice(NoticeType) override { return false; }
  // Like the other queries with an output reference, this leaves it untouched, so the caller must
  // look at the result before using the value.
  bool mixFormat(MixFormat&) override { return false; }
  bool globalVariable(const char*, float&) override { return false; }
  bool setCategoryVolume(const char*, float) override { return false; }
  WaveBank* createInMemoryWaveBank(const uint8_t*, uint32_t) override { return nullptr; }
  WaveBank* createStreamingWaveBank(StreamSource*, uint16_t) override { return nullptr; }
  SoundBank* createSoundBank(const uint8_t*, uint32_t) override { return nullptr; }
  void destroyWaveBank(WaveBank*) override {}
  void destroySoundBank(SoundBank*) override {}
  // An index has no null, so the invalid marker stands for "no such cue".
  uint16_t cueIndex(SoundBank*, const char*) override { return kInvalidIndex; }
  Cue* playCue(SoundBank*, uint16_t) override { return nullptr; }
  void stopCue(Cue*, bool) override {}
  void destroyCue(Cue*) override {}
  void pauseCue(Cue*, bool) override {}
  bool cueState(Cue*, uint32_t&) override { return false; }
  bool setCueVariable(Cue*, const char*, float) override { return false; }
  bool init3d(uint32_t, float) override { return false; }
  bool calculate3d(const Listener3d&, const Emitter3d&, Dsp3d&) override { return false; }
  bool apply3d(const Dsp3d&, Cue*) override { return false; }
};

}  // namespace

// The class is private to this file; callers get it through the interface.
std::unique_ptr<SoundEngine> makeNullEngine() { return std::make_unique<NullEngine>(); }

}  // namespace platform::audio
