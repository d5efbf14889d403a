#pragma once
// The menu windows' test bed: the window system on its heaps, a database core with the given string
// and record tables (written by the project's writers), the scripted pad and mouse, a frame rate the
// test chooses, the system sounds played, and the sprite recorder for what the windows draw.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "GstWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbState.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace menutest {

inline float& rate() {
  static float r = 60.0f;
  return r;
}
inline float currentRate() { return rate(); }
inline std::vector<int32_t>& sounds() {
  static std::vector<int32_t> played;
  return played;
}
inline int32_t recordSound(int32_t id, int32_t) {
  sounds().push_back(id);
  return 0;
}

class MenuTest : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    mouseState() = MouseState();
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    rate() = 60.0f;
    frameRateSetSource(currentRate);
    wndSetSoundHook(recordSound);
    sounds().clear();
  }
  void TearDown() override {
    wndSetSoundHook(nullptr);
    frameRateSetSource(nullptr);
    wndDestroyAll();
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    system_.reset();
    mlMemory::Release();
    SpriteRecorderTest::TearDown();
  }

  void records(int32_t table, const std::vector<qvtools::DbRecordDraft>& drafts) {
    tables_.push_back(qvtools::writeDbTable(table, drafts));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  void strings(int32_t file, const std::vector<std::pair<int32_t, std::string>>& texts) {
    qvtools::GstDocument doc;
    for (const auto& [id, text] : texts) doc.entries.push_back({"s" + std::to_string(id), id, text});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, tables_.back().data(), tables_.back().size()));
  }
  // After the tables are added.
  void bindTables() {
    set_.finish();
    dbTablesBind(&set_);
  }

  // One game frame: pad, window tick, the owner's step, update and draw (the recorder is emptied
  // first, so it holds this frame's drawing).
  template <typename Step>
  void frame(Step step) {
    drawn().clear();
    padUpdateAll(rate(), 0);
    wndTickAll();
    step();
    wndUpdateAll(rate());
    wndDrawAll(rate());
    mouseState().moved = 0;
    mouseState().click[0] = 0;
  }
  void frame() {
    frame([] {});
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

}  // namespace menutest
