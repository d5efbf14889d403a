#pragma once
// The gallery: every gallery entry as a card on pages of twelve, unlocked ones with their thumbnail;
// deciding on one shows its picture full screen (scrolled with up and down) with its title and text,
// and L and R jump to the previous or next unlocked entry. The archive lends its menu frame and key
// guide through the two slots, which the gallery closes while a picture is shown; the base passes
// none, and the gallery then keeps its own frame.

#include <cstdint>

#include "ui/core/WndTypes.h"

WndObject* UiGallery(WndObject** menuFrameSlot, WndObject** keyGuideSlot);
bool UiGalleryIsOpen(WndObject* frame);
WndObject* UiGalleryClose(WndObject* frame);  // always null

// For tests and the log: current page, cursor card index (-1 without a gallery), the gallery number of
// the entry in the viewer (0 when none), the viewer picture's scroll y and the viewer animation's view
// offset (false when the viewer shows no animation).
int32_t uiGalleryGetPage(WndObject* frame);
int32_t uiGalleryGetCursorIndex(WndObject* frame);
int32_t uiGalleryGetViewerEntry(WndObject* frame);
float uiGalleryGetViewerScroll(WndObject* frame);
bool uiGalleryGetViewerPan(WndObject* frame, float* x, float* y);

// Puts the gallery behind the bases' gallery symbol.
void galleryRegister();
