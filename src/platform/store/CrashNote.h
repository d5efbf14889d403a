#pragma once
// A short text left in the store folder when the program crashes ("crash-note.txt"), so the player
// or a bug report can tell what happened. The writer is safe inside a signal handler: its path is
// built beforehand and it only calls open, write and close.

namespace platform::store {

// Builds the note's path for the folder (storeOpen does this). Not for signal handlers.
void crashNotePrepare(const char* folder);

// Replaces the note with the text. Async-signal-safe; false when no store folder was prepared or
// the file could not be written.
bool storeWriteCrashNote(const char* text);

}  // namespace platform::store
