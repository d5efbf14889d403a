/*
 * Keeps one process-wide table of callbacks and answers the input layer's questions through it.
 * Installing a host copies the table, and each wrapper looks it up again on every call, so a
 * replaced or cleared host takes effect at once. Every callback is tested for null on its own,
 * which lets a host fill in only some of them.
 */
#include "sources/ctrl/CtrlHost.h"

#include <cwchar>

namespace {

struct HostState {
  CtrlHost host;
  bool installed = false;
};

HostState& hostState() {
  static HostState s;
  return s;
}

}  // namespace

void ctrlSetHost(const CtrlHost& host) {
  hostState().host = host;
  hostState().installed = true;
}

const CtrlHost& ctrlGetHost() { return hostState().host; }
bool ctrlHasHost() { return hostState().installed; }
void ctrlClearHost() { hostState() = HostState{}; }

bool ctrlHostGetSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                        size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  const CtrlHost& h = ctrlGetHost();
  if (h.getSetting != nullptr) return h.getSetting(section, key, defaultValue, out, outSize);
  out[0] = L'\0';
  if (defaultValue != nullptr) {
    // wcsncpy writes no terminator when the text fills the space, hence the next line: with
    // outSize 4, "12345" becomes "123".
    std::wcsncpy(out, defaultValue, outSize - 1);
    out[outSize - 1] = L'\0';
  }
  // An empty or null default counts as no setting.
  return out[0] != L'\0';
}

bool ctrlHostSetSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  const CtrlHost& h = ctrlGetHost();
  return h.setSetting != nullptr && h.setSetting(section, key, value);
}

bool ctrlHostIsActive() {
  const CtrlHost& h = ctrlGetHost();
  return h.isActive == nullptr || h.isActive();
}

bool ctrlHostIsForeground() {
  const CtrlHost& h = ctrlGetHost();
  return h.isForeground == nullptr || h.isForeground();
}

bool ctrlHostIsFullScreen() {
  const CtrlHost& h = ctrlGetHost();
  return h.isFullScreen != nullptr && h.isFullScreen();
}

bool ctrlHostPictureRect(CtrlPictureRect& out) {
  const CtrlHost& h = ctrlGetHost();
  out = CtrlPictureRect{};
  // A picture without area is refused even if the host reports success.
  return h.pictureRect != nullptr && h.pictureRect(&out) && out.width > 0.0f && out.height > 0.0f;
}
