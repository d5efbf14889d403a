#pragma once
// Internal to the text engine: how letters and in-line items become primitives.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct PrimVertex;
struct TextureRecord;

// Where a letter's picture comes from: a texture and its rectangle; glyphs also name their font
// slot and atlas (-1 otherwise).
struct WndTextSource {
  TextureRecord* texture;
  int32_t fontSlot;
  int32_t atlas;
  float uL, vT, uR, vB;
};

// Hands a primitive to the sink (the batcher normally), blend mode 0.
void wndTextEmit(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture, int32_t fontSlot,
                 int32_t atlas);
// One quad with colour `top` on its upper corners and `bottom` on its lower ones, clipped to the
// client rectangle when the letter has the clip option; false when clipped away.
bool wndTextQuad(WndObject* win, const WndLetter* letter, float x, float y, float w, float h, float uL, float vT,
                 float uR, float vB, const float top[4], const float bottom[4], TextureRecord* texture,
                 int32_t fontSlot, int32_t atlas);
// A letter's picture with its shadow, outline (white outline only when allowed) and reflection.
void wndDrawLetterQuads(WndObject* win, const WndLetter* letter, float x, float y, float w, float h, float alpha,
                        const WndTextSource& src, bool whiteOutline);
