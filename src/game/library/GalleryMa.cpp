/*
 * Runs one 2D animation as a state machine that galleryMaTick advances: request the file, wait for
 * it, request the part textures, wait again, play. galleryMaStart clears the view without freeing
 * anything, so a view in use has to pass through galleryMaRelease first. A failure goes through
 * state 6 back to 0, which galleryMaReady also accepts, so a viewer holding its fade for the
 * animation carries on with an empty view. Input is ignored outside those two ready states, and
 * drawing needs the visible flag set when playback starts.
 */
#include "game/library/GalleryMa.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/tables/DbRecords.h"
#include "graphics/prim/Prim.h"

namespace {

constexpr float kGalMaScreenW = 960.0f;
constexpr float kGalMaScreenH = 544.0f;
constexpr float kGalMaScaleX = 0.75f;
constexpr float kGalMaScaleY = 0.7555557f;
constexpr int32_t kGalMaPriority = 2;

// A failed load counts as finished, so the waiting states move on; state 4 then recognises the
// failure by the missing work.
bool galMaLoaded(const MaObject& o) { return maObjGetState(&o) != 0 || maObjIsLoadFailed(&o); }

// One texture request per tick; true when none is left to ask for.
bool galMaRequestTextures(GalleryMaView* v) {
  char dir[128] = {};
  int32_t archive = 1;
  if (!pathGalleryEventMaDir(v->record, &archive, dir, sizeof dir)) return true;
  for (int32_t i = 0; i < v->object.textureCount; ++i) {
    // Entries past the ten slots are handed on; the object refuses them.
    if (i < kMaObjTextureSlots && v->object.ownTextures[i] != nullptr) continue;
    if (i >= kMaObjTextureSlots) continue;
    // Leaving after one accepted request spreads the loads over several ticks. A refused request
    // does not stop the pass; the loop goes on to the next slot.
    if (maObjLoadTexture(&v->object, i, archive, dir, kGalMaPriority)) return false;
  }
  return true;
}

}  // namespace

bool galleryMaUnscaled(uint32_t id) { return id >= 161 && id <= 199; }

// At scale 0.75 on a 960 screen, content 2000 long covers 1500 pixels, so the offset may run from
// start to start + 720. Content 1000 long covers 750 and is fixed at start - 140, which centres
// it.
float galleryMaPanAxis(float offset, float delta, float start, float length, float scale, float screen) {
  // The offset is subtracted before the object's scale applies, so screen distances divide by it.
  if (length * scale > screen) return std::clamp(offset + delta / scale, start, start + length - screen / scale);
  return start + length / 2.0f - screen / (2.0f * scale);
}

void galleryMaStart(GalleryMaView* v, const stGallery* record) {
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  maObjInit(&v->object);
  v->record = record;
  v->id = record != nullptr ? dbGalleryGetMaNumber(record) : 0;
  v->state = 1;
}

void galleryMaTick(GalleryMaView* v) {
  switch (v->state) {
    case 1:
      if (v->record == nullptr) {
        v->state = 6;
        break;
      }
      v->state = 2;
      [[fallthrough]];
    case 2: {
      char path[128] = {};
      int32_t archive = 1;
      if (!pathGalleryEventMa(v->record, &archive, path, sizeof path) ||
          !maObjLoad(&v->object, archive, path, kGalMaPriority)) {
        QV_LOG_WARN("gallery: animation %u cannot be requested", v->id);
        v->state = 6;
        break;
      }
      v->state = 3;
      break;
    }
    case 3:
      if (!galMaLoaded(v->object)) break;
      if (galMaRequestTextures(v)) v->state = 4;
      break;
    case 4: {
      if (!galMaLoaded(v->object)) break;
      if (v->object.work == nullptr) {
        QV_LOG_WARN("gallery: animation %u could not be loaded", v->id);
        v->state = 6;
        break;
      }
      mawPlay(v->object.work, 0, 60);
      const bool unscaled = galleryMaUnscaled(v->id);
      v->object.scale[0] = unscaled ? 1.0f : kGalMaScaleX;
      v->object.scale[1] = unscaled ? 1.0f : kGalMaScaleY;
      v->object.scale[2] = 1.0f;
      v->object.color[3] = 1.0f;
      v->visible = true;
      v->state = 5;
      QV_LOG_INFO("gallery: animation %u playing", v->id);
      [[fallthrough]];
    }
    case 5:
      mawUpdate(v->object.work);
      break;
    case 6:
      v->state = 0;
      break;
    default:
      break;
  }
}

bool galleryMaReady(const GalleryMaView& v) { return v.state == 0 || v.state == 5; }

void galleryMaInput(GalleryMaView* v, bool decide, float dx, float dy, float frameStep) {
  if (!galleryMaReady(*v)) return;
  // While the cooldown runs a decide is dropped, not queued, but panning continues. The call that
  // starts a reaction returns before panning.
  if (v->cooldown > 0.0f) {
    v->cooldown -= frameStep;
  } else if (decide) {
    if (v->object.work != nullptr) mawPlay(v->object.work, kGalleryMaReactionMotion, 60);
    v->cooldown = kGalleryMaReactionCooldown;
    ++v->reactions;
    QV_LOG_INFO("gallery: animation %u reacts", v->id);
    return;
  }
  const bool unscaled = galleryMaUnscaled(v->id);
  const float* r = v->object.rect;
  const float x = galleryMaPanAxis(v->object.origin[0], dx, r[0], r[2] - r[0], unscaled ? 1.0f : kGalMaScaleX, kGalMaScreenW);
  const float y = galleryMaPanAxis(v->object.origin[1], dy, r[1], r[3] - r[1], unscaled ? 1.0f : kGalMaScaleY, kGalMaScreenH);
  if (x != v->object.origin[0]) v->object.origin[0] = x;
  if (y != v->object.origin[1]) v->object.origin[1] = y;
}

void galleryMaDraw(const GalleryMaView& v, float alpha) {
  // The fade value is not passed on to the object, so the animation stays hidden until the fade
  // has passed 0.9 and then appears at full strength.
  if (!v.visible || alpha <= 0.9f) return;
  maObjDraw(&v.object);
  primFlush();
}

void galleryMaRelease(GalleryMaView* v) {
  maObjRelease(&v->object);
  std::memset(static_cast<void*>(v), 0, sizeof *v);
}
