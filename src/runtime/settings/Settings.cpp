#include "runtime/settings/Settings.h"

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "runtime/settings/IniDocument.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/WideText.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr wchar_t kFileName[] = L"VelquinVS.ini";

// The parsed file between calls. Guarded by the kernel's file lock.
struct Cache {
  std::unique_ptr<IniDocument> document;
  std::wstring path;
  uint32_t generation = 0;
  IniFileState state = IniFileState::Absent;
  bool valid = false;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::string narrow(const wchar_t* text) { return text != nullptr ? wideToUtf8(text) : std::string(); }

const wchar_t* orDefaultPath(const wchar_t* path) {
  return path != nullptr && path[0] != L'\0' ? path : kFileName;
}

void reload(Cache& c, const wchar_t* path) {
  if (!c.document) c.document = std::make_unique<IniDocument>(true, false, false);
  c.path = path;
  c.generation = cloudGeneration();
  c.state = iniLoad(path, *c.document);
  c.valid = true;
}

// The document for path, read again when the store or the path changed. Caller holds the file lock.
Cache& current(const wchar_t* path) {
  Cache& c = cache();
  if (!c.valid || c.generation != cloudGeneration() || c.path != path) reload(c, path);
  return c;
}

// A line break would let a value write other keys into the file; "=" and "]" would be misread.
bool fitsOneLine(const wchar_t* text) { return text != nullptr && std::wcspbrk(text, L"\r\n") == nullptr; }

bool isWritable(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return fitsOneLine(section) && fitsOneLine(key) && fitsOneLine(value) && key[0] != L'\0' &&
         std::wcschr(section, L']') == nullptr && std::wcschr(key, L'=') == nullptr;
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
    if (c.state == IniFileState::Loaded) value = c.document->GetValue(section, key, nullptr);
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
  if (c.state != IniFileState::Loaded) return defaultValue;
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
  // Read the file again before changing it, so the write never works on an outdated copy.
  reload(c, orDefaultPath(path));
  if (c.state == IniFileState::Unreadable) {
    QV_LOG_ERROR("settings: [%s] %s not saved: \"%s\" exists but cannot be read, and is kept as it is",
                 narrow(section).c_str(), narrow(key).c_str(), narrow(c.path.c_str()).c_str());
    return false;
  }
  if (c.document->SetValue(section, key, value) < 0 || !iniSave(c.path.c_str(), *c.document)) {
    QV_LOG_WARN("settings: [%s] %s not saved", narrow(section).c_str(), narrow(key).c_str());
    c.valid = false;  // drop the unsaved value: memory follows the file
    return false;
  }
  c.state = IniFileState::Loaded;
  return true;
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
  cache().valid = false;
}
