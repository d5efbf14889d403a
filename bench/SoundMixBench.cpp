// Mixing cost of the sound engine: 32 cues sound at once (stereo 16-bit waves at 48 kHz, looping,
// each through the "Vol" curve) and SDL's "disk" driver is told not to wait for the clock, so its
// thread mixes and writes as fast as it can. The wall time per second of mixed audio is the share of
// one core the mixing takes when it runs in real time ("core_share"; 0.01 is 1 %).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "XactWriter.h"
#include "platform/audio/Audio.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"

namespace {

using namespace platform::audio;

constexpr int kVoices = 32;
constexpr uint32_t kRate = 48000;

struct Project {
  std::vector<uint8_t> settings, waves, sounds;
};

Project project() {
  qvtools::XgsDocument gs;
  gs.categories = {{"Global"}, {"Default"}};
  gs.categories[1].parent = 0;
  gs.variables = {{"SpeedOfSound", qvtools::kXactVarPublic, 343.5f, 0, 1e6f},
                  {"Vol", qvtools::kXactVarPublic | qvtools::kXactVarCue, 1, 0, 1}};
  gs.curves = {{1, qvtools::kXactParamVolume, {{0, -9600, 0}, {1, 0, 0}}}};
  std::vector<uint32_t> curves;
  Project p;
  p.settings = qvtools::writeXgs(gs, &curves);
  qvtools::XwbDocument wb;
  wb.bankName = "SE";
  qvtools::XsbDocument sb;
  sb.bankName = "SE";
  sb.waveBanks = {"SE"};
  for (int i = 0; i < kVoices; ++i) {
    const std::string name = "voice" + std::to_string(i);
    wb.waves.push_back({name, 2, kRate, qvtools::sineTone(200.0f + 25.0f * i, 0.02f, kRate, kRate, 2), 0, 0});
    qvtools::XsbSound s;
    s.category = 1;
    s.wave = static_cast<uint16_t>(i);
    s.curveCodes = curves;
    s.loopCount = 255;
    sb.sounds.push_back(s);
    sb.cues.push_back({name, static_cast<uint16_t>(i)});
  }
  p.waves = qvtools::writeXwb(wb);
  p.sounds = qvtools::writeXsb(sb);
  return p;
}

void BM_Mix32Voices(benchmark::State& state) {
  const std::string out = (std::filesystem::temp_directory_path() / "qv_mix_bench.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  const Project p = project();
  for (auto _ : state) {
    std::unique_ptr<SoundEngine> engine = createSoundEngine(Backend::Faudio);
    EngineParams params;
    params.settings = p.settings.data();
    params.settingsSize = static_cast<uint32_t>(p.settings.size());
    MixFormat mix;
    if (!engine->initialize(params) || !engine->mixFormat(mix)) {
      state.SkipWithError("no sound engine");
      return;
    }
    WaveBank* waves = engine->createInMemoryWaveBank(p.waves.data(), static_cast<uint32_t>(p.waves.size()));
    SoundBank* sounds = engine->createSoundBank(p.sounds.data(), static_cast<uint32_t>(p.sounds.size()));
    if (waves == nullptr || sounds == nullptr) {
      state.SkipWithError("the engine refused the banks");
      return;
    }
    for (int i = 0; i < kVoices; ++i) {
      Cue* cue = engine->playCue(sounds, static_cast<uint16_t>(i));
      if (cue != nullptr) engine->setCueVariable(cue, "Vol", 0.9f);
    }
    const double bytesPerSecond = double(mix.sampleRate) * mix.channels * sizeof(float);
    const int64_t startBytes = platform::os::fileSize(out);
    const uint64_t start = platform::os::monotonicMicros();
    platform::os::sleepMicros(2000000);
    const double wall = double(platform::os::monotonicMicros() - start) / 1e6;
    const double audio = double(platform::os::fileSize(out) - startBytes) / bytesPerSecond;
    engine->shutDown();
    state.SetIterationTime(audio > 0 ? wall / audio : wall);
    state.counters["core_share"] = audio > 0 ? wall / audio : 0.0;
    state.counters["audio_seconds"] = audio;
    state.counters["x_realtime"] = wall > 0 ? audio / wall : 0.0;
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_Mix32Voices)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
