/*
 * Serialises a layered picture description into one MA byte buffer, and builds grid layers and a
 * sample picture to feed it. writeMa reserves the header and the texture, group and bone arrays,
 * then hands layer records to layerBody and motion sets to motionSet, which append their own data
 * behind. Space is reserved zeroed and filled in by offset, so a field that is not written reads
 * as zero. Offsets count from the start of the file, except inside a motion set, where they count
 * from that set's own base. Out is shared by all these functions, and its finish must come last.
 */
#include "MaWriter.h"

#include <algorithm>
#include <bit>

#include "ByteWriter.h"

namespace qvtools {

namespace {

// A growing buffer addressed by offsets instead of pointers, so an offset from block stays usable
// after later blocks make the buffer grow.
class Out {
 public:
  size_t size() const { return w_.size(); }
  // Reserves zeroed bytes at the next multiple of 4 and returns where they start. Asking for 0
  // bytes still returns a valid offset, so an empty list is stored with a nonzero offset and a
  // count of 0, and the next block may start at that same offset.
  size_t block(size_t bytes) {
    w_.alignTo(4);
    const size_t at = w_.size();
    w_.zeros(bytes);
    return at;
  }
  void u32(size_t at, uint32_t v) { w_.patchU32(at, v); }
  void i32(size_t at, int32_t v) { w_.patchU32(at, static_cast<uint32_t>(v)); }
  void f32(size_t at, float v) { w_.patchU32(at, std::bit_cast<uint32_t>(v)); }
  // Copies at most room - 1 characters, so the zeroed block supplies the terminator: with room 32,
  // a 40-character name keeps its first 31. The room must be at least 1, because 0 would wrap
  // round to a huge limit.
  void text(size_t at, const std::string& s, size_t room) {
    const size_t n = std::min(s.size(), room - 1);
    for (size_t i = 0; i < n; ++i) pending_.push_back({at + i, static_cast<uint8_t>(s[i])});
  }
  // Takes the words out of the writer, then applies the kept bytes in the order they were added. A
  // kept byte therefore wins over a word at the same place, whichever was written first.
  std::vector<uint8_t> finish() {
    std::vector<uint8_t> out = w_.take();
    for (const auto& [at, v] : pending_) out[at] = v;
    return out;
  }
  // Single bytes are kept aside and laid over the words at the end.
  void byte(size_t at, uint8_t v) { pending_.push_back({at, v}); }

 private:
  ByteWriter w_;
  std::vector<std::pair<size_t, uint8_t>> pending_;
};

// Appends one motion set and returns its file offset for the caller to store. Everything inside is
// stored as a distance from base, so the set's contents do not depend on where it lands in the
// file.
size_t motionSet(Out& o, const MaWriterMotionSet& set) {
  const size_t base = o.block(20);
  // A stride of 0 is laid out as 256 bytes per channel, yet the word at +16 keeps the 0 as given.
  // With stride 0, channel 2 starts 512 bytes into the array. Any other stride needs at least 8
  // bytes, since the default value takes +4 to +7.
  const uint32_t stride = set.channelStride == 0 ? 256 : set.channelStride;
  const size_t motions = o.block(set.motions.size() * 128);
  o.u32(base, static_cast<uint32_t>(motions - base));
  o.u32(base + 4, static_cast<uint32_t>(set.motions.size()));
  const size_t channels = o.block(set.channels.size() * stride);
  o.u32(base + 8, static_cast<uint32_t>(channels - base));
  o.u32(base + 12, static_cast<uint32_t>(set.channels.size()));
  o.u32(base + 16, set.channelStride);
  for (size_t c = 0; c < set.channels.size(); ++c) {
    o.byte(channels + c * stride, set.channels[c].flags);
    o.f32(channels + c * stride + 4, set.channels[c].defaultValue);
  }
  for (size_t m = 0; m < set.motions.size(); ++m) {
    const MaWriterMotion& motion = set.motions[m];
    const size_t at = motions + m * 128;
    // All track records of a motion are reserved together before any key array is appended, which
    // keeps them contiguous for indexing by 64. A track without keys keeps its place with a count
    // of 0.
    const size_t tracks = o.block(motion.tracks.size() * 64);
    o.u32(at, static_cast<uint32_t>(tracks - base));
    o.u32(at + 4, static_cast<uint32_t>(motion.tracks.size()));
    o.i32(at + 8, motion.loopEnd);
    o.i32(at + 12, motion.loopStart);
    o.u32(at + 16, motion.flags);
    for (size_t t = 0; t < motion.tracks.size(); ++t) {
      const auto& keys = motion.tracks[t];
      const size_t keyArray = o.block(keys.size() * 64);
      o.u32(tracks + t * 64, static_cast<uint32_t>(keyArray - base));
      o.u32(tracks + t * 64 + 4, static_cast<uint32_t>(keys.size()));
      for (size_t k = 0; k < keys.size(); ++k) {
        const size_t key = keyArray + k * 64;
        o.i32(key, keys[k].frame);
        for (int c = 0; c < 4; ++c) o.f32(key + 4 + 4 * c, keys[k].value[c]);
        o.u32(key + 20, keys[k].flags);
        // Morph points and a texture pair share the count at +24 and the offset at +28, so a key
        // can carry only one of them, and morph wins if both are set. The morph count is in points
        // of three floats: 45 floats give 15.
        if (!keys[k].morph.empty()) {
          const size_t points = o.block(keys[k].morph.size() * 4);
          for (size_t i = 0; i < keys[k].morph.size(); ++i) o.f32(points + 4 * i, keys[k].morph[i]);
          o.u32(key + 24, static_cast<uint32_t>(keys[k].morph.size() / 3));
          o.u32(key + 28, static_cast<uint32_t>(points - base));
        } else if (keys[k].texturePair) {
          const size_t pair = o.block(8);
          o.i32(pair, (*keys[k].texturePair)[0]);
          o.i32(pair + 4, (*keys[k].texturePair)[1]);
          o.u32(key + 24, 2);
          o.u32(key + 28, static_cast<uint32_t>(pair - base));
        }
      }
    }
  }
  return base;
}

// Fills a 512-byte layer record the caller has already reserved at `at`, then appends its arrays
// behind everything written so far. Unlike in motionSet, the offsets stored here count from the
// start of the file.
void layerBody(Out& o, size_t at, const MaWriterLayer& l) {
  o.text(at, l.name, 32);
  o.f32(at + 32, l.depthScale);
  o.f32(at + 36, l.amplitude);
  o.u32(at + 40, l.kind);
  o.f32(at + 44, l.stiffness);
  o.f32(at + 48, l.damping);
  o.f32(at + 52, l.gravity);
  o.f32(at + 56, l.frequencyX);
  o.f32(at + 60, l.amplitudeX);
  o.f32(at + 64, l.amplitudeY);
  o.u32(at + 336, l.flags);
  o.f32(at + 348, l.scrollU);
  o.f32(at + 352, l.scrollV);
  for (int i = 0; i < 3; ++i) o.f32(at + 356 + 4 * i, l.offset[i]);
  o.f32(at + 368, l.scale[0]);
  o.f32(at + 372, l.scale[1]);
  o.f32(at + 384, l.maxForce);
  o.u32(at + 396, l.blend);

  const size_t vertices = o.block(l.vertices.size() * 64);
  o.u32(at + 300, static_cast<uint32_t>(vertices));
  o.u32(at + 304, static_cast<uint32_t>(l.vertices.size()));
  for (size_t v = 0; v < l.vertices.size(); ++v) {
    const MaWriterVertex& x = l.vertices[v];
    const size_t p = vertices + v * 64;
    o.f32(p, x.x);
    o.f32(p + 4, x.y);
    // z sits at +16, not straight after y; the eight bytes between them stay zero.
    o.f32(p + 16, x.z);
    o.f32(p + 20, x.weight);
    // Each vertex has exactly eight bone slots, weights at +24 and bone numbers at +56. Unused
    // slots get weight 0 and bone 255, which must be written because a zero byte would name bone
    // 0. Bones past the eighth are dropped.
    for (size_t b = 0; b < 8; ++b) {
      const bool used = b < x.bones.size();
      o.f32(p + 24 + 4 * b, used ? x.bones[b].second : 0.0f);
      o.byte(p + 56 + b, used ? x.bones[b].first : 255);
    }
  }
  const size_t quads = o.block(l.quads.size() * 32);
  o.u32(at + 312, static_cast<uint32_t>(quads));
  o.u32(at + 316, static_cast<uint32_t>(l.quads.size()));
  for (size_t q = 0; q < l.quads.size(); ++q)
    for (size_t c = 0; c < 4; ++c) o.u32(quads + q * 32 + 4 * c, l.quads[q][c]);
  const size_t edges = o.block(l.edges.size() * 12);
  o.u32(at + 324, static_cast<uint32_t>(edges));
  o.u32(at + 328, static_cast<uint32_t>(l.edges.size()));
  for (size_t e = 0; e < l.edges.size(); ++e) {
    o.u32(edges + e * 12, l.edges[e][0]);
    o.u32(edges + e * 12 + 4, l.edges[e][1]);
  }

  // Three levels: each sequence record points to a table of channels, and each channel to its
  // frames. Sequence and channel records are both 76 bytes apart, frames 108, and the bytes past
  // the written fields stay zero.
  const size_t sequences = o.block(l.sequences.size() * 76);
  o.u32(at + 376, static_cast<uint32_t>(sequences));
  o.u32(at + 380, static_cast<uint32_t>(l.sequences.size()));
  for (size_t s = 0; s < l.sequences.size(); ++s) {
    const auto& channels = l.sequences[s];
    const size_t table = o.block(channels.size() * 76);
    o.u32(sequences + s * 76, static_cast<uint32_t>(table));
    o.u32(sequences + s * 76 + 4, static_cast<uint32_t>(channels.size()));
    for (size_t c = 0; c < channels.size(); ++c) {
      const size_t frames = o.block(channels[c].frames.size() * 108);
      o.u32(table + c * 76, channels[c].target);
      o.u32(table + c * 76 + 4, static_cast<uint32_t>(frames));
      o.u32(table + c * 76 + 8, static_cast<uint32_t>(channels[c].frames.size()));
      for (size_t f = 0; f < channels[c].frames.size(); ++f) {
        const MaWriterSequenceFrame& frame = channels[c].frames[f];
        const size_t p = frames + f * 108;
        o.u32(p, frame.flags);
        o.i32(p + 4, frame.duration);
        o.i32(p + 8, frame.next);
        for (int k = 0; k < 4; ++k) o.f32(p + 12 + 4 * k, frame.value[k]);
      }
    }
  }

  // Without hits the word at +400 stays zero. That cannot be mistaken for a table, because the
  // header occupies offset 0.
  if (l.hits) {
    const size_t table = o.block(20);
    const size_t entries = o.block(l.hits->entries.size() * 32);
    o.u32(table, static_cast<uint32_t>(l.hits->entries.size()));
    o.u32(table + 4, static_cast<uint32_t>(entries));
    // The entry size is stored in the table and must agree with the 32-byte spacing used for the
    // entries below.
    o.u32(table + 8, 32);
    for (size_t e = 0; e < l.hits->entries.size(); ++e) {
      const MaWriterHitEntry& entry = l.hits->entries[e];
      const size_t list = o.block(entry.vertices.size() * 4);
      for (size_t k = 0; k < entry.vertices.size(); ++k) o.i32(list + 4 * k, entry.vertices[k]);
      o.i32(entries + e * 32, entry.id);
      o.u32(entries + e * 32 + 4, static_cast<uint32_t>(list));
      o.u32(entries + e * 32 + 8, static_cast<uint32_t>(entry.vertices.size()));
      o.u32(entries + e * 32 + 12, entry.flags);
    }
    const size_t list = o.block(l.hits->freeVertices.size() * 4);
    for (size_t k = 0; k < l.hits->freeVertices.size(); ++k) o.i32(list + 4 * k, l.hits->freeVertices[k]);
    o.u32(table + 12, static_cast<uint32_t>(l.hits->freeVertices.size()));
    o.u32(table + 16, static_cast<uint32_t>(list));
    o.u32(at + 400, static_cast<uint32_t>(table));
  }
  if (l.motions) o.u32(at + 392, static_cast<uint32_t>(motionSet(o, *l.motions)));
}

}  // namespace

// Builds the whole file in one pass. The header has to be the first block so that it lands at
// offset 0, and its offsets and counts are patched in as each array is placed.
std::vector<uint8_t> writeMa(const MaWriterDocument& d) {
  Out o;
  const size_t header = o.block(48);
  o.byte(header, 'M');
  o.byte(header + 1, 'A');
  o.byte(header + 2, static_cast<uint8_t>(d.byteOrder));

  const size_t textures = o.block(d.textures.size() * 780);
  o.u32(header + 16, static_cast<uint32_t>(textures));
  o.u32(header + 20, static_cast<uint32_t>(d.textures.size()));
  for (size_t t = 0; t < d.textures.size(); ++t) {
    o.text(textures + t * 780 + 512, d.textures[t].name, 128);
    o.u32(textures + t * 780 + 640, d.textures[t].width);
    o.u32(textures + t * 780 + 644, d.textures[t].height);
  }
  // The group and bone arrays are both reserved before any group is filled in. Layers and motion
  // sets are appended by the loops below, and reserving a record inside a loop would scatter the
  // array that readers step through by a fixed size.
  const size_t groups = o.block(d.groups.size() * 180);
  o.u32(header + 24, static_cast<uint32_t>(groups));
  o.u32(header + 28, static_cast<uint32_t>(d.groups.size()));
  const size_t bones = o.block(d.bones.size() * 592);
  o.u32(header + 32, static_cast<uint32_t>(bones));
  o.u32(header + 36, static_cast<uint32_t>(d.bones.size()));

  for (size_t g = 0; g < d.groups.size(); ++g) {
    const MaWriterGroup& group = d.groups[g];
    const size_t at = groups + g * 180;
    o.u32(at + 32, group.kind);
    o.u32(at + 36, group.texture);
    // Reserved as one run for the same reason: layerBody appends vertices and other data after
    // each record it fills.
    const size_t layers = o.block(group.layers.size() * 512);
    o.u32(at + 40, static_cast<uint32_t>(layers));
    o.u32(at + 44, static_cast<uint32_t>(group.layers.size()));
    for (size_t l = 0; l < group.layers.size(); ++l) layerBody(o, layers + l * 512, group.layers[l]);
  }
  for (size_t b = 0; b < d.bones.size(); ++b) {
    const MaWriterBone& bone = d.bones[b];
    const size_t at = bones + b * 592;
    for (int i = 0; i < 3; ++i) o.f32(at + 40 + 4 * i, bone.pivot[i]);
    o.i32(at + 68, bone.parent);
    o.byte(at + 76, bone.flags);
    if (bone.motions) o.u32(at + 32, static_cast<uint32_t>(motionSet(o, *bone.motions)));
  }
  if (d.global) {
    o.u32(header + 40, static_cast<uint32_t>(motionSet(o, *d.global)));
    o.u32(header + 44, 1);
  }
  return o.finish();
}

// Makes a columns by rows grid with positions from 0 to 1 and the size kept in scale. Vertices
// start with weight 1 and no bones. Both counts must be at least 1, or the divisions give NaN. A 4
// by 2 grid has 15 vertices and 8 quads.
MaWriterLayer maGridLayer(const std::string& name, uint32_t columns, uint32_t rows, float width, float height,
                          bool edges) {
  MaWriterLayer l;
  l.name = name;
  l.scale = {width, height};
  for (uint32_t y = 0; y <= rows; ++y)
    for (uint32_t x = 0; x <= columns; ++x)
      l.vertices.push_back({static_cast<float>(x) / static_cast<float>(columns),
                            static_cast<float>(y) / static_cast<float>(rows), 0, 1.0f, {}});
  // Must match the order the vertices were pushed in: row by row, columns + 1 to a row. With 4
  // columns, at(1, 1) is 6 and the first quad is 0, 1, 6, 5, going round its outline.
  const auto at = [columns](uint32_t x, uint32_t y) { return y * (columns + 1) + x; };
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < columns; ++x) l.quads.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
  // Lists each side between neighbouring vertices once, without diagonals. A 12 by 12 grid gives
  // 156 horizontal and 156 vertical edges.
  if (edges) {
    for (uint32_t y = 0; y <= rows; ++y)
      for (uint32_t x = 0; x < columns; ++x) l.edges.push_back({at(x, y), at(x + 1, y)});
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x <= columns; ++x) l.edges.push_back({at(x, y), at(x, y + 1)});
  }
  return l;
}

namespace {

// Builds a set holding two copies of the same motion. Channels 0 and 2 default to 1 and the others
// to 0. The channel count is passed apart from the tracks, so the caller has to keep the two in
// step.
MaWriterMotionSet keyedSet(uint32_t channels, const std::vector<std::vector<MaWriterKey>>& tracks, int32_t loopEnd) {
  MaWriterMotionSet set;
  for (uint32_t c = 0; c < channels; ++c) set.channels.push_back({0x2, c == 0 || c == 2 ? 1.0f : 0.0f});
  MaWriterMotion motion;
  motion.tracks = tracks;
  motion.loopEnd = loopEnd;
  motion.flags = 0x4;
  set.motions.push_back(motion);
  set.motions.push_back(motion);
  return set;
}

}  // namespace

// Builds a six-bone picture with three groups. Groups fall back to texture 0 when there are fewer
// textures than they would use, so textureCount must be at least 1 for that index to name one.
MaWriterDocument maSamplePicture(uint32_t textureCount) {
  MaWriterDocument d;
  for (uint32_t t = 0; t < textureCount; ++t) d.textures.push_back({"part" + std::to_string(t) + ".png", 512, 512});

  // Bones: hips, chest, neck, head, two arms; the head swings behind the neck.
  const float pivots[6][2] = {{256, 400}, {256, 300}, {256, 200}, {256, 150}, {180, 230}, {332, 230}};
  // Positions in this same list, with -1 for the root; each parent comes before its children.
  const int32_t parents[6] = {-1, 0, 1, 2, 1, 1};
  for (int b = 0; b < 6; ++b) {
    MaWriterBone bone;
    bone.pivot = {pivots[b][0], pivots[b][1], 0};
    bone.parent = parents[b];
    bone.flags = b == 1 ? 0x1 : (b == 3 ? 0x2 : 0);
    // The first and last keys are equal, so the 60-frame loop ends where it began. The peak at
    // frame 30 varies by bone: 0.05 for bone 0, 0.10 for bone 1, 0.15 for bone 2, then 0.05 again
    // for bone 3.
    std::vector<MaWriterKey> rotation = {{0, {0, 0, 0, 0}, 0, {}, {}},
                                         {30, {0, 0, 0.05f * static_cast<float>(b % 3 + 1), 0}, 0x1, {}, {}},
                                         {60, {0, 0, 0, 0}, 0x1, {}, {}}};
    bone.motions = keyedSet(3, {{}, rotation, {}}, 60);
    d.bones.push_back(bone);
  }

  MaWriterGroup body;
  body.texture = 0;
  MaWriterLayer torso = maGridLayer("body", 16, 24, 512, 512);
  for (size_t v = 0; v < torso.vertices.size(); ++v) {
    MaWriterVertex& x = torso.vertices[v];
    x.weight = 0;
    const float y = x.y * 512;
    // The limits lie halfway between the pivots of bones 3, 2, 1 and 0, so each height goes to the
    // nearest of them. The outer columns then give 0.4 to an arm: x 0.25, y 0.5 is height 256, so
    // bone 1 gets 0.6 and bone 4 gets 0.4. In the middle columns the same bone fills both slots,
    // and the weights still add up to 1.
    const uint8_t near = y < 175 ? 3 : (y < 250 ? 2 : (y < 350 ? 1 : 0));
    const uint8_t arm = x.x < 0.4f ? 4 : (x.x > 0.6f ? 5 : near);
    x.bones = {{near, 0.6f}, {arm, 0.4f}};
  }
  torso.flags = 0x20;
  body.layers.push_back(torso);

  MaWriterLayer face = maGridLayer("eye", 4, 2, 96, 32);
  face.offset = {208, 120, 0};
  MaWriterMotionSet faceSet = keyedSet(6, {{{0, {1, 0, 0, 0}, 0, {}, {}}}, {}, {}, {}, {}, {}}, 60);
  // Three floats per vertex, in the order of the layer's vertices. The shut shape squeezes y to a
  // tenth around 0.5, so 0 becomes 0.45 and 1 becomes 0.55.
  std::vector<float> open, shut;
  for (const MaWriterVertex& v : face.vertices) {
    open.insert(open.end(), {v.x, v.y, 0});
    shut.insert(shut.end(), {v.x, 0.5f + (v.y - 0.5f) * 0.1f, 0});
  }
  // Replaces track 4 of the first motion only; the second copy keeps its empty track. This has to
  // happen before faceSet is copied into the layer.
  faceSet.motions[0].tracks[4] = {{0, {}, 0, open, {}}, {50, {}, 0, open, {}}, {55, {}, 0, shut, {}},
                                  {60, {}, 0, open, {}}};
  face.motions = faceSet;
  body.layers.push_back(face);
  d.groups.push_back(body);

  MaWriterGroup hair;
  hair.texture = textureCount > 1 ? 1 : 0;
  MaWriterLayer strands = maGridLayer("hair", 12, 16, 300, 260);
  strands.offset = {106, 20, 0};
  strands.kind = 4;
  strands.flags = 0x4;
  strands.stiffness = 0.3f;
  strands.damping = 0.4f;
  // The weight follows the height in the grid, from 0 in the top row to 1 in the bottom row.
  for (MaWriterVertex& v : strands.vertices) v.weight = v.y;
  hair.layers.push_back(strands);
  MaWriterLayer sway = maGridLayer("bangs", 6, 4, 200, 80);
  sway.offset = {156, 60, 0};
  sway.kind = 1;
  sway.stiffness = 0.5f;
  sway.damping = 0.5f;
  for (MaWriterVertex& v : sway.vertices) v.weight = v.y;
  hair.layers.push_back(sway);
  d.groups.push_back(hair);

  MaWriterGroup cape;
  cape.texture = textureCount > 2 ? 2 : 0;
  MaWriterLayer cloth = maGridLayer("cape", 12, 12, 260, 300, true);
  cloth.offset = {126, 200, 0};
  cloth.kind = 2;
  cloth.stiffness = 0.5f;
  cloth.damping = 0.3f;
  cloth.gravity = 0.2f;
  for (MaWriterVertex& v : cloth.vertices) v.weight = v.y;
  cape.layers.push_back(cloth);
  MaWriterLayer ribbon = maGridLayer("ribbon", 16, 2, 240, 24);
  ribbon.offset = {136, 330, 0};
  ribbon.kind = 3;
  ribbon.stiffness = 0.05f;
  ribbon.damping = 0.07f;
  ribbon.gravity = 0.1f;
  ribbon.frequencyX = 0.1f;
  ribbon.amplitudeX = 0.01f;
  ribbon.amplitudeY = 0.02f;
  // Here the weight runs along the width instead, from 0 at x = 0 to 1 at x = 1.
  for (MaWriterVertex& v : ribbon.vertices) v.weight = v.x;
  cape.layers.push_back(ribbon);
  MaWriterLayer glow = maGridLayer("glow", 2, 2, 512, 512);
  glow.flags = 0x2;
  glow.scrollU = 0.002f;
  glow.blend = 1;
  cape.layers.push_back(glow);
  d.groups.push_back(cape);

  // One key at frame 0 holds each of the two channels at 1. The second channel's default is 0, so
  // its value of 1 comes from the key alone.
  d.global = keyedSet(2, {{{0, {1, 0, 0, 0}, 0, {}, {}}}, {{0, {1, 0, 0, 0}, 0, {}, {}}}}, -1);
  return d;
}

}  // namespace qvtools
