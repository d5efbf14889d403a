#pragma once
// A blocking question with OK and Cancel. Without a usable display (headless runs, tests) the
// caption and text go to stderr and the default answer stands, so nothing waits for a click.

namespace platform::os {

enum class QuestionAnswer { Ok, Cancel };

// The default is also the button the return key presses.
QuestionAnswer askOkCancel(const char* caption, const char* text, QuestionAnswer defaultAnswer);

}  // namespace platform::os
