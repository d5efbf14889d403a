#pragma once
// A script VM for tests of modules that run battle and event scripts: the engine's own script host on
// a small thread table, with one script assembled from text (the project's STCM2 assembler), whose
// exports, data globals, thread variables 0..7 and running flags the test reads and sets. While one
// exists the host is running; it is torn down with it when this made it.

#include <cstdint>
#include <string>
#include <vector>

#include "script/vm/Stcm2Image.h"

struct ScriptHost;

namespace qvtest {

class FakeScriptVm {
 public:
  FakeScriptVm();
  ~FakeScriptVm();
  FakeScriptVm(const FakeScriptVm&) = delete;
  FakeScriptVm& operator=(const FakeScriptVm&) = delete;

  // Assembles and opens the script; false with the assembler's or reader's reason in `error`.
  bool load(const std::string& source, std::string* error = nullptr);
  Stcm2Image& image() { return image_; }
  ScriptHost* host() const { return host_; }

  bool hasExport(const char* name) const;
  // The first element of a data export (a global); 0 / false when there is none.
  int32_t global(const char* name) const;
  bool setGlobal(const char* name, int32_t value);
  float globalFloat(const char* name) const;
  // Element i of a float array export (no bound beyond the export's data: the test's own script).
  float globalFloatAt(const char* name, int32_t i) const;

  // Starts a thread at an exported label: its slot, or -1.
  int32_t start(const char* label, int32_t ownerKey = 0, int32_t priority = 0);
  bool running(int32_t slot) const;
  uint32_t threadVar(int32_t slot, int32_t v) const;  // 0..7; 4..7 hold float bits
  bool setThreadVar(int32_t slot, int32_t v, uint32_t value);
  // Runs the host's scheduler pass n times.
  void step(int32_t n = 1);

 private:
  std::vector<uint8_t> bytes_;
  Stcm2Image image_;
  ScriptHost* host_ = nullptr;
  bool ownsHost_ = false;
};

}  // namespace qvtest
