#pragma once
// Overlays a face can carry: lens overlays (a list), one frame accessory and surface overlays (a
// list), each attached to the face and drawn at fixed points of mpDrawFace. This program ships no
// overlay data, so their readers are not built: the creators refuse (error 1, null), every face's
// three slots stay empty and the draw steps have nothing to draw. The setters, the list operations
// and the draw steps keep their meaning for records an embedding program would hand in.

#include <cstdint>

#include "portrait/core/MpCore.h"

struct MpFace;
struct MpLens;
struct MpFrameAccessory;
struct MpSurfaceOverlay;

// Eyeglass lenses from an outline text and a 512 x 512 depth image.
MpLens* mpCreateLens(const char* outline, const uint8_t* depthImage);
// Slot 0..3 (else error 1).
void mpSetLensTexture(MpLens* lens, int32_t slot, MpTexture texture);
void mpSetLensAdjust(MpFace* face, MpLens* lens, float a, float b, float c, float d);
void mpSetLensShift(MpLens* lens, float x, float y);
// 9 rows of two RGB colours, 8-bit values kept as 32-bit integers (216 bytes).
void mpSetLensTint(MpLens* lens, const int32_t* table);
// Newest first; a record already in the list is not linked twice.
void mpAttachLens(MpFace* face, MpLens* lens);
// No effect when the record is not in the list.
void mpDetachLens(MpFace* face, MpLens* lens);
void mpFreeLens(MpLens* lens);

// A frame accessory from "SLGM" data.
MpFrameAccessory* mpCreateFrameAccessory(const void* data, uint32_t size);
// Slot 0..3 of the frame textures, 0..2 of the arm shading textures (else error 1).
void mpSetFrameTexture(MpFrameAccessory* frame, int32_t slot, MpTexture texture);
void mpSetFrameShadeTexture(MpFrameAccessory* frame, int32_t slot, MpTexture texture);
int32_t mpReadFrameArms(MpFrameAccessory* frame, const char* text);
void mpSetFrameTint(MpFrameAccessory* frame, float r, float g, float b, float a);
void mpSetFrameArmAlpha(MpFrameAccessory* frame, float alpha);
// Adjust: scale, then x, y, z offsets (null: scale 1, no offset). A null record empties the slot.
void mpSetFrameAccessory(MpFace* face, MpFrameAccessory* frame, const float* adjust);
void mpFreeFrameAccessory(MpFrameAccessory* frame);

MpSurfaceOverlay* mpCreateSurfaceOverlay(const char* outline);
// Slot 0..1 (else error 1).
void mpSetSurfaceTexture(MpSurfaceOverlay* overlay, int32_t slot, MpTexture texture);
// Index 0..2 (else error 1); 1, or 0 with error 3 when the copy cannot be made.
int32_t mpSetSurfaceMap(MpSurfaceOverlay* overlay, int32_t index, int32_t width, int32_t height, const uint8_t* bytes,
                        float scale);
void mpSetSurfaceAdjust(MpFace* face, MpSurfaceOverlay* overlay, float a, float b, float c, float d);
void mpAttachSurfaceOverlay(MpFace* face, MpSurfaceOverlay* overlay);
void mpDetachSurfaceOverlay(MpFace* face, MpSurfaceOverlay* overlay);
void mpFreeSurfaceOverlay(MpSurfaceOverlay* overlay);

// The draw steps of mpDrawFace; each walks what it is given, head first. The count of records walked.
int32_t mpDrawLensList(MpLens* list, MpFace* face);
int32_t mpDrawSurfaceList(MpSurfaceOverlay* list, MpFace* face);
int32_t mpDrawFrameAccessory(MpFrameAccessory* frame, MpFace* face);
// The surface list of pass 5 when it is not null; 1.
int32_t drawOverlayList(MpFace* face, MpSurfaceOverlay* list);
