#pragma once
// Script fixtures for the tests: images written by the project's assembler, a standalone VM with one
// thread, and a small script host that lives for one test.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Stcm2Assembler.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Image.h"
#include "script/vm/Stcm2Vm.h"

namespace qvtest {

inline std::vector<uint8_t> assembleScript(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(qvtools::stcm2Assemble(text, bytes, error)) << error;
  return bytes;
}

inline uint32_t wordAt(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t v = 0;
  if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
  return v;
}

inline void setWordAt(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  if (offset + 4 <= b.size()) std::memcpy(b.data() + offset, &v, 4);
}

// An image with a global "g" (type, row length and the unread word at +8 as given; elements 1, 2, 3,
// 4) that no instruction touches, laid out before or after "main", which sets "out" to 7.
inline std::vector<uint8_t> scriptWithUntouchedGlobal(uint32_t type, uint32_t row, uint32_t spare, bool dataFirst) {
  const std::string global = ".data g " + std::to_string(type) + " row " + std::to_string(row) + " spare " +
                             std::to_string(spare) + " = 1, 2, 3, 4\n";
  const std::string code = "main:\n    set out, 7\n    return\n";
  return assembleScript(".export main main\n.export g g\n.export out out\n.data out int = 0\n" +
                        (dataFirst ? global + code : code + global));
}

// An opened image over its own bytes.
struct ScriptImage {
  std::vector<uint8_t> bytes;
  Stcm2Image image;
  int status = -2;

  explicit ScriptImage(const std::string& text) : bytes(assembleScript(text)) { status = image.open(bytes.data(), bytes.size()); }
  explicit ScriptImage(std::vector<uint8_t> b) : bytes(std::move(b)) { status = image.open(bytes.data(), bytes.size()); }

  // Element i of a data export as int or float.
  int32_t intAt(const char* name, uint32_t i = 0) const {
    int32_t v = 0;
    if (const uint8_t* p = stcm2FindExportData(image, name)) std::memcpy(&v, p + 4 * i, 4);
    return v;
  }
  float floatAt(const char* name, uint32_t i = 0) const {
    float v = 0;
    if (const uint8_t* p = stcm2FindExportData(image, name)) std::memcpy(&v, p + 4 * i, 4);
    return v;
  }
};

// One VM and one thread, outside any host.
struct VmRunner {
  std::unique_ptr<Stcm2Vm> vm = std::make_unique<Stcm2Vm>();
  std::unique_ptr<Stcm2Thread> thread = std::make_unique<Stcm2Thread>();
  ScriptImage script;

  explicit VmRunner(const std::string& text) : VmRunner(assembleScript(text)) {}
  explicit VmRunner(std::vector<uint8_t> bytes) : script(std::move(bytes)) {
    stcm2VmInit(vm.get());
    std::memset(static_cast<void*>(thread.get()), 0, sizeof(Stcm2Thread));
    stcm2ThreadReset(thread.get());
    EXPECT_EQ(script.status, 0);
  }
  bool start(const char* label = "main") { return stcm2ThreadStartLabel(thread.get(), &script.image, label) == 0; }
  int step() { return stcm2Run(vm.get(), thread.get(), 1); }
  // Runs until the thread ends or `limit` runs have been made; the number of runs that yielded.
  int runToEnd(int limit = 1000) {
    int yields = 0;
    while (yields < limit && step() == 1) ++yields;
    return yields;
  }
  bool bound() const { return thread->image != nullptr; }
  int32_t intAt(const char* name, uint32_t i = 0) const { return script.intAt(name, i); }
  float floatAt(const char* name, uint32_t i = 0) const { return script.floatAt(name, i); }
};

// A script host for one test: created small, terminated and unhooked afterwards.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Stcm2HostConfig config;
    config.threadCount = threads();
    config.priorityCount = 2000;
    ASSERT_TRUE(stcm2HostInit(config));
    host = stcm2HostGet();
  }
  void TearDown() override {
    stcm2HostTerm();
    stcm2HostSetWorkHooks(Stcm2WorkHooks{});
    stcm2HostSetTimeScaleSource(nullptr);
    stcm2HostSetCatchingUp(false);
  }
  virtual int32_t threads() const { return 16; }
  ScriptHost* host = nullptr;
};

}  // namespace qvtest
