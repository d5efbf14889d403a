// Byte-order conversion of a big-endian ISM2 image. Each converter turns the words of its block's
// fixed part (all but those stored unswapped), then its child offsets, then walks the children it
// knows. A child's kind is peeked in stored order before its block is touched, so blocks of other
// kinds stay exactly as stored.

#include <utility>

#include "model/file/Ism2Image.h"
#include "model/file/Ism2PrepareInternal.h"

namespace ism2prep {
namespace {

// Reverses the four bytes, so 0x01020304 becomes 0x04030201. A second pass restores the stored
// order, so each word must be turned exactly once.
uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }

// Swaps the word at `at` in place and returns its value in the machine's order (0 outside).
uint32_t sw(Context& c, uint64_t at) {
  // A word outside the image reads as 0, so a count taken through this call gives a loop of no
  // steps or an empty run.
  if (!c.fits(at, 4)) return 0;
  uint32_t v;
  // Copied through memcpy because offsets come from the file and need not be multiples of four.
  std::memcpy(&v, c.data + at, 4);
  v = bswap32(v);
  std::memcpy(c.data + at, &v, 4);
  return v;
}

// Turns one 16-bit value by exchanging its two bytes. Two neighbouring halfwords need two calls:
// turning them as one 32-bit word would also exchange the two values with each other.
void sw16(Context& c, uint64_t at) {
  if (!c.fits(at, 2)) return;
  std::swap(c.data[at], c.data[at + 1]);
}

// Swaps `n` consecutive words; nothing when they do not all fit.
void swRun(Context& c, uint64_t at, uint64_t n) {
  // Fit and charge are settled before the first byte changes, so a run is either turned whole or
  // left whole. The fit test comes first, so a run that does not fit is not charged.
  if (!c.fitsArray(at, n, 4) || !c.spend(n)) return;
  uint8_t* p = c.data + at;
  for (uint64_t i = 0; i < n; ++i, p += 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = bswap32(v);
    std::memcpy(p, &v, 4);
  }
}

// The 16-bit form of swRun, with the same whole-or-nothing rule. Two values count as one unit of
// work, plus one for the call: 10 values are charged as 6.
void sw16Run(Context& c, uint64_t at, uint64_t n) {
  if (!c.fitsArray(at, n, 2) || !c.spend(n / 2 + 1)) return;
  uint8_t* p = c.data + at;
  for (uint64_t i = 0; i < n; ++i, p += 2) std::swap(p[0], p[1]);
}

// The stored kind of a block not yet converted.
uint32_t peek(const Context& c, uint64_t at) { return bswap32(c.rd(at)); }

// Swaps the offset array of `n` words at block + at and returns how many may be walked (0 when the
// array does not fit: the checks refuse such a block later).
uint32_t swOffsets(Context& c, uint64_t block, uint64_t at, uint32_t n) {
  // Tested here as well as in swRun, because swRun returns nothing; without this the caller would
  // walk offsets that are still in stored order.
  if (!c.fitsArray(block + at, n, 4)) return 0;
  swRun(c, block + at, n);
  // swRun may also have given up over the charge, leaving the offsets unturned. A count of 0 then
  // keeps the caller from following them.
  return c.failed() ? 0 : n;
}

// Reads entry i of an offset array, which swOffsets must have turned first. The 64-bit factor
// keeps 4 * i from wrapping for a large i.
uint32_t child(const Context& c, uint64_t block, uint64_t at, uint32_t i) { return c.rd(block + at + 4ull * i); }

// The gate passed before a block is changed. Offsets below firstBlock would land in the header or
// section table, which swapImage has already turned, so they are refused. Each accepted block is
// charged one unit.
bool visit(Context& c, uint64_t block) { return block >= c.firstBlock && block != 0 && c.spend(1); }

// Turns the seven head words first, since the count, type and alignment that steer the rest are
// read from them in machine order. Values begin at the first aligned offset from +32: with the
// block at 0x104 and an alignment of 16, 0x124 is rounded up to 0x130. The type picks 16-bit or
// 32-bit turning, and values of a type not listed stay as stored.
void swDataArray(Context& c, uint64_t a) {
  if (!visit(c, a)) return;
  swRun(c, a, 7);  // +28 is stored unswapped
  const uint32_t total = c.rd(a + 8), type = c.rd(a + 16), alignment = c.rd(a + 24);
  const uint64_t start = ism2AlignUp(a + 32, alignment);
  switch (type) {
    case kIsm2TypeU16:
    case kIsm2TypeHalf:
      sw16Run(c, start, total);
      break;
    case 6:
    case kIsm2TypeU32:
    case kIsm2TypeF32:
    case 23:
      swRun(c, start, total);
      break;
    default:
      break;
  }
}

void swTransformList(Context& c, uint64_t list) {
  if (!visit(c, list)) return;
  swRun(c, list, 3);
  const uint32_t n = swOffsets(c, list, 12, c.rd(list + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t item = child(c, list, 12, i);
    // A refused item is passed over on its own; the items after it are still converted.
    if (!visit(c, item)) continue;
    swRun(c, item, 2);
    const uint32_t kind = c.rd(item);
    // These kinds hold four words from +8, ending at +24; translation and scale hold three, ending
    // at +20. The sizes must agree with those transformList demands in the validation.
    if (kind == 19 || kind == 102 || (kind >= kIsm2ItemRotateX && kind <= kIsm2ItemRotateZ) ||
        (kind >= kIsm2ItemOrientX && kind <= kIsm2ItemOrientZ)) {
      swRun(c, item + 8, 4);
    } else if (kind == kIsm2ItemTranslation || kind == kIsm2ItemScale) {
      swRun(c, item + 8, 3);
    } else if (kind >= kIsm2ItemSpringFirst && kind <= kIsm2ItemSpringLast) {
      // Every spring item shares one layout (+8, count, values), and the spring build reads items
      // 123 to 126 as well, so all of them are converted, not only 112 to 119 and 122.
      sw(c, item + 8);
      // The inner call turns the count at +12 and returns it in machine order, so it is ready as
      // the length of the run that starts at +16.
      swRun(c, item + 16, sw(c, item + 12));
    }
  }
}

void swBinding(Context& c, uint64_t b) {
  if (!visit(c, b)) return;
  swRun(c, b, 6);
  const uint32_t n = swOffsets(c, b, 24, c.rd(b + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t list = child(c, b, 24, i);
    if (!visit(c, list)) continue;
    swRun(c, list, 3);
    const uint32_t m = c.rd(list + 8);
    // Each entry is 16 bytes, hence four words. The product is taken in 64 bits because a count of
    // 0x40000000 times 4 would wrap to 0 in 32 bits.
    if (c.fitsArray(list + 12, m, 16)) swRun(c, list + 12, 4ull * m);
  }
}

void swAttachment(Context& c, uint64_t a) {
  // The kind has to be taken before swRun turns the head; afterwards peek would give it
  // byte-reversed.
  const uint32_t kind = peek(c, a);
  if (kind != kIsm2KindSkinnedMeshRef && kind != kIsm2KindMeshRef && kind != kIsm2KindLightRef) return;
  if (!visit(c, a)) return;
  // One number serves as head size and as place of the offsets: 24 bytes make six head words for a
  // skinned mesh, 20 make five for the others.
  const uint64_t offsetsAt = kind == kIsm2KindSkinnedMeshRef ? 24 : 20;
  swRun(c, a, offsetsAt / 4);
  const uint32_t n = swOffsets(c, a, offsetsAt, c.rd(a + 8));
  // A light's offsets are turned but not followed, which matches the validation, where they only
  // have to fit.
  if (kind == kIsm2KindLightRef) return;
  // Bindings of mesh and skinned-mesh attachments alike carry texture-input lists.
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t b = child(c, a, offsetsAt, i);
    if (peek(c, b) == kIsm2KindMaterialBinding) swBinding(c, b);
  }
}

// Converts a node's head and then its children, which are told apart by position: an optional
// child list, then the transform lists, then the attachments, with `at` as the shared cursor. With
// a flag, two lists and one attachment, entry 0 is the child list, 1 and 2 are transform lists and
// 3 is the attachment.
void swNode(Context& c, uint64_t node) {
  if (!visit(c, node)) return;
  swRun(c, node, 14);  // +56 and +60 are stored unswapped
  const uint32_t n = swOffsets(c, node, 64, c.rd(node + 8));
  const uint32_t flag = c.rd(node + 32), lists = c.rd(node + 36), attachments = c.rd(node + 40);
  uint32_t at = 0;
  if (flag != 0 && n > 0) {
    const uint64_t childList = child(c, node, 64, at++);
    // Turns the child list's head and offsets but does not enter the nodes it names. swNodeList
    // converts nodes from the section's own list, and entering them here too would turn them back.
    if (visit(c, childList)) {
      swRun(c, childList, 3);
      swOffsets(c, childList, 12, c.rd(childList + 8));
    }
  }
  // The counts have not been checked against n yet, so the cursor is bounded on each step.
  for (uint32_t j = 0; j < lists && at < n && !c.failed(); ++j) {
    const uint64_t list = child(c, node, 64, at++);
    // Ends the whole node, leaving its remaining children as stored. The validation's node() stops
    // at the same kind mismatch and does not read on.
    if (peek(c, list) != kIsm2KindTransformList) return;
    swTransformList(c, list);
  }
  for (uint32_t j = 0; j < attachments && at < n && !c.failed(); ++j) swAttachment(c, child(c, node, 64, at++));
}

void swNodeList(Context& c, uint64_t list) {
  if (!visit(c, list)) return;
  swRun(c, list, 5);
  const uint32_t n = swOffsets(c, list, 20, c.rd(list + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t node = child(c, list, 20, i);
    const uint32_t kind = peek(c, node);
    if (kind == kIsm2KindNode || kind == kIsm2KindNodeAlt) swNode(c, node);
  }
}

// Turns the vertex values that each descriptor describes. Descriptors must already be in machine
// order, as their fields are read directly.
void swVertexData(Context& c, uint64_t stream, uint32_t descriptors) {
  const uint64_t vertices = c.rd(stream + 16);
  for (uint32_t i = 0; i < descriptors && !c.failed(); ++i) {
    const uint64_t d = child(c, stream, 28, i);
    if (d == 0) continue;
    const uint64_t components = c.rd(d + 4), type = c.rd(d + 8), stride = c.rd(d + 12);
    // The two parts of the start offset are added in 64 bits so that their sum cannot wrap back
    // into the image.
    const uint64_t first = static_cast<uint64_t>(c.rd(d + 20)) + c.rd(d + 16);
    const uint32_t valueSize = ism2ValueSize(static_cast<uint32_t>(type));
    // One-byte values have no order to change. Ruling out zero vertices here also keeps vertices -
    // 1 below from wrapping.
    if (valueSize == 1 || vertices == 0 || components == 0 || first < c.firstBlock) continue;
    // The last vertex's last component must lie inside the image.
    if (!c.fitsArray(first, vertices - 1, stride) ||
        !c.fitsArray(first + (vertices - 1) * stride, components, valueSize))
      continue;
    if (!c.spend(vertices * components)) return;
    for (uint64_t v = 0; v < vertices; ++v) {
      // The stride steps over data that belongs to other descriptors. With first 0x400 and stride
      // 32, vertex 2 starts at 0x440, and three 4-byte components touch 0x440 to 0x44B.
      uint8_t* p = c.data + first + v * stride;
      for (uint64_t k = 0; k < components; ++k, p += valueSize) {
        if (valueSize == 2) {
          std::swap(p[0], p[1]);
        } else {
          uint32_t w;
          std::memcpy(&w, p, 4);
          w = bswap32(w);
          std::memcpy(p, &w, 4);
        }
      }
    }
  }
}

void swStream(Context& c, uint64_t s) {
  if (!visit(c, s)) return;
  swRun(c, s, 6);
  sw16(c, s + 24);
  sw16(c, s + 26);
  const uint32_t n = swOffsets(c, s, 28, c.rd(s + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t d = child(c, s, 28, i);
    if (visit(c, d)) swRun(c, d, 6);
  }
  // Has to follow the loop above, since it reads the descriptors that the loop has just turned.
  swVertexData(c, s, n);
}

void swIndexBuffer(Context& c, uint64_t ib) {
  if (!visit(c, ib)) return;
  swRun(c, ib, 5);
  const uint32_t count = c.rd(ib + 8), type = c.rd(ib + 12);
  const uint64_t start = ism2AlignUp(ib + 20, c.rd(ib + 16));
  if (type == kIsm2TypeU16) sw16Run(c, start, count);
  if (type == kIsm2TypeU32) swRun(c, start, count);
}

void swShape(Context& c, uint64_t shape) {
  if (!visit(c, shape)) return;
  swRun(c, shape, 7);
  const uint32_t n = swOffsets(c, shape, 28, c.rd(shape + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t x = child(c, shape, 28, i);
    // Kept in a variable because swIndexBuffer turns the kind word; both tests below must see the
    // kind as it was before that.
    const uint32_t kind = peek(c, x);
    if (kind == kIsm2KindIndexBuffer) swIndexBuffer(c, x);
    if (kind == kIsm2KindBounds && visit(c, x)) swRun(c, x, 12);
  }
}

void swMeshList(Context& c, uint64_t list) {
  if (!visit(c, list)) return;
  swRun(c, list, 3);
  const uint32_t n = swOffsets(c, list, 12, c.rd(list + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t mesh = child(c, list, 12, i);
    if (peek(c, mesh) != kIsm2KindMesh || !visit(c, mesh)) continue;
    swRun(c, mesh, 8);
    const uint32_t k = swOffsets(c, mesh, 32, c.rd(mesh + 8));
    // Children are picked by their kind here, whereas the validation goes by position, using the
    // stream and shape counts in the mesh head.
    for (uint32_t j = 0; j < k && !c.failed(); ++j) {
      const uint64_t x = child(c, mesh, 32, j);
      switch (peek(c, x)) {
        case kIsm2KindVertexStream:
          swStream(c, x);
          break;
        case kIsm2KindShape:
          swShape(c, x);
          break;
        case kIsm2KindBounds:
          if (visit(c, x)) swRun(c, x, 12);
          break;
        default:
          break;
      }
    }
  }
}

// A list block with a 12-byte head and its offsets at +12, and the stored kind its entries have.
template <typename Fn>
void swList(Context& c, uint64_t list, uint64_t head, uint32_t entryKind, Fn&& entry) {
  // `head` is the head's size in bytes and also where the offsets start: 20 turns five words and
  // reads offsets from +20. The callback receives each matching entry already admitted by visit
  // but still in stored order, so it must turn the entry's head itself.
  if (!visit(c, list)) return;
  swRun(c, list, head / 4);
  const uint32_t n = swOffsets(c, list, head, c.rd(list + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t x = child(c, list, head, i);
    if (peek(c, x) == entryKind && visit(c, x)) entry(x);
  }
}

void swParam(Context& c, uint64_t p, int depth);

void swGroup(Context& c, uint64_t g, int depth) {
  if (depth > kMaxNesting) return;
  swList(c, g, 20, kIsm2KindParam, [&](uint64_t p) { swParam(c, p, depth); });
}

void swParam(Context& c, uint64_t p, int depth) {
  // Parameters of kinds 2 and 6 recurse into their children, so this bound keeps data that nests
  // deeply, or points back at itself, from exhausting the call stack.
  if (depth > kMaxNesting) return;
  swRun(c, p, 6);
  const uint32_t kind = c.rd(p + 12), values = c.rd(p + 16);
  const uint32_t n = swOffsets(c, p, 24, c.rd(p + 8));
  for (uint32_t j = 0; j < n && !c.failed(); ++j) {
    const uint64_t x = child(c, p, 24, j);
    if (kind == 2 || kind == 6) {
      if (peek(c, x) == kIsm2KindParam && visit(c, x)) swParam(c, x, depth + 1);
    } else if ((kind >= 7 && kind <= 52) || kind == 55 || kind == 56) {
      // These children have no head of their own: each is a bare run of `values` words, so the run
      // starts at x itself.
      if (visit(c, x)) swRun(c, x, values);
    }
  }
}

void swEffect(Context& c, uint64_t e) {
  swRun(c, e, 11);
  const uint32_t n = swOffsets(c, e, 44, c.rd(e + 8));
  for (uint32_t i = 0; i < n && !c.failed(); ++i) {
    const uint64_t x = child(c, e, 44, i);
    switch (peek(c, x)) {
      case kIsm2KindEffectTable:
        swList(c, x, 16, kIsm2KindVariableList, [&](uint64_t y) {
          swRun(c, y, 8);
          const uint32_t k = swOffsets(c, y, 32, c.rd(y + 8));
          for (uint32_t j = 0; j < k && !c.failed(); ++j) {
            const uint64_t z = child(c, y, 32, j);
            if (!visit(c, z)) continue;
            // A group has a seven-word head and an offset array, which is turned but not followed.
            // Other records are four plain words.
            if (peek(c, z) == kIsm2KindVariableGroup) {
              swRun(c, z, 7);
              swOffsets(c, z, 28, c.rd(z + 8));
            } else {
              swRun(c, z, 4);
            }
          }
        });
        // The table's value lists: its children of kind 100 (the walk above took those of kind 17).
        for (uint32_t j = 0, k = c.rd(x + 8); j < k && c.fitsArray(x + 16, k, 4) && !c.failed(); ++j) {
          const uint64_t y = child(c, x, 16, j);
          // Lists turned by the walk above are not matched again: their kind 17 is now in machine
          // order, so peek yields 0x11000000 rather than 100.
          if (peek(c, y) != kIsm2KindValueList || !visit(c, y)) continue;
          swRun(c, y, 3);
          const uint32_t records = swOffsets(c, y, 12, c.rd(y + 8));
          for (uint32_t r = 0; r < records && !c.failed(); ++r) {
            const uint64_t rec = child(c, y, 12, r);
            if (!visit(c, rec)) continue;
            swRun(c, rec, 2);
            // Needs the count at +4, so it must come after the head's two words have been turned.
            swRun(c, rec + 8, c.rd(rec + 4));
          }
        }
        break;
      case kIsm2KindEffectState:
        if (visit(c, x)) swRun(c, x, 6);
        break;
      case kIsm2KindBinderList:
        if (!visit(c, x)) break;
        swRun(c, x, 4);
        for (uint32_t j = 0, k = swOffsets(c, x, 16, c.rd(x + 8)); j < k && !c.failed(); ++j) {
          const uint64_t b = child(c, x, 16, j);
          if (!visit(c, b)) continue;
          swRun(c, b, 4);
          swRun(c, b + 16, c.rd(b + 8));
        }
        break;
      default:
        break;
    }
  }
}

void swSection(Context& c, uint32_t kind, uint64_t at) {
  switch (kind) {
    case kIsm2SectionNodes:
      swNodeList(c, at);
      break;
    case kIsm2SectionMeshes:
      swMeshList(c, at);
      break;
    case kIsm2SectionStrings:
      if (visit(c, at)) {
        // Just the head and offsets need turning; the strings are bytes and read the same in
        // either order.
        swRun(c, at, 3);
        swOffsets(c, at, 12, c.rd(at + 8));
      }
      break;
    case kIsm2SectionTextures:
      swList(c, at, 12, kIsm2KindTexture, [&](uint64_t r) { swRun(c, r, 8); });
      break;
    case kIsm2SectionSkins:
      swList(c, at, 20, kIsm2KindSkin, [&](uint64_t skin) {
        swRun(c, skin, 5);
        const uint32_t parts = swOffsets(c, skin, 20, c.rd(skin + 8));
        for (uint32_t i = 0; i < parts && !c.failed(); ++i) {
          const uint64_t part = child(c, skin, 20, i);
          if (peek(c, part) != kIsm2KindSkinPart || !visit(c, part)) continue;
          swRun(c, part, 5);
          // Sixteen more words follow the five of the head, filling +20 to +83; the data-array
          // offsets begin right after them at +84.
          swRun(c, part + 20, 16);
          const uint32_t arrays = swOffsets(c, part, 84, c.rd(part + 8));
          for (uint32_t j = 0; j < arrays && !c.failed(); ++j) swDataArray(c, child(c, part, 84, j));
        }
      });
      break;
    case kIsm2SectionAnimations:
      swList(c, at, 32, kIsm2KindChannel, [&](uint64_t channel) {
        swRun(c, channel, 5);  // +20 to +28 are stored unswapped
        const uint32_t curves = swOffsets(c, channel, 32, c.rd(channel + 8));
        for (uint32_t i = 0; i < curves && !c.failed(); ++i) {
          const uint64_t curve = child(c, channel, 32, i);
          if (peek(c, curve) != kIsm2KindCurve || !visit(c, curve)) continue;
          swRun(c, curve, 7);
          swRun(c, curve + 32, 5);
          // One key array stored in place, or an offset for each of several arrays.
          const uint32_t arrays = c.rd(curve + 8);
          // The count decides what lies at +64: the array itself when it is 1, otherwise a table
          // of offsets. Reading one as the other would turn the wrong words.
          if (arrays == 1) {
            swDataArray(c, curve + 64);
          } else {
            const uint32_t k = swOffsets(c, curve, 64, arrays);
            for (uint32_t j = 0; j < k && !c.failed(); ++j) swDataArray(c, child(c, curve, 64, j));
          }
        }
      });
      break;
    case kIsm2SectionMaterials:
      swList(c, at, 12, kIsm2KindMaterial, [&](uint64_t material) {
        swRun(c, material, 7);
        const uint32_t sets = swOffsets(c, material, 28, c.rd(material + 8));
        for (uint32_t i = 0; i < sets && !c.failed(); ++i) {
          const uint64_t set = child(c, material, 28, i);
          // swList checks the kind of a list's entries but not of the list it is given, so the
          // set's own kind is tested here.
          if (peek(c, set) != kIsm2KindParamSet) continue;
          swList(c, set, 12, kIsm2KindParamGroup, [&](uint64_t group) { swGroup(c, group, 0); });
        }
      });
      break;
    case kIsm2SectionEffects:
      swList(c, at, 12, kIsm2KindEffect, [&](uint64_t effect) { swEffect(c, effect); });
      break;
    case kIsm2SectionLights:
      swList(c, at, 12, kIsm2KindLight, [&](uint64_t light) {
        swRun(c, light, 6);
        const uint32_t params = swOffsets(c, light, 24, c.rd(light + 8));
        for (uint32_t i = 0; i < params && !c.failed(); ++i) {
          const uint64_t q = child(c, light, 24, i);
          if (!visit(c, q)) continue;
          swRun(c, q, 4);
          swRun(c, q + 16, c.rd(q + 12));
        }
      });
      break;
    default:
      break;  // other sections stay as stored
  }
}

}  // namespace

// Turns the header words at +16, +20 and +24, then the section table, then each section's blocks.
// Runs before validateImage, which expects machine order.
void swapImage(Context& c) {
  sw(c, 16);
  const uint32_t sections = sw(c, 20);
  sw(c, 24);
  if (!c.fitsArray(kIsm2HeaderSize, sections, 8)) return;
  // Must be set before a section is walked, because visit compares every block offset with it.
  // Three sections put the first block 24 bytes past the header.
  c.firstBlock = kIsm2HeaderSize + 8ull * sections;
  // Two words per section, its kind and its offset; the loop below reads both in machine order.
  swRun(c, kIsm2HeaderSize, 2ull * sections);
  for (uint32_t i = 0; i < sections && !c.failed(); ++i) {
    const uint64_t entry = kIsm2HeaderSize + 8ull * i;
    swSection(c, c.rd(entry), c.rd(entry + 4));
  }
}

}  // namespace ism2prep
