// Prepares ISM2 images and, when preparation accepts one, walks every accessor over every block it
// reaches, touching the first and last byte of every span an accessor hands out, so the sanitizers
// see any read outside the image. An input that starts with "ISM2" is an image as it stands; any other
// input patches a writer-made model or animation (first byte: which one and its byte order; then
// five bytes per patch: a 16-bit position and a 32-bit value or, for odd positions, one byte), which
// reaches the deep blocks far sooner than random bytes would. A prepared image must prepare again
// without a change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Ism2Writer.h"
#include "base/Log.h"
#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/file/Ism2Prepare.h"

// Builds one image in a vector, prepares it in place and hands it to two walkers that call the
// accessors just for their reads. walkModel goes section by section, from strings and nodes to
// lights, and enters walkGroup and walkParam, which call each other, for material and binder
// parameters. walkAnimation takes a model and an animation: first a fixed model with the image,
// then the image as both. Results are folded into g_sink, lists are cut by cap, and g_visits
// bounds the parameter recursion, so it has to be zeroed before walkModel.
#define FUZZ_CHECK(cond)                                           \
  do {                                                             \
    if (!(cond)) {                                                 \
      std::fprintf(stderr, "fuzz_ism2:%d: %s\n", __LINE__, #cond); \
      std::abort();                                                \
    }                                                              \
  } while (0)

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// Counts come from the image and may be any 32-bit number, and the loops nest, so without a limit
// one input could run practically forever.
constexpr uint32_t kCap = 512;  // entries walked per list

// Volatile, so the reads that feed it can't be optimised away; unsigned, so the running sum may
// wrap.
volatile uint32_t g_sink;
// Empty spans are skipped along with null ones, because with n == 0 the index n - 1 would wrap to
// 0xFFFFFFFF.
void touch(const uint8_t* p, uint32_t n) {
  if (p && n) g_sink = g_sink + p[0] + p[n - 1];
}
// strlen reads up to the terminator, so a string that has none inside the image is followed past
// its end, where the sanitizers notice.
void touchString(const char* s) {
  if (s) g_sink = g_sink + static_cast<uint32_t>(std::strlen(s));
}
uint32_t cap(uint32_t n) { return n < kCap ? n : kCap; }

void walkParam(Ism2Image image, Ism2Block p, int depth);

void walkGroup(Ism2Image image, Ism2Block g, int depth) {
  for (uint32_t k = 0; k < cap(ism2BlockGetCount(g)); ++k) walkParam(image, ism2ParamGroupGetParam(g, k), depth + 1);
}

// Depth alone doesn't bound the walk: with up to 512 children a level, three levels can already
// mean 512 * 512 * 512, over 134 million calls.
uint32_t g_visits;  // parameters walked for the current input

void walkParam(Ism2Image image, Ism2Block p, int depth) {
  // The tests short-circuit in this order, so empty or too deep blocks don't use up the budget of
  // 20000. Once it is spent, later calls for the same input return here.
  if (!p || depth > 40 || ++g_visits > 20000) return;
  g_sink = g_sink + ism2ParamGetKind(p) + ism2ParamGetValueCount(p);
  if (const Ism2Block t = ism2ParamGetTexture(p)) touchString(ism2FileGetString(image, t.u32(8)));
  // Nested groups are followed from depths below 8, while plain children go on to depth 40.
  // walkGroup adds the level itself, so depth is passed on unchanged.
  if (depth < 8) walkGroup(image, ism2ParamGetNestedGroup(p), depth);
  for (uint32_t j = 0; j < cap(ism2BlockGetCount(p)); ++j) {
    const Ism2Block c = ism2ParamGetChild(p, j);
    if (c.kind() == kIsm2KindParam) walkParam(image, c, depth + 1);
    // The second offset lies as many 4-byte words into the child as its parent has values: 3
    // values give offset 12. 4ull keeps the product in 64 bits, so a count of 0x40000000 doesn't
    // wrap to 0.
    g_sink = g_sink + c.u32(0) + c.u32(4ull * ism2ParamGetValueCount(p));
  }
}

void walkBinding(Ism2Block b) {
  g_sink = g_sink + ism2BindingGetMaterialWord(1, b) + ism2BindingGetMaterial(b).offset;
  for (uint32_t i = 0; i < cap(ism2BlockGetCount(b)); ++i) {
    const Ism2Block list = ism2BindingGetInputList(b, i);
    for (uint32_t r = 0; r < cap(ism2BlockGetCount(list)); ++r)
      g_sink = g_sink + ism2InputListGetRecord(list, r).u32(12);
  }
}

// Blocks go from one accessor straight into the next without a test, so accessors also meet the
// empty results of failed lookups. The calls that set texture handles and resolve light references
// come late, after the loops that read those blocks.
void walkModel(Ism2Image image) {
  for (uint32_t i = 0; i < 8; ++i) touchString(ism2FileGetString(image, i));
  g_sink = g_sink + static_cast<uint32_t>(ism2FileFindString(image, "head") + ism2FileFindString(image, ""));
  g_sink = g_sink + ism2FileCountAttachedNodes(image);

  const uint32_t nodes = cap(ism2FileGetNodeCount(image));
  const Ism2Block nodeList = ism2FileFindSection(image, kIsm2SectionNodes);
  // The vector's size is passed as the limit of the fill. It is at most 512 + 32 = 544 records, so
  // a longer node list has to stop there.
  std::vector<Ism2NodeTransform> records(nodes + 32);
  ism2NodeListFillTransforms(nodeList, records.data(), static_cast<uint32_t>(records.size()));
  for (uint32_t i = 0; i < nodes; ++i) {
    const Ism2Block node = ism2FileGetNode(image, i);
    g_sink = g_sink + ism2FileGetNodeIndex(image, node) + ism2NodeGetParent(node).offset;
    // Searching with the node's own word at 12 gives the lookup a key that is present in the list;
    // the material, effect and light loops do the same.
    g_sink = g_sink + ism2NodeListFindNode(nodeList, node.u32(12)).offset;
    const Ism2Block children = ism2NodeGetChildList(node);
    for (uint32_t c = 0; c < cap(ism2BlockGetCount(children)); ++c)
      g_sink = g_sink + ism2BlockGetEntry(children, c).kind();
    const Ism2Block list = ism2NodeGetTransformList(node);
    for (uint32_t kind : {20u, 21u, 93u, 105u, 114u, 123u})
      g_sink = g_sink + ism2TransformListFindItem(list, kind).u32(8);
    // These outputs are overwritten and never read; the calls are made for the reads they do
    // inside the image.
    float v[3];
    Matrix44 m;
    ism2NodeGetTranslation(node, v);
    ism2NodeGetScale(node, v);
    ism2NodeGetRotation(node, v);
    ism2NodeGetLocalMatrix(node, &m);
    for (uint32_t a = 0; a < cap(ism2NodeGetAttachmentCount(node)); ++a) {
      const Ism2Block at = ism2NodeGetAttachment(node, a);
      // The attachment's kind isn't tested first: each one goes through the mesh, skin and light
      // accessors, so they also see references of a kind they don't expect.
      g_sink = g_sink + ism2MeshRefGetMesh(at).offset + ism2SkinnedMeshRefGetSkin(at).offset +
               ism2LightRefGetLight(at).offset + ism2FileFindMeshOfRef(image, at).offset +
               ism2FileFindSkinOfRef(image, at).offset + ism2FileGetSkinMeshOfRef(image, at).offset;
      for (uint32_t b = 0; b < cap(ism2BlockGetCount(at)); ++b) {
        walkBinding(ism2MeshRefGetBinding(at, b));
        walkBinding(ism2SkinnedMeshRefGetBinding(at, b));
      }
      g_sink = g_sink + ism2MeshRefFindBinding(at, 1).offset + ism2SkinnedMeshRefFindBinding(at, 1).offset;
    }
    ism2NodeFindMeshRef(node);
    ism2NodeFindSkinnedMeshRef(node);
  }

  for (uint32_t i = 0; i < cap(ism2FileGetMeshCount(image)); ++i) {
    const Ism2Block mesh = ism2FileGetMesh(image, i);
    float lo[3], hi[3];
    ism2FileGetMeshBounds(image, i, lo, hi);
    for (uint32_t s = 0; s < cap(ism2MeshGetStreamCount(mesh)); ++s) {
      const Ism2Block stream = ism2MeshGetStream(mesh, s);
      uint32_t bytes = 0;
      touch(ism2StreamGetData(stream, &bytes), bytes);
      for (uint32_t a = 0; a < cap(ism2BlockGetCount(stream)); ++a) {
        const Ism2Block attr = ism2StreamGetAttribute(stream, a);
        const uint8_t* data = ism2AttributeGetData(stream, attr);
        // Zero records would make the count minus one wrap to 0xFFFFFFFF below, and zero values
        // would leave no last byte to touch.
        if (data && stream.u32(16) > 0 && attr.u32(4) > 0) {
          // End of the attribute in the last record, measured from its first byte: 3 records with
          // a stride of 32 and 3 values of 4 bytes give 2 * 32 + 12 = 76, so bytes 0 and 75 are
          // touched.
          const uint64_t last = static_cast<uint64_t>(stream.u32(16) - 1) * attr.u32(12) +
                                static_cast<uint64_t>(attr.u32(4)) * ism2ValueSize(attr.u32(8));
          touch(data, static_cast<uint32_t>(last));
        }
      }
      ism2StreamFindAttribute(stream, kIsm2SemanticColour);
    }
    ism2MeshFindStream(mesh, 1, 0);
    ism2MeshFindStreamBySet(mesh, 1);
    for (uint32_t s = 0; s < cap(ism2FileGetMeshShapeCount(image, i)); ++s) {
      const Ism2Block shape = ism2FileGetMeshShape(image, i, s);
      uint32_t bytes = 0;
      touch(ism2IndexBufferGetData(ism2ShapeGetIndexBuffer(shape), &bytes), bytes);
      ism2MeshGetShapeBounds(mesh, s, lo, hi);
      ism2FileGetShapeBounds(image, i, s, lo, hi);
      g_sink = g_sink + ism2BindingGetMaterial(ism2ShapeGetBinding(shape)).offset;
      // The + 1 asks for one triangle past the last whole one: 36 indices give t = 0 to 12, and 12
      // is out of range. From 1536 indices on, the cap ends the loop before that point.
      for (uint32_t t = 0; t < cap(ism2FileGetShapeIndexCount(image, i, s) / 3 + 1); ++t) {
        float p[9], c[12];
        ism2FileGetTrianglePositions(image, i, s, t, p);
        ism2FileGetTriangleColours(image, i, s, t, c);
      }
    }
  }
  ism2FileFindMesh(image, 7);

  for (uint32_t i = 0; i < cap(ism2FileGetSkinCount(image)); ++i) {
    const Ism2Block skin = ism2SkinListGetSkin(ism2FileFindSection(image, kIsm2SectionSkins), i);
    uint32_t matrices = 0;
    const uint8_t* bind = ism2SkinGetBindMatrices(skin, &matrices);
    // A matrix is 64 bytes, 16 floats. The count starts at 0, so a skin for which the accessor
    // reports nothing is skipped.
    if (matrices) touch(bind, 64 * matrices);
    // The part references are 4 bytes each from offset 20 of the skin, so part 3 is followed from
    // offset 32.
    for (uint32_t p = 0; p < cap(ism2BlockGetCount(skin)); ++p)
      g_sink = g_sink + ism2SkinPartGetMesh(ism2BlockFollow(skin, 20 + 4 * p)).offset;
  }
  ism2FileGetBindMatrices(image, 3, nullptr);

  for (uint32_t i = 0; i < cap(ism2FileGetMaterialCount(image)); ++i) {
    const Ism2Block material = ism2FileGetMaterial(image, i);
    g_sink = g_sink + ism2MaterialGetEffect(material).offset + ism2FileFindMaterial(image, material.u32(12)).offset;
    for (uint32_t s = 0; s < cap(ism2BlockGetCount(material)); ++s) {
      const Ism2Block set = ism2MaterialGetSet(material, s);
      for (uint32_t g = 0; g < cap(ism2BlockGetCount(set)); ++g) walkGroup(image, ism2ParamSetGetGroup(set, g), 0);
    }
  }

  const Ism2Block effects = ism2FileFindSection(image, kIsm2SectionEffects);
  for (uint32_t i = 0; i < cap(ism2BlockGetCount(effects)); ++i) {
    const Ism2Block effect = ism2FileGetEffect(image, i);
    g_sink = g_sink + ism2FileFindEffect(image, effect.u32(12)).offset + ism2EffectFindTable(effect, 0).offset;
    for (uint32_t t = 0; t < cap(ism2EffectGetTableCount(effect)); ++t)
      g_sink = g_sink + ism2EffectGetTable(effect, t).kind();
    for (uint32_t l = 0; l < cap(ism2EffectGetBinderListCount(effect)); ++l) {
      const Ism2Block list = ism2EffectGetBinderList(effect, l);
      ism2BinderListFindBinder(list, 3);
      for (uint32_t b = 0; b < cap(ism2BlockGetCount(list)); ++b) {
        const Ism2Block binder = ism2BinderListGetBinder(list, b);
        // Here the + 1 stands outside the cap, so the word after the last is asked for even when
        // the count is cut to 512.
        for (uint32_t w = 0; w < cap(binder.u32(8)) + 1; ++w) g_sink = g_sink + ism2BinderGetWord(binder, w);
        // Starts at -1 to try an index below the valid range. Depth 30 puts the parameters at 31,
        // too deep for nested groups to be followed, and leaves child chains ten levels, 31 to 40.
        for (int32_t e = -1; e < 5; ++e) walkGroup(image, ism2BinderGetGroup(binder, e), 30);
      }
    }
  }

  for (uint32_t i = 0; i < cap(ism2FileGetTextureCount(image)); ++i) {
    touchString(ism2FileGetTextureName(image, i));
    const Ism2Block t = ism2FileGetTexture(image, i);
    touchString(ism2FileGetString(image, t.u32(8)));
    g_sink = g_sink + ism2TextureListFindTexture(ism2FileFindSection(image, kIsm2SectionTextures), t.u32(4)).offset;
  }
  ism2FileFindTextureByFile(image, "skin.png");
  ism2FileFindTextureByName(image, "cloth");
  // The entry point compares the image with its copy before the walk, so whatever these setters
  // store can't upset that check.
  ism2FileSetTextureHandleByKey(image, 100, 5);
  ism2FileSetTextureHandleByFile(image, "face", 6);
  ism2FileSetTextureHandleByName(image, "skin", 7);

  for (uint32_t i = 0; i < cap(ism2FileGetLightCount(image)); ++i) {
    const Ism2Block light = ism2FileGetLight(image, i);
    uint32_t w8 = 0, n = 0;
    const uint8_t* values = ism2LightFindParam(light, 1, &w8, &n);
    touch(values, 4 * n);
    g_sink = g_sink + ism2LightGetParam(light, 0).u32(0) + ism2FileFindLight(image, light.u32(12)).offset;
  }
  // A pass of its own, so that the node loop above sees the light references before they are
  // resolved; walkAnimation later runs on the result.
  for (uint32_t i = 0; i < nodes; ++i) {
    const Ism2Block node = ism2FileGetNode(image, i);
    for (uint32_t a = 0; a < cap(ism2NodeGetAttachmentCount(node)); ++a)
      ism2LightRefResolve(image, ism2NodeGetAttachment(node, a));
  }
}

void walkAnimation(Ism2Image model, Ism2Image anim) {
  const float frames = ism2FileGetAnimStartFrame(anim) + ism2FileGetAnimEndFrame(anim) + ism2FileGetAnimRate(anim);
  uint32_t frameBits;
  // The sum can be NaN or far out of range, and converting such a float to an integer is
  // undefined, so its bits are copied instead.
  std::memcpy(&frameBits, &frames, 4);
  g_sink = g_sink + frameBits;
  const Ism2Block list = ism2FileGetAnimationList(anim);
  for (uint32_t c = 0; c < cap(ism2FileGetChannelCount(anim)); ++c) {
    const Ism2Block channel = ism2AnimationListGetChannel(list, c);
    for (uint32_t k = 0; k < cap(ism2FileGetCurveCount(anim, c)); ++k) {
      const Ism2Block curve = ism2FileGetCurve(anim, c, k);
      for (uint32_t a = 0; a < cap(ism2BlockGetCount(curve)); ++a) {
        uint32_t bytes = 0;
        touch(ism2DataArrayGetData(ism2CurveGetKeyArray(curve, a), &bytes), bytes);
      }
      // Reaches the same channel and curve numbers through the channel block, where the line above
      // the key loop went through the image.
      g_sink = g_sink + ism2ChannelGetCurve(channel, k).kind();
    }
  }
  // Targets are read while the binding is in place. Each of the two ways to bind is followed by an
  // unbind, so the second starts from an unbound animation.
  ism2FileBindAnimation(model, anim);
  for (uint32_t c = 0; c < cap(ism2FileGetChannelCount(anim)); ++c)
    g_sink = g_sink + ism2ChannelGetTarget(model, ism2FileGetChannel(anim, c)).kind();
  ism2FileUnbindAnimation(model, anim);
  ism2FileBindAnimationNodes(model, anim);
  ism2FileUnbindAnimation(model, anim);
}

// The four images are built on the first call and kept. Returning a copy lets the caller patch and
// prepare it without changing the stored one. A pick of 6 gives 6 % 4 = 2, the little-endian
// animation.
std::vector<uint8_t> base(uint8_t pick) {
  static const std::vector<uint8_t> bases[4] = {
      qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little)),
      qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Big)),
      qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little)),
      qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Big)),
  };
  return bases[pick % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> image;
  if (size >= 4 && std::memcmp(data, "ISM2", 4) == 0) {
    image.assign(data, data + size);
  } else if (size > 0) {
    image = base(data[0]);
    for (size_t i = 1; i + 5 <= size; i += 5) {
      // The position is little-endian and wrapped to the image size. Its high byte is also the
      // first byte of a 32-bit value: 08 01 02 03 04 writes 01 02 03 04 at 0x0108 = 264 if the
      // image is larger than that.
      const size_t at = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % image.size();
      if (at & 1) {
        image[at] = data[i + 2];
      } else if (at + 4 <= image.size()) {
        // An even position in the last three bytes has no room for four bytes, so that patch is
        // dropped.
        std::memcpy(image.data() + at, data + i + 1, 4);
      }
    }
  }
  if (!ism2FilePrepare(image.data(), image.size())) return 0;
  // Copied after the first preparation, which may change the bytes; any step that isn't idempotent
  // shows up as a difference after the second.
  const std::vector<uint8_t> once = image;
  FUZZ_CHECK(ism2FilePrepare(image.data(), image.size()));
  FUZZ_CHECK(image == once);

  g_visits = 0;
  const Ism2Image img{image.data(), image.size()};
  walkModel(img);
  // The stored images are unprepared, so this model has to be prepared too before accessors may
  // read it.
  std::vector<uint8_t> model = base(0);
  if (ism2FilePrepare(model.data(), model.size())) walkAnimation(Ism2Image{model.data(), model.size()}, img);
  // Binds the image to itself, so model and animation share the same bytes and a patched model
  // also serves as a target.
  walkAnimation(img, img);
  // Sixteen values from 0 to 0xFFFF, the same for each input. The counter needs more than 16 bits:
  // 0xFFFF + 0x1111 would wrap to 0x1110 and the loop would never end.
  for (uint32_t h = 0; h < 0x10000; h += 0x1111)
    g_sink = g_sink + ism2FloatToHalf(ism2HalfToFloat(static_cast<uint16_t>(h)));
  return 0;
}
