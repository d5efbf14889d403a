#pragma once
// CWD scenes for the tests: the work system with the keyframe and effects layer registered, and file
// works made over writer-built CWD files.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CwdWriter.h"
#include "script/cwd/CwdEvents.h"
#include "script/cwd/CwdPlayer.h"
#include "script/cwd/CwdSteps.h"
#include "../work/WorkFixture.h"

namespace qvtest {

class CwdTest : public WorkTest {
 protected:
  void SetUp() override {
    JS_SetExtensionHooks(cwdExtensionHooks());
    WorkTest::SetUp();
    setTimeScale(1.0f);
    swayClear(jsSway());
  }
  void TearDown() override {
    swayClear(jsSway());
    for (auto& fw : fileWorks_) cwpFileWorkUnlink(fw.get());
    WorkTest::TearDown();
  }
  bool useThreads() const override { return false; }

  static void setTimeScale(float scale) {
    JS_SetTimeScale(scale);
    JS_TimeScaleStep();
  }

  // A file work over a copy of the written file; null when it is refused.
  CwFileWork* fileWork(const qvtools::CwdDocument& doc) {
    files_.push_back(qvtools::writeCwd(doc));
    auto fw = std::make_unique<CwFileWork>();
    std::vector<uint8_t>& bytes = files_.back();
    if (!cwpFileWorkInit(0, JS_CwpHandlers(), fw.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), 7, nullptr))
      return nullptr;
    fileWorks_.push_back(std::move(fw));
    return fileWorks_.back().get();
  }

  // One entry with a position track of the given keys (x only).
  static qvtools::CwdDocument positionScene(std::vector<qvtools::CwdWriterKey> keys, uint32_t flags = 1) {
    qvtools::CwdDocument doc;
    qvtools::CwdWriterEntry e;
    e.name = "node";
    e.flags = flags;
    e.tracks[0] = std::move(keys);
    doc.entries.push_back(e);
    return doc;
  }

  static qvtools::CwdWriterKey key(int32_t frame, float x, float y = 0.0f, float z = 0.0f, uint32_t flags = 0) {
    qvtools::CwdWriterKey k;
    k.frame = frame;
    k.values[0] = x;
    k.values[1] = y;
    k.values[2] = z;
    k.flags = flags;
    return k;
  }

 private:
  std::vector<std::vector<uint8_t>> files_;
  std::vector<std::unique_ptr<CwFileWork>> fileWorks_;
};

}  // namespace qvtest
