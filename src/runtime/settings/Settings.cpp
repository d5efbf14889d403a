#include "runtime/settings/Settings.h"

#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "runtime/settings/IniDocument.h"
#include "platform/store/Store.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/WideText.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr wchar_t kFileName[] = L"VelquinVS.ini";

// The parsed file between calls, with the bytes it was parsed from: a write changes only the line of
// its key (or adds one), so comments, layout and bytes that are not UTF-8 stay as the player left
// them. Guarded by the kernel's file lock.
struct Cache {
  std::unique_ptr<IniDocument> document;
  std::string bytes;  // the file as read (without a byte-order mark), with this run's writes applied
  std::wstring path;
  uint32_t generation = 0;
  IniFileState state = IniFileState::Absent;
  bool valid = false;
  // Set when the file is to be left alone (not a settings file, cannot be read, read-only, no store):
  // writes then change the document in memory only. `told` keeps the reason to one log line.
  std::string held;
  bool told = false;
  int32_t batch = 0;   // inside iniBeginBatch/iniEndBatch: writes wait for the end
  bool dirty = false;  // the batch has bytes to write
};

Cache& cache() {
  static Cache c;
  return c;
}

std::string narrow(const wchar_t* text) { return text != nullptr ? wideToUtf8(text) : std::string(); }

const wchar_t* orDefaultPath(const wchar_t* path) {
  return path != nullptr && path[0] != L'\0' ? path : kFileName;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Letter case as the document compares it: ASCII letters only.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of the text: [begin, end) without its line break, `next` where the following line starts.
struct Line {
  size_t begin, end, next;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lf = text.find('\n', at);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    lines.push_back(Line{at, end, lf == std::string_view::npos ? text.size() : lf + 1});
    at = lines.back().next;
  }
  return lines;
}

bool isComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// The name of a section line ("[name]"), or false.
bool sectionOf(std::string_view t, std::string_view& name) {
  if (t.empty() || t.front() != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = trim(t.substr(1, close - 1));
  return true;
}

}  // namespace

bool iniLooksLikeSettings(std::string_view text, size_t& badLine) {
  const std::vector<Line> lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    std::string_view name;
    if (t.empty() || isComment(t) || sectionOf(t, name) || t.find('=') != std::string_view::npos) continue;
    badLine = i + 1;
    return false;
  }
  return true;
}

std::string iniWithValue(const std::string& text, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::vector<Line> lines = splitLines(text);
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + section.size() + 16);
  std::string_view current;  // keys before any section belong to ""
  bool found = false;
  size_t insertAfter = std::string::npos;  // end (incl. break) of the section's last key or header
  std::vector<std::pair<size_t, size_t>> valueSpans;  // where the key's values lie
  for (const Line& l : lines) {
    const std::string_view raw(text.data() + l.begin, l.end - l.begin);
    const std::string_view t = trim(raw);
    std::string_view name;
    if (sectionOf(t, name)) {
      current = name;
      if (sameName(current, section)) insertAfter = l.next;
      continue;
    }
    if (t.empty() || isComment(t) || !sameName(current, section)) continue;
    const size_t eq = raw.find('=');
    if (eq == std::string_view::npos) continue;
    insertAfter = l.next;
    if (!sameName(trim(raw.substr(0, eq)), key)) continue;
    found = true;
    size_t start = l.begin + eq + 1;
    while (start < l.end && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t stop = l.end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    while (stop > start && (text[stop - 1] == ' ' || text[stop - 1] == '\t')) --stop;
    valueSpans.emplace_back(start, stop);
  }
  if (found) {
    size_t at = 0;
    for (const auto& [start, stop] : valueSpans) {
      out.append(text, at, start - at);
      out.append(value);
      at = stop;
    }
    out.append(text, at, std::string::npos);
    return out;
  }
  const std::string entry = std::string(key) + " = " + std::string(value) + eol;
  if (insertAfter != std::string::npos) {
    out.append(text, 0, insertAfter);
    if (insertAfter > 0 && text[insertAfter - 1] != '\n') out += eol;
    out += entry;
    out.append(text, insertAfter, std::string::npos);
    return out;
  }
  out = text;
  if (!out.empty() && out.back() != '\n') out += eol;
  if (!out.empty()) out += eol;
  out += "[" + std::string(section) + "]" + eol + entry;
  return out;
}

namespace {

// Reads the file into the cache: bytes, document and what may be done with it.
void reload(Cache& c, const wchar_t* path) {
  if (!c.document) c.document = std::make_unique<IniDocument>(true, false, false);
  if (c.generation != cloudGeneration()) {  // another store: its file has not been told about
    c.held.clear();
    c.told = false;
  }
  c.document->Reset();
  c.bytes.clear();
  c.path = path;
  c.generation = cloudGeneration();
  c.valid = true;
  c.dirty = false;
  const std::string name = narrow(path);
  std::string held;
  bool quiet = false;
  if (!cloudIsAvailable()) {
    c.state = IniFileState::Absent;
    held = "there is no usable store";
    quiet = true;  // the start-up has told the player
  } else {
    std::vector<uint8_t> raw;
    CloudRead status = CloudRead::Missing;
    if (!cloudReadFileRetry(path, raw, &status)) {
      c.state = status == CloudRead::Unreadable ? IniFileState::Unreadable : IniFileState::Absent;
      if (c.state == IniFileState::Unreadable) held = "it exists but cannot be read";
    } else {
      c.bytes.assign(raw.begin(), raw.end());
      if (c.bytes.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) c.bytes.erase(0, kByteOrderMark.size());
      size_t badLine = 0;
      if (c.bytes.find('\0') != std::string::npos) {
        c.state = IniFileState::Unreadable;
        held = "it holds NUL bytes and cannot be read as a settings file";
      } else if (!iniLooksLikeSettings(c.bytes, badLine)) {
        c.state = IniFileState::Unreadable;
        held = "line " + std::to_string(badLine) + " is neither a section, a key nor a comment, so it is not a settings file";
      } else if (c.document->LoadData(c.bytes.data(), c.bytes.size()) < 0) {
        c.state = IniFileState::Unreadable;
        held = "it cannot be parsed";
      } else {
        c.state = IniFileState::Loaded;
        if (platform::store::storeFileIsReadOnly(name)) held = "it is read-only";
      }
      if (c.state == IniFileState::Unreadable) {
        c.document->Reset();
        c.bytes.clear();
      }
    }
  }
  if (held != c.held) {
    c.held = held;
    c.told = quiet;
  }
  if (!c.held.empty() && !c.told) {
    QV_LOG_ERROR("settings: \"%s\" is left as it is: %s; %s", name.c_str(), c.held.c_str(),
                 c.state == IniFileState::Loaded ? "changes stay in memory for this run"
                                                 : "defaults apply, and changes stay in memory for this run");
    c.told = true;
  }
}

// The document for path, read again when the store or the path changed. Caller holds the file lock.
Cache& current(const wchar_t* path) {
  Cache& c = cache();
  if (!c.valid || c.generation != cloudGeneration() || c.path != path) reload(c, path);
  return c;
}

bool writeBytes(Cache& c) {
  if (cloudWriteFile(c.path.c_str(), c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) return true;
  QV_LOG_WARN("settings: \"%s\" could not be written", narrow(c.path.c_str()).c_str());
  c.valid = false;  // memory follows the file
  return false;
}

// A line break would let a value write other keys into the file; "=" and "]" would be misread.
bool fitsOneLine(const wchar_t* text) { return text != nullptr && std::wcspbrk(text, L"\r\n") == nullptr; }

bool isWritable(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return fitsOneLine(section) && fitsOneLine(key) && fitsOneLine(value) && key[0] != L'\0' &&
         std::wcschr(section, L']') == nullptr && std::wcschr(key, L'=') == nullptr &&
         std::wcschr(key, L';') != key && std::wcschr(key, L'#') != key && key[0] != L'[';
}

}  // namespace

IniFileState iniLoad(const wchar_t* path, IniDocument& document) {
  document.Reset();
  std::vector<uint8_t> bytes;
  CloudRead status = CloudRead::Missing;
  if (!cloudReadFileRetry(path, bytes, &status)) {
    return status == CloudRead::Unreadable ? IniFileState::Unreadable : IniFileState::Absent;
  }
  for (const uint8_t b : bytes) {
    if (b == 0) {
      QV_LOG_ERROR("settings: \"%s\" holds NUL bytes; not a settings file, left as it is",
                   narrow(path).c_str());
      return IniFileState::Unreadable;
    }
  }
  if (document.LoadData(reinterpret_cast<const char*>(bytes.data()), bytes.size()) < 0) {
    document.Reset();
    QV_LOG_ERROR("settings: \"%s\" could not be parsed; left as it is", narrow(path).c_str());
    return IniFileState::Unreadable;
  }
  return IniFileState::Loaded;
}

bool iniSave(const wchar_t* path, const IniDocument& document) {
  std::string text;
  if (document.Save(text, false) < 0) {
    QV_LOG_WARN("settings: could not turn \"%s\" into text", narrow(path).c_str());
    return false;
  }
  return cloudWriteFile(path, text.data(), static_cast<int32_t>(text.size()));
}

size_t iniGetPath(wchar_t* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  const size_t length = std::wcslen(kFileName);
  const size_t n = length < outSize - 1 ? length : outSize - 1;
  std::wmemcpy(out, kFileName, n);
  out[n] = L'\0';
  return n;
}

int32_t iniGetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                     size_t outSize, const wchar_t* path) {
  if (out == nullptr || outSize == 0) return 0;
  KernelLockGuard lock(KernelLock::File);
  const wchar_t* value = nullptr;
  if (section != nullptr && key != nullptr) {
    Cache& c = current(orDefaultPath(path));
    value = c.document->GetValue(section, key, nullptr);  // empty for a file that could not be read
  }
  if (value == nullptr) value = defaultValue != nullptr ? defaultValue : L"";
  const size_t length = std::wcslen(value);
  const size_t n = length < outSize - 1 ? length : outSize - 1;
  std::wmemcpy(out, value, n);
  out[n] = L'\0';
  if (n < length) {
    QV_LOG_WARN("settings: [%s] %s is longer than %zu characters; cut", narrow(section).c_str(),
                narrow(key).c_str(), outSize - 1);
  }
  return static_cast<int32_t>(n);
}

long iniGetLong(const wchar_t* section, const wchar_t* key, long defaultValue, const wchar_t* path) {
  if (section == nullptr || key == nullptr) return defaultValue;
  KernelLockGuard lock(KernelLock::File);
  Cache& c = current(orDefaultPath(path));
  return c.document->GetLongValue(section, key, defaultValue);
}

bool iniSetValue(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* path) {
  if (value == nullptr) value = L"";
  if (section == nullptr || key == nullptr || !isWritable(section, key, value)) {
    QV_LOG_WARN("settings: refused to write [%s] %s", narrow(section).c_str(), narrow(key).c_str());
    return false;
  }
  KernelLockGuard lock(KernelLock::File);
  Cache& c = cache();
  const wchar_t* file = orDefaultPath(path);
  // Read the file again before changing it, so the write never works on an outdated copy; a batch
  // and a file left alone work on what is in memory.
  if (c.batch > 0 || !c.held.empty()) {
    current(file);
  } else {
    reload(c, file);
  }
  if (c.document->SetValue(section, key, value) < 0) return false;
  if (!c.held.empty()) return false;  // kept in memory only; said once why
  const std::string changed = iniWithValue(c.bytes, narrow(section), narrow(key), narrow(value));
  if (changed == c.bytes) return true;  // the file already says so
  // The edit must read back as intended; otherwise the file is left as it is.
  IniDocument check(true, false, false);
  const wchar_t* readBack = nullptr;
  if (check.LoadData(changed.data(), changed.size()) >= 0) readBack = check.GetValue(section, key, nullptr);
  if (readBack == nullptr || std::wcscmp(readBack, value) != 0) {
    QV_LOG_ERROR("settings: [%s] %s is not saved: the file's lines around it cannot be kept as they are, "
                 "so \"%s\" is left alone",
                 narrow(section).c_str(), narrow(key).c_str(), narrow(file).c_str());
    return false;
  }
  c.bytes = changed;
  c.state = IniFileState::Loaded;
  if (c.batch > 0) {
    c.dirty = true;
    return true;
  }
  return writeBytes(c);
}

void iniBeginBatch() {
  KernelLockGuard lock(KernelLock::File);
  ++cache().batch;
}

bool iniEndBatch() {
  KernelLockGuard lock(KernelLock::File);
  Cache& c = cache();
  if (c.batch == 0 || --c.batch > 0 || !c.dirty) return true;
  c.dirty = false;
  if (!c.valid || c.generation != cloudGeneration() || !c.held.empty()) return false;
  return writeBytes(c);
}

bool iniGetConfigString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                        size_t outSize) {
  return iniGetString(section, key, defaultValue, out, outSize, kFileName) > 0;
}

bool iniSetConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return iniSetValue(section, key, value, kFileName);
}

long iniGetConfigNumber(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) {
  wchar_t text[256] = {};
  iniGetConfigString(section, key, defaultValue, text, 256);
  return std::wcstol(text, nullptr, 10);
}

bool iniSetConfigNumber(const wchar_t* section, const wchar_t* key, long value) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%ld", value);
  return iniSetConfigValue(section, key, text);
}

bool libWinIsIniPresent() {
  KernelLockGuard lock(KernelLock::File);
  Cache& c = cache();
  reload(c, kFileName);
  if (c.state == IniFileState::Absent) QV_LOG_INFO("settings: no settings file yet; defaults apply");
  return c.state != IniFileState::Absent;
}

void iniDropCache() {
  KernelLockGuard lock(KernelLock::File);
  Cache& c = cache();
  c.valid = false;
  c.held.clear();
  c.told = false;
}
