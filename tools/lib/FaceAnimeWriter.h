#pragma once
// Writes face-animation files: the version word, then the pattern, part, texture-name and overlay
// tables with their counts, packed without gaps (57-byte parts, 55-byte overlays). Big-endian files
// store every word swapped and the part and overlay rectangles at twice their size, as the console
// files do; the document always holds face units.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anim2d/face/FaceAnimeData.h"
#include "base/ByteReader.h"

namespace qvtools {

struct FaceAnimeDocument {
  qv::Endian endian = qv::Endian::Little;
  float version = 1.3f;
  std::vector<FaceAnimePattern> patterns;
  std::vector<FaceAnimePart> parts;
  std::vector<std::string> textureNames;  // cut to 31 characters
  std::vector<FaceAnimeOverlay> overlays;
  // Written in place of the table sizes when set (damaged fixtures).
  std::optional<int32_t> patternCountField;
  std::optional<int32_t> partCountField;
  std::optional<int32_t> nameCountField;
  std::optional<int32_t> overlayCountField;
};

std::vector<uint8_t> writeFaceAnime(const FaceAnimeDocument& document);

// A pattern with every slot and overlay slot empty (-1), mouth cells 0 and a blink of 3 / 120 frames.
FaceAnimePattern faceAnimeEmptyPattern();

// The project's example face: a round head, two eyes that blink over four rows, pupils that look
// around inside them, brows, a mouth with five shapes and a blush overlay; textures "face_base" (0),
// "face_eye" (1), "face_parts" (2), as faceAnimeExampleTextures writes them.
FaceAnimeDocument faceAnimeExampleDocument();
// The example's textures as TID files, in texture-index order, with their names.
std::vector<std::pair<std::string, std::vector<uint8_t>>> faceAnimeExampleTextures();

}  // namespace qvtools
