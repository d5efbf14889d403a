/*
 * Serialises a sprite animation description into tagged chunks and builds a few ready
 * descriptions. writeSsa writes the header and hands each part to partChunks, which writes the
 * attributes that are set, then the tracks in track-number order, then raw extras. Sizes stand
 * before their bytes, so chunk bodies are first gathered in a ByteWriter of their own and then
 * copied behind their tag. The builder functions only fill the structs; wordSsa goes on to call
 * writeSsa, and ssaExampleTexture paints the picture the example animation cuts its parts from.
 */
#include "SsaWriter.h"

#include <cmath>

#include "ByteWriter.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {
namespace {

// Tags take exactly four bytes: longer text is cut and shorter text is filled with zeros, so a raw
// chunk's odd tag cannot shift what follows.
void tag(ByteWriter& w, const std::string& text) {
  for (size_t i = 0; i < 4; ++i) w.u8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// The size counts the body alone, not the eight bytes of tag and size before it.
void chunk(ByteWriter& w, const std::string& name, const ByteWriter& body) {
  tag(w, name);
  w.u32(static_cast<uint32_t>(body.size()));
  w.bytes(body.bytes());
}

// An unset value leaves the whole chunk out, which differs from writing 0.
void intChunk(ByteWriter& w, const char* name, const std::optional<int32_t>& value) {
  if (!value) return;
  ByteWriter body;
  body.i32(*value);
  chunk(w, name, body);
}

// The overloads fix each key's word order for trackChunk, which picks one by key type. A value key
// takes seven words, so a one-key track has a size of 4 + 28 = 32.
void keyWords(ByteWriter& w, const SsaWriterValueKey& k) {
  w.i32(k.frame);
  w.i32(k.value);
  w.i32(k.interpolation);
  for (int32_t p : k.p) w.i32(p);
}

void keyWords(ByteWriter& w, const SsaWriterFlagKey& k) {
  w.i32(k.frame);
  w.i32(k.value);
}

void keyWords(ByteWriter& w, const SsaWriterColorKey& k) {
  w.i32(k.frame);
  w.i32(k.kind);
  w.i32(k.operation);
  w.i32(k.interpolation);
  for (int32_t p : k.p) w.i32(p);
  for (uint32_t c : k.colors) w.u32(c);
}

// The words do not follow the struct's order: b and c come last, after the interpolation and its
// four parameters.
void keyWords(ByteWriter& w, const SsaWriterPaletteKey& k) {
  w.i32(k.frame);
  w.i32(k.a);
  w.i32(k.interpolation);
  for (int32_t p : k.p) w.i32(p);
  w.i32(k.b);
  w.i32(k.c);
}

void keyWords(ByteWriter& w, const SsaWriterVertexKey& k) {
  w.i32(k.frame);
  for (int32_t o : k.offsets) w.i32(o);
  w.i32(k.interpolation);
  for (int32_t p : k.p) w.i32(p);
}

// Track chunks: the size counts the key count and keys, not the two inherit words before them.
template <typename Key>
void trackChunk(ByteWriter& w, int32_t track, const SsaWriterTrack<Key>& t) {
  ByteWriter keys;
  keys.i32(static_cast<int32_t>(t.keys.size()));
  for (const Key& k : t.keys) keyWords(keys, k);
  tag(w, ssaTrackTag(track));
  w.u32(static_cast<uint32_t>(keys.size()));
  w.i32(t.inherit);
  w.i32(t.rate);
  w.bytes(keys.bytes());
}

// Unlike trackChunk there is no key count here: the UDAT size covers just the UKEY chunks, and the
// two inherit words again stay outside it.
void userChunk(ByteWriter& w, const SsaWriterTrack<SsaWriterUserKey>& t) {
  ByteWriter body;
  for (const SsaWriterUserKey& k : t.keys) {
    ByteWriter inner;
    const auto word = [&inner](const char* name, const int32_t* values, int count) {
      ByteWriter b;
      for (int i = 0; i < count; ++i) b.i32(values[i]);
      chunk(inner, name, b);
    };
    if (k.frame) word("KEYT", &*k.frame, 1);
    if (k.number) word("KEYN", &*k.number, 1);
    if (k.rect) word("KEYR", k.rect->data(), 4);
    if (k.point) word("KEYP", k.point->data(), 2);
    if (k.text) {
      ByteWriter text;
      text.cString(*k.text);
      // Rounds the text up to whole words, so the next chunk tag keeps its four-byte step.
      text.alignTo(4);
      chunk(inner, "KEYS", text);
    }
    chunk(body, "UKEY", inner);
  }
  tag(w, "UDAT");
  w.u32(static_cast<uint32_t>(body.size()));
  w.i32(t.inherit);
  w.i32(t.rate);
  w.bytes(body.bytes());
}

void partChunks(ByteWriter& w, const SsaWriterPart& p) {
  ByteWriter type;
  type.i32(p.type);
  chunk(w, "PART", type);
  if (p.name) {
    ByteWriter name;
    name.fixedString(*p.name, kSsaNameSize);
    chunk(w, "NAME", name);
  }
  intChunk(w, "MYID", p.id);
  intChunk(w, "PAID", p.parentId);
  if (p.children) {
    ByteWriter ids;
    ids.i32(static_cast<int32_t>(p.children->size()));
    for (int32_t id : *p.children) ids.i32(id);
    chunk(w, "CHID", ids);
  }
  intChunk(w, "PCID", p.texture);
  intChunk(w, "SUCD", p.inheritMode);
  intChunk(w, "TBDT", p.blendType);
  if (p.area) {
    ByteWriter area;
    for (int32_t v : *p.area) area.i32(v);
    chunk(w, "AREA", area);
  }
  intChunk(w, "ORGX", p.originX);
  intChunk(w, "ORGY", p.originY);
  // Walking the track numbers, not the maps, gives the tracks one fixed order and leaves out map
  // entries numbered outside 0 to kSsaTrackCount - 1.
  for (int32_t track = 0; track < kSsaTrackCount; ++track) {
    if (const auto v = p.values.find(track); v != p.values.end()) trackChunk(w, track, v->second);
    if (const auto f = p.flags.find(track); f != p.flags.end()) trackChunk(w, track, f->second);
    if (track == kSsaUdat && p.user) userChunk(w, *p.user);
    if (track == kSsaPcol && p.color) trackChunk(w, track, *p.color);
    if (track == kSsaPalt && p.palette) trackChunk(w, track, *p.palette);
    if (track == kSsaVert && p.vertex) trackChunk(w, track, *p.vertex);
  }
  for (const SsaWriterRawChunk& raw : p.extra) {
    tag(w, raw.tag);
    // An override changes this word only; the body still goes out whole.
    w.u32(raw.size ? *raw.size : static_cast<uint32_t>(raw.body.size()));
    w.bytes(raw.body);
  }
}

}  // namespace

std::vector<uint8_t> writeSsa(const SsaWriterDocument& d) {
  ByteWriter w;
  w.bytes("SSAD", 4);
  w.u32(d.version);
  w.u32(d.reserved);
  w.u32(d.frameCount);
  w.u32(d.flag);
  w.u32(d.partCount ? *d.partCount : static_cast<uint32_t>(d.parts.size()));
  w.u32(d.fps);
  w.u32(d.scale);
  for (const SsaWriterPart& p : d.parts) partChunks(w, p);
  if (d.padEnd) w.zeros(8);
  return w.take();
}

SsaWriterPart ssaWriterPart(const std::string& name, int32_t id, int32_t parentId, std::array<int32_t, 4> area,
                            int32_t originX, int32_t originY) {
  SsaWriterPart p;
  p.type = 0;
  p.name = name;
  p.id = id;
  p.parentId = parentId;
  p.texture = 0;
  p.inheritMode = 1;
  p.blendType = 0;
  p.area = area;
  p.originX = originX;
  p.originY = originY;
  // One key at frame 0 with value 0 keeps the part shown for the whole animation.
  p.flags[kSsaHide] = {0, 10000, {{0, 0}}};
  return p;
}

SsaWriterPart ssaWriterRoot() {
  SsaWriterPart root;
  root.type = 1;
  root.name = "root";
  root.id = -1;
  root.parentId = -1;
  root.inheritMode = 1;
  root.flags[kSsaHide] = {0, 10000, {{0, 0}}};
  return root;
}

SsaWriterTrack<SsaWriterValueKey> ssaWriterConstant(int32_t value, int32_t inherit) {
  SsaWriterTrack<SsaWriterValueKey> t;
  t.inherit = inherit;
  t.keys.push_back({0, value, 0, {}});
  return t;
}

SsaWriterDocument ssaWriterLoopingDocument() {
  SsaWriterDocument d;
  d.frameCount = 60;
  d.fps = 30;
  d.scale = 1000;
  SsaWriterPart root = ssaWriterRoot();
  SsaWriterUserKey marker;
  marker.frame = 60;
  marker.text = "#frame-jump[0]";
  root.user = SsaWriterTrack<SsaWriterUserKey>{0, 10000, {marker}};
  d.parts.push_back(root);
  return d;
}

std::vector<uint8_t> wordSsa(const char* partName, int32_t sheetW, int32_t sheetH, bool centred) {
  return wordSsa(partName, sheetW, sheetH, centred, WordSsaOptions{});
}

std::vector<uint8_t> wordSsa(const char* partName, int32_t sheetW, int32_t sheetH, bool centred,
                             const WordSsaOptions& options) {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  d.frameCount = options.frames;
  if (options.loops) {
    // The loop marker sits at frame 60 in the base document, so it has to move along with
    // frameCount. This relies on the root being parts[0] with one user key.
    d.parts[0].user->keys[0].frame = static_cast<int32_t>(options.frames);
  } else {
    d.parts[0].user.reset();
  }
  const auto s = static_cast<int32_t>(d.scale);
  // The area and origin are in screen pixels, half the texels: a centred 256 x 64 sheet gives an
  // area of 128 x 32 and an origin of 64, 16.
  SsaWriterPart words = ssaWriterPart(partName, 0, -1, {0, 0, sheetW / 2, sheetH / 2}, centred ? sheetW / 4 : 0,
                                      centred ? sheetH / 4 : 0);
  words.values[kSsaPrio] = ssaWriterConstant(0);
  if (options.offsetY != 0) words.values[kSsaPosY] = ssaWriterConstant(options.offsetY * s);
  // Opacity runs straight from 0 to the scale, which stands for 1, and holds there; without a fade
  // no opacity track is written.
  if (options.fadeInFrames > 0)
    words.values[kSsaTran] = {0, 10000, {{0, 0, kSsaLinear, {}}, {options.fadeInFrames, s, kSsaHold, {}}}};
  d.parts.push_back(words);
  return writeSsa(d);
}

SsaWriterDocument ssaExampleAnimation() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);

  // The glow: the square, added on top of what lies below, its opacity pulsing twice a loop.
  SsaWriterPart glow = ssaWriterPart("glow", 0, -1, {16, 0, 32, 16}, 8, 8);
  glow.blendType = 2;
  glow.values[kSsaPrio] = ssaWriterConstant(0);
  glow.values[kSsaTran] = {0, 10000,
                           {{0, 200, kSsaLinear, {}}, {15, 600, kSsaLinear, {}}, {30, 200, kSsaLinear, {}},
                            {45, 600, kSsaLinear, {}}, {60, 200, kSsaHold, {}}}};
  glow.values[kSsaScaX] = ssaWriterConstant(2 * s);
  glow.values[kSsaScaY] = ssaWriterConstant(2 * s);
  glow.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {{0, 1, 1, kSsaHold, {}, {0xFFFFC040u, 0, 0, 0}}}};
  d.parts.push_back(glow);

  // The spinner turns once a loop and carries the dots round with it.
  SsaWriterPart spinner = ssaWriterPart("spinner", 1, -1, {0, 0, 0, 0}, 0, 0);
  spinner.type = 2;
  spinner.children = std::vector<int32_t>{2, 3, 4};
  // Angles are radians times the scale, so a full turn is 6283.
  const int32_t turn = static_cast<int32_t>(std::lround(2.0 * 3.14159265358979 * s));
  spinner.values[kSsaAngl] = {0, 10000, {{0, 0, kSsaLinear, {}}, {60, turn, kSsaHold, {}}}};
  spinner.values[kSsaPrio] = ssaWriterConstant(s);
  d.parts.push_back(spinner);

  // The low byte is red, so 0xFF3030F0 is the red dot's colour.
  const uint32_t colors[3] = {0xFF3030F0u, 0xFF30F030u, 0xFFF03030u};
  const char* names[3] = {"dot_red", "dot_green", "dot_blue"};
  for (int i = 0; i < 3; ++i) {
    SsaWriterPart dot = ssaWriterPart(names[i], 2 + i, 1, {0, 0, 16, 16}, 8, 8);
    // The dots sit 40 pixels out at 0, 120 and 240 degrees; the second gets x = -20000 and y =
    // 34641 at scale 1000.
    const double a = 2.0 * 3.14159265358979 * i / 3.0;
    dot.values[kSsaPosX] = ssaWriterConstant(static_cast<int32_t>(std::lround(40.0 * std::cos(a) * s)), 1);
    dot.values[kSsaPosY] = ssaWriterConstant(static_cast<int32_t>(std::lround(40.0 * std::sin(a) * s)), 1);
    dot.values[kSsaAngl] = {1, 10000, {{0, 0, 0, {}}}};
    dot.values[kSsaPrio] = ssaWriterConstant(2 * s);
    dot.values[kSsaScaX] = {0, 10000, {{0, 800, kSsaHermite, {0, 800, 0, 1200}}, {30, 1200, kSsaHermite, {0, 1200, 0, 800}},
                                       {60, 800, kSsaHold, {}}}};
    dot.values[kSsaScaY] = dot.values[kSsaScaX];
    dot.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {{0, 1, 1, kSsaHold, {}, {colors[i], 0, 0, 0}}}};
    d.parts.push_back(dot);
  }
  return d;
}

std::vector<uint8_t> ssaExampleTexture(const char* name) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 64;
  image.height = 64;
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t alpha = 0;
      if (x < 32 && y < 32) {
        // A disc fading out towards its rim.
        const double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0;
        // Distances are taken from pixel centres. Pixel 16, 16 has r squared = 0.5 / 225 and gets
        // alpha 254; r reaches 1 before the disc's square ends, so its edge stays clear.
        const double r = std::sqrt(dx * dx + dy * dy) / 15.0;
        alpha = r >= 1.0 ? 0 : static_cast<uint8_t>(std::lround(255.0 * (1.0 - r * r)));
      } else if (x >= 32 && y < 32) {
        alpha = 255;
      }
      // All pixels are white and differ only in alpha, so the colour keys alone decide the tint.
      image.data.insert(image.data.end(), {255, 255, 255, alpha});
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace qvtools
