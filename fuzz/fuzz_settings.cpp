// Feeds arbitrary bytes to the settings document as the text of the settings file, reads a few keys,
// writes the document back as text, and checks that the wide-text conversion keeps every byte and that
// a one-line edit of a settings text leaves a settings text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "runtime/settings/IniDocument.h"
#include "runtime/store/WideText.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (wideToUtf8(utf8ToWide(bytes)) != bytes) std::abort();

  IniDocument document(true, false, false);
  if (document.LoadData(bytes.data(), bytes.size()) < 0) return 0;
  volatile long sum = document.GetLongValue(L"GRAPHICS", L"Width", 0);
  if (const wchar_t* v = document.GetValue(L"SYSTEM", L"LanguageText", nullptr)) sum = sum + v[0];
  document.SetValue(L"SYSTEM", L"LastVoice", L"1");
  std::string text;
  document.Save(text, false);
  IniDocument again(true, false, false);
  again.LoadData(text.data(), text.size());
  (void)sum;

  size_t badLine = 0;
  const std::string original(bytes);
  if (iniLooksLikeSettings(original, badLine)) {
    const std::string edited = iniWithValue(original, "SYSTEM", "LastVoice", "1");
    // An edit replaces values or adds key and section lines: the text stays a settings text.
    if (!iniLooksLikeSettings(edited, badLine)) std::abort();
  }
  return 0;
}
