#pragma once
// A blocking message box with one OK button. Without a usable display (headless runs, tests) the
// caption and text go to stderr instead, so the message is never lost and nothing waits for a click.

namespace platform::os {

enum class MessageBoxKind { Error, Warning, Information };

// True when a window was shown, false when the text went to stderr.
bool showMessageBox(MessageBoxKind kind, const char* caption, const char* text);

// The decision behind showMessageBox, from the environment values (null when unset).
bool messageBoxCanUseWindow(const char* videoDriver, const char* x11Display, const char* waylandDisplay);
// The same decision from this process's environment.
bool messageBoxWindowAvailable();

}  // namespace platform::os
