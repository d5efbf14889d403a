// Overlay records, their setters and the face's overlay slots. Nothing here reads overlay data: the
// program has none, so the creators refuse and the slots stay as face creation left them (empty).

#include "portrait/render/MpOverlay.h"

#include <cstring>

#include "portrait/face/MpFace.h"

// Stores settings for lenses, frame accessories and surface overlays and ties the records to a
// face. Setters check their arguments and raise the argument error through refuse, otherwise they
// only store values. Lenses and surface overlays are chained through their own next field from a
// list head in the face, while a frame accessory fills a single slot. The draw functions send
// nothing to the host: they report how many records they were given.
struct MpLens {
  MpTexture texture[4];
  float adjust[4];  // defaults 1.0, 1.1, 0, 0
  float shift[2];
  int32_t tint[9][2][3];
  MpLens* next;
};

// It has no next field because a face holds one at a time.
struct MpFrameAccessory {
  MpTexture texture[4];
  MpTexture shade[3];
  float tint[4];
  float armAlpha;
  float adjust[4];  // scale, x, y, z
};

struct MpSurfaceOverlay {
  MpTexture texture[2];
  float adjust[4];
  // The link lives in the record itself, so a record can be in only one list at a time.
  MpSurfaceOverlay* next;
};

namespace mp_overlay {

// Returning false lets slotOk raise the error and give its result in one expression.
bool refuse() {
  mpSetError(MP_ERR_ARGUMENT);
  return false;
}

// Takes an untyped pointer to serve all the record types; count must match the size of the array
// that the caller then indexes.
bool slotOk(const void* record, int32_t slot, int32_t count) {
  return record != nullptr && slot >= 0 && slot < count ? true : refuse();
}

template <typename T>
void attach(T*& head, T* record) {
  // Attaching a record twice changes nothing; linking it again would make the list loop back on
  // itself. New records go to the front, so the last one attached is visited first.
  for (T* r = head; r != nullptr; r = r->next)
    if (r == record) return;
  record->next = head;
  head = record;
}

template <typename T>
void detach(T*& head, T* record) {
  // Walks the links rather than the records, so removing the head needs no special case: in A, B,
  // C, removing B makes A's link point to C. A record not in the list is left alone.
  for (T** link = &head; *link != nullptr; link = &(*link)->next)
    if (*link == record) {
      *link = record->next;
      // Cleared so that the record no longer points into a list it has left.
      record->next = nullptr;
      return;
    }
}

template <typename T>
int32_t walk(const T* list) {
  int32_t n = 0;
  for (const T* r = list; r != nullptr; r = r->next) ++n;
  return n;
}

void setAdjust(float out[4], float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

}  // namespace mp_overlay

using namespace mp_overlay;

MpLens* mpCreateLens(const char*, const uint8_t*) {
  refuse();
  return nullptr;
}

void mpSetLensTexture(MpLens* lens, int32_t slot, MpTexture texture) {
  if (slotOk(lens, slot, 4)) lens->texture[slot] = texture;
}

void mpSetLensAdjust(MpFace* face, MpLens* lens, float a, float b, float c, float d) {
  if (face == nullptr || lens == nullptr) {
    refuse();
    return;
  }
  // The values go into the lens, so they are shared by whatever uses that lens; the face is only
  // checked for null.
  setAdjust(lens->adjust, a, b, c, d);
}

void mpSetLensShift(MpLens* lens, float x, float y) {
  if (lens == nullptr) {
    refuse();
    return;
  }
  lens->shift[0] = x;
  lens->shift[1] = y;
}

void mpSetLensTint(MpLens* lens, const int32_t* table) {
  if (lens == nullptr || table == nullptr) {
    refuse();
    return;
  }
  // Copies the whole table, so the caller must supply 9 * 2 * 3 = 54 integers.
  std::memcpy(lens->tint, table, sizeof lens->tint);
}

void mpAttachLens(MpFace* face, MpLens* lens) {
  if (face == nullptr || lens == nullptr) {
    refuse();
    return;
  }
  attach(face->lensList, lens);
}

void mpDetachLens(MpFace* face, MpLens* lens) {
  // Unlike attaching, a null argument here is ignored without an error.
  if (face != nullptr && lens != nullptr) detach(face->lensList, lens);
}

// Freeing does not unlink the record, so detach it from its face first.
void mpFreeLens(MpLens* lens) { mpFree(lens); }

MpFrameAccessory* mpCreateFrameAccessory(const void*, uint32_t) {
  refuse();
  return nullptr;
}

void mpSetFrameTexture(MpFrameAccessory* frame, int32_t slot, MpTexture texture) {
  if (slotOk(frame, slot, 4)) frame->texture[slot] = texture;
}

void mpSetFrameShadeTexture(MpFrameAccessory* frame, int32_t slot, MpTexture texture) {
  if (slotOk(frame, slot, 3)) frame->shade[slot] = texture;
}

int32_t mpReadFrameArms(MpFrameAccessory*, const char*) {
  refuse();
  return 0;
}

void mpSetFrameTint(MpFrameAccessory* frame, float r, float g, float b, float a) {
  if (frame == nullptr) {
    refuse();
    return;
  }
  setAdjust(frame->tint, r, g, b, a);
}

void mpSetFrameArmAlpha(MpFrameAccessory* frame, float alpha) {
  if (frame == nullptr) {
    refuse();
    return;
  }
  frame->armAlpha = alpha;
}

void mpSetFrameAccessory(MpFace* face, MpFrameAccessory* frame, const float* adjust) {
  if (face == nullptr) {
    refuse();
    return;
  }
  // A null frame empties the slot. The frame that was there before is not freed and stays with the
  // caller.
  face->frameAccessory = frame;
  if (frame == nullptr) return;
  // Without values the frame gets scale 1 and no offset, replacing whatever adjustment it had.
  if (adjust != nullptr)
    setAdjust(frame->adjust, adjust[0], adjust[1], adjust[2], adjust[3]);
  else
    setAdjust(frame->adjust, 1.0f, 0.0f, 0.0f, 0.0f);
}

void mpFreeFrameAccessory(MpFrameAccessory* frame) { mpFree(frame); }

MpSurfaceOverlay* mpCreateSurfaceOverlay(const char*) {
  refuse();
  return nullptr;
}

void mpSetSurfaceTexture(MpSurfaceOverlay* overlay, int32_t slot, MpTexture texture) {
  if (slotOk(overlay, slot, 2)) overlay->texture[slot] = texture;
}

int32_t mpSetSurfaceMap(MpSurfaceOverlay* overlay, int32_t index, int32_t width, int32_t height,
                        const uint8_t* bytes, float) {
  // There are three map indices, though the record has only two textures.
  if (!slotOk(overlay, index, 3)) return 0;
  // The map is checked but not kept, so the caller's bytes are not needed after the call.
  if (width < 1 || height < 1 || bytes == nullptr) {
    refuse();
    return 0;
  }
  // Maps are sampled only by the fitting, which no record here reaches.
  return 1;
}

void mpSetSurfaceAdjust(MpFace* face, MpSurfaceOverlay* overlay, float a, float b, float c, float d) {
  if (face == nullptr || overlay == nullptr) {
    refuse();
    return;
  }
  setAdjust(overlay->adjust, a, b, c, d);
}

void mpAttachSurfaceOverlay(MpFace* face, MpSurfaceOverlay* overlay) {
  if (face == nullptr || overlay == nullptr) {
    refuse();
    return;
  }
  attach(face->surfaceList, overlay);
}

void mpDetachSurfaceOverlay(MpFace* face, MpSurfaceOverlay* overlay) {
  if (face != nullptr && overlay != nullptr) detach(face->surfaceList, overlay);
}

void mpFreeSurfaceOverlay(MpSurfaceOverlay* overlay) { mpFree(overlay); }

// Gives the length of the list, or 0 without a face.
int32_t mpDrawLensList(MpLens* list, MpFace* face) { return face != nullptr ? walk(list) : 0; }

int32_t mpDrawSurfaceList(MpSurfaceOverlay* list, MpFace* face) { return face != nullptr ? walk(list) : 0; }

int32_t mpDrawFrameAccessory(MpFrameAccessory* frame, MpFace* face) {
  return face != nullptr && frame != nullptr ? 1 : 0;
}

int32_t drawOverlayList(MpFace* face, MpSurfaceOverlay* list) {
  // The count is dropped; the result is 1 even for an empty list.
  if (list != nullptr) mpDrawSurfaceList(list, face);
  return 1;
}
