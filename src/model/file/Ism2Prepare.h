#pragma once
// Preparation of a loaded ISM2 image, once, in place: the header is checked, a big-endian image is
// converted to the machine's order field by field, every offset, count, stride and alignment is
// checked against the image before anything follows it, triangle indices are checked against their
// vertex counts, and the cross-references between sections (material to effect, skin part to mesh,
// attachments to meshes, skins and lights, shape to material binding, texture parameters to texture
// records) are filled in as 32-bit offsets that the accessors resolve. A prepared image carries state
// value 2; preparing it again checks it again and changes nothing. On failure the reason is logged
// and the image must be given up (a big-endian image may be half converted).

#include <cstddef>

#include "model/file/Ism2Image.h"

bool ism2FilePrepare(void* data, size_t size);
inline bool ism2FilePrepare(Ism2Image image) { return ism2FilePrepare(image.data, image.size); }
