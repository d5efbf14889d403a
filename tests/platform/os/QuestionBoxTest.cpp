/*
 * Checks the answer of an OK/Cancel question when no window can be shown, using the offscreen
 * driver and captured stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/QuestionBox.h"

namespace {

namespace po = platform::os;

// Nobody can answer on a headless run: the question goes to stderr, nothing waits, the default stands.
TEST(QuestionBox, HeadlessQuestionTakesTheDefaultAnswer) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  // Copied because setenv may invalidate the pointer from getenv.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  testing::internal::CaptureStderr();
  // The same question is asked with both defaults, so an implementation with one fixed answer
  // would fail.
  const po::QuestionAnswer no = po::askOkCancel("Game Exit", "Quit the game?", po::QuestionAnswer::Cancel);
  const po::QuestionAnswer yes = po::askOkCancel("Game Exit", "Quit the game?", po::QuestionAnswer::Ok);
  const std::string err = testing::internal::GetCapturedStderr();
  if (previous != nullptr) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_EQ(no, po::QuestionAnswer::Cancel);
  EXPECT_EQ(yes, po::QuestionAnswer::Ok);
  EXPECT_NE(err.find("Quit the game?"), std::string::npos);
}

}  // namespace
