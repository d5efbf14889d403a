#pragma once
// Common windows over a live database: the window system, the pad, the recording sprite batcher and a
// database core with a save image, whose tables and string files the test writes with the project's
// own writers before finish().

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
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace commontest {

class DbWindowTest : public spritetest::SpriteRecorderTest {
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
    // The game installs the pad's input with its window task; lists here read nothing pressed.
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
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

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  void strings(int32_t file, const std::vector<std::pair<int32_t, std::string>>& texts) {
    qvtools::GstDocument doc;
    for (const auto& [id, text] : texts) doc.entries.push_back({"s" + std::to_string(id), id, text});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, tables_.back().data(), tables_.back().size()));
  }
  void finish() {
    set_.finish();
    dbTablesBind(&set_);
  }

  // One frame in the game's task order; `input` runs between the tick and the update, as an owner's
  // task does.
  template <typename Input>
  void frame(Input input) {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    input();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  void frame() {
    frame([] {});
  }
  // The markup a window composes now.
  static std::string composed(WndObject* win) {
    wndInvalidate(win);
    wndTextUpdate(win, 60.0f);
    return wndGetWork()->markup;
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
  WndInputFn savedInput_ = nullptr;
};

}  // namespace commontest
