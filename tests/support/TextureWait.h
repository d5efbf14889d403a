#pragma once
// Waits for a texture set up from memory to become drawable.

struct TextureRecord;

namespace qvtest {

// Steps the texture pool until `t` can be drawn or its load has failed; palette sheets expand on a
// set-up thread, which a loaded machine may leave waiting for seconds. True when it can be drawn.
bool waitTextureReady(TextureRecord* t);

}  // namespace qvtest
