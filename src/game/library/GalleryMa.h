#pragma once
// The gallery viewer's 2D animation: an event MA picture loaded with its part textures, playing its
// first motion, panned with the pad or a drag when larger than the screen, and answering decide or a
// touch with its reaction motion (at most once every 90 frames).

#include <cstdint>

#include "anim2d/ma/MaObject.h"

struct stGallery;

constexpr int32_t kGalleryMaReactionMotion = 6;
constexpr float kGalleryMaReactionCooldown = 90.0f;

struct GalleryMaView {
  const stGallery* record;
  uint32_t id;
  MaObject object;
  float cooldown;  // frames until the next reaction may start
  bool visible;
  // 0 idle, 1 start, 2 request the file, 3 request the part textures, 4 wait until ready, 5 playing,
  // 6 reset to idle
  uint8_t state;
  int32_t reactions;  // reaction motions started, for the log and tests
};

// Animations 161 to 199 are drawn 1:1; the others are scaled from the reference screen.
bool galleryMaUnscaled(uint32_t id);

// One pan axis: the new view offset, in the content's own units, for content starting at `start` and
// `length` long, drawn at `scale` on a screen `screen` pixels long. Content larger than the screen
// moves by `delta` screen pixels and keeps the screen covered; smaller content is centred.
float galleryMaPanAxis(float offset, float delta, float start, float length, float scale, float screen);

void galleryMaStart(GalleryMaView* v, const stGallery* record);
void galleryMaTick(GalleryMaView* v);
// Idle or playing: the viewer may fade it in.
bool galleryMaReady(const GalleryMaView& v);
// `decide`: decide newly pressed, a decide click or a touch; dx, dy: pan input in pixels.
void galleryMaInput(GalleryMaView* v, bool decide, float dx, float dy, float frameStep);
void galleryMaDraw(const GalleryMaView& v, float alpha);
void galleryMaRelease(GalleryMaView* v);
