#pragma once
// The window system set up in a block of its own for a test, with or without the two named heaps,
// and a procedure that records the messages windows receive.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Wnd.h"

namespace uitest {

struct Message {
  WndObject* win;
  uint32_t msg;
  int32_t a;
  intptr_t b;
  bool operator==(const Message& o) const { return win == o.win && msg == o.msg && a == o.a && b == o.b; }
};

// Every message the recording procedure saw, in order.
std::vector<Message>& messages();
// The message numbers a window saw, in order.
std::vector<uint32_t> messagesOf(const WndObject* win);
int32_t recordingProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// wndInit over a fresh block; `withHeaps` also sets up "memInterface" and "memResource" and hands
// them over (font installation needs them).
class WindowSystem {
 public:
  explicit WindowSystem(bool withHeaps = false);
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  bool heaps_ = false;
  bool ok_ = false;
};

class WndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    system_ = std::make_unique<WindowSystem>();
    ASSERT_TRUE(system_->ok());
  }
  void TearDown() override { system_.reset(); }

  // A pooled window with the recording procedure.
  WndObject* create(const char* name, uint32_t style = 0, float x = 0, float y = 0, float w = 100, float h = 50,
                    int32_t frameType = 1);
  // Lines that stay valid until the windows holding them are gone (after TearDown).
  WndTextLine* stableLines(size_t n) {
    lineStore_.push_back(std::make_unique<WndTextLine[]>(n));
    return lineStore_.back().get();
  }

  std::vector<std::unique_ptr<WndTextLine[]>> lineStore_;  // destroyed after system_
  std::unique_ptr<WindowSystem> system_;
};

}  // namespace uitest
