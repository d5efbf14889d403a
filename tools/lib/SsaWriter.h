#pragma once
// Writes ".ssa" sprite animations: the 32-byte "SSAD" header and a flat run of chunks, one "PART"
// chunk opening each part, followed by that part's attributes and key tracks. Little-endian
// throughout. The reader takes a value ending on the data's last byte as 0, so the writer puts eight
// zero bytes after the last chunk (turn `padEnd` off to make files that show it).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvtools {

struct SsaWriterValueKey {
  int32_t frame = 0;
  int32_t value = 0;  // times the animation's scale
  int32_t interpolation = 0;  // 0 hold, 1 linear, 2 Hermite, 3 Bezier
  std::array<int32_t, 4> p{};
};

struct SsaWriterFlagKey {
  int32_t frame = 0;
  int32_t value = 0;
};

struct SsaWriterColorKey {
  int32_t frame = 0;
  int32_t kind = 0;  // 0 none, 1 one colour, 2 per corner
  int32_t operation = 0;  // 0 mix, 1 multiply, 2 add, 3 subtract
  int32_t interpolation = 0;
  std::array<int32_t, 4> p{};
  std::array<uint32_t, 4> colors{};  // 0xSSBBGGRR: strength in the top byte
};

struct SsaWriterPaletteKey {
  int32_t frame = 0;
  int32_t a = 0, b = 0, c = 0;
  int32_t interpolation = 0;
  std::array<int32_t, 4> p{};
};

struct SsaWriterVertexKey {
  int32_t frame = 0;
  std::array<int32_t, 8> offsets{};  // top-left, top-right, bottom-right, bottom-left (dx, dy)
  int32_t interpolation = 0;
  std::array<int32_t, 4> p{};
};

// Inner chunks are written only for the fields that are set.
struct SsaWriterUserKey {
  std::optional<int32_t> frame;
  std::optional<int32_t> number;
  std::optional<std::array<int32_t, 4>> rect;
  std::optional<std::array<int32_t, 2>> point;
  std::optional<std::string> text;
};

template <typename Key>
struct SsaWriterTrack {
  int32_t inherit = 0;
  int32_t rate = 10000;
  std::vector<Key> keys;
};

// A chunk written as given (tags the reader skips, damaged sizes); `size` overrides the body's size.
struct SsaWriterRawChunk {
  std::string tag;  // four letters
  std::vector<uint8_t> body;
  std::optional<uint32_t> size;
};

struct SsaWriterPart {
  int32_t type = 0;  // 1 root, 0 and 2 ordinary, 3 always on top
  std::optional<std::string> name;
  std::optional<int32_t> id;
  std::optional<int32_t> parentId;
  std::optional<std::vector<int32_t>> children;
  std::optional<int32_t> texture;
  std::optional<int32_t> inheritMode;
  std::optional<int32_t> blendType;
  std::optional<std::array<int32_t, 4>> area;
  std::optional<int32_t> originX;
  std::optional<int32_t> originY;
  // Keyed by the track numbers of anim2d/ssa/SsaData.h (kSsaPrio ... kSsaOrfY).
  std::map<int32_t, SsaWriterTrack<SsaWriterValueKey>> values;
  std::map<int32_t, SsaWriterTrack<SsaWriterFlagKey>> flags;  // kSsaHide, kSsaFlph, kSsaFlpv
  std::optional<SsaWriterTrack<SsaWriterColorKey>> color;
  std::optional<SsaWriterTrack<SsaWriterPaletteKey>> palette;
  std::optional<SsaWriterTrack<SsaWriterVertexKey>> vertex;
  std::optional<SsaWriterTrack<SsaWriterUserKey>> user;
  std::vector<SsaWriterRawChunk> extra;  // after everything else of the part
};

struct SsaWriterDocument {
  uint32_t version = 0x00031A00;
  uint32_t reserved = 0;
  uint32_t frameCount = 60;  // the last playable frame
  uint32_t flag = 0;
  std::optional<uint32_t> partCount;  // the header's; default the parts written
  uint32_t fps = 30;
  uint32_t scale = 1000;
  std::vector<SsaWriterPart> parts;
  bool padEnd = true;
};

std::vector<uint8_t> writeSsa(const SsaWriterDocument& document);

// A part with the usual attributes: an ordinary part of that id under a parent, cut from texture 0.
SsaWriterPart ssaWriterPart(const std::string& name, int32_t id, int32_t parentId, std::array<int32_t, 4> area,
                            int32_t originX, int32_t originY);
// The root part (id -1, no parent), visible and opaque.
SsaWriterPart ssaWriterRoot();
// A track of one key holding the value from frame 0 on.
SsaWriterTrack<SsaWriterValueKey> ssaWriterConstant(int32_t value, int32_t inherit = 0);
// A document of 60 frames at 30 fps holding only its root, whose marker "#frame-jump[0]" at frame 60
// makes it loop.
SsaWriterDocument ssaWriterLoopingDocument();

// An animation of one part showing a whole sheet (two texels a screen pixel, so the part is half the
// sheet's size) from frame 0, centred on where it is drawn or hanging from it by its top-left corner;
// it loops over 60 frames at 30 fps.
std::vector<uint8_t> wordSsa(const char* partName, int32_t sheetW, int32_t sheetH, bool centred);

// The same sheet with more say over its play.
struct WordSsaOptions {
  uint32_t frames = 60;      // at 30 fps
  bool loops = true;         // false: it plays once and stops on its last frame
  int32_t fadeInFrames = 0;  // above 0: it fades in from nothing over that many frames
  int32_t offsetY = 0;       // screen pixels below where it is drawn
};
std::vector<uint8_t> wordSsa(const char* partName, int32_t sheetW, int32_t sheetH, bool centred,
                             const WordSsaOptions& options);

// The project's example: a loading indicator of 60 frames at 30 fps that loops (a root marker
// "#frame-jump[0]" at frame 60); three coloured dots circle a pulsing glow drawn additively. Drawn
// from ssaExampleTexture (64 x 64: a soft disc in the left half, a square in the right).
SsaWriterDocument ssaExampleAnimation();
// `name` is the picture's name inside the file, so sheets made from it under other names differ.
std::vector<uint8_t> ssaExampleTexture(const char* name = "ssa_example");

}  // namespace qvtools
