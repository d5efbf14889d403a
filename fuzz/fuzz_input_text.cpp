// Feeds arbitrary bytes to the two readers of input texts: the input script parser and the
// binding values of the settings file (as wide text), checking what they accept stays in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Log.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlScript.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  CtrlScript script;
  if (ctrlParseScript(reinterpret_cast<const char*>(data), size, "fuzz", script)) {
    for (const CtrlScriptEntry& e : script.entries) {
      if (e.first < 0 || e.last < e.first || e.inputs == 0 || e.inputs >= (1u << 20)) std::abort();
      if (e.part < 0 || static_cast<size_t>(e.part) > script.waits.size()) std::abort();
    }
    for (const std::string& wait : script.waits)
      if (wait.empty()) std::abort();
    volatile uint32_t held = script.heldAt(script.lastFrame());
    (void)held;
  }
  std::vector<wchar_t> text(data, data + size);
  text.push_back(L'\0');
  int32_t numbers[4];
  ctrlParseBindingValue(text.data(), numbers);
  return 0;
}
