// The checks of ISM2 preparation, run on words already in the machine's order. A block is followed
// only after its offset, its fixed part and its offset array were found inside the image; counts are
// checked against the arrays they index, strides and counts against the data they describe, and
// every triangle index against the vertex count of its mesh. Where the stored format tolerates a
// malformed node (a child of an unexpected kind), the rest of that node is not followed, as before;
// every other fault refuses the file.

#include <cstring>

#include "model/file/Ism2Image.h"
#include "model/file/Ism2PrepareInternal.h"

namespace ism2prep {
namespace {

// Marks a mesh for which no stream has given a vertex count yet. Being the largest value, it gives
// way to any real count when the smaller of the two is taken.
constexpr uint64_t kNoVertexLimit = UINT64_MAX;
// The run-time joint tables and palettes hold this many rows past the node count.
constexpr uint64_t kJointSlack = 32;

bool ism2ValidateIsNodeKind(uint32_t kind) { return kind == kIsm2KindNode || kind == kIsm2KindNodeAlt; }

// A block of at least `need` bytes at a non-zero offset.
bool block(Context& c, uint64_t at, uint64_t need, const char* why) {
  // Offset 0 is refused here too, since firstBlock lies past the header. On success the caller may
  // read `need` bytes from the block without further tests.
  if (at < c.firstBlock) return c.fail("block overlaps the header or section table", at);
  if (!c.fits(at, need)) return c.fail(why, at);
  return c.spend(1);
}

// `n` offsets at block + at, each non-zero and pointing at a kind word inside the image.
bool offsets(Context& c, uint64_t b, uint64_t at, uint32_t n, const char* why) {
  // Once this succeeds, the kind word of every child can be read directly. Nothing beyond those
  // four bytes is assured, so callers still check each child's fixed part before reading further.
  if (!c.fitsArray(b + at, n, 4)) return c.fail(why, b);
  // Charged before the loop, so a huge count is paid for before the time is spent on it.
  if (!c.spend(n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t x = c.rd(b + at + 4ull * i);
    if (x == 0 || !c.fits(x, 4)) return c.fail(why, b);
    if (x < c.firstBlock) return c.fail("block overlaps the header or section table", b);
  }
  return true;
}

// Has no checks of its own: offsets() must have accepted the array, and i must be below its count.
uint64_t ism2ValidateChild(const Context& c, uint64_t b, uint64_t at, uint32_t i) { return c.rd(b + at + 4ull * i); }

// Reads the kind word directly, so x must already be known to have four bytes inside the image.
bool expectKind(Context& c, uint64_t x, uint32_t kind, const char* why) {
  return c.rd(x) == kind ? true : c.fail(why, x);
}

// A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and is
// refused. An alignment of 0 passes as well.
bool alignmentOk(uint32_t alignment) { return (alignment & (alignment - 1)) == 0; }

// Checks the head, then the alignment, then the values, since the start of the values is computed
// from the alignment. The start is derived exactly as in swDataArray, and the two must stay in
// step.
bool dataArray(Context& c, uint64_t a) {
  if (!block(c, a, 32, "data array leaves the image")) return false;
  const uint32_t total = c.rd(a + 8), type = c.rd(a + 16), alignment = c.rd(a + 24);
  if (!alignmentOk(alignment)) return c.fail("data array alignment is not a power of two", a);
  if (!c.fitsArray(ism2AlignUp(a + 32, alignment), total, ism2ValueSize(type)))
    return c.fail("data array values leave the image", a);
  return true;
}

// ---- Nodes --------------------------------------------------------------------------------------

enum class Walk { Ok, Stop, Fail };

bool transformList(Context& c, uint64_t list) {
  if (!block(c, list, 12, "transform list leaves the image")) return false;
  const uint32_t n = c.rd(list + 8);
  if (!offsets(c, list, 12, n, "transform list: item offsets leave the image")) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t item = ism2ValidateChild(c, list, 12, i);
    const uint32_t kind = c.rd(item);
    // Every item has at least its two head words. Three values from +8 make 20 bytes and four make
    // 24, the same extents swTransformList turns.
    uint64_t need = 8;
    if (kind == kIsm2ItemTranslation || kind == kIsm2ItemScale) need = 20;
    if (kind == 19 || kind == 102 || (kind >= kIsm2ItemRotateX && kind <= kIsm2ItemRotateZ) ||
        (kind >= kIsm2ItemOrientX && kind <= kIsm2ItemOrientZ))
      need = 24;
    if (!c.fits(item, need)) return c.fail("transform item leaves the image", item);
    // The test above covers just 8 bytes for a spring item, so 16 are confirmed before the count
    // at +12 is read; the short circuit keeps that order.
    if (kind >= kIsm2ItemSpringFirst && kind <= kIsm2ItemSpringLast &&
        (!c.fits(item, 16) || !c.fitsArray(item + 16, c.rd(item + 12), 4)))
      return c.fail("spring item values leave the image", item);
  }
  return true;
}

// Gives three answers, because a malformed attachment need not refuse the file. Ok lets the node
// go on to its next attachment, Stop ends the node but accepts it, and Fail refuses the image with
// the reason already recorded.
Walk attachment(Context& c, uint64_t a) {
  const uint32_t kind = c.rd(a);
  // Attachments of other kinds are accepted without a look inside; the conversion left them in
  // stored order.
  if (kind != kIsm2KindSkinnedMeshRef && kind != kIsm2KindMeshRef && kind != kIsm2KindLightRef) return Walk::Ok;
  const uint64_t at = kind == kIsm2KindSkinnedMeshRef ? 24 : 20;
  if (!block(c, a, at, "attachment leaves the image")) return Walk::Fail;
  const uint32_t n = c.rd(a + 8);
  if (kind == kIsm2KindLightRef) {
    // Its offsets are never followed; they only have to be stored inside the block's array.
    if (c.fitsArray(a + at, n, 4)) return Walk::Ok;
    // The result of fail is a bool, so it is dropped and the refusal is passed on as Walk::Fail.
    c.fail("light attachment leaves the image", a);
    return Walk::Fail;
  }
  if (!offsets(c, a, at, n, "attachment: binding offsets leave the image")) return Walk::Fail;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t b = ism2ValidateChild(c, a, at, i);
    // An unexpected kind here ends the walk of the whole node, not merely of this attachment.
    if (c.rd(b) != kIsm2KindMaterialBinding) return Walk::Stop;
    if (!block(c, b, 24, "material binding leaves the image")) return Walk::Fail;
    const uint32_t lists = c.rd(b + 8);
    if (!offsets(c, b, 24, lists, "material binding: input-list offsets leave the image")) return Walk::Fail;
    for (uint32_t j = 0; j < lists; ++j) {
      const uint64_t list = ism2ValidateChild(c, b, 24, j);
      // The 12-byte head is tested first because the entry count is read from it at +8; entries of
      // 16 bytes follow at +12.
      if (!c.fits(list, 12) || !c.fitsArray(list + 12, c.rd(list + 8), 16)) {
        c.fail("texture-input list leaves the image", list);
        return Walk::Fail;
      }
    }
  }
  return Walk::Ok;
}

// Checks one node. `slots` is the number of rows in the run-time joint tables, which the node's
// index and matrix slot must stay below. Nodes named as parent or child get limited tests and are
// not entered, so linked nodes cause no recursion here.
bool node(Context& c, uint64_t o, uint64_t slots) {
  if (!c.fits(o, 64)) return c.fail("node leaves the image", o);
  const uint32_t n = c.rd(o + 8);
  if (!offsets(c, o, 64, n, "node: child offsets leave the image")) return false;
  // With 10 nodes in the list there are 42 slots, so 41 is the highest index accepted.
  if (c.rd(o + 52) >= slots) return c.fail("node index past the joint table", o);
  // Read as signed: a negative slot, such as 0xFFFFFFFF read as -1, passes without a bound test.
  const int32_t slot = static_cast<int32_t>(c.rd(o + 44));
  if (slot >= 0 && static_cast<uint64_t>(slot) >= slots) return c.fail("node matrix slot past the palette", o);
  const uint32_t flag = c.rd(o + 32), lists = c.rd(o + 36), attachments = c.rd(o + 40);
  // Added in 64 bits so that large counts cannot wrap to a small sum. Having passed this, the
  // cursor `at` stays below n in the loops below, which therefore carry no bound of their own.
  if ((flag != 0 ? 1u : 0u) + static_cast<uint64_t>(lists) + attachments > n)
    return c.fail("node counts more child-list, transform and attachment entries than it holds", o);
  const uint64_t parent = c.rd(o + 28);
  if (parent != 0) {
    if (!c.fits(parent, 4)) return c.fail("node parent outside the image", o);
    // A parent of another kind is tolerated: the node is accepted and nothing after this point is
    // examined.
    if (!ism2ValidateIsNodeKind(c.rd(parent))) return true;
    // The parent's index at +52 must meet the same limit as the node's own; the size test comes
    // first so that this word can be read.
    if (!c.fits(parent, 64) || c.rd(parent + 52) >= slots) return c.fail("node parent is damaged", o);
  }
  uint32_t at = 0;
  if (flag != 0) {
    const uint64_t list = ism2ValidateChild(c, o, 64, at++);
    if (!block(c, list, 12, "node child list leaves the image")) return false;
    const uint32_t k = c.rd(list + 8);
    if (!offsets(c, list, 12, k, "node child list: offsets leave the image")) return false;
    for (uint32_t i = 0; i < k; ++i) {
      const uint64_t e = ism2ValidateChild(c, list, 12, i);
      // Returns from the node, not just from the loop, so its transform lists and attachments are
      // not examined either.
      if (!ism2ValidateIsNodeKind(c.rd(e))) return true;
      if (!c.fits(e, 64)) return c.fail("child node leaves the image", e);
    }
  }
  for (uint32_t j = 0; j < lists; ++j) {
    const uint64_t list = ism2ValidateChild(c, o, 64, at++);
    if (c.rd(list) != kIsm2KindTransformList) return true;
    if (!transformList(c, list)) return false;
  }
  for (uint32_t j = 0; j < attachments; ++j) {
    // The cursor carries on from the transform lists, so the order of these loops must match the
    // stored order: child list, transform lists, attachments.
    const Walk w = attachment(c, ism2ValidateChild(c, o, 64, at++));
    if (w == Walk::Fail) return false;
    if (w == Walk::Stop) return true;
  }
  return true;
}

// Checks the list's head and kind, then each entry that is a node. The count of all entries, nodes
// or not, sets the slot limit.
bool nodeList(Context& c, uint64_t list) {
  if (!block(c, list, 20, "node list leaves the image")) return false;
  if (!expectKind(c, list, kIsm2SectionNodes, "node list has the wrong kind")) return false;
  const uint32_t n = c.rd(list + 8);
  if (!offsets(c, list, 20, n, "node list: offsets leave the image")) return false;
  // kJointSlack is 64 bits wide, so the sum is too, and a count near the 32-bit limit does not
  // wrap.
  const uint64_t slots = n + kJointSlack;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t o = ism2ValidateChild(c, list, 20, i);
    if (!ism2ValidateIsNodeKind(c.rd(o))) continue;  // not a node: skipped, as stored files allow
    if (!c.spend(1) || !node(c, o, slots)) return false;
  }
  return true;
}

// ---- Meshes -------------------------------------------------------------------------------------

bool bounds(Context& c, uint64_t x) { return c.fits(x, 48) ? true : c.fail("bounding box leaves the image", x); }

// Checks a stream and lowers vertexLimit to its vertex count when that is smaller. The caller
// passes the same variable for every stream of a mesh, so it ends up as the smallest count among
// those that have descriptors.
bool vertexStream(Context& c, uint64_t s, uint64_t& vertexLimit) {
  if (!block(c, s, 28, "vertex stream leaves the image")) return false;
  const uint32_t n = c.rd(s + 8);
  if (!offsets(c, s, 28, n, "vertex stream: descriptor offsets leave the image")) return false;
  const uint64_t vertices = c.rd(s + 16), stride = c.rd(s + 20);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t d = ism2ValidateChild(c, s, 28, i);
    if (!c.fits(d, 24)) return c.fail("attribute descriptor leaves the image", d);
    const uint64_t components = c.rd(d + 4), size = ism2ValueSize(c.rd(d + 8)), attrStride = c.rd(d + 12);
    const uint64_t first = static_cast<uint64_t>(c.rd(d + 20)) + c.rd(d + 16);
    // Attributes without vertices or components occupy no data, so their start offset is not
    // judged.
    if (vertices > 0 && components > 0 && first < c.firstBlock)
      return c.fail("vertex data overlaps the header or section table", d);
    // Testing vertices > 0 first keeps vertices - 1 from wrapping. The last vertex needs room for
    // its components, not for a full stride: 4 vertices with stride 32 and three 4-byte values
    // need 3 * 32 + 12 = 108 bytes, not 128.
    if (vertices > 0 && components > 0 &&
        (!c.fitsArray(first, vertices - 1, attrStride) ||
         !c.fitsArray(first + (vertices - 1) * attrStride, components, size)))
      return c.fail("vertex attribute data leaves the image", d);
  }
  if (n > 0) {
    // The whole stream is copied from its first descriptor's data: vertex count x stride bytes.
    if (!c.fitsArray(c.rd(ism2ValidateChild(c, s, 28, 0) + 20), vertices, stride))
      return c.fail("vertex stream data leaves the image", s);
    // A triangle index has to be valid in every stream, hence the smaller count. With streams of
    // 100 and 80 vertices, the limit is 80.
    vertexLimit = vertices < vertexLimit ? vertices : vertexLimit;
  }
  return true;
}

// Confirms that the index data fits, then compares each index with the vertex limit of the mesh.
// The streams must have been checked before this, or the limit would not yet be final.
bool indexBuffer(Context& c, uint64_t ib, uint64_t vertexLimit) {
  if (!block(c, ib, 20, "index buffer leaves the image")) return false;
  const uint32_t count = c.rd(ib + 8), type = c.rd(ib + 12), alignment = c.rd(ib + 16);
  if (!alignmentOk(alignment)) return c.fail("index buffer alignment is not a power of two", ib);
  const uint64_t start = ism2AlignUp(ib + 20, alignment);
  if (!c.fitsArray(start, count, ism2ValueSize(type))) return c.fail("index data leaves the image", ib);
  // Without a vertex count there is nothing to compare with, and indices of other types are not
  // decoded, so for both the fit test is enough.
  if (vertexLimit == kNoVertexLimit || (type != kIsm2TypeU16 && type != kIsm2TypeU32)) return true;
  // Four indices count as one unit of work, plus one: 300 indices are charged as 76.
  if (!c.spend(count / 4 + 1)) return false;
  const uint8_t* p = c.data + start;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index;
    if (type == kIsm2TypeU16) {
      uint16_t v;
      std::memcpy(&v, p + 2ull * i, 2);
      index = v;
    } else {
      std::memcpy(&index, p + 4ull * i, 4);
    }
    // Indices start at 0, so with 80 vertices the last valid one is 79 and 80 itself is refused.
    if (index >= vertexLimit) return c.fail("triangle index past the vertex count", ib);
  }
  return true;
}

// Passes the mesh's vertex limit on to each index buffer. Children of kinds other than index
// buffer and bounds are accepted unread.
bool shape(Context& c, uint64_t sh, uint64_t vertexLimit) {
  if (!block(c, sh, 28, "shape leaves the image")) return false;
  const uint32_t n = c.rd(sh + 8);
  if (!offsets(c, sh, 28, n, "shape: child offsets leave the image")) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t x = ism2ValidateChild(c, sh, 28, i);
    const uint32_t kind = c.rd(x);
    if (kind == kIsm2KindIndexBuffer && !indexBuffer(c, x, vertexLimit)) return false;
    if (kind == kIsm2KindBounds && !bounds(c, x)) return false;
  }
  return true;
}

bool meshList(Context& c, uint64_t list) {
  if (!block(c, list, 12, "mesh list leaves the image")) return false;
  const uint32_t n = c.rd(list + 8);
  if (!offsets(c, list, 12, n, "mesh list: offsets leave the image")) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t m = ism2ValidateChild(c, list, 12, i);
    if (!expectKind(c, m, kIsm2KindMesh, "mesh list entry is not a mesh")) return false;
    if (!block(c, m, 32, "mesh leaves the image")) return false;
    const uint32_t k = c.rd(m + 8), streams = c.rd(m + 24), shapes = c.rd(m + 28);
    if (!offsets(c, m, 32, k, "mesh: child offsets leave the image")) return false;
    // Ensures that the position-based loops below stay within the k offsets, and also that streams
    // + shapes does not wrap when it is computed there in 32 bits.
    if (static_cast<uint64_t>(streams) + shapes > k)
      return c.fail("mesh counts more streams and shapes than it holds", m);
    // Starts afresh for each mesh, so that one mesh's vertex count does not limit the indices of
    // the next.
    uint64_t vertexLimit = kNoVertexLimit;
    // Streams go first because the shapes need the finished vertex limit. Children are taken by
    // position: with one stream, two shapes and four children, entry 0 is the stream, 1 and 2 are
    // shapes, and 3 falls to the last loop.
    for (uint32_t j = 0; j < streams; ++j) {
      const uint64_t s = ism2ValidateChild(c, m, 32, j);
      if (!expectKind(c, s, kIsm2KindVertexStream, "mesh stream is not a vertex stream")) return false;
      if (!vertexStream(c, s, vertexLimit)) return false;
    }
    for (uint32_t j = 0; j < shapes; ++j) {
      const uint64_t sh = ism2ValidateChild(c, m, 32, streams + j);
      if (!expectKind(c, sh, kIsm2KindShape, "mesh shape is not a shape")) return false;
      if (!shape(c, sh, vertexLimit)) return false;
    }
    for (uint32_t j = streams + shapes; j < k; ++j) {
      const uint64_t x = ism2ValidateChild(c, m, 32, j);
      // Among the remaining children just bounding boxes are checked; other kinds are tolerated,
      // unlike in the stream and shape positions.
      if (c.rd(x) == kIsm2KindBounds && !bounds(c, x)) return false;
    }
  }
  return true;
}

// ---- Other sections -----------------------------------------------------------------------------

bool stringTable(Context& c, uint64_t t) {
  if (!block(c, t, 12, "string table leaves the image")) return false;
  const uint32_t n = c.rd(t + 8);
  // Tests the array's fit directly instead of calling offsets(), which would demand four bytes at
  // each target.
  if (!c.fitsArray(t + 12, n, 4)) return c.fail("string table: offsets leave the image", t);
  for (uint32_t i = 0; i < n; ++i) {
    // A string may be shorter than a word (an empty one at the very end of the image).
    const uint64_t s = ism2ValidateChild(c, t, 12, i);
    if (s == 0 || s >= c.size) return c.fail("string table: offsets leave the image", t);
    // The search is limited to the bytes left in the image. The test above has made s smaller than
    // the size, so that length is at least 1.
    const void* end = std::memchr(c.data + s, 0, c.size - s);
    if (!end) return c.fail("string runs past the end of the image", s);
    // Scanning is charged by length, one unit per 16 bytes plus one: a string of 40 characters
    // costs 3.
    if (!c.spend((static_cast<const uint8_t*>(end) - (c.data + s)) / 16 + 1)) return false;
  }
  return true;
}

// A list with its offsets at +head whose entries must all be of `kind`.
template <typename Fn>
bool listOf(Context& c, uint64_t list, uint64_t head, uint32_t kind, const char* what, Fn&& entry) {
  // `what` is the message for a fault in the head, the offsets or an entry's kind. Calls nest: the
  // callback for one list can itself check a list inside the entry.
  if (!block(c, list, head, what)) return false;
  const uint32_t n = c.rd(list + 8);
  if (!offsets(c, list, head, n, what)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t x = ism2ValidateChild(c, list, head, i);
    // The callback runs after the kind has matched, but with just that word known to lie inside
    // the image, so it has to check the entry's fixed part itself.
    if (!expectKind(c, x, kind, what) || !c.spend(1) || !entry(x)) return false;
  }
  return true;
}

bool param(Context& c, uint64_t p, int depth);

bool paramGroup(Context& c, uint64_t g, int depth) {
  return listOf(c, g, 20, kIsm2KindParam, "parameter group: bad parameter",
                [&](uint64_t p) { return param(c, p, depth); });
}

bool param(Context& c, uint64_t p, int depth) {
  // Bounds the recursion before anything is read. Groups start at depth 0 and each nested
  // parameter adds one, so data that points back at itself is refused here at the latest.
  if (depth > kMaxNesting) return c.fail("parameters nested too deeply", p);
  if (!c.fits(p, 24)) return c.fail("parameter leaves the image", p);
  const uint32_t n = c.rd(p + 8), kind = c.rd(p + 12), values = c.rd(p + 16);
  if (!offsets(c, p, 24, n, "parameter: child offsets leave the image")) return false;
  // For these kinds the value count also stands for a number of children, so it may not exceed n.
  // Kind 21 falls in the range handled below as well, where the same count must fit as words in
  // each child.
  if ((kind == 2 || kind == 6 || kind == 21) && values > n)
    return c.fail("parameter value count exceeds its children", p);
  // In this kind the word at +20 is an offset, where 0 means none. Just the first word of its
  // target is required to lie inside the image; the target is not followed.
  if (kind == 14) {
    const uint64_t group = c.rd(p + 20);
    if (group != 0 && !c.fits(group, 4)) return c.fail("parameter group offset outside the image", p);
  }
  for (uint32_t j = 0; j < n; ++j) {
    const uint64_t x = ism2ValidateChild(c, p, 24, j);
    if (kind == 2 || kind == 6) {
      if (c.rd(x) != kIsm2KindParam) {
        // The first `values` children must be parameters. Children past that count may be of
        // another kind and are skipped.
        if (j < values) return c.fail("nested parameter is not a parameter", x);
        continue;
      }
      if (!c.spend(1) || !param(c, x, depth + 1)) return false;
    } else if ((kind >= 7 && kind <= 52) || kind == 55 || kind == 56) {
      if (!c.fitsArray(x, values, 4)) return c.fail("parameter values leave the image", x);
    }
  }
  return true;
}

// Descends from materials through parameter sets and groups to parameters. The head sizes of 12,
// 28, 12 and 20 bytes must match those used by the conversion.
bool materialList(Context& c, uint64_t list) {
  return listOf(c, list, 12, kIsm2KindMaterial, "material list: bad material", [&](uint64_t m) {
    return listOf(c, m, 28, kIsm2KindParamSet, "material: bad parameter set", [&](uint64_t set) {
      return listOf(c, set, 12, kIsm2KindParamGroup, "parameter set: bad group",
                    [&](uint64_t g) { return paramGroup(c, g, 0); });
    });
  });
}

bool effect(Context& c, uint64_t e) {
  if (!c.fits(e, 44)) return c.fail("effect leaves the image", e);
  const uint32_t n = c.rd(e + 8), lists = c.rd(e + 36), first = c.rd(e + 40);
  if (!offsets(c, e, 44, n, "effect: child offsets leave the image")) return false;
  // The binder lists are a range of the effect's children, starting at `first`. The sum is made in
  // 64 bits; with 5 children, first 3 and 2 lists just fit.
  if (static_cast<uint64_t>(first) + lists > n) return c.fail("effect binder lists lie past its children", e);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t x = ism2ValidateChild(c, e, 44, i);
    const uint32_t kind = c.rd(x);
    if (kind == kIsm2KindEffectTable) {
      if (!block(c, x, 16, "effect table leaves the image")) return false;
      const uint32_t k = c.rd(x + 8);
      if (!offsets(c, x, 16, k, "effect table: offsets leave the image")) return false;
      for (uint32_t j = 0; j < k; ++j) {
        const uint64_t y = ism2ValidateChild(c, x, 16, j);
        if (c.rd(y) == kIsm2KindVariableList) {
          if (!block(c, y, 32, "variable list leaves the image")) return false;
          const uint32_t vars = c.rd(y + 8);
          if (!offsets(c, y, 32, vars, "variable list: offsets leave the image")) return false;
          for (uint32_t v = 0; v < vars; ++v) {
            const uint64_t z = ism2ValidateChild(c, y, 32, v);
            // A group record has 28 fixed bytes followed by its offset array, other records have
            // 16. The fixed size is tested first because the array's length is read from +8; the
            // array's entries are not followed.
            const bool group = c.rd(z) == kIsm2KindVariableGroup;
            if (!c.fits(z, group ? 28 : 16) || (group && !c.fitsArray(z + 28, c.rd(z + 8), 4)))
              return c.fail("variable record leaves the image", z);
          }
        } else if (c.rd(y) == kIsm2KindValueList) {
          if (!block(c, y, 12, "value list leaves the image")) return false;
          const uint32_t records = c.rd(y + 8);
          if (!offsets(c, y, 12, records, "value list: offsets leave the image")) return false;
          for (uint32_t r = 0; r < records; ++r) {
            const uint64_t rec = ism2ValidateChild(c, y, 12, r);
            // The eight bytes holding the count at +4 are confirmed before that count is used to
            // measure the words from +8.
            if (!c.fits(rec, 8) || !c.fitsArray(rec + 8, c.rd(rec + 4), 4))
              return c.fail("value record leaves the image", rec);
          }
        }
      }
    } else if (kind == kIsm2KindEffectState) {
      if (!c.fits(x, 24)) return c.fail("effect state leaves the image", x);
    } else if (kind == kIsm2KindBinderList) {
      if (!block(c, x, 16, "binder list leaves the image")) return false;
      const uint32_t k = c.rd(x + 8);
      if (!offsets(c, x, 16, k, "binder list: offsets leave the image")) return false;
      for (uint32_t j = 0; j < k; ++j) {
        const uint64_t b = ism2ValidateChild(c, x, 16, j);
        // The binder's word count sits at +8 and its words start at +16, so the fixed part is
        // tested before the count is trusted to measure the rest.
        if (!c.fits(b, 16) || !c.fitsArray(b + 16, c.rd(b + 8), 4)) return c.fail("binder leaves the image", b);
      }
    }
  }
  return true;
}

// Chooses the check by the kind in the section table. The cases and head sizes mirror those of
// swSection, so a section type added to one needs its counterpart in the other.
bool section(Context& c, uint32_t kind, uint64_t at) {
  switch (kind) {
    case kIsm2SectionNodes:
      return nodeList(c, at);
    case kIsm2SectionMeshes:
      return meshList(c, at);
    case kIsm2SectionStrings:
      return stringTable(c, at);
    case kIsm2SectionTextures:
      return listOf(c, at, 12, kIsm2KindTexture, "texture list: bad texture record",
                    [&](uint64_t r) { return c.fits(r, 32) ? true : c.fail("texture record leaves the image", r); });
    case kIsm2SectionSkins:
      return listOf(c, at, 20, kIsm2KindSkin, "skin list: bad skin", [&](uint64_t skin) {
        return listOf(c, skin, 20, kIsm2KindSkinPart, "skin: bad skin part", [&](uint64_t part) {
          // listOf has confirmed just the kind word. These 84 bytes cover the head and the sixteen
          // words after it, up to the data-array offsets.
          if (!c.fits(part, 84)) return c.fail("skin part leaves the image", part);
          const uint32_t n = c.rd(part + 8);
          if (!offsets(c, part, 84, n, "skin part: data-array offsets leave the image")) return false;
          for (uint32_t i = 0; i < n; ++i)
            if (!dataArray(c, ism2ValidateChild(c, part, 84, i))) return false;
          return true;
        });
      });
    case kIsm2SectionAnimations:
      return listOf(c, at, 32, kIsm2KindChannel, "animation list: bad channel", [&](uint64_t channel) {
        return listOf(c, channel, 32, kIsm2KindCurve, "channel: bad curve", [&](uint64_t curve) {
          if (!c.fits(curve, 64)) return c.fail("curve leaves the image", curve);
          const uint32_t n = c.rd(curve + 8);
          // A single key array is stored in place at +64, so there is no offset to check;
          // dataArray tests its head and values there. Any other count means an offset table at
          // the same place.
          if (n == 1) return dataArray(c, curve + 64);
          if (!offsets(c, curve, 64, n, "curve: key-array offsets leave the image")) return false;
          for (uint32_t i = 0; i < n; ++i)
            if (!dataArray(c, ism2ValidateChild(c, curve, 64, i))) return false;
          return true;
        });
      });
    case kIsm2SectionMaterials:
      return materialList(c, at);
    case kIsm2SectionEffects:
      return listOf(c, at, 12, kIsm2KindEffect, "effect list: bad effect", [&](uint64_t e) { return effect(c, e); });
    case kIsm2SectionLights:
      return listOf(c, at, 12, kIsm2KindLight, "light list: bad light", [&](uint64_t light) {
        if (!c.fits(light, 24)) return c.fail("light leaves the image", light);
        const uint32_t n = c.rd(light + 8);
        if (!offsets(c, light, 24, n, "light: parameter offsets leave the image")) return false;
        for (uint32_t i = 0; i < n; ++i) {
          const uint64_t q = ism2ValidateChild(c, light, 24, i);
          // Four head words come first, the last of them the count of the words that follow at
          // +16.
          if (!c.fits(q, 16) || !c.fitsArray(q + 16, c.rd(q + 12), 4))
            return c.fail("light parameter leaves the image", q);
        }
        return true;
      });
    default:
      return true;  // other sections are neither converted nor read
  }
}

}  // namespace

// Checks the header and section table, then each section in table order, stopping at the first
// fault. It expects swapImage to have run, since every word is read in machine order.
bool validateImage(Context& c) {
  // Comes before the section count is read at +20, which a shorter image might not contain.
  if (c.size < kIsm2HeaderSize) return c.fail("shorter than the header", 0);
  const uint32_t sections = c.rd(20);
  if (!c.fitsArray(kIsm2HeaderSize, sections, 8)) return c.fail("section table leaves the image", 20);
  // Set before the first section is checked, because block() and offsets() refuse anything that
  // lies below it.
  c.firstBlock = kIsm2HeaderSize + 8ull * sections;
  bool materials = false, effects = false;
  for (uint32_t i = 0; i < sections; ++i) {
    const uint64_t entry = kIsm2HeaderSize + 8ull * i;
    const uint32_t kind = c.rd(entry);
    const uint64_t at = c.rd(entry + 4);
    // Assures just the section's first word; each section's own check tests the rest of its head.
    if (at == 0 || !c.fits(at, 4)) return c.fail("section offset outside the image", entry);
    materials |= kind == kIsm2SectionMaterials;
    effects |= kind == kIsm2SectionEffects;
    if (!c.spend(1) || !section(c, kind, at)) return false;
  }
  // Tested after the loop because the two sections may come in either order in the table.
  if (materials && !effects) return c.fail("material list without an effect list", 0);
  return true;
}

}  // namespace ism2prep
