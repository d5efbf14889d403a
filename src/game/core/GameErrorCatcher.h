#pragma once
// The file-error watcher: a task that runs first among the work tasks and, once the file layer reports
// a reading error, creates "error fso", which keeps the system's reading-error text, shows it in a
// message window over the game and quits the game when the player confirms it. The window keeps
// running meanwhile, so the program stays responsive and can always be closed.

class PruvTaskManager;
struct PruvTask;
struct WndObject;

constexpr int kErrorTextSize = 128;

// Creates "errorCatcher" under gtfWork (a second call finds the first refused); null without a task
// manager.
PruvTask* errorCatcherStart();
void errorCatcherStop();
// The shown message: its text (null while there is none) and its window.
const char* errorCatcherText();
WndObject* errorCatcherWindow();
// Frames of a shown message before a press quits (so a button held from before does not).
constexpr int kErrorQuitDelayFrames = 30;
