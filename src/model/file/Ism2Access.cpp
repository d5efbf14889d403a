/*
 * Reads and edits a loaded ISM2 image in place. A block is just an image plus an offset; lookups
 * start at a section, step through offset arrays to child blocks, test bounds and block kind on
 * the way, and give a block with offset 0 when nothing fits. Nodes, materials and effects are
 * matched by string-table index, so text is compared only where a name comes from another image or
 * from the caller. A few functions write into the image: binding stores target offsets in channels
 * and use counts in nodes, and light links and texture handles are filled in. Unbinding needs the
 * same model that binding used.
 */
#include "model/file/Ism2Access.h"

#include <algorithm>
#include <cstring>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Half.h"

namespace {

// The null result keeps the image, so a failed lookup can be handed straight to the next one. The
// file header occupies the start of the image, so no real block has offset 0.
Ism2Block none(Ism2Image image) { return Ism2Block{image, 0}; }
Ism2Block none(Ism2Block block) { return Ism2Block{block.image, 0}; }

// Two block kinds count as nodes and are treated alike here; ism2NodeListFillTransforms passes the
// kind on in the record for callers that must tell them apart.
bool isNode(Ism2Block b) { return b && (b.kind() == kIsm2KindNode || b.kind() == kIsm2KindNodeAlt); }
// Turns a block of the wrong kind into the null block, so a chain of lookups can be tested once at
// its end.
Ism2Block ofKind(Ism2Block b, uint32_t kind) { return b && b.kind() == kind ? b : none(b); }

// The count (+8) of an offset array at +at, 0 when the array does not lie inside the image.
uint32_t arrayCount(Ism2Block b, uint32_t at) {
  // The array passes or fails as a whole: a count of 5 at +12 needs the 20 bytes from 12 to 31,
  // and if they do not fit, no entry is readable. The 64-bit product keeps a huge stored count
  // from wrapping to a small size.
  const uint32_t n = b.count();
  return b.has(at, 4ull * n) ? n : 0;
}
// The index is 64 bits wide because callers add a stored first index to it. It is compared with
// the count before the cast, so only positions inside the image are narrowed. Entry 2 of an array
// at +12 follows the word at 20.
Ism2Block entry(Ism2Block b, uint32_t at, uint64_t i) {
  return i < arrayCount(b, at) ? ism2BlockFollow(b, static_cast<uint32_t>(at + 4 * i)) : none(b);
}

// Offsets of the child arrays of each list block.
constexpr uint32_t kNodeListAt = 20, kNodeAt = 64, kListAt = 12, kMeshAt = 32, kStreamAt = 28, kShapeAt = 28,
                   kSkinListAt = 20, kSkinAt = 20, kPartAt = 84, kAnimAt = 32, kChannelAt = 32, kCurveAt = 64,
                   kMaterialAt = 28, kGroupAt = 20, kParamAt = 24, kEffectAt = 44, kBinderListAt = 16, kLightAt = 24,
                   kBindingAt = 24, kMeshRefAt = 20, kSkinnedRefAt = 24;

// The result points into the image and lives only as long as it does. Offset 0 means no string,
// and the terminator must be found before the end of the image, so callers may use the C string
// functions on it.
const char* stringAt(Ism2Image image, uint32_t offset) {
  if (offset == 0 || offset >= image.size) return nullptr;
  const char* s = reinterpret_cast<const char*>(image.data + offset);
  return std::memchr(s, 0, image.size - offset) ? s : nullptr;
}

// Whether the string at `offset` is `text` (of `length` bytes), its terminator inside the image. Name
// searches run every frame over whole string tables: most entries differ in the first byte, which is
// tested before any call into the C library.
bool stringIs(Ism2Image image, uint32_t offset, const char* text, size_t length) {
  // The room left must exceed the length, because the terminator counts too: with 4 bytes left, a
  // 4-letter text is rejected. The offset is already known to be below the size, so the
  // subtraction cannot wrap.
  if (offset == 0 || offset >= image.size || image.size - offset <= length) return false;
  const uint8_t* s = image.data + offset;
  // Comparing length + 1 bytes includes the terminator, so "arm" does not match "arm_l". An empty
  // text has its terminator as first byte and matches only an empty string.
  return s[0] == static_cast<uint8_t>(text[0]) && std::memcmp(s, text, length + 1) == 0;
}

// Reads `n` floats at an absolute position of the image.
bool readFloats(Ism2Image image, uint64_t at, uint32_t n, float* out) {
  // Compares with the room left instead of adding to the position, which could wrap for large
  // values; the first test keeps the subtraction from going below zero.
  if (at > image.size || 4ull * n > image.size - at) return false;
  std::memcpy(out, image.data + at, 4ull * n);
  return true;
}

Ism2Block section(Ism2Image image, uint32_t kind) { return ism2FileFindSection(image, kind); }

// First (or last) entry of `kind` in the array at +at whose word +keyAt equals key.
Ism2Block findFirst(Ism2Block list, uint32_t at, uint32_t kind, uint32_t keyAt, uint32_t key) {
  // The first of several entries with the same key wins, the opposite of findLast. The kind is
  // tested before the key, because the word at keyAt is a key only in blocks of the wanted kind.
  for (uint32_t i = 0, n = arrayCount(list, at); i < n; ++i) {
    const Ism2Block x = entry(list, at, i);
    if (x && x.kind() == kind && x.u32(keyAt) == key) return x;
  }
  return none(list);
}
Ism2Block findLast(Ism2Block list, uint32_t at, uint32_t kind, uint32_t keyAt, uint32_t key) {
  // The decrement in the condition makes the body see n - 1 down to 0 and skips an empty array
  // without an unsigned wrap. Of two entries with the same key, the later one is returned.
  for (uint32_t i = arrayCount(list, at); i-- > 0;) {
    const Ism2Block x = entry(list, at, i);
    if (x && x.kind() == kind && x.u32(keyAt) == key) return x;
  }
  return none(list);
}

// Calls item(block) for every item of every transform list among the node's children, in order,
// and afterList() after each list.
template <typename ItemFn, typename ListFn>
void forEachTransformItem(Ism2Block node, ItemFn&& item, ListFn&& afterList) {
  for (uint32_t i = 0, n = arrayCount(node, kNodeAt); i < n; ++i) {
    const Ism2Block list = entry(node, kNodeAt, i);
    // A node keeps blocks of several kinds in this one array, its child list and attachments among
    // them, so other kinds are passed over rather than treated as an error.
    if (list.kind() != kIsm2KindTransformList) continue;
    for (uint32_t j = 0, k = arrayCount(list, kListAt); j < k; ++j) {
      const Ism2Block x = entry(list, kListAt, j);
      if (x) item(x);
    }
    // Runs for a list without items too, so ism2NodeGetLocalMatrix still writes the matrix of an
    // unmoved, unscaled pose in that case.
    afterList();
  }
}

// Gathers transform items into one pose. It starts with no move, unit scale and zero angles, which
// stand for whatever the node does not state. A later item of the same kind replaces the earlier
// one, and angles stay in degrees as stored.
struct Pose {
  float translation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float rotation[3] = {0, 0, 0};
  float orientation[3] = {0, 0, 0};

  void apply(Ism2Block item) {
    const uint32_t kind = item.kind();
    if (kind == kIsm2ItemTranslation || kind == kIsm2ItemScale) {
      float* to = kind == kIsm2ItemTranslation ? translation : scale;
      for (int k = 0; k < 3; ++k) to[k] = item.f32(8 + 4 * k);
    } else if (kind >= kIsm2ItemRotateX && kind <= kIsm2ItemRotateZ) {
      // Relies on the X, Y and Z kinds being consecutive numbers: the Y kind gives index 1. Of a
      // rotation item only the angle at +20 is used; the orientation branch works the same way.
      rotation[kind - kIsm2ItemRotateX] = item.f32(20);
    } else if (kind >= kIsm2ItemOrientX && kind <= kIsm2ItemOrientZ) {
      orientation[kind - kIsm2ItemOrientX] = item.f32(20);
    }
  }
};

// Row-by-column product, summed into a local matrix because ism2NodeGetLocalMatrix passes the same
// matrix as input and output; writing in place would change elements still to be read.
void multiply(const Matrix44& a, const Matrix44& b, Matrix44* out) {
  Matrix44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  *out = r;
}

// Pi / 180, for turning the stored degrees into the radians the rotation matrices are built from.
constexpr float kIsm2AccessDegrees = 0.017453292f;

}  // namespace

// ---- Strings --------------------------------------------------------------------------------------

const char* ism2FileGetString(Ism2Image image, uint32_t index) {
  const Ism2Block table = section(image, kIsm2SectionStrings);
  if (index >= arrayCount(table, kListAt)) return nullptr;
  // The table entry is the position of the characters themselves, not of a block, so it is read as
  // a plain word and checked by stringAt.
  return stringAt(image, table.u32(kListAt + 4ull * index));
}

// Gives the index of the first equal string, or -1. Since blocks name things by such an index, one
// text search here replaces a text comparison per block in the searches that follow.
int32_t ism2FileFindString(Ism2Image image, const char* text) {
  if (!text) return -1;
  const Ism2Block table = section(image, kIsm2SectionStrings);
  const size_t length = std::strlen(text);
  for (uint32_t i = 0, n = arrayCount(table, kListAt); i < n; ++i)
    if (stringIs(image, table.u32(kListAt + 4ull * i), text, length)) return static_cast<int32_t>(i);
  return -1;
}

// ---- Animation files ------------------------------------------------------------------------------

Ism2Block ism2FileGetAnimationList(Ism2Image image) { return section(image, kIsm2SectionAnimations); }
float ism2FileGetAnimStartFrame(Ism2Image image) { return ism2FileGetAnimationList(image).f32(16); }
float ism2FileGetAnimEndFrame(Ism2Image image) { return ism2FileGetAnimationList(image).f32(20); }
float ism2FileGetAnimRate(Ism2Image image) { return ism2FileGetAnimationList(image).f32(24); }

// Counts entries of whatever kind, while ism2FileGetChannel filters by kind, so an index below
// this count can still give a null channel. The curve count below behaves the same way.
uint32_t ism2FileGetChannelCount(Ism2Image image) { return arrayCount(ism2FileGetAnimationList(image), kAnimAt); }
Ism2Block ism2FileGetChannel(Ism2Image image, uint32_t i) {
  return ism2AnimationListGetChannel(ism2FileGetAnimationList(image), i);
}
uint32_t ism2FileGetCurveCount(Ism2Image image, uint32_t channel) {
  return arrayCount(ism2FileGetChannel(image, channel), kChannelAt);
}
Ism2Block ism2FileGetCurve(Ism2Image image, uint32_t channel, uint32_t j) {
  return ism2ChannelGetCurve(ism2FileGetChannel(image, channel), j);
}
Ism2Block ism2AnimationListGetChannel(Ism2Block list, uint32_t i) {
  return ofKind(entry(list, kAnimAt, i), kIsm2KindChannel);
}
Ism2Block ism2ChannelGetCurve(Ism2Block channel, uint32_t i) {
  return ofKind(entry(channel, kChannelAt, i), kIsm2KindCurve);
}

Ism2Block ism2CurveGetKeyArray(Ism2Block curve, uint32_t i) {
  // A lone key array is stored inline at +64, where curves with several arrays have their offset
  // array. Following the inline array's first word as an offset would lead to an unrelated place.
  // The 32 bytes tested are the array's fixed part, the same size ism2DataArrayGetData asks for.
  if (curve.count() == 1) {
    if (i != 0 || !curve.has(kCurveAt, 32)) return none(curve);
    return Ism2Block{curve.image, curve.offset + kCurveAt};
  }
  return entry(curve, kCurveAt, i);
}

// The offset at +16 of a channel is relative to the model's image, not the animation's, so it has
// a meaning only together with the model the channel was bound to.
Ism2Block ism2ChannelGetTarget(Ism2Image model, Ism2Block channel) {
  // Only blocks lie past the header and section table (a target from another model would not).
  const uint32_t offset = channel.u32(16);
  // The section count comes from +20 of the header and each table entry takes 8 bytes: with 3
  // sections, targets start no earlier than 24 bytes past the header. An unbound channel holds 0
  // and falls below that limit too.
  uint32_t sections = 0;
  if (ism2FileIsPrepared(model)) std::memcpy(&sections, model.data + 20, 4);
  if (offset < kIsm2HeaderSize + 8ull * sections) return none(model);
  const Ism2Block target = ism2BlockAt(model, offset);
  const uint32_t kind = target.kind();
  return isNode(target) || kind == kIsm2KindMaterial || kind == kIsm2KindEffect ? target : none(model);
}

namespace {

// The two images number their strings independently. A channel's name therefore goes from its
// index in the animation to text, then to the model's index for that text, and nodes, materials
// and effects are searched by that number.
bool bindChannels(Ism2Image model, Ism2Image animation, bool nodesOnly) {
  const Ism2Block list = ism2FileGetAnimationList(animation);
  const Ism2Block nodes = section(model, kIsm2SectionNodes);
  // A missing node section stops only the nodes-only bind; the full one can still find materials
  // and effects. False means no channel was tried, while true does not say that any channel found
  // a target.
  if (!list || !ism2FileIsPrepared(model) || (nodesOnly && !nodes)) return false;
  const Ism2Block materials = section(model, kIsm2SectionMaterials);
  const Ism2Block effects = section(model, kIsm2SectionEffects);
  for (uint32_t i = 0, n = arrayCount(list, kAnimAt); i < n; ++i) {
    const Ism2Block channel = ism2AnimationListGetChannel(list, i);
    // The full bind leaves channels that already hold a target alone, so running it again does not
    // raise their node counts a second time. The nodes-only bind visits bound channels as well and
    // replaces the target when the name is found.
    if (!channel || (!nodesOnly && channel.u32(16) != 0)) continue;
    // A name the model lacks binds nothing (string 0 is an ordinary string, not "none").
    const int32_t name = ism2FileFindString(model, ism2FileGetString(animation, channel.u32(12)));
    if (name < 0) continue;
    const uint32_t key = static_cast<uint32_t>(name);
    uint32_t target = 0;
    if (const Ism2Block node = ism2NodeListFindNode(nodes, key)) {
      target = node.offset;
      // The word at +48 of a node is a use count, raised once for each channel that finds the node
      // here and lowered by ism2AnimationListUnbind.
      node.setU32(48, node.u32(48) + 1);
    }
    if (!nodesOnly) {
      // The order of these searches sets the priority when a name is shared: a material replaces a
      // node as target, and an effect replaces both.
      if (const Ism2Block material = ism2MaterialListFindMaterial(materials, key)) target = material.offset;
      if (const Ism2Block effect = ism2EffectListFindEffect(effects, key)) target = effect.offset;
    }
    // Zero means that no search succeeded; the channel then keeps the word it had.
    if (target != 0) channel.setU32(16, target);
  }
  return true;
}

}  // namespace

bool ism2FileBindAnimation(Ism2Image model, Ism2Image animation) { return bindChannels(model, animation, false); }
bool ism2FileBindAnimationNodes(Ism2Image model, Ism2Image animation) { return bindChannels(model, animation, true); }

// Must be given the model the list was bound to, because the stored offsets are resolved in it to
// find the nodes whose use counts go down. True is returned even when no channel was bound.
bool ism2AnimationListUnbind(Ism2Image model, Ism2Block list) {
  if (!list) return false;
  for (uint32_t i = 0, n = arrayCount(list, kAnimAt); i < n; ++i) {
    const Ism2Block channel = ism2AnimationListGetChannel(list, i);
    // Unbound channels are skipped, so unbinding the same list twice does not lower a node's count
    // twice.
    if (!channel || channel.u32(16) == 0) continue;
    const Ism2Block target = ism2ChannelGetTarget(model, channel);
    // The test for a positive count keeps the unsigned value from wrapping to 4294967295.
    if (isNode(target) && target.u32(48) > 0) target.setU32(48, target.u32(48) - 1);
    // Cleared even when the target cannot be resolved, since the full bind passes over channels
    // with a nonzero word here.
    channel.setU32(16, 0);
  }
  return true;
}

bool ism2FileUnbindAnimation(Ism2Image model, Ism2Image animation) {
  return ism2AnimationListUnbind(model, ism2FileGetAnimationList(animation));
}

// ---- Nodes ----------------------------------------------------------------------------------------

uint32_t ism2FileGetNodeCount(Ism2Image image) { return arrayCount(section(image, kIsm2SectionNodes), kNodeListAt); }
Ism2Block ism2FileGetNode(Ism2Image image, uint32_t i) {
  return ism2NodeListGetNode(section(image, kIsm2SectionNodes), i);
}
uint32_t ism2FileGetNodeIndex(Ism2Image image, Ism2Block node) {
  return ism2NodeListFindIndex(section(image, kIsm2SectionNodes), node);
}
// Goes by the attachment count stored at +40, without cutting it to the children present as
// ism2NodeGetAttachmentCount does.
uint32_t ism2FileCountAttachedNodes(Ism2Image image) {
  const Ism2Block list = section(image, kIsm2SectionNodes);
  uint32_t count = 0;
  for (uint32_t i = 0, n = arrayCount(list, kNodeListAt); i < n; ++i) {
    const Ism2Block node = entry(list, kNodeListAt, i);
    if (isNode(node) && node.u32(40) != 0) ++count;
  }
  return count;
}

uint32_t ism2BlockGetCount(Ism2Block block) {
  // Every counted thing takes at least a byte, so a count never exceeds what follows the block.
  const uint32_t n = block.count();
  // In an image of 1200 bytes, a block at 1000 can report at most 200, so a stored count of 5000
  // comes out as 200. This limits loops; it does not promise that each entry exists.
  const uint64_t room = block ? block.image.size - block.offset : 0;
  return n <= room ? n : static_cast<uint32_t>(room);
}
Ism2Block ism2BlockGetEntry(Ism2Block block, uint32_t i) { return entry(block, kListAt, i); }

Ism2Block ism2NodeListGetNode(Ism2Block list, uint32_t i) { return entry(list, kNodeListAt, i); }

// The name is an index into the string table of the same image, as ism2FileFindString returns it;
// an index taken from an animation's table would match the wrong node.
Ism2Block ism2NodeListFindNode(Ism2Block list, uint32_t name) {
  for (uint32_t i = 0, n = arrayCount(list, kNodeListAt); i < n; ++i) {
    const Ism2Block node = entry(list, kNodeListAt, i);
    if (isNode(node) && node.u32(12) == name) return node;
  }
  return none(list);
}

// Compares the stored offsets without following them. Zero is both the index of the first node and
// the answer for a node not in the list, so callers need to know that the node belongs here.
uint32_t ism2NodeListFindIndex(Ism2Block list, Ism2Block node) {
  if (!node) return 0;
  for (uint32_t i = 0, n = arrayCount(list, kNodeListAt); i < n; ++i)
    if (list.u32(kNodeListAt + 4ull * i) == node.offset) return i;
  return 0;
}

// Records are placed by the index each node stores at +52, not by its position in the list.
// Parents are given in the same numbering, so a record's parent value selects the parent's record
// directly.
void ism2NodeListFillTransforms(Ism2Block list, Ism2NodeTransform* records, uint32_t capacity) {
  if (!records) return;
  for (uint32_t i = 0, n = arrayCount(list, kNodeListAt); i < n; ++i) {
    const Ism2Block node = entry(list, kNodeListAt, i);
    const uint32_t index = node.u32(52);
    // Skipped nodes leave their record as it was, so a caller with a smaller capacity gets the
    // nodes that fit and nothing is written past the end.
    if (!isNode(node) || index >= capacity) continue;
    // A fresh pose for each node, so that a node without a scale item gets 1, 1, 1 and not the
    // scale of the node before it.
    Pose pose;
    forEachTransformItem(
        node, [&](Ism2Block item) { pose.apply(item); }, [] {});
    Ism2NodeTransform& r = records[index];
    std::memcpy(r.translation, pose.translation, sizeof r.translation);
    std::memcpy(r.rotation, pose.rotation, sizeof r.rotation);
    std::memcpy(r.scale, pose.scale, sizeof r.scale);
    std::memcpy(r.orientation, pose.orientation, sizeof r.orientation);
    r.matrixSlot = node.i32(44);
    const Ism2Block parent = ism2NodeGetParent(node);
    // A parent of -1 marks a node at the top of the hierarchy.
    r.parent = parent ? parent.i32(52) : -1;
    r.kind = node.kind();
  }
}

// The link at +28 counts only when it leads to a node; anything else reads as no parent, which is
// how the transform records recognise a root.
Ism2Block ism2NodeGetParent(Ism2Block node) {
  const Ism2Block parent = ism2BlockFollow(node, 28);
  return isNode(parent) ? parent : none(node);
}

// A nonzero word at +32 says that child 0 is the list of child nodes. The same word moves the
// attachments up by one place in firstAttachment.
Ism2Block ism2NodeGetChildList(Ism2Block node) {
  return isNode(node) && node.u32(32) != 0 ? entry(node, kNodeAt, 0) : none(node);
}

// Returns the first transform list only, whereas ism2NodeGetLocalMatrix and the transform records
// go through all of a node's lists.
Ism2Block ism2NodeGetTransformList(Ism2Block node) {
  for (uint32_t i = 0, n = arrayCount(node, kNodeAt); i < n; ++i) {
    const Ism2Block list = entry(node, kNodeAt, i);
    if (list.kind() == kIsm2KindTransformList) return list;
  }
  return none(node);
}

// Searches from the end so that the result agrees with Pose::apply, where the last item of a kind
// within a list decides.
Ism2Block ism2TransformListFindItem(Ism2Block list, uint32_t itemKind) {
  for (uint32_t i = arrayCount(list, kListAt); i-- > 0;) {
    const Ism2Block item = entry(list, kListAt, i);
    if (item && item.kind() == itemKind) return item;
  }
  return none(list);
}

// On false nothing is written, so a caller wanting a default puts it into out beforehand. The same
// holds for the scale below.
bool ism2NodeGetTranslation(Ism2Block node, float out[3]) {
  const Ism2Block item = ism2TransformListFindItem(ism2NodeGetTransformList(node), kIsm2ItemTranslation);
  if (!item || !out) return false;
  for (int k = 0; k < 3; ++k) out[k] = item.f32(8 + 4 * k);
  return true;
}

bool ism2NodeGetScale(Ism2Block node, float out[3]) {
  const Ism2Block item = ism2TransformListFindItem(ism2NodeGetTransformList(node), kIsm2ItemScale);
  if (!item || !out) return false;
  for (int k = 0; k < 3; ++k) out[k] = item.f32(8 + 4 * k);
  return true;
}

// Needs an item for each of the three axes. The angles are collected locally first, so a node with
// X and Y but no Z returns false and leaves out untouched. Values are in degrees as stored.
bool ism2NodeGetRotation(Ism2Block node, float out[3]) {
  const Ism2Block list = ism2NodeGetTransformList(node);
  float angles[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const Ism2Block item = ism2TransformListFindItem(list, kIsm2ItemRotateX + k);
    if (!item) return false;
    angles[k] = item.f32(20);
  }
  if (!out) return false;
  std::memcpy(out, angles, sizeof angles);
  return true;
}

// After each transform list the matrix is rebuilt from the pose so far, so the last list writes
// the final result and includes items carried over from earlier ones. Without a transform list,
// out keeps what the caller put there and the result is still true.
bool ism2NodeGetLocalMatrix(Ism2Block node, Matrix44* out) {
  if (!node || !out) return false;
  Pose p;
  forEachTransformItem(
      node, [&](Ism2Block item) { p.apply(item); },
      [&] {
        // M = S x R(orientation) x R(rotation) x T: scaled, turned by the orientation, then by the
        // rotation, then moved.
        Matrix44 scale, orient, rotate, translate, m;
        mtxScaling(&scale, Vector3{p.scale[0], p.scale[1], p.scale[2]});
        mtxRotationXYZ(&orient,
                       Vector3{p.orientation[0] * kIsm2AccessDegrees, p.orientation[1] * kIsm2AccessDegrees, p.orientation[2] * kIsm2AccessDegrees});
        mtxRotationXYZ(&rotate, Vector3{p.rotation[0] * kIsm2AccessDegrees, p.rotation[1] * kIsm2AccessDegrees, p.rotation[2] * kIsm2AccessDegrees});
        translate.SetTranslation(Vector3{p.translation[0], p.translation[1], p.translation[2]});
        // The order of the products matters. With scale 2 and a move of 5 along x, a point at x =
        // 1 lands at 1 * 2 + 5 = 7; moving before scaling would put it at 12.
        multiply(scale, orient, &m);
        multiply(m, rotate, &m);
        multiply(m, translate, out);
      });
  return true;
}

namespace {

// Where a node's attachments start among its children.
uint64_t firstAttachment(Ism2Block node) { return (node.u32(32) != 0 ? 1u : 0u) + static_cast<uint64_t>(node.u32(36)); }
// A stored count of children from `first` on, cut to the children the block holds.
uint32_t clampCount(uint32_t stored, uint64_t first, uint32_t children) {
  // A stored count of 10 starting at child 3 of a block with 5 children gives 2. A start at or
  // past the end gives 0, and testing that first keeps the subtraction from wrapping.
  return first < children ? static_cast<uint32_t>(std::min<uint64_t>(stored, children - first)) : 0;
}

}  // namespace

uint32_t ism2NodeGetAttachmentCount(Ism2Block node) {
  // A node's children come in a fixed order: the optional child list, then as many blocks as +36
  // says, then the attachments counted at +40. With a child list and 2 at +36, attachments start
  // at child 3.
  return isNode(node) ? clampCount(node.u32(40), firstAttachment(node), arrayCount(node, kNodeAt)) : 0;
}

Ism2Block ism2NodeGetAttachment(Ism2Block node, uint32_t i) {
  if (i >= ism2NodeGetAttachmentCount(node)) return none(node);
  return entry(node, kNodeAt, firstAttachment(node) + i);
}

Ism2Block ism2NodeFindMeshRef(Ism2Block node) {
  for (uint32_t i = 0, n = ism2NodeGetAttachmentCount(node); i < n; ++i) {
    const Ism2Block a = ism2NodeGetAttachment(node, i);
    if (a.kind() == kIsm2KindMeshRef) return a;
  }
  return none(node);
}

Ism2Block ism2NodeFindSkinnedMeshRef(Ism2Block node) {
  for (uint32_t i = 0, n = ism2NodeGetAttachmentCount(node); i < n; ++i) {
    const Ism2Block a = ism2NodeGetAttachment(node, i);
    if (a.kind() == kIsm2KindSkinnedMeshRef) return a;
  }
  return none(node);
}

// ---- Attachments and material bindings -------------------------------------------------------------

Ism2Block ism2MeshRefGetMesh(Ism2Block attachment) {
  // Follows the direct link at +16. ism2FileFindMeshOfRef reaches a mesh without that link, by
  // searching the mesh section for the key at +12.
  return attachment.kind() == kIsm2KindMeshRef ? ofKind(ism2BlockFollow(attachment, 16), kIsm2KindMesh)
                                               : none(attachment);
}
Ism2Block ism2SkinnedMeshRefGetSkin(Ism2Block attachment) {
  return attachment.kind() == kIsm2KindSkinnedMeshRef ? ofKind(ism2BlockFollow(attachment, 16), kIsm2KindSkin)
                                                      : none(attachment);
}
Ism2Block ism2LightRefGetLight(Ism2Block attachment) {
  return attachment.kind() == kIsm2KindLightRef ? ofKind(ism2BlockFollow(attachment, 16), kIsm2KindLight)
                                                : none(attachment);
}

// Turns the light number at +12 into the link at +16 that ism2LightRefGetLight follows, so it has
// to run before that getter can rely on the link. The number is a position in the light list, not
// a key, and one that gives no light leaves the link unchanged.
void ism2LightRefResolve(Ism2Image image, Ism2Block attachment) {
  if (attachment.kind() != kIsm2KindLightRef) return;
  const Ism2Block light = ism2LightListGetLight(section(image, kIsm2SectionLights), attachment.u32(12));
  if (light) attachment.setU32(16, light.offset);
}

Ism2Block ism2MeshRefGetBinding(Ism2Block attachment, uint32_t i) {
  return ofKind(entry(attachment, kMeshRefAt, i), kIsm2KindMaterialBinding);
}
Ism2Block ism2SkinnedMeshRefGetBinding(Ism2Block attachment, uint32_t i) {
  return ofKind(entry(attachment, kSkinnedRefAt, i), kIsm2KindMaterialBinding);
}
// The key is the word at +12 of the binding, and the last binding with it wins. Plain and skinned
// references differ only in where their binding array starts, +20 or +24, so each needs its own
// function.
Ism2Block ism2MeshRefFindBinding(Ism2Block attachment, uint32_t key) {
  return findLast(attachment, kMeshRefAt, kIsm2KindMaterialBinding, 12, key);
}
Ism2Block ism2SkinnedMeshRefFindBinding(Ism2Block attachment, uint32_t key) {
  return findLast(attachment, kSkinnedRefAt, kIsm2KindMaterialBinding, 12, key);
}
Ism2Block ism2BindingGetMaterial(Ism2Block binding) {
  return binding.kind() == kIsm2KindMaterialBinding ? ofKind(ism2BlockFollow(binding, 20), kIsm2KindMaterial)
                                                    : none(binding);
}
uint32_t ism2BindingGetMaterialWord(uint32_t flag, Ism2Block binding) {
  return flag != 0 ? ism2BindingGetMaterial(binding).u32(16) : 0;
}
Ism2Block ism2BindingGetInputList(Ism2Block binding, uint32_t i) { return entry(binding, kBindingAt, i); }

Ism2Block ism2InputListGetRecord(Ism2Block list, uint32_t i) {
  // Records lie inline from +12, 16 bytes each, with no offset array between: record 2 starts at
  // 12 + 32 = 44. Both the stored count and the image bounds are tested, since the count alone
  // does not prove that the bytes exist.
  if (i >= list.count() || !list.has(12 + 16ull * i, 16)) return none(list);
  return Ism2Block{list.image, static_cast<uint32_t>(list.offset + 12 + 16ull * i)};
}

// ---- Meshes, streams and shapes ---------------------------------------------------------------------

uint32_t ism2FileGetMeshCount(Ism2Image image) { return arrayCount(section(image, kIsm2SectionMeshes), kListAt); }
Ism2Block ism2FileGetMesh(Ism2Image image, uint32_t i) {
  return ism2MeshListGetMesh(section(image, kIsm2SectionMeshes), i);
}
Ism2Block ism2FileFindMesh(Ism2Image image, uint32_t key) {
  return ism2MeshListFindMesh(section(image, kIsm2SectionMeshes), key);
}
Ism2Block ism2FileFindMeshOfRef(Ism2Image image, Ism2Block attachment) {
  return attachment ? ism2FileFindMesh(image, attachment.u32(12)) : none(image);
}
uint32_t ism2FileGetMeshStreamCount(Ism2Image image, uint32_t mesh) {
  return ism2MeshGetStreamCount(ism2FileGetMesh(image, mesh));
}
uint32_t ism2FileGetMeshShapeCount(Ism2Image image, uint32_t mesh) {
  return ism2MeshGetShapeCount(ism2FileGetMesh(image, mesh));
}
Ism2Block ism2FileGetMeshShape(Ism2Image image, uint32_t mesh, uint32_t shape) {
  return ism2MeshGetShape(ism2FileGetMesh(image, mesh), shape);
}
uint32_t ism2FileGetShapeIndexCount(Ism2Image image, uint32_t mesh, uint32_t shape) {
  return ism2ShapeGetIndexCount(ism2FileGetMeshShape(image, mesh, shape));
}
bool ism2FileGetMeshBounds(Ism2Image image, uint32_t mesh, float min[3], float max[3]) {
  return ism2MeshGetBounds(ism2FileGetMesh(image, mesh), min, max);
}
bool ism2FileGetShapeBounds(Ism2Image image, uint32_t mesh, uint32_t shape, float min[3], float max[3]) {
  return ism2ShapeGetBounds(ism2FileGetMeshShape(image, mesh, shape), min, max);
}

namespace {

// The three indices of triangle t, or false when the triangle is not whole.
bool triangleIndices(Ism2Block shape, uint32_t t, uint32_t out[3]) {
  const Ism2Block ib = ism2ShapeGetIndexBuffer(shape);
  // Only whole triangles count: with 8 indices, triangle 1 ends at index 6 and passes, while
  // triangle 2 would need 9. The 64-bit product keeps a large t from wrapping into range.
  if (!ib || 3ull * t + 3 > ib.u32(8)) return false;
  const uint32_t type = ib.u32(12);
  if (type != kIsm2TypeU16 && type != kIsm2TypeU32) {
    // Any other index type gives vertex 0 three times and counts as success, without touching the
    // index data.
    out[0] = out[1] = out[2] = 0;
    return true;
  }
  const uint8_t* data = ism2IndexBufferGetData(ib);
  if (!data) return false;
  // The data pointer was given out only because all indices of the buffer fit in the image, and
  // the triangle lies within their count, so these reads need no further test.
  for (int k = 0; k < 3; ++k) {
    if (type == kIsm2TypeU16) {
      uint16_t v;
      std::memcpy(&v, data + 2 * (3ull * t + k), 2);
      out[k] = v;
    } else {
      std::memcpy(&out[k], data + 4 * (3ull * t + k), 4);
    }
  }
  return true;
}

// Finds triangle t of the shape and the attribute with `semantic` in the mesh's vertex stream of
// kind 1, set 0; `at` receives where each vertex's attribute lies.
bool triangleAttribute(Ism2Image image, uint32_t mesh, uint32_t shape, uint32_t t, uint32_t semantic,
                       Ism2Block* attribute, uint64_t at[3]) {
  const Ism2Block m = ism2FileGetMesh(image, mesh);
  const Ism2Block s = ism2MeshGetShape(m, shape);
  uint32_t index[3];
  if (!s || !triangleIndices(s, t, index)) return false;
  const Ism2Block stream = ism2MeshFindStream(m, kIsm2StreamVertexData, 0);
  *attribute = ism2StreamFindAttribute(stream, semantic);
  if (!*attribute) return false;
  // Each position is the start of the data, plus index times the stream's stride, plus the
  // attribute's place within the vertex: start 1000, index 3, stride 32 and place 12 give 1108.
  // These positions are not tested here, so callers compare them with the image size before
  // reading.
  for (int k = 0; k < 3; ++k)
    at[k] = static_cast<uint64_t>(attribute->u32(20)) + static_cast<uint64_t>(index[k]) * stream.u32(20) +
            attribute->u32(16);
  return true;
}

}  // namespace

bool ism2FileGetTrianglePositions(Ism2Image image, uint32_t mesh, uint32_t shape, uint32_t t, float out[9]) {
  Ism2Block attribute;
  uint64_t at[3];
  if (!out || !triangleAttribute(image, mesh, shape, t, kIsm2SemanticPosition, &attribute, at)) return false;
  // Collected locally, so out changes only when all three vertices could be read.
  float v[9];
  for (int k = 0; k < 3; ++k)
    if (!readFloats(image, at[k], 3, v + 3 * k)) return false;
  std::memcpy(out, v, sizeof v);
  return true;
}

bool ism2FileGetTriangleColours(Ism2Image image, uint32_t mesh, uint32_t shape, uint32_t t, float out[12]) {
  Ism2Block attribute;
  uint64_t at[3];
  if (!out || !triangleAttribute(image, mesh, shape, t, kIsm2SemanticColour, &attribute, at)) return false;
  const uint32_t type = attribute.u32(8);
  // A colour in any other value type returns true but leaves out unwritten, so callers preset the
  // colours they want in that case.
  if (type != kIsm2TypeU8 && type != kIsm2TypeU8b && type != kIsm2TypeF32 && type != kIsm2TypeHalf) return true;
  const uint32_t size = ism2ValueSize(type);
  float v[12];
  for (int k = 0; k < 3; ++k) {
    // Four components are read per vertex, so the room needed is 4 bytes for byte colours, 8 for
    // halves and 16 for floats.
    if (at[k] > image.size || 4ull * size > image.size - at[k]) return false;
    const uint8_t* p = image.data + at[k];
    for (int c = 0; c < 4; ++c, p += size) {
      if (size == 1) {
        // Bytes are scaled from 0..255 to 0..1, so 51 becomes 0.2; halves and floats are taken as
        // they are.
        v[4 * k + c] = *p / 255.0f;
      } else if (size == 2) {
        uint16_t h;
        std::memcpy(&h, p, 2);
        v[4 * k + c] = ism2HalfToFloat(h);
      } else {
        std::memcpy(&v[4 * k + c], p, 4);
      }
    }
  }
  std::memcpy(out, v, sizeof v);
  return true;
}

Ism2Block ism2MeshListGetMesh(Ism2Block list, uint32_t i) { return ofKind(entry(list, kListAt, i), kIsm2KindMesh); }
Ism2Block ism2MeshListFindMesh(Ism2Block list, uint32_t key) {
  return findFirst(list, kListAt, kIsm2KindMesh, 12, key);
}

uint32_t ism2MeshGetStreamCount(Ism2Block mesh) {
  // A mesh's child array holds its streams first, counted at +24, and then its shapes, counted at
  // +28: with 2 streams and 3 shapes, the shapes are children 2 to 4. Both counts are cut to the
  // children present.
  return mesh.kind() == kIsm2KindMesh ? clampCount(mesh.u32(24), 0, arrayCount(mesh, kMeshAt)) : 0;
}
Ism2Block ism2MeshGetStream(Ism2Block mesh, uint32_t i) {
  if (i >= ism2MeshGetStreamCount(mesh)) return none(mesh);
  return ofKind(entry(mesh, kMeshAt, i), kIsm2KindVertexStream);
}
Ism2Block ism2MeshFindStream(Ism2Block mesh, uint32_t streamKind, uint32_t set) {
  for (uint32_t i = ism2MeshGetStreamCount(mesh); i-- > 0;) {
    const Ism2Block s = ism2MeshGetStream(mesh, i);
    // Only the low 16 bits of the word at +24 are the set number; without the mask, anything in
    // the upper half would make the comparison fail. The last matching stream wins.
    if (s && s.u32(12) == streamKind && (s.u32(24) & 0xFFFFu) == set) return s;
  }
  return none(mesh);
}
Ism2Block ism2MeshFindStreamBySet(Ism2Block mesh, uint32_t set) {
  for (uint32_t i = ism2MeshGetStreamCount(mesh); i-- > 0;) {
    const Ism2Block s = ism2MeshGetStream(mesh, i);
    if (s && (s.u32(24) & 0xFFFFu) == set) return s;
  }
  return none(mesh);
}

Ism2Block ism2StreamGetAttribute(Ism2Block stream, uint32_t i) {
  const Ism2Block a = entry(stream, kStreamAt, i);
  // Attributes are checked by size instead of kind; once this passes, the words up to +20 that the
  // callers use are inside the image.
  return a.has(0, 24) ? a : none(stream);
}
Ism2Block ism2StreamFindAttribute(Ism2Block stream, uint32_t semantic) {
  for (uint32_t i = arrayCount(stream, kStreamAt); i-- > 0;) {
    const Ism2Block a = ism2StreamGetAttribute(stream, i);
    if (a && a.u32(0) == semantic) return a;
  }
  return none(stream);
}

// Takes the data start from the first attribute, so a stream without attributes has no data. The
// size is vertex count times stride: 100 vertices of 32 bytes give 3200. The pointer leads into
// the image, so writes through it change the image, and byteSize is set only on success.
uint8_t* ism2StreamGetData(Ism2Block stream, uint32_t* byteSize) {
  const Ism2Block first = ism2StreamGetAttribute(stream, 0);
  if (!first) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(stream.u32(16)) * stream.u32(20);
  const uint64_t at = first.u32(20);
  if (at == 0 || at > stream.image.size || bytes > stream.image.size - at) return nullptr;
  if (byteSize) *byteSize = static_cast<uint32_t>(bytes);
  return stream.image.data + at;
}

uint8_t* ism2AttributeGetData(Ism2Block stream, Ism2Block attribute) {
  if (!stream || !attribute) return nullptr;
  const uint64_t vertices = stream.u32(16), components = attribute.u32(4);
  const uint64_t first = static_cast<uint64_t>(attribute.u32(20)) + attribute.u32(16);
  const uint64_t size = stream.image.size;
  if (first == 0 || first > size) return nullptr;
  // With no vertices or no components there is nothing to measure, and only the start has to lie
  // in the image.
  if (vertices > 0 && components > 0) {
    const uint64_t stride = attribute.u32(12);
    // Dividing avoids a product that could overflow and guarantees that `last` stays within the
    // image for the next subtraction. With size 1000, start 100 and stride 32, up to 29 vertices
    // pass: the last starts at 996 and still has room for one float. Only its components must fit,
    // not a full stride.
    if (stride != 0 && vertices - 1 > (size - first) / stride) return nullptr;
    const uint64_t last = first + (vertices - 1) * stride;
    if (components * ism2ValueSize(attribute.u32(8)) > size - last) return nullptr;
  }
  return stream.image.data + first;
}

uint32_t ism2MeshGetShapeCount(Ism2Block mesh) {
  return mesh.kind() == kIsm2KindMesh ? clampCount(mesh.u32(28), mesh.u32(24), arrayCount(mesh, kMeshAt)) : 0;
}
Ism2Block ism2MeshGetShape(Ism2Block mesh, uint32_t i) {
  if (i >= ism2MeshGetShapeCount(mesh)) return none(mesh);
  return ofKind(entry(mesh, kMeshAt, static_cast<uint64_t>(ism2MeshGetStreamCount(mesh)) + i), kIsm2KindShape);
}
Ism2Block ism2ShapeGetBinding(Ism2Block shape) {
  return shape.kind() == kIsm2KindShape ? ofKind(ism2BlockFollow(shape, 16), kIsm2KindMaterialBinding) : none(shape);
}
Ism2Block ism2ShapeGetIndexBuffer(Ism2Block shape) {
  // The index buffer is expected as child 0 of the shape; bounds are searched for among all the
  // children.
  return shape.kind() == kIsm2KindShape ? ofKind(entry(shape, kShapeAt, 0), kIsm2KindIndexBuffer) : none(shape);
}
uint32_t ism2ShapeGetIndexCount(Ism2Block shape) { return ism2ShapeGetIndexBuffer(shape).u32(8); }

namespace {

// Uses the first bounds block whose 48 bytes are inside the image and passes over shorter ones.
// The corners are three floats at +16 and three at +32. Either output may be null when only one
// corner is wanted, and false leaves both unwritten.
bool firstBounds(Ism2Block block, uint32_t at, float min[3], float max[3]) {
  for (uint32_t i = 0, n = arrayCount(block, at); i < n; ++i) {
    const Ism2Block b = entry(block, at, i);
    if (b.kind() != kIsm2KindBounds || !b.has(0, 48)) continue;
    for (int k = 0; k < 3; ++k) {
      if (min) min[k] = b.f32(16 + 4 * k);
      if (max) max[k] = b.f32(32 + 4 * k);
    }
    return true;
  }
  return false;
}

}  // namespace

bool ism2MeshGetBounds(Ism2Block mesh, float min[3], float max[3]) {
  return mesh.kind() == kIsm2KindMesh && firstBounds(mesh, kMeshAt, min, max);
}
bool ism2ShapeGetBounds(Ism2Block shape, float min[3], float max[3]) {
  return shape.kind() == kIsm2KindShape && firstBounds(shape, kShapeAt, min, max);
}
bool ism2MeshGetShapeBounds(Ism2Block mesh, uint32_t shape, float min[3], float max[3]) {
  return ism2ShapeGetBounds(ism2MeshGetShape(mesh, shape), min, max);
}

namespace {

uint8_t* alignedData(Ism2Block block, uint32_t headerSize, uint32_t count, uint32_t type, uint32_t alignment,
                     uint32_t* byteSize) {
  if (!block) return nullptr;
  // The data follows the header at the next aligned image offset: a block at 1000 with a 20-byte
  // header and alignment 16 has its data at 1024, not 1020. The alignment applies to the position
  // in the image, not to the memory address.
  const uint64_t at = ism2AlignUp(static_cast<uint64_t>(block.offset) + headerSize, alignment);
  const uint64_t bytes = static_cast<uint64_t>(count) * ism2ValueSize(type);
  if (at > block.image.size || bytes > block.image.size - at) return nullptr;
  if (byteSize) *byteSize = static_cast<uint32_t>(bytes);
  return block.image.data + at;
}

}  // namespace

uint8_t* ism2IndexBufferGetData(Ism2Block ib, uint32_t* byteSize) {
  if (ib.kind() != kIsm2KindIndexBuffer) return nullptr;
  // The fixed part is 20 bytes, with the index count at +8, the value type at +12 and the
  // alignment at +16. Data arrays below have a longer one and keep type and alignment elsewhere,
  // so the two must not be mixed up.
  return alignedData(ib, 20, ib.u32(8), ib.u32(12), ib.u32(16), byteSize);
}

uint8_t* ism2DataArrayGetData(Ism2Block array, uint32_t* byteSize) {
  // No kind is tested here, only that the fixed part is present, so the caller must already know
  // that the block is a data array.
  if (!array.has(0, 32)) return nullptr;
  return alignedData(array, 32, array.u32(8), array.u32(16), array.u32(24), byteSize);
}

// ---- Skins ----------------------------------------------------------------------------------------

uint32_t ism2FileGetSkinCount(Ism2Image image) { return arrayCount(section(image, kIsm2SectionSkins), kSkinListAt); }
Ism2Block ism2FileFindSkin(Ism2Image image, uint32_t key) {
  return ism2SkinListFindSkin(section(image, kIsm2SectionSkins), key);
}
Ism2Block ism2FileFindSkinOfRef(Ism2Image image, Ism2Block attachment) {
  return attachment ? ism2FileFindSkin(image, attachment.u32(12)) : none(image);
}
Ism2Block ism2FileGetSkinMeshOfRef(Ism2Image image, Ism2Block attachment) {
  // Goes from the reference's key to the skin, to its first part, to that part's mesh. A break at
  // any step ends in a null block, and meshes of further parts are not considered.
  return ism2SkinPartGetMesh(ofKind(entry(ism2FileFindSkinOfRef(image, attachment), kSkinAt, 0), kIsm2KindSkinPart));
}
const uint8_t* ism2FileGetBindMatrices(Ism2Image image, uint32_t skinKey, uint32_t* matrixCount) {
  return ism2SkinGetBindMatrices(ism2FileFindSkin(image, skinKey), matrixCount);
}
Ism2Block ism2SkinListGetSkin(Ism2Block list, uint32_t i) { return ofKind(entry(list, kSkinListAt, i), kIsm2KindSkin); }
Ism2Block ism2SkinListFindSkin(Ism2Block list, uint32_t key) {
  return findFirst(list, kSkinListAt, kIsm2KindSkin, 12, key);
}
Ism2Block ism2SkinPartGetMesh(Ism2Block part) {
  return part.kind() == kIsm2KindSkinPart ? ofKind(ism2BlockFollow(part, 16), kIsm2KindMesh) : none(part);
}

const uint8_t* ism2SkinGetBindMatrices(Ism2Block skin, uint32_t* matrixCount) {
  if (skin.kind() != kIsm2KindSkin) return nullptr;
  for (uint32_t i = 0, parts = arrayCount(skin, kSkinAt); i < parts; ++i) {
    const Ism2Block part = ofKind(entry(skin, kSkinAt, i), kIsm2KindSkinPart);
    for (uint32_t j = 0, arrays = arrayCount(part, kPartAt); j < arrays; ++j) {
      const Ism2Block array = entry(part, kPartAt, j);
      // Bind matrices are recognised by their layout: floats in groups of 16, one 4 x 4 matrix per
      // group.
      if (array.u32(16) != kIsm2TypeF32 || array.u32(20) != 16) continue;
      const uint8_t* data = ism2DataArrayGetData(array);
      // The array counts single values, so 320 values are 20 matrices. The search ends at the
      // first array of the right layout; if its data does not fit, null is returned and
      // matrixCount stays as it was.
      if (data && matrixCount) *matrixCount = array.u32(8) / 16;
      return data;
    }
  }
  return nullptr;
}

// ---- Materials and effects ----------------------------------------------------------------------------

uint32_t ism2FileGetMaterialCount(Ism2Image image) {
  return arrayCount(section(image, kIsm2SectionMaterials), kListAt);
}
Ism2Block ism2FileGetMaterial(Ism2Image image, uint32_t i) {
  return ism2MaterialListGetMaterial(section(image, kIsm2SectionMaterials), i);
}
Ism2Block ism2FileFindMaterial(Ism2Image image, uint32_t name) {
  return ism2MaterialListFindMaterial(section(image, kIsm2SectionMaterials), name);
}
Ism2Block ism2MaterialListGetMaterial(Ism2Block list, uint32_t i) {
  return ofKind(entry(list, kListAt, i), kIsm2KindMaterial);
}
Ism2Block ism2MaterialListFindMaterial(Ism2Block list, uint32_t name) {
  // Takes the first material of a name, while effects, textures and lights take the last. Swapping
  // the helpers would change which block is found when a key occurs twice.
  return findFirst(list, kListAt, kIsm2KindMaterial, 12, name);
}
Ism2Block ism2MaterialGetEffect(Ism2Block material) {
  return material.kind() == kIsm2KindMaterial ? ofKind(ism2BlockFollow(material, 24), kIsm2KindEffect) : none(material);
}
// Parameters sit three levels below the material, in sets, then groups, then params. Each getter
// filters by kind, so a wrong block at one level shows up as null there instead of being read as
// something else.
Ism2Block ism2MaterialGetSet(Ism2Block material, uint32_t i) {
  return ofKind(entry(material, kMaterialAt, i), kIsm2KindParamSet);
}
Ism2Block ism2ParamSetGetGroup(Ism2Block set, uint32_t i) {
  return ofKind(entry(set, kListAt, i), kIsm2KindParamGroup);
}
Ism2Block ism2ParamGroupGetParam(Ism2Block group, uint32_t i) {
  return ofKind(entry(group, kGroupAt, i), kIsm2KindParam);
}
uint32_t ism2ParamGetKind(Ism2Block param) { return param.u32(12); }
uint32_t ism2ParamGetValueCount(Ism2Block param) { return param.u32(16); }
Ism2Block ism2ParamGetChild(Ism2Block param, uint32_t i) { return entry(param, kParamAt, i); }
Ism2Block ism2ParamGetTexture(Ism2Block param) {
  // The word at +20 depends on the param's kind at +12: for 21 it leads to a texture, for 14 to a
  // nested group. The kind is tested first so that other params' words are not followed as
  // offsets.
  return param.kind() == kIsm2KindParam && param.u32(12) == 21 ? ofKind(ism2BlockFollow(param, 20), kIsm2KindTexture)
                                                               : none(param);
}
Ism2Block ism2ParamGetNestedGroup(Ism2Block param) {
  return param.kind() == kIsm2KindParam && param.u32(12) == 14 ? ofKind(ism2BlockFollow(param, 20), kIsm2KindParamGroup)
                                                               : none(param);
}

Ism2Block ism2FileGetEffect(Ism2Image image, uint32_t i) {
  // The entry comes back whatever its kind, unlike in ism2EffectListFindEffect. The binder list
  // and table getters below test for an effect themselves.
  return entry(section(image, kIsm2SectionEffects), kListAt, i);
}
Ism2Block ism2FileFindEffect(Ism2Image image, uint32_t name) {
  return ism2EffectListFindEffect(section(image, kIsm2SectionEffects), name);
}
Ism2Block ism2EffectListFindEffect(Ism2Block list, uint32_t name) {
  return findLast(list, kListAt, kIsm2KindEffect, 12, name);
}
uint32_t ism2EffectGetBinderListCount(Ism2Block effect) {
  // An effect stores a count and a first index for each range of its one child array: binder lists
  // at +36 and +40, tables at +28 and +32. With first index 4, count 6 and 8 children, only 4 can
  // be reached.
  return effect.kind() == kIsm2KindEffect ? clampCount(effect.u32(36), effect.u32(40), arrayCount(effect, kEffectAt))
                                          : 0;
}
Ism2Block ism2EffectGetBinderList(Ism2Block effect, uint32_t i) {
  if (i >= ism2EffectGetBinderListCount(effect)) return none(effect);
  return ofKind(entry(effect, kEffectAt, static_cast<uint64_t>(effect.u32(40)) + i), kIsm2KindBinderList);
}
uint32_t ism2EffectGetTableCount(Ism2Block effect) {
  return effect.kind() == kIsm2KindEffect ? clampCount(effect.u32(28), effect.u32(32), arrayCount(effect, kEffectAt))
                                          : 0;
}
Ism2Block ism2EffectGetTable(Ism2Block effect, uint32_t i) {
  if (i >= ism2EffectGetTableCount(effect)) return none(effect);
  return entry(effect, kEffectAt, static_cast<uint64_t>(effect.u32(32)) + i);
}
Ism2Block ism2EffectFindTable(Ism2Block effect, uint32_t key) {
  for (uint32_t i = ism2EffectGetTableCount(effect); i-- > 0;) {
    const Ism2Block table = ism2EffectGetTable(effect, i);
    if (table && table.u32(12) == key) return table;
  }
  return none(effect);
}
Ism2Block ism2BinderListGetBinder(Ism2Block list, uint32_t i) {
  const Ism2Block b = entry(list, kBinderListAt, i);
  // Only the 16 fixed bytes of a binder are tested here. The words after them are counted at +8,
  // and ism2BinderGetWord compares with that count before reading.
  return b.has(0, 16) ? b : none(list);
}
Ism2Block ism2BinderListFindBinder(Ism2Block list, uint32_t binderKind) {
  for (uint32_t i = arrayCount(list, kBinderListAt); i-- > 0;) {
    const Ism2Block b = ism2BinderListGetBinder(list, i);
    if (b && b.u32(0) == binderKind) return b;
  }
  return none(list);
}
// An index outside the count gives 0, which cannot be told from a stored 0.
uint32_t ism2BinderGetWord(Ism2Block binder, uint32_t i) { return i < binder.u32(8) ? binder.u32(16 + 4ull * i) : 0; }
Ism2Block ism2BinderGetGroup(Ism2Block binder, int32_t textureEntry) {
  if (!binder) return binder;
  uint32_t offset = 0;
  // A negative entry selects the binder's own group, whose offset is at +12, instead of one
  // belonging to a texture entry.
  if (textureEntry < 0) {
    offset = binder.u32(12);
  } else {
    // Texture entries take four words each and the third holds the group's offset: entry 1 uses
    // word 6, found at 16 + 24 = 40. The 64-bit index keeps a large entry number from wrapping
    // past the count test.
    const uint64_t word = 4ull * static_cast<uint32_t>(textureEntry) + 2;
    if (word >= binder.u32(8)) return none(binder);
    offset = binder.u32(16 + 4 * word);
  }
  return ofKind(ism2BlockAt(binder.image, offset), kIsm2KindParamGroup);
}

// ---- Textures --------------------------------------------------------------------------------------

uint32_t ism2FileGetTextureCount(Ism2Image image) { return arrayCount(section(image, kIsm2SectionTextures), kListAt); }
Ism2Block ism2FileGetTexture(Ism2Image image, uint32_t i) {
  return ofKind(entry(section(image, kIsm2SectionTextures), kListAt, i), kIsm2KindTexture);
}
const char* ism2FileGetTextureName(Ism2Image image, uint32_t i) {
  const Ism2Block record = ism2FileGetTexture(image, i);
  // A texture record names two strings: the file at +16, used here and in the search by file, and
  // the name at +8 that ism2FileFindTextureByName compares.
  return record ? ism2FileGetString(image, record.u32(16)) : nullptr;
}
Ism2Block ism2FileFindTexture(Ism2Image image, uint32_t key) {
  return ism2TextureListFindTexture(section(image, kIsm2SectionTextures), key);
}
Ism2Block ism2TextureListFindTexture(Ism2Block list, uint32_t key) {
  // Texture records keep their key at +4, where meshes, skins, materials, effects and lights have
  // theirs at +12.
  return findLast(list, kListAt, kIsm2KindTexture, 4, key);
}

Ism2Block ism2FileFindTextureByFile(Ism2Image image, const char* name) {
  if (!name) return none(image);
  for (uint32_t i = ism2FileGetTextureCount(image); i-- > 0;) {
    const Ism2Block record = ism2FileGetTexture(image, i);
    const char* file = ism2FileGetString(image, record.u32(16));
    if (!file) continue;
    const char* dot = std::strrchr(file, '.');
    // The stored name is cut at its last dot and only that many characters are compared. A stored
    // "wall.dds" has a stem of 4 and matches "wall" as well as "wall.png"; what follows those
    // characters in the given name is not looked at.
    const size_t stem = dot ? static_cast<size_t>(dot - file) : std::strlen(file);
    if (std::strncmp(file, name, stem) == 0) return record;
  }
  return none(image);
}

Ism2Block ism2FileFindTextureByName(Ism2Image image, const char* name) {
  if (!name) return none(image);
  const Ism2Block strings = section(image, kIsm2SectionStrings);
  // The string table and the length are fetched once, before the loop, so each record costs one
  // table read and usually a single byte comparison. Unlike the search by file, the whole name
  // must match.
  const uint32_t stringCount = arrayCount(strings, kListAt);
  const size_t length = std::strlen(name);
  for (uint32_t i = ism2FileGetTextureCount(image); i-- > 0;) {
    const Ism2Block record = ism2FileGetTexture(image, i);
    const uint32_t index = record.u32(8);
    if (index < stringCount && stringIs(image, strings.u32(kListAt + 4ull * index), name, length)) return record;
  }
  return none(image);
}

// The handle is written into the record at +24. Zero is ignored, so a handle already set cannot be
// cleared this way. The record is returned in either case, and the lookups by key, file or name
// below pass on their null block when they find none.
Ism2Block ism2FileSetTextureHandle(Ism2Block record, uint32_t handle) {
  if (record.kind() == kIsm2KindTexture && handle != 0) record.setU32(24, handle);
  return record;
}
Ism2Block ism2FileSetTextureHandleByKey(Ism2Image image, uint32_t key, uint32_t handle) {
  return ism2FileSetTextureHandle(ism2FileFindTexture(image, key), handle);
}
Ism2Block ism2FileSetTextureHandleByFile(Ism2Image image, const char* name, uint32_t handle) {
  return ism2FileSetTextureHandle(ism2FileFindTextureByFile(image, name), handle);
}
Ism2Block ism2FileSetTextureHandleByName(Ism2Image image, const char* name, uint32_t handle) {
  return ism2FileSetTextureHandle(ism2FileFindTextureByName(image, name), handle);
}

// ---- Lights ----------------------------------------------------------------------------------------

uint32_t ism2FileGetLightCount(Ism2Image image) { return arrayCount(section(image, kIsm2SectionLights), kListAt); }
Ism2Block ism2FileGetLight(Ism2Image image, uint32_t i) {
  return ism2LightListGetLight(section(image, kIsm2SectionLights), i);
}
Ism2Block ism2FileFindLight(Ism2Image image, uint32_t key) {
  return ism2LightListFindLight(section(image, kIsm2SectionLights), key);
}
Ism2Block ism2LightListGetLight(Ism2Block list, uint32_t i) { return ofKind(entry(list, kListAt, i), kIsm2KindLight); }
Ism2Block ism2LightListFindLight(Ism2Block list, uint32_t key) {
  return findLast(list, kListAt, kIsm2KindLight, 12, key);
}
Ism2Block ism2LightGetParam(Ism2Block light, uint32_t i) {
  const Ism2Block p = entry(light, kLightAt, i);
  // Light params are bare records of 16 fixed bytes followed by their values, so the size is
  // tested instead of a kind.
  return p.has(0, 16) ? p : none(light);
}
// Searches from the end, so the last param with the key decides. word8 and valueCount may be null
// and are written only on success.
const uint8_t* ism2LightFindParam(Ism2Block light, uint32_t key, uint32_t* word8, uint32_t* valueCount) {
  for (uint32_t i = arrayCount(light, kLightAt); i-- > 0;) {
    const Ism2Block p = ism2LightGetParam(light, i);
    if (!p || p.u32(0) != key) continue;
    const uint32_t m = p.u32(12);
    const uint8_t* values = p.bytes(16, 4ull * m);
    // When the values of the matching param do not fit in the image the search stops with null; an
    // earlier param with the same key is not used in its place.
    if (!values) return nullptr;
    if (word8) *word8 = p.u32(8);
    if (valueCount) *valueCount = m;
    return values;
  }
  return nullptr;
}
