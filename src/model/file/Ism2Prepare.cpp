#include "model/file/Ism2Prepare.h"

#include <algorithm>
#include <cinttypes>

#include "base/Log.h"
#include "model/file/Ism2PrepareInternal.h"

namespace ism2prep {
namespace {

bool isNodeKind(uint32_t kind) { return kind == kIsm2KindNode || kind == kIsm2KindNodeAlt; }

// Cross-references are resolved before the checks run, so every read here is checked and every
// count is trusted only as far as its array lies inside the image; blocks of the wrong kind are
// passed over. Lists may share their entries, so every step of every loop, nested ones too, is paid
// from the work budget: what a walk does is bounded by the image's size, not by the product of its
// counts.
struct Resolver {
  Context& c;
  uint64_t nodes = 0, meshes = 0, strings = 0, textures = 0, skins = 0, anims = 0, materials = 0, effects = 0,
           lights = 0;

  uint64_t section(uint32_t kind) const {
    const uint32_t count = c.rd(20);
    for (uint32_t i = 0; i < count && c.fitsArray(kIsm2HeaderSize, i + 1ull, 8); ++i)
      if (c.rd(kIsm2HeaderSize + 8ull * i) == kind) return c.rd(kIsm2HeaderSize + 8ull * i + 4);
    return 0;
  }
  // The entry count of an offset array at block + at, 0 when the array does not lie inside.
  uint32_t count(uint64_t block, uint64_t at, uint64_t countAt = 8) const {
    if (block == 0) return 0;
    const uint32_t n = c.rd(block + countAt);
    return c.fitsArray(block + at, n, 4) ? n : 0;
  }
  uint64_t child(uint64_t block, uint64_t at, uint32_t i) const { return c.rd(block + at + 4ull * i); }
  bool is(uint64_t block, uint32_t kind) const { return block != 0 && c.fits(block, 4) && c.rd(block) == kind; }

  // First entry (from the start) of `kind` whose word +keyAt equals key.
  uint64_t findFirst(uint64_t list, uint64_t head, uint32_t kind, uint64_t keyAt, uint32_t key) {
    const uint32_t n = count(list, head);
    if (!c.spend(n)) return 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t x = child(list, head, i);
      if (is(x, kind) && c.rd(x + keyAt) == key) return x;
    }
    return 0;
  }
  uint64_t findLast(uint64_t list, uint64_t head, uint32_t kind, uint64_t keyAt, uint32_t key) {
    const uint32_t n = count(list, head);
    if (!c.spend(n)) return 0;
    for (uint32_t i = n; i-- > 0;) {
      const uint64_t x = child(list, head, i);
      if (is(x, kind) && c.rd(x + keyAt) == key) return x;
    }
    return 0;
  }

  void clearRunTimeWords() {
    for (uint32_t i = 0, n = count(nodes, 20); i < n && c.spend(1); ++i) {
      const uint64_t node = child(nodes, 20, i);
      if (isNodeKind(c.rd(node))) c.wr(node + 48, 0);
    }
    for (uint32_t i = 0, n = count(textures, 12); i < n && c.spend(1); ++i) {
      const uint64_t r = child(textures, 12, i);
      c.wr(r + 24, 0);
      c.wr(r + 28, 0);
    }
    for (uint32_t i = 0, n = count(anims, 32); i < n && c.spend(1); ++i) c.wr(child(anims, 32, i) + 16, 0);
  }

  void materialEffects() {
    for (uint32_t i = count(materials, 12); i-- > 0 && c.spend(1);) {
      const uint64_t m = child(materials, 12, i);
      c.wr(m + 24, findLast(effects, 12, kIsm2KindEffect, 12, c.rd(m + 20)));
    }
  }

  void skinMeshes() {
    for (uint32_t i = count(skins, 20); i-- > 0 && c.spend(1);) {
      const uint64_t skin = child(skins, 20, i);
      for (uint32_t j = count(skin, 20); j-- > 0 && c.spend(1);) {
        const uint64_t part = child(skin, 20, j);
        if (is(part, kIsm2KindSkinPart)) c.wr(part + 16, findFirst(meshes, 12, kIsm2KindMesh, 12, c.rd(part + 12)));
      }
    }
  }

  // Gives each binding of an attachment (offsets at +at) the first material with its material key.
  void bindMaterials(uint64_t attachment, uint64_t at) {
    for (uint32_t i = count(attachment, at); i-- > 0 && c.spend(1);) {
      const uint64_t b = child(attachment, at, i);
      if (is(b, kIsm2KindMaterialBinding)) c.wr(b + 20, findFirst(materials, 12, kIsm2KindMaterial, 12, c.rd(b + 16)));
    }
  }

  // Gives each shape of `mesh` the attachment's binding with the shape's key (0 when none).
  void bindShapes(uint64_t attachment, uint64_t at, uint64_t mesh) {
    if (!is(mesh, kIsm2KindMesh)) return;
    const uint32_t children = count(mesh, 32);
    const uint64_t streams = c.rd(mesh + 24);
    const uint64_t shapes = streams < children ? std::min<uint64_t>(c.rd(mesh + 28), children - streams) : 0;
    for (uint64_t k = shapes; k-- > 0 && c.spend(1);) {
      const uint64_t shape = child(mesh, 32, static_cast<uint32_t>(streams + k));
      if (!is(shape, kIsm2KindShape)) continue;
      c.wr(shape + 16, findLast(attachment, at, kIsm2KindMaterialBinding, 12, c.rd(shape + 12)));
    }
  }

  void nodeAttachments() {
    for (uint32_t i = count(nodes, 20); i-- > 0 && c.spend(1);) {
      const uint64_t node = child(nodes, 20, i);
      if (!isNodeKind(c.rd(node))) continue;
      const uint32_t children = count(node, 64);
      const uint64_t first = (c.rd(node + 32) != 0 ? 1u : 0u) + static_cast<uint64_t>(c.rd(node + 36));
      const uint64_t attachments = first < children ? std::min<uint64_t>(c.rd(node + 40), children - first) : 0;
      for (uint64_t j = attachments; j-- > 0 && c.spend(1);) {
        const uint64_t a = child(node, 64, static_cast<uint32_t>(first + j));
        if (!c.fits(a, 20)) continue;
        switch (c.rd(a)) {
          case kIsm2KindSkinnedMeshRef: {
            const uint64_t skin = findFirst(skins, 20, kIsm2KindSkin, 12, c.rd(a + 12));
            c.wr(a + 16, skin);
            if (skin == 0) break;
            bindMaterials(a, 24);
            for (uint32_t p = count(skin, 20); p-- > 0 && c.spend(1);) {
              const uint64_t part = child(skin, 20, p);
              if (is(part, kIsm2KindSkinPart) && c.rd(part + 16) != 0) bindShapes(a, 24, c.rd(part + 16));
            }
            break;
          }
          case kIsm2KindMeshRef: {
            const uint64_t mesh = findFirst(meshes, 12, kIsm2KindMesh, 12, c.rd(a + 12));
            c.wr(a + 16, mesh);
            if (mesh == 0) break;
            bindMaterials(a, 20);
            bindShapes(a, 20, mesh);
            break;
          }
          case kIsm2KindLightRef: {
            const uint32_t index = c.rd(a + 12);
            c.wr(a + 16, index < count(lights, 12) ? child(lights, 12, index) : 0);
            break;
          }
          default:
            break;
        }
      }
    }
  }

  // A texture parameter (kind 21) refers to the record with the key of its last value array.
  void textureParams(uint64_t p, int depth) {
    if (depth > kMaxNesting || !is(p, kIsm2KindParam) || !c.spend(1)) return;
    const uint32_t kind = c.rd(p + 12), values = c.rd(p + 16), n = count(p, 24);
    if (kind == 21) {
      uint64_t record = 0;
      for (uint32_t j = 0; j < values && j < n && c.spend(1); ++j)
        record = findLast(textures, 12, kIsm2KindTexture, 4, c.rd(child(p, 24, j)));
      c.wr(p + 20, record);
    } else if (kind == 2 || kind == 6) {
      for (uint32_t j = 0; j < values && j < n && c.spend(1); ++j) textureParams(child(p, 24, j), depth + 1);
    }
  }

  void materialTextures() {
    for (uint32_t i = 0, n = count(materials, 12); i < n && c.spend(1); ++i) {
      const uint64_t m = child(materials, 12, i);
      for (uint32_t s = 0, sets = count(m, 28); s < sets && c.spend(1); ++s) {
        const uint64_t set = child(m, 28, s);
        for (uint32_t g = 0, groups = count(set, 12); g < groups && c.spend(1); ++g) {
          const uint64_t group = child(set, 12, g);
          for (uint32_t k = 0, params = count(group, 20); k < params && c.spend(1); ++k)
            textureParams(child(group, 20, k), 0);
        }
      }
    }
  }

  // Variable records of effect tables refer to their name string.
  void effectVariableNames() {
    const uint32_t stringCount = count(strings, 12);
    for (uint32_t i = 0, n = count(effects, 12); i < n && c.spend(1); ++i) {
      const uint64_t e = child(effects, 12, i);
      if (!is(e, kIsm2KindEffect)) continue;
      for (uint32_t j = 0, k = count(e, 44); j < k && c.spend(1); ++j) {
        const uint64_t table = child(e, 44, j);
        if (!is(table, kIsm2KindEffectTable)) continue;
        for (uint32_t t = 0, lists = count(table, 16); t < lists && c.spend(1); ++t) {
          const uint64_t list = child(table, 16, t);
          if (!is(list, kIsm2KindVariableList)) continue;
          for (uint32_t v = 0, vars = count(list, 32); v < vars && c.spend(1); ++v) {
            const uint64_t z = child(list, 32, v);
            if (c.rd(z) == kIsm2KindVariableGroup) continue;
            const uint32_t index = c.rd(z);
            c.wr(z + 12, index < stringCount ? child(strings, 12, index) : 0);
          }
        }
      }
    }
  }
};

}  // namespace

bool resolveReferences(Context& c) {
  const uint64_t sections = c.rd(20);
  c.firstBlock = kIsm2HeaderSize + 8 * sections;
  Resolver r{c};
  r.nodes = r.section(kIsm2SectionNodes);
  r.meshes = r.section(kIsm2SectionMeshes);
  r.strings = r.section(kIsm2SectionStrings);
  r.textures = r.section(kIsm2SectionTextures);
  r.skins = r.section(kIsm2SectionSkins);
  r.anims = r.section(kIsm2SectionAnimations);
  r.materials = r.section(kIsm2SectionMaterials);
  r.effects = r.section(kIsm2SectionEffects);
  r.lights = r.section(kIsm2SectionLights);
  r.clearRunTimeWords();
  r.materialEffects();
  r.skinMeshes();
  r.nodeAttachments();
  r.materialTextures();
  r.effectVariableNames();
  return !c.failed();
}

}  // namespace ism2prep

bool ism2FilePrepare(void* data, size_t size) {
  const Ism2Image image{static_cast<uint8_t*>(data), size};
  if (!ism2FileIsIsm2(image)) {
    QV_LOG_WARN("ISM2 image refused: %s", size < kIsm2HeaderSize ? "shorter than the header" : "no \"ISM2\" magic");
    return false;
  }
  if (!ism2FileCheckVersion(image)) {
    QV_LOG_WARN("ISM2 image refused: version %u.%u.%u is not read", image.data[4], image.data[5], image.data[6]);
    return false;
  }
  if (size > UINT32_MAX) {
    QV_LOG_WARN("ISM2 image refused: larger than 32-bit offsets reach");
    return false;
  }
  ism2prep::Context c;
  c.data = image.data;
  c.size = size;
  // A model's own work is a few steps a block and one a word of its data, far below 64 a byte; the
  // floor is for the smallest images, and it is also what refusing a hostile small one costs.
  c.budget = 64ull * size + (1ull << 16);
  // Converting and resolving happen once. The checks come last, so they judge the words the
  // accessors will read, whatever an earlier pass wrote; on a prepared image they are all that runs,
  // and they only read.
  const bool prepared = ism2FileIsPrepared(image);
  if (!prepared) {
    if (ism2FileTestFlags(image, kIsm2FlagBigEndian)) ism2prep::swapImage(c);
    if (!c.failed()) ism2prep::resolveReferences(c);
  }
  if (!c.failed()) ism2prep::validateImage(c);
  if (c.failed()) {
    QV_LOG_WARN("ISM2 image refused: %s (at offset %" PRIu64 ")", c.reason, c.reasonAt);
    return false;
  }
  if (!prepared) ism2FileSetState(image, kIsm2StateRelocated | kIsm2StatePrepared);
  return true;
}
