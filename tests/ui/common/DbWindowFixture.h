#pragma once
// Common windows over a live database: the window system, the pad, the recording sprite batcher and a
// database core with a save image, whose tables and string files the test writes with the project's
// own writers before finish().

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MenuFixture.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace commontest {

// The menu test bed with lists that read nothing pressed (the game installs the pad's input with its
// window task) and frames that keep what earlier frames drew.
class DbWindowTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& drafts) { records(table, drafts); }
  void finish() { bindTables(); }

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

  WndInputFn savedInput_ = nullptr;
};

}  // namespace commontest
