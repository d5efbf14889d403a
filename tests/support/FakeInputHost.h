#pragma once
// The input layer on the null input backend with an in-memory settings file and a scripted window:
// while a FakeInputHost exists, ctrlInit (and padInit without a FakePad) see the devices the test
// attaches (platform/input/NullInput.h), read and write bindings here, and map the mouse through
// the picture rectangle the test sets. Starts with a keyboard and a mouse, an active windowed window
// and a 960 x 544 picture at the client's origin.

#include <map>
#include <string>

#include "sources/ctrl/CtrlHost.h"

namespace qvtest {

class FakeInputHost {
 public:
  FakeInputHost();
  ~FakeInputHost();
  FakeInputHost(const FakeInputHost&) = delete;
  FakeInputHost& operator=(const FakeInputHost&) = delete;

  // Settings values by section and key (exactly as written).
  void set(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  // Empty when absent.
  std::wstring get(const std::wstring& section, const std::wstring& key) const;
  bool has(const std::wstring& section, const std::wstring& key) const;
  int writes() const { return writes_; }

  bool active = true;
  bool foreground = true;
  bool fullScreen = false;
  CtrlPictureRect picture{0.0f, 0.0f, 960.0f, 544.0f};

 private:
  static bool getSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                         wchar_t* out, size_t outSize);
  static bool setSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  static bool isActive();
  static bool isForeground();
  static bool isFullScreen();
  static bool pictureRect(CtrlPictureRect* out);

  std::map<std::wstring, std::wstring> values_;
  int writes_ = 0;
};

}  // namespace qvtest
