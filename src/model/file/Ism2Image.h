#pragma once
// An ISM2 image (a model or animation file loaded whole) and the blocks inside it, with the header
// operations. Every block is reached through the 32-bit offset the file stores for it: a block is
// the image plus that offset, and every word read or written through it is checked against the
// image, so a damaged offset yields 0 or a null block, never a read outside. Field positions are
// those of the stored layout; after preparation (Ism2Prepare.h) every word is in the machine's order.

#include <cstddef>
#include <cstdint>
#include <cstring>

// The caller's bytes of one file. They are prepared in place and must stay where they are while any
// instance, animation or accessor result refers to them.
struct Ism2Image {
  uint8_t* data = nullptr;
  size_t size = 0;
};

// A block of an image: offset 0 is no block (it is the header).
struct Ism2Block {
  Ism2Image image;
  uint32_t offset = 0;

  explicit operator bool() const { return offset != 0; }
  bool operator==(const Ism2Block& other) const { return offset == other.offset && image.data == other.image.data; }

  // True when `count` bytes from +at lie inside the image.
  bool has(uint64_t at, uint64_t count) const {
    const uint64_t start = static_cast<uint64_t>(offset) + at;
    return offset != 0 && start <= image.size && count <= image.size - start;
  }
  // The word at +at, 0 when it does not lie inside the image.
  uint32_t u32(uint64_t at) const {
    uint32_t v = 0;
    if (has(at, 4)) std::memcpy(&v, image.data + offset + at, 4);
    return v;
  }
  int32_t i32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
  float f32(uint64_t at) const {
    const uint32_t bits = u32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // Writes the word at +at when it lies inside the image and differs from what is there.
  bool setU32(uint64_t at, uint32_t v) const {
    if (!has(at, 4)) return false;
    if (u32(at) != v) std::memcpy(image.data + offset + at, &v, 4);
    return true;
  }
  uint32_t kind() const { return u32(0); }
  uint32_t count() const { return u32(8); }
  // `count` bytes from +at, or null when they do not all lie inside the image.
  uint8_t* bytes(uint64_t at, uint64_t count) const { return has(at, count) ? image.data + offset + at : nullptr; }
};

// The block at `offset`: null for 0 or when not even its kind word lies inside the image.
Ism2Block ism2BlockAt(Ism2Image image, uint32_t offset);
// The block whose offset is stored in word +at of `block`.
Ism2Block ism2BlockFollow(Ism2Block block, uint32_t at);
// Entry i of an offset array of `count` words starting at +at; null when i >= count.
Ism2Block ism2BlockEntry(Ism2Block block, uint32_t at, uint32_t count, uint32_t i);

constexpr uint32_t kIsm2HeaderSize = 32;
constexpr uint8_t kIsm2FlagBigEndian = 1;
constexpr uint32_t kIsm2StateRelocated = 1;  // offsets checked
constexpr uint32_t kIsm2StatePrepared = 2;   // ready for the accessors

// Section kinds.
enum : uint32_t {
  kIsm2SectionNodes = 3,
  kIsm2SectionMeshes = 11,
  kIsm2SectionStrings = 33,
  kIsm2SectionTextures = 46,
  kIsm2SectionSkins = 50,
  kIsm2SectionAnimations = 52,
  kIsm2SectionMaterials = 97,
  kIsm2SectionEffects = 98,
  kIsm2SectionLights = 121,
};

// Block kinds.
enum : uint32_t {
  kIsm2KindNode = 4,
  kIsm2KindNodeAlt = 5,
  kIsm2KindMesh = 10,
  kIsm2KindMaterial = 13,
  kIsm2KindCurve = 15,
  kIsm2KindVariableList = 17,
  kIsm2KindLight = 22,
  kIsm2KindTexture = 45,
  kIsm2KindSkinPart = 48,
  kIsm2KindSkin = 49,
  kIsm2KindEffectTable = 57,
  kIsm2KindEffectState = 59,
  kIsm2KindIndexBuffer = 69,
  kIsm2KindShape = 70,
  kIsm2KindMaterialBinding = 75,
  kIsm2KindSkinnedMeshRef = 76,
  kIsm2KindMeshRef = 77,
  kIsm2KindChannel = 80,
  kIsm2KindVertexStream = 89,
  kIsm2KindTransformList = 91,
  kIsm2KindEffect = 99,
  kIsm2KindValueList = 100,
  kIsm2KindBinderList = 101,
  kIsm2KindParamGroup = 106,
  kIsm2KindParam = 107,
  kIsm2KindParamSet = 108,
  kIsm2KindVariableGroup = 109,
  kIsm2KindBounds = 110,
  kIsm2KindLightRef = 120,
};

// Transform item kinds.
enum : uint32_t {
  kIsm2ItemTranslation = 20,
  kIsm2ItemScale = 21,
  kIsm2ItemRotateX = 93,
  kIsm2ItemRotateY = 94,
  kIsm2ItemRotateZ = 95,
  kIsm2ItemOrientX = 103,
  kIsm2ItemOrientY = 104,
  kIsm2ItemOrientZ = 105,
  kIsm2ItemSpringFirst = 112,
  kIsm2ItemSpringLast = 126,
};

// Value types of vertex attributes, index buffers and data arrays.
enum : uint32_t {
  kIsm2TypeU8 = 2,
  kIsm2TypeU8b = 3,
  kIsm2TypeU16 = 5,
  kIsm2TypeU32 = 7,
  kIsm2TypeF32 = 12,
  kIsm2TypeHalf = 18,
};

// Attribute semantics and vertex-stream kinds.
enum : uint32_t {
  kIsm2SemanticPosition = 0,
  kIsm2SemanticColour = 3,
  kIsm2SemanticTexCoord = 8,
  kIsm2StreamVertexData = 1,
  kIsm2StreamTexCoords = 2,
  kIsm2StreamSecond = 3,
};

// Stored bytes of one value of a type (1 for the byte types, 2 for 16-bit ones, 4 for all others).
uint32_t ism2ValueSize(uint32_t valueType);
// Where aligned data starts: the first multiple of `alignment` at or after `position`, both counted
// from the image start; `position` itself for alignment 0.
uint64_t ism2AlignUp(uint64_t position, uint32_t alignment);

// ---- Header operations (any image, prepared or not) ------------------------------------------------

bool ism2FileIsIsm2(Ism2Image image);
// Accepted: version byte 0 is 1, or bytes 0..2 are 0, 1, 0.
bool ism2FileCheckVersion(Ism2Image image);
bool ism2FileTestFlags(Ism2Image image, uint8_t bits);
uint32_t ism2FileGetState(Ism2Image image);
bool ism2FileTestState(Ism2Image image, uint32_t bits);
void ism2FileSetState(Ism2Image image, uint32_t bits);
// True once ism2FilePrepare has succeeded on the image (state value 2).
inline bool ism2FileIsPrepared(Ism2Image image) { return ism2FileTestState(image, kIsm2StatePrepared); }

// The top block of the first section of that kind. Only a prepared image has sections to give.
Ism2Block ism2FileFindSection(Ism2Image image, uint32_t kind);
