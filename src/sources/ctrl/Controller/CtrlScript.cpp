// The input script: its parser and the game-controller device that plays it.

#include "sources/ctrl/Controller/CtrlScript.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "base/LogWatch.h"
#include "platform/os/File.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/kernel/Kernel.h"

namespace pi = platform::input;

namespace {

// Far beyond any run; keeps the arithmetic on frame numbers in range.
constexpr int64_t kMaxFrame = 100000000;

struct ScriptName {
  const char* name;
  int32_t input;
};

constexpr ScriptName kNames[] = {
    {"up", 0},        {"down", 1},        {"left", 2},        {"right", 3},        {"circle", 4},
    {"faceright", 4}, {"cross", 5},       {"facebottom", 5},  {"square", 6},       {"faceleft", 6},
    {"triangle", 7},  {"facetop", 7},     {"select", 8},      {"start", 9},        {"l", 10},
    {"r", 11},        {"lstickup", 12},   {"lstickdown", 13}, {"lstickleft", 14},  {"lstickright", 15},
    {"rstickup", 16}, {"rstickdown", 17}, {"rstickleft", 18}, {"rstickright", 19},
};

class prScriptPad;

struct ScriptState {
  bool loaded = false;
  CtrlScript script;
  int32_t frame = 0;
  uint32_t held = 0;
  int32_t part = 0;
  int32_t partStart = 0;  // the frame the part's frame 0 is
  // Waits with no entries between them are watched together, in any order: a line one of them waits
  // for may come before the line of the wait above it. The log watcher runs on any thread that logs;
  // it reads the texts (they do not change while a script is loaded) and the window under `watchLock`.
  std::mutex watchLock;
  int32_t watchFirst = -1;  // the first wait watched, or -1
  int32_t watchCount = 0;
  uint32_t seenMask = 0;  // bit n: wait watchFirst + n was seen
  bool quitDue = false;
  int32_t shotDue = -1;  // for the frame read last
  int32_t clickDue = -1;  // the entry whose click falls on the frame read last
  prScriptPad* device = nullptr;
};

ScriptState& scriptState() {
  static ScriptState s;
  return s;
}

void watchLog(qv::LogLevel, const char* text, void*) {
  ScriptState& s = scriptState();
  std::lock_guard<std::mutex> lock(s.watchLock);
  for (int32_t i = 0; i < s.watchCount; ++i) {
    const size_t wait = static_cast<size_t>(s.watchFirst + i);
    if (wait < s.script.waits.size() && std::strstr(text, s.script.waits[wait].c_str()) != nullptr)
      s.seenMask |= 1u << i;
  }
}

// Watches wait `n` and the waits after it up to the next entry, keeping what was seen of the waits
// already watched (`carried`, bit 0 for wait n).
void watchFrom(ScriptState& s, int32_t n, uint32_t carried) {
  const int32_t waits = static_cast<int32_t>(s.script.waits.size());
  int32_t end = n;
  if (n < waits) {
    end = n + 1;
    while (end < waits && end - n < 32) {
      bool entries = false;
      for (const CtrlScriptEntry& e : s.script.entries) entries = entries || e.part == end;
      if (entries) break;
      ++end;
    }
  }
  std::lock_guard<std::mutex> lock(s.watchLock);
  s.watchFirst = n < waits ? n : -1;
  s.watchCount = end - n;
  s.seenMask = s.watchCount > 0 ? carried & (s.watchCount >= 32 ? ~0u : (1u << s.watchCount) - 1u) : 0u;
}

// Back to the script's first frame, watching for its first wait.
void rewind(ScriptState& s) {
  s.frame = 0;
  s.held = 0;
  s.part = 0;
  s.partStart = 0;
  s.quitDue = false;
  s.shotDue = -1;
  s.clickDue = -1;
  watchFrom(s, 0, 0);
}

void nextPartIfSeen(ScriptState& s) {
  uint32_t seen = 0;
  int32_t met = 0;
  {
    std::lock_guard<std::mutex> lock(s.watchLock);
    if (s.watchFirst != s.part) return;
    while (met < s.watchCount && (s.seenMask & (1u << met)) != 0) ++met;
    if (met == 0) return;
    seen = s.seenMask;
    // Not watching while the lines below are logged: they quote the texts waited for.
    s.watchCount = 0;
  }
  for (int32_t i = 0; i < met; ++i) {
    QV_LOG_INFO("input script: \"%s\" seen; part %d starts at frame %d",
                s.script.waits[static_cast<size_t>(s.part)].c_str(), s.part + 1, s.frame);
    ++s.part;
  }
  s.partStart = s.frame;
  watchFrom(s, s.part, met < 32 ? seen >> met : 0u);
}

pi::DeviceDesc scriptDevice() {
  const uint8_t b[16] = {0x51, 0x56, 0x53, 0x43, 0x52, 0x49, 0x50, 0x54, 0, 0, 0, 0, 0, 0, 0, 1};
  return pi::joystickDesc(pi::DeviceType::Gamepad, pi::guidFromBytes(b), "Input Script", 6, 12, 1);
}

// A game controller whose objects are held when the script says the input they are bound to by
// default is held.
class prScriptPad final : public prController {
 public:
  explicit prScriptPad(const pi::DeviceDesc& desc) : prController(desc, kCtrlKindController, Virtual{}) {
    scriptState().device = this;
  }
  ~prScriptPad() override {
    if (scriptState().device == this) scriptState().device = nullptr;
  }

  bool Open() override { return true; }

  void ReadState() override {
    available = 1;
    ScriptState& s = scriptState();
    nextPartIfSeen(s);
    s.held = s.script.heldAt(s.frame - s.partStart, s.part);
    s.shotDue = -1;
    s.clickDue = -1;
    for (size_t i = 0; i < s.script.entries.size(); ++i) {
      const CtrlScriptEntry& e = s.script.entries[i];
      const int32_t at = s.frame - s.partStart;
      if (e.part != s.part || at != e.first) continue;
      if ((e.inputs & kCtrlScriptShot) != 0) s.shotDue = e.shot;
      if ((e.inputs & kCtrlScriptClick) != 0) s.clickDue = static_cast<int32_t>(i);
    }
    if ((s.held & kCtrlScriptQuit) != 0 && !s.quitDue) {
      s.quitDue = true;
      QV_LOG_INFO("input script: quit at frame %d", s.frame);
    }
    ++s.frame;
  }

  float GetValue(int32_t type, int32_t code) override {
    if (type == kCtrlTypeKey) return ctrlKeyValue(code);
    const uint32_t held = scriptState().held;
    for (int32_t i = 0; i < kCtrlInputCount; ++i) {
      int32_t t = 0, c = 0;
      if (ctrlControllerDefault(i, t, c) && t == type && c == code && (held & (1u << i)) != 0) return 1.0f;
    }
    return 0.0f;
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A decimal frame number at p (advanced past it); false when there is none or it is too large.
bool readFrame(const std::string& line, size_t& p, int32_t& out) {
  if (p >= line.size() || !std::isdigit(static_cast<unsigned char>(line[p]))) return false;
  int64_t value = 0;
  while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
    value = value * 10 + (line[p] - '0');
    if (value > kMaxFrame) return false;
    ++p;
  }
  out = static_cast<int32_t>(value);
  return true;
}

// "wait" (any letter case) followed by a blank or the end of the line.
bool isWait(const std::string& line, size_t p) {
  constexpr size_t kLength = 4;
  if (line.size() - p < kLength) return false;
  for (size_t i = 0; i < kLength; ++i)
    if (std::tolower(static_cast<unsigned char>(line[p + i])) != "wait"[i]) return false;
  return p + kLength == line.size() || isBlank(line[p + kLength]);
}

// The word at p, in any letter case, followed by a blank or the end of the line.
bool isWord(const std::string& line, size_t p, const char* word) {
  const size_t length = std::strlen(word);
  if (line.size() - p < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(line[p + i])) != word[i]) return false;
  return p + length == line.size() || isBlank(line[p + length]);
}

// One line without its comment; false with the reason when it is bad. An empty line gives no entry;
// a wait line gives its text, a shot line its file.
bool parseLine(std::string line, bool& hasEntry, CtrlScriptEntry& entry, std::string& wait, std::string& shot,
               std::string& reason) {
  hasEntry = false;
  wait.clear();
  shot.clear();
  const size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  size_t p = 0;
  while (p < line.size() && isBlank(line[p])) ++p;
  if (p == line.size()) return true;
  if (isWait(line, p)) {
    size_t begin = p + 4, end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    if (begin == end) {
      reason = "wait needs the text of a log line";
      return false;
    }
    wait = line.substr(begin, end - begin);
    return true;
  }
  if (!readFrame(line, p, entry.first)) {
    reason = "expected a frame number (0 .. 100000000) at the start";
    return false;
  }
  entry.last = entry.first;
  if (p < line.size() && line[p] == '-') {
    ++p;
    if (!readFrame(line, p, entry.last)) {
      reason = "expected the last frame number after '-'";
      return false;
    }
    if (entry.last < entry.first) {
      reason = "the range ends before it starts";
      return false;
    }
  }
  if (p < line.size() && !isBlank(line[p])) {
    reason = "expected a space after the frame numbers";
    return false;
  }
  entry.inputs = 0;
  while (true) {
    while (p < line.size() && isBlank(line[p])) ++p;
    if (p == line.size()) break;
    if (isWord(line, p, "shot")) {
      size_t begin = p + 4, end = line.size();
      while (begin < end && isBlank(line[begin])) ++begin;
      while (end > begin && isBlank(line[end - 1])) --end;
      if (begin == end || entry.inputs != 0 || entry.last != entry.first) {
        reason = "shot takes one frame and the file to write after it";
        return false;
      }
      shot = line.substr(begin, end - begin);
      entry.inputs = kCtrlScriptShot;
      hasEntry = true;
      return true;
    }
    if (isWord(line, p, "click")) {
      p += 5;
      float xy[2] = {};
      for (float& v : xy) {
        while (p < line.size() && isBlank(line[p])) ++p;
        int32_t n = 0;
        if (!readFrame(line, p, n) || n > 10000) {
          reason = "Click takes the x and y of a point of the 960 x 544 screen";
          return false;
        }
        v = static_cast<float>(n);
      }
      if (xy[0] >= 960.0f || xy[1] >= 544.0f || entry.last != entry.first) {
        reason = "Click takes one frame and a point of the 960 x 544 screen";
        return false;
      }
      entry.inputs |= kCtrlScriptClick;
      entry.clickX = xy[0];
      entry.clickY = xy[1];
      continue;
    }
    const size_t start = p;
    while (p < line.size() && !isBlank(line[p])) ++p;
    if (isWord(line, start, "quit")) {
      entry.inputs |= kCtrlScriptQuit;
      continue;
    }
    const int32_t input = ctrlScriptInputOfName(line.data() + start, p - start);
    if (input < 0) {
      reason = "unknown button \"" + line.substr(start, p - start) + "\"";
      return false;
    }
    entry.inputs |= 1u << input;
  }
  if (entry.inputs == 0) {
    reason = "no button named";
    return false;
  }
  hasEntry = true;
  return true;
}

}  // namespace

uint32_t CtrlScript::heldAt(int32_t frame, int32_t part) const {
  uint32_t held = 0;
  for (const CtrlScriptEntry& e : entries) {
    if (e.part == part && frame >= e.first && frame <= e.last) held |= e.inputs;
  }
  return held;
}

int32_t CtrlScript::lastFrame() const {
  int32_t last = -1;
  for (const CtrlScriptEntry& e : entries) last = e.last > last ? e.last : last;
  return last;
}

int32_t ctrlScriptInputOfName(const char* name, size_t length) {
  if (name == nullptr) return -1;
  const std::string word(name, length);
  for (const ScriptName& n : kNames) {
    if (std::strlen(n.name) == length && kernelStricmp(word.c_str(), n.name) == 0) return n.input;
  }
  return -1;
}

bool ctrlParseScript(const char* text, size_t size, const char* sourceName, CtrlScript& out) {
  out.entries.clear();
  out.waits.clear();
  out.shots.clear();
  if (text == nullptr) size = 0;
  bool ok = true;
  int32_t lineNumber = 0;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != '\n') ++end;
    ++lineNumber;
    bool hasEntry = false;
    CtrlScriptEntry entry;
    std::string wait, shot, reason;
    if (!parseLine(std::string(text + start, end - start), hasEntry, entry, wait, shot, reason)) {
      QV_LOG_ERROR("input script %s:%d: %s", sourceName != nullptr ? sourceName : "?", lineNumber,
                   reason.c_str());
      ok = false;
    } else if (!wait.empty()) {
      out.waits.push_back(std::move(wait));
    } else if (hasEntry) {
      entry.part = static_cast<int32_t>(out.waits.size());
      if (!shot.empty()) {
        entry.shot = static_cast<int32_t>(out.shots.size());
        out.shots.push_back(std::move(shot));
      }
      out.entries.push_back(entry);
    }
    start = end + 1;
  }
  if (!ok) {
    out.entries.clear();
    out.waits.clear();
    out.shots.clear();
  }
  return ok;
}

bool ctrlLoadScript(const char* path) {
  if (path == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!platform::os::readWholeFile(path, bytes)) {
    QV_LOG_ERROR("input script %s: cannot be read", path);
    return false;
  }
  CtrlScript script;
  if (!ctrlParseScript(reinterpret_cast<const char*>(bytes.data()), bytes.size(), path, script)) return false;
  ScriptState& s = scriptState();
  // Off before the texts change: once this returns the watcher reads them no more.
  qv::logSetWatcher(nullptr, nullptr);
  s.script = std::move(script);
  s.loaded = true;
  rewind(s);
  if (!s.script.waits.empty()) qv::logSetWatcher(watchLog, nullptr);
  if (ctrlIsInitialised()) ctrlInit();
  return true;
}

void ctrlUnloadScript() {
  ScriptState& s = scriptState();
  if (!s.loaded) return;
  qv::logSetWatcher(nullptr, nullptr);
  s.loaded = false;
  s.script = CtrlScript{};
  rewind(s);
  if (ctrlIsInitialised()) ctrlInit();
}

bool ctrlScriptLoaded() { return scriptState().loaded; }
int32_t ctrlScriptFrame() { return scriptState().frame; }
int32_t ctrlScriptPart() { return scriptState().part; }
bool ctrlScriptQuitDue() { return scriptState().quitDue; }

const char* ctrlScriptShotDue() {
  const ScriptState& s = scriptState();
  if (!s.loaded || s.shotDue < 0 || static_cast<size_t>(s.shotDue) >= s.script.shots.size()) return nullptr;
  return s.script.shots[static_cast<size_t>(s.shotDue)].c_str();
}

bool ctrlScriptClickDue(float* x, float* y) {
  const ScriptState& s = scriptState();
  if (!s.loaded || s.clickDue < 0 || static_cast<size_t>(s.clickDue) >= s.script.entries.size()) return false;
  const CtrlScriptEntry& e = s.script.entries[static_cast<size_t>(s.clickDue)];
  if (x != nullptr) *x = e.clickX;
  if (y != nullptr) *y = e.clickY;
  return true;
}

bool ctrlScriptHasShots() { return scriptState().loaded && !scriptState().script.shots.empty(); }

int32_t ctrlScriptFramesBeforeShot() {
  const ScriptState& s = scriptState();
  int32_t fewest = INT32_MAX;
  if (!s.loaded) return fewest;
  const int32_t at = s.frame - s.partStart;
  for (const CtrlScriptEntry& e : s.script.entries) {
    if ((e.inputs & kCtrlScriptShot) == 0 || e.part != s.part || e.first < at) continue;
    fewest = std::min(fewest, e.first - at);
  }
  return fewest;
}

bool ctrlScriptShotSoonAfterWait(int32_t frames) {
  const ScriptState& s = scriptState();
  if (!s.loaded) return false;
  // Parts without lines of their own pass as soon as their waits are seen together, so the next part
  // that has lines is the one that can start at any frame.
  int32_t next = INT32_MAX;
  for (const CtrlScriptEntry& e : s.script.entries)
    if (e.part > s.part) next = std::min(next, e.part);
  for (const CtrlScriptEntry& e : s.script.entries)
    if (e.part == next && (e.inputs & kCtrlScriptShot) != 0 && e.first < frames) return true;
  return false;
}

void ctrlScriptAddDevice(ARRAY<prController>& list) {
  if (!scriptState().loaded) return;
  pi::DeviceDesc desc = scriptDevice();
  list.Append(new prScriptPad(desc));
}

prController* ctrlScriptDevice() { return scriptState().device; }

bool ctrlIsScriptDevice(const prController* device) {
  return device != nullptr && device == scriptState().device;
}
