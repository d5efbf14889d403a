#pragma once
// The event cursor: the small animation the message window's text shows once a line is complete. The
// resource root loads it with the scene ("/EVENT/CURSOR/event_cursor.ssa" and its "tex00.tid") and
// releases it at the end.

class SsaPlayer;
struct FileLoadRequest;
struct TextureRecord;

struct AdvEventCursor {
  SsaPlayer* player;
  TextureRecord* texture;
  float x, y;
  FileLoadRequest* bankRequest;  // the animation's load while it is on its way
};

// Clears the record, makes the player (one bank, one texture, looping) at (814, 484), queues the
// animation into bank 0 and requests the texture. True when the texture request was made.
bool advEventCursorInit(AdvEventCursor* cursor);
// Cancels a pending animation load, releases the player and drops the texture; false when there was
// no texture.
bool advEventCursorRelease(AdvEventCursor* cursor);
// Puts the cursor back where a line starts it: its place and its animation's first frame (the camp
// menu opened from an event does so, so the cursor does not come back mid-animation).
void advEventCursorReset(AdvEventCursor* cursor);
// True once the animation is in and the texture drawable. A load that failed counts as done (the
// cursor then shows without it), so a broken file never holds the scene up.
bool advEventCursorIsReady(const AdvEventCursor* cursor);
