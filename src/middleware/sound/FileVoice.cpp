#include "middleware/sound/FileVoice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Log.h"
#include "middleware/pack/PackFileSystem.h"
#include "middleware/sound/AtomLayer.h"
#include "platform/audio/Audio.h"
#include "platform/os/Clock.h"

namespace {

// How far ahead of the device the stream is kept: long enough to ride out a slow frame, short enough
// that a fade or a pause is heard promptly.
constexpr uint32_t kLeadMs = 150;

struct FileVoice {
  CriFsBinderHn binder = nullptr;
  std::string path;
  platform::audio::DecodedPcm pcm;
  size_t nextFrame = 0;  // first frame not yet queued
  std::unique_ptr<platform::audio::PcmStream> stream;
  bool started = false;
  bool paused = false;
  bool error = false;
};

std::map<const AtomPlayer*, FileVoice>& voices() {
  static std::map<const AtomPlayer*, FileVoice> table;
  return table;
}

FileVoiceDecoderFactory gFactory = nullptr;

// Files already warned about: a file that cannot be read or decoded is reported once a run, however
// often a scene asks for it.
std::set<std::string>& warned() {
  static std::set<std::string> paths;
  return paths;
}
bool firstWarning(const std::string& path) { return warned().insert(path).second; }

std::unique_ptr<platform::audio::VoiceDecoder> makeDecoder() {
  return gFactory != nullptr ? gFactory() : platform::audio::createVoiceDecoder(platform::audio::gameVoiceDecoderBackend());
}

bool isAt9(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* ext = path + n - 4;
  return ext[0] == '.' && (ext[1] | 0x20) == 'a' && (ext[2] | 0x20) == 't' && ext[3] == '9';
}

FileVoice* find(const AtomPlayer* player) {
  auto it = voices().find(player);
  return it != voices().end() ? &it->second : nullptr;
}

void endStream(FileVoice& v) {
  if (v.stream) v.stream->close();
  v.stream.reset();
}

void feed(const AtomPlayer* player, FileVoice& v) {
  if (!v.stream || v.paused) return;
  v.stream->setVolume(std::clamp(player->xact.volume, 0.0f, 1.0f));
  const uint32_t lead = v.pcm.sampleRate * kLeadMs / 1000;
  const uint32_t queued = v.stream->queuedFrames();
  const size_t total = v.pcm.frames();
  if (queued >= lead || v.nextFrame >= total) return;
  const size_t count = std::min<size_t>(lead - queued, total - v.nextFrame);
  if (!v.stream->queue(v.pcm.samples.data() + v.nextFrame * v.pcm.channels, static_cast<uint32_t>(count))) {
    QV_LOG_WARN("sound: the output refused the samples of \"%s\"", v.path.c_str());
    v.error = true;
    endStream(v);
    return;
  }
  v.nextFrame += count;
}

}  // namespace

bool fileVoiceSelect(AtomPlayer* player, CriFsBinderHn binder, const char* path) {
  if (player == nullptr || path == nullptr || binder == nullptr || !isAt9(path)) return false;
  // The pack itself must hold it: the binder's answer also counts the sound core's cues (every sound
  // file, while the core is silent).
  PackFileSystem* pack = binderGetPack(binder);
  int32_t handle = -1;
  if (pack == nullptr || !pack->Open(path, handle)) return false;
  pack->Close(handle);
  FileVoice& v = voices()[player];
  endStream(v);
  v = FileVoice{};
  v.binder = binder;
  v.path = path;
  v.paused = player->xact.paused != 0;  // players are paused before their file is chosen
  return true;
}

bool fileVoiceOwns(const AtomPlayer* player) { return find(player) != nullptr; }

void fileVoiceForget(AtomPlayer* player) {
  auto it = voices().find(player);
  if (it == voices().end()) return;
  endStream(it->second);
  voices().erase(it);
}

void fileVoiceForgetAll() {
  for (auto& [player, v] : voices()) endStream(v);
  voices().clear();
  warned().clear();
}

void fileVoiceStart(AtomPlayer* player) {
  FileVoice* v = find(player);
  if (v == nullptr) return;
  endStream(*v);
  v->started = true;
  v->error = false;
  v->nextFrame = 0;
  if (v->pcm.samples.empty()) {
    PackFileSystem* pack = binderGetPack(v->binder);
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    if (pack == nullptr || !pack->LoadFile(v->path.c_str(), bytes, size)) {
      if (firstWarning(v->path)) QV_LOG_WARN("sound: \"%s\" cannot be read", v->path.c_str());
      v->error = true;
      return;
    }
    std::string why;
    if (!makeDecoder()->decodeAt9(bytes.get(), size, v->pcm, why)) {
      if (firstWarning(v->path)) QV_LOG_WARN("sound: \"%s\" cannot be decoded: %s", v->path.c_str(), why.c_str());
      v->error = true;
      return;
    }
  }
  if (v->pcm.frames() == 0) return;  // nothing to hear: stopped at once
  v->stream = std::make_unique<platform::audio::PcmStream>();
  if (!v->stream->open(v->pcm.sampleRate, v->pcm.channels)) {
    v->error = true;
    endStream(*v);
    return;
  }
  v->stream->pause(v->paused);
  feed(player, *v);
}

void fileVoiceStop(AtomPlayer* player) {
  FileVoice* v = find(player);
  if (v == nullptr) return;
  endStream(*v);
  v->started = false;
  v->error = false;
}

void fileVoicePause(AtomPlayer* player, bool paused) {
  FileVoice* v = find(player);
  if (v == nullptr) return;
  v->paused = paused;
  if (v->stream) v->stream->pause(paused);
  if (!paused) feed(player, *v);
}

int32_t fileVoiceStatus(const AtomPlayer* player) {
  const FileVoice* v = find(player);
  if (v == nullptr || !v->started) return kAtomStatusStopped;
  if (v->error) return kAtomStatusError;
  if (!v->stream) return kAtomStatusStopped;
  if (platform::os::frameDrivenClock() && v->pcm.sampleRate != 0) {
    // Its playing time is game time then, so its end is too: what follows the voice (a mouth on its lip
    // file, a line waiting for it) sees all of it however fast or slowly the device plays.
    const auto lengthMs = static_cast<int64_t>(uint64_t{v->pcm.frames()} * 1000 / v->pcm.sampleRate);
    return atomPlayerGetTime(const_cast<AtomPlayer*>(player)) < lengthMs ? kAtomStatusPlaying : kAtomStatusStopped;
  }
  const bool more = v->nextFrame < v->pcm.frames() || v->stream->queuedFrames() > 0;
  return more ? kAtomStatusPlaying : kAtomStatusStopped;
}

int64_t fileVoicePlayedMs(const AtomPlayer* player) {
  const FileVoice* v = find(player);
  if (v == nullptr) return -1;
  if (!v->stream || v->pcm.sampleRate == 0) return 0;
  const uint64_t played = v->nextFrame - std::min<uint64_t>(v->nextFrame, v->stream->queuedFrames());
  return static_cast<int64_t>(played * 1000 / v->pcm.sampleRate);
}

void fileVoiceExecute() {
  for (auto& [player, v] : voices())
    if (v.started && !v.error) feed(player, v);
}

void fileVoiceSetDecoder(FileVoiceDecoderFactory factory) { gFactory = factory; }
