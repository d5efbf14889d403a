/*
 * Puts the input layer on the null backend and answers its host callbacks from a settings map and
 * the public window fields. The callbacks are static and find the object through `gHost`, reading
 * the fields at each call, so a test can change them at any time.
 */
#include "FakeInputHost.h"

#include <cwchar>

#include "platform/input/Input.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/ctrl/MouseState.h"

namespace qvtest {
namespace {

FakeInputHost* gHost = nullptr;

// The line break keeps the parts distinct: "ab" with "c" and "a" with "bc" give different keys.
std::wstring joined(const std::wstring& section, const std::wstring& key) { return section + L"\n" + key; }

}  // namespace

FakeInputHost::FakeInputHost() {
  gHost = this;
  platform::input::inputShutdown();
  platform::input::nullInputReset(true);
  platform::input::InputOptions options;
  options.backend = platform::input::Backend::Null;
  ctrlSetInputOptions(options);
  CtrlHost host;
  host.getSetting = &FakeInputHost::getSetting;
  host.setSetting = &FakeInputHost::setSetting;
  host.isActive = &FakeInputHost::isActive;
  host.isForeground = &FakeInputHost::isForeground;
  host.isFullScreen = &FakeInputHost::isFullScreen;
  host.pictureRect = &FakeInputHost::pictureRect;
  ctrlSetHost(host);
  // The mouse state is shared by the whole program, so it is reset here and in the destructor to
  // keep tests apart.
  mouseState() = MouseState{};
}

FakeInputHost::~FakeInputHost() {
  // Script and controller are taken down while the host is still installed, so a settings call
  // during that work would still land here.
  ctrlUnloadScript();
  ctrlTerm();
  ctrlKeyGuideClear();
  ctrlClearHost();
  platform::input::nullInputReset(true);
  mouseState() = MouseState{};
  gHost = nullptr;
}

void FakeInputHost::set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  values_[joined(section, key)] = value;
}

std::wstring FakeInputHost::get(const std::wstring& section, const std::wstring& key) const {
  auto it = values_.find(joined(section, key));
  return it != values_.end() ? it->second : std::wstring();
}

bool FakeInputHost::has(const std::wstring& section, const std::wstring& key) const {
  return values_.count(joined(section, key)) != 0;
}

bool FakeInputHost::getSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                               wchar_t* out, size_t outSize) {
  // Also keeps `outSize - 1` below from wrapping round at zero.
  if (out == nullptr || outSize == 0) return false;
  std::wstring value = defaultValue != nullptr ? defaultValue : L"";
  // A stored value wins over the default even when it is empty.
  if (gHost != nullptr && gHost->has(section, key)) value = gHost->get(section, key);
  // Leaves room for the terminator: with `outSize` 4, "12345" becomes "123".
  value = value.substr(0, outSize - 1);
  std::wcsncpy(out, value.c_str(), outSize);
  out[outSize - 1] = L'\0';
  // Tells whether text was returned, not whether the key exists: a default gives true and a stored
  // empty value false.
  return !value.empty();
}

bool FakeInputHost::setSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  if (gHost == nullptr) return false;
  gHost->set(section, key, value);
  // Counts writes by the input layer only; values the test stores with `set` do not pass here.
  ++gHost->writes_;
  return true;
}

bool FakeInputHost::isActive() { return gHost == nullptr || gHost->active; }
bool FakeInputHost::isForeground() { return gHost == nullptr || gHost->foreground; }
bool FakeInputHost::isFullScreen() { return gHost != nullptr && gHost->fullScreen; }

bool FakeInputHost::pictureRect(CtrlPictureRect* out) {
  if (gHost == nullptr) return false;
  *out = gHost->picture;
  return true;
}

}  // namespace qvtest
