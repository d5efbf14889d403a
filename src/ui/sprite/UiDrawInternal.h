#pragma once
// Helpers shared by the draw routines' files.

#include <cstdint>

#include "ui/sprite/UiDraw.h"

namespace uidraw {

const UiPrimOps& ops();
void colour(SpriteQuad& q, float r, float g, float b, float a);
// The slot's quad at (x, y); false for a number outside 0..528.
bool slotQuad(int32_t n, float x, float y, float z, SpriteQuad& q, const UiSpriteSlot** slot);
bool drawQuad(const SpriteQuad& q, TextureRecord* texture);
// Right edge = left + width x sx, bottom = top + height x sy.
void stretch(SpriteQuad& q, float sx, float sy);
// Every corner turned by the angle (row vectors, rows (cos, sin), (-sin, cos)) and moved.
void turn(SpriteQuad& q, float angle, float dx, float dy);

}  // namespace uidraw
