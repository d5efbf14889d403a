/*
 * Writes ISM2 files in memory and checks what ism2FilePrepare makes of them in place. Sound files
 * must end up the same whichever byte order they were written in, while truncated, damaged or
 * excessively shared ones must be turned down, mostly with a reason in the log. For the damage,
 * the writer fills an Ism2Layout with the position of each block, and a field is overwritten
 * between writing and preparing, in the byte order of the file. A LogCapture has to be alive
 * before the prepare call, or the reason is not caught. Accepted images are then read through the
 * accessors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Ism2TestSupport.h"
#include "LogCapture.h"
#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using ism2test::poke;
using qv::Endian;
using qvtools::Ism2Document;
using qvtools::Ism2Layout;

const Endian kBothOrders[] = {Endian::Little, Endian::Big};
const char* orderName(Endian e) { return e == Endian::Big ? "big-endian" : "little-endian"; }

// Everything a later stage reads of the example model, gathered through the accessors.
struct Observed {
  std::vector<float> values;
  // Holds the parent indices; a root's -1 is stored as 0xFFFFFFFF.
  std::vector<uint32_t> words;
  void add(const float* v, size_t n) { values.insert(values.end(), v, v + n); }
};

// Gathers in a fixed order, so two results can be compared as plain vectors. Its checks are
// non-fatal ones, as GoogleTest allows fatal assertions only in functions that return void.
Observed observe(Bytes& bytes) {
  const Ism2Image image = imageOf(bytes);
  Observed o;
  for (uint32_t i = 0; i < ism2FileGetNodeCount(image); ++i) {
    Matrix44 m;
    // A node without transform lists leaves the matrix as it is, so without this line stack
    // garbage would enter the comparison.
    mtxIdentity(&m);
    EXPECT_TRUE(ism2NodeGetLocalMatrix(ism2FileGetNode(image, i), &m));
    o.add(&m.m[0][0], 16);
  }
  for (uint32_t mesh = 0; mesh < ism2FileGetMeshCount(image); ++mesh)
    for (uint32_t s = 0; s < ism2FileGetMeshShapeCount(image, mesh); ++s)
      for (uint32_t t = 0; t < ism2FileGetShapeIndexCount(image, mesh, s) / 3; ++t) {
        float p[9], c[12];
        EXPECT_TRUE(ism2FileGetTrianglePositions(image, mesh, s, t, p));
        o.add(p, 9);
        // Colours are optional: the skinned mesh has none and adds only its nine position values
        // for each triangle.
        if (ism2FileGetTriangleColours(image, mesh, s, t, c)) o.add(c, 12);
      }
  uint32_t matrices = 0;
  const uint8_t* bind = ism2FileGetBindMatrices(image, 3, &matrices);
  EXPECT_NE(bind, nullptr);
  // The check above doesn't stop the function, so the loop itself has to guard against a null
  // pointer. Each matrix gives 16 floats.
  for (uint32_t i = 0; bind && i < 16 * matrices; ++i) {
    float f;
    std::memcpy(&f, bind + 4 * i, 4);
    o.values.push_back(f);
  }
  // There is room for more records than the model has nodes; only those of real nodes are read
  // below.
  Ism2NodeTransform records[40];
  ism2NodeListFillTransforms(ism2FileFindSection(image, kIsm2SectionNodes), records, 40);
  for (uint32_t i = 0; i < ism2FileGetNodeCount(image); ++i) {
    o.add(records[i].translation, 3);
    o.add(records[i].scale, 3);
    o.words.push_back(static_cast<uint32_t>(records[i].parent));
  }
  return o;
}

TEST(Ism2Prepare, OneModelInBothByteOrdersPreparesToTheSameImage) {
  Bytes little = qvtools::writeIsm2(qvtools::ism2ExampleModel(Endian::Little));
  Bytes big = qvtools::writeIsm2(qvtools::ism2ExampleModel(Endian::Big));
  ASSERT_EQ(little.size(), big.size());
  // If the writer ignored the byte order, both files would be equal from the start and the
  // comparison after preparation would prove nothing.
  ASSERT_NE(little, big);
  ASSERT_TRUE(ism2FilePrepare(little.data(), little.size()));
  ASSERT_TRUE(ism2FilePrepare(big.data(), big.size()));

  // Every field was converted where it lies, vertex bytes and all: only the order flag differs.
  EXPECT_EQ(big[8], kIsm2FlagBigEndian);
  // The flag is cleared just for the comparison and put back afterwards, so that the later steps
  // see the image as preparation left it.
  big[8] = 0;
  EXPECT_EQ(little, big);
  big[8] = kIsm2FlagBigEndian;

  const Observed a = observe(little), b = observe(big);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.words, b.words);
  // Three node matrices, three coloured triangles and one plain one, two bind matrices, three poses.
  EXPECT_EQ(a.values.size(), 3 * 16 + 3 * (9 + 12) + 9 + 32 + 3 * 6);

  // Prepared once for good: again it checks, converts nothing and writes nothing.
  for (Bytes* image : {&little, &big}) {
    const Bytes before = *image;
    EXPECT_TRUE(ism2FilePrepare(image->data(), image->size()));
    EXPECT_EQ(*image, before);
  }
}

TEST(Ism2Prepare, AnimationsConvertEveryKeyArrayAndSpringItem) {
  // The walk curve of "head" holds two key arrays by offset (not one in place), and the model's
  // head node carries spring items 114 and 123: all of them must come out the same in both orders.
  Bytes little = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(Endian::Little));
  Bytes big = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(Endian::Big));
  ASSERT_TRUE(ism2FilePrepare(little.data(), little.size()));
  ASSERT_TRUE(ism2FilePrepare(big.data(), big.size()));
  // The order flag is the one byte allowed to differ, so it is levelled before the comparison.
  big[8] = 0;
  EXPECT_EQ(little, big);

  const Ism2Image image = imageOf(little);
  const Ism2Block halves = ism2CurveGetKeyArray(ism2FileGetCurve(image, 1, 0), 0);
  const uint8_t* keys = ism2DataArrayGetData(halves);
  ASSERT_NE(keys, nullptr);
  uint16_t h;
  // Keys of this array are two bytes wide, and this is the second one, 1.0 as a half. Converting
  // the array in 32-bit words would have exchanged neighbouring keys, and the value would turn up
  // at the wrong place.
  std::memcpy(&h, keys + 2, 2);
  EXPECT_EQ(h, 0x3C00);
  EXPECT_FLOAT_EQ(ism2FileGetAnimEndFrame(image), 30.0f);

  Bytes model = ism2test::prepared(qvtools::ism2ExampleModel(Endian::Big));
  // The offset word at byte 64 + 4 of the head node leads to the transform list that is searched
  // for item 123.
  const Ism2Block list = ism2TransformListFindItem(ism2BlockFollow(ism2FileGetNode(imageOf(model), 2), 64 + 4), 123);
  EXPECT_FLOAT_EQ(list.f32(16), 2.5f);
}

TEST(Ism2Prepare, VersionRule) {
  struct Case {
    uint8_t v0, v1, v2;
    bool accepted;
  };
  // Every 1.x.y is accepted, while of the 0.x versions listed here only 0.1.0 is: both 0.2.0 and
  // 0.1.1 are refused.
  for (const Case c : {Case{1, 7, 9, true}, Case{1, 0, 0, true}, Case{0, 1, 0, true}, Case{0, 2, 0, false},
                       Case{2, 0, 0, false}, Case{0, 1, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.v0) + "." + std::to_string(c.v1) + "." + std::to_string(c.v2));
    Ism2Document d = qvtools::ism2ExampleModel(Endian::Little);
    // The fourth byte is set to an odd value in all cases, to show that it has no say in the
    // decision.
    d.version = {c.v0, c.v1, c.v2, 0xEE};
    Bytes bytes = qvtools::writeIsm2(d);
    // The version can be asked for before preparation, and the answer has to match what
    // preparation then decides.
    EXPECT_EQ(ism2FileCheckVersion(imageOf(bytes)), c.accepted);
    qvtest::LogCapture log;
    EXPECT_EQ(ism2FilePrepare(bytes.data(), bytes.size()), c.accepted);
    // The log must mention the version exactly when the file is refused, so an accepted one may
    // not leave such a line.
    EXPECT_EQ(log.contains("version"), !c.accepted);
  }
}

TEST(Ism2Prepare, MaterialsWithoutAnEffectListAreRefused) {
  Ism2Document d = qvtools::ism2ExampleModel(Endian::Little);
  // The materials themselves are still written; only the list in which their effects would be
  // looked up is left out.
  d.writeEffectList = false;
  Bytes bytes = qvtools::writeIsm2(d);
  qvtest::LogCapture log;
  EXPECT_FALSE(ism2FilePrepare(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.contains("material list without an effect list"));
  // A refused image must not carry the prepared mark, or later code would read it as if its checks
  // had passed.
  EXPECT_FALSE(ism2FileIsPrepared(imageOf(bytes)));
}

TEST(Ism2Prepare, TruncatedImagesAreRefusedAtEveryLength) {
  for (Endian e : kBothOrders) {
    SCOPED_TRACE(orderName(e));
    const Bytes whole = qvtools::writeIsm2(qvtools::ism2ExampleModel(e));
    qvtest::LogCapture log;
    // The writer pads its last block to 16 bytes; cutting into the padding loses nothing.
    for (size_t cut = 0; cut + 16 < whole.size(); ++cut) {
      // Each length gets its own copy, because preparation works in place. The lengths start at 0,
      // where there is not even a header, and the longest still lacks 17 bytes, one more than the
      // padding could account for.
      Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(ism2FilePrepare(bytes.data(), bytes.size())) << "cut at " << cut;
    }
  }
}

// One way to spoil a sound file, together with the outcome it must have.
struct Damage {
  const char* what;
  const char* reason;  // fragment of the logged reason; null: the file is still accepted
  // Runs on the file as written, before any conversion, so it needs the byte order to store its
  // words the way the file would.
  std::function<void(Bytes&, const Ism2Layout&, Endian)> apply;
};

// The cases add 20 to this offset to reach an entry of the list.
uint32_t nodeList(const Bytes& b, Endian e) { return ism2test::sectionOffset(b, kIsm2SectionNodes, e); }

// Indices are 16 bits wide and a wider write would spoil the next one too. The value 4 is stored
// as 04 00 in a little-endian file and 00 04 in a big-endian one. Its caller finds the data by
// rounding the end of the 20 bytes before it up to a multiple of 16: a buffer at 100 has its
// indices at (100 + 35) / 16 * 16 = 128. With four vertices, 4 is the first index out of range.
void pokeIndex(Bytes& b, uint64_t at, uint16_t v, Endian e) {
  b[at] = static_cast<uint8_t>(e == Endian::Little ? v : v >> 8);
  b[at + 1] = static_cast<uint8_t>(e == Endian::Little ? v >> 8 : v);
}

TEST(Ism2Prepare, DamagedOffsetsCountsAndStridesAreRefusedWithAReason) {
  // Each case changes as little as it can in a model that is otherwise accepted. The fragment of
  // the reason matters as much as the refusal, since another check might trip first and hide that
  // the intended one doesn't work.
  const Damage cases[] = {
      {"section offset past the end", "section offset outside the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.sectionTable + 12, b.size() + 64, e); }},
      {"node laid over the header", "overlaps the header or section table",
       [](Bytes& b, const Ism2Layout&, Endian e) { poke(b, nodeList(b, e) + 20, 4, e); }},
      {"vertex data laid over the section table", "vertex data overlaps the header",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.attributes[0] + 20, 36, e); }},
      {"node list entry past the end", "node list: offsets leave the image",
       [](Bytes& b, const Ism2Layout&, Endian e) { poke(b, nodeList(b, e) + 20, b.size() + 8, e); }},
      {"node child count past its array", "node: child offsets leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[0] + 8, 0x40000000, e); }},
      {"node counts more attachments than children", "node counts more",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[0] + 40, 7, e); }},
      {"node index past the joint table", "node index past the joint table",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[1] + 52, 3 + 32, e); }},
      {"matrix slot past the palette", "matrix slot past the palette",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[2] + 44, 1000, e); }},
      {"parent offset past the end", "node parent outside the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[1] + 28, b.size() + 4, e); }},
      {"transform item count past its array", "transform list: item offsets leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.transformLists[0] + 8, 99999, e); }},
      {"binding count past its array", "attachment: binding offsets leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.attachments[0] + 8, 99999, e); }},
      {"mesh entry of another kind", "mesh list entry is not a mesh",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.meshes[0], 11, e); }},
      {"mesh counts more streams and shapes than children", "more streams and shapes",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.meshes[0] + 28, 9, e); }},
      {"vertex count past the vertex data", "vertex attribute data leaves the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.streams[0] + 16, 1000000, e); }},
      {"stride past the vertex data", "vertex stream data leaves the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.streams[0] + 20, 0x10000000, e); }},
      {"attribute stride overflowing 64 bits", "vertex attribute data leaves the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) {
         // Both factors take the largest 32-bit value. Their product is 0xFFFFFFFE00000001, just
         // below 2^64; worked out in 32 bits it would shrink to 1 and pass any bounds check.
         poke(b, l.streams[0] + 16, 0xFFFFFFFF, e);
         poke(b, l.attributes[0] + 12, 0xFFFFFFFF, e);
       }},
      {"index count past the image", "index data leaves the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.indexBuffers[0] + 8, 0x40000000, e); }},
      {"index alignment not a power of two", "alignment is not a power of two",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.indexBuffers[0] + 16, 12, e); }},
      {"triangle index past the vertex count", "triangle index past the vertex count",
       [](Bytes& b, const Ism2Layout& l, Endian e) { pokeIndex(b, (l.indexBuffers[0] + 20 + 15) / 16 * 16, 4, e); }},
      {"string offset past the end", "string table: offsets leave the image",
       [](Bytes& b, const Ism2Layout&, Endian e) {
         poke(b, ism2test::sectionOffset(b, kIsm2SectionStrings, e) + 12, b.size() + 1, e);
       }},
      {"string without its terminator", "string runs past the end",
       [](Bytes& b, const Ism2Layout&, Endian e) {
         // The string starts two bytes before the end, so its offset is still inside the image and
         // passes. Both bytes are then overwritten with letters, which leaves no zero before the
         // image ends.
         poke(b, ism2test::sectionOffset(b, kIsm2SectionStrings, e) + 12, b.size() - 2, e);
         b[b.size() - 2] = 'x';
         b[b.size() - 1] = 'y';
       }},
      {"texture record of another kind", "texture list: bad texture record",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.textures[0], 44, e); }},
      {"material of another kind", "material list: bad material",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.materials[0], 12, e); }},
      {"texture parameter counting more values than children", "value count exceeds its children",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.params[0] + 16, 9, e); }},
      {"nested parameter that contains itself", "nested too deeply",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.params[2] + 24, l.params[2], e); }},
      {"effect binder lists past its children", "binder lists lie past its children",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.effects[0] + 36, 9, e); }},
      {"light parameter count past its array", "light: parameter offsets leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.lights[0] + 8, 9999, e); }},
      // Stored files may hold malformed nodes; the rest of such a node is simply not followed.
      {"node list entry that is not a node", nullptr,
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.nodes[2], 6, e); }},
      {"transform list of another kind", nullptr,
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.transformLists[0], 92, e); }},
  };
  for (Endian e : kBothOrders) {
    for (const Damage& c : cases) {
      SCOPED_TRACE(std::string(orderName(e)) + ": " + c.what);
      Ism2Layout layout;
      // The file is written anew for every case, so damage never adds up and the layout always
      // belongs to these bytes.
      Bytes bytes = qvtools::writeIsm2(qvtools::ism2ExampleModel(e), &layout);
      c.apply(bytes, layout, e);
      qvtest::LogCapture log;
      const bool ok = ism2FilePrepare(bytes.data(), bytes.size());
      // A null reason marks damage that is tolerated, so the file has to be accepted and no text
      // is looked for.
      if (c.reason) {
        EXPECT_FALSE(ok);
        // When the expected reason isn't there, the first logged line is printed, which usually
        // tells which other check refused the file.
        EXPECT_TRUE(log.contains(c.reason)) << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_FALSE(ism2FileIsPrepared(imageOf(bytes)));
      } else {
        EXPECT_TRUE(ok);
      }
    }
  }
}

TEST(Ism2Prepare, DamagedAnimationKeysAreRefused) {
  // Every case here has a reason, so the loop below needs no branch for files that are still
  // accepted.
  const Damage cases[] = {
      {"key values past the end", "data array values leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.curves[0] + 64 + 8, 0x10000000, e); }},
      {"key-array offset past the end", "curve: key-array offsets leave the image",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.curves[1] + 64, b.size() + 64, e); }},
      {"curve of another kind", "channel: bad curve",
       [](Bytes& b, const Ism2Layout& l, Endian e) { poke(b, l.curves[0], 16, e); }},
  };
  for (Endian e : kBothOrders)
    for (const Damage& c : cases) {
      SCOPED_TRACE(std::string(orderName(e)) + ": " + c.what);
      Ism2Layout layout;
      Bytes bytes = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(e), &layout);
      c.apply(bytes, layout, e);
      qvtest::LogCapture log;
      EXPECT_FALSE(ism2FilePrepare(bytes.data(), bytes.size()));
      EXPECT_TRUE(log.contains(c.reason));
    }
}

TEST(Ism2Prepare, AnImageThatOnlyClaimsToBePreparedIsCheckedAnyway) {
  // A big-endian file whose state word says "prepared" is not converted, so its checks see
  // big-endian words and refuse it; a little-endian one that says so is simply checked.
  Bytes big = qvtools::writeIsm2(qvtools::ism2ExampleModel(Endian::Big));
  big[24] = kIsm2StatePrepared;
  EXPECT_FALSE(ism2FilePrepare(big.data(), big.size()));

  Ism2Layout layout;
  Bytes little = qvtools::writeIsm2(qvtools::ism2ExampleModel(Endian::Little), &layout);
  little[24] = kIsm2StatePrepared;
  // This is the vertex count damage from the table above; the prepared mark must not let it
  // through.
  poke(little, layout.streams[0] + 16, 1000000, Endian::Little);
  EXPECT_FALSE(ism2FilePrepare(little.data(), little.size()));
}

TEST(Ism2Prepare, BlocksSharedManyTimesOverAreRefusedQuickly) {
  // One mesh with a long index buffer, listed 200,000 times: checking it each time would take
  // billions of steps; the work budget refuses the file instead.
  Ism2Document d = qvtools::ism2ExampleModel(Endian::Little);
  // All 60,000 indices point at vertex 0, so each is valid and none ends the check early. Going
  // through them for 200,000 entries would take 12 billion steps.
  d.meshes[1].shapes[0].indices.assign(60000, 0);
  Ism2Layout layout;
  Bytes bytes = qvtools::writeIsm2(d, &layout);
  // The new list is appended behind the finished file, so the blocks already there keep their
  // offsets. Its position must be taken before the buffer grows.
  const uint32_t list = static_cast<uint32_t>(bytes.size());
  const uint32_t entries = 200000;
  // Twelve bytes come before the entries, with the kind at 0 and the count at 8; the word at 4
  // keeps the zero from resize. Each entry is a four-byte offset, and all of them name the same
  // mesh.
  bytes.resize(bytes.size() + 12 + 4ull * entries);
  poke(bytes, list, kIsm2SectionMeshes, Endian::Little);
  poke(bytes, list + 8, entries, Endian::Little);
  for (uint32_t i = 0; i < entries; ++i) poke(bytes, list + 12 + 4ull * i, layout.meshes[1], Endian::Little);
  const uint32_t meshes = ism2test::sectionOffset(bytes, kIsm2SectionMeshes, Endian::Little);
  // The table is made of eight-byte entries with the offset in the second word. The loop has no
  // end test: it relies on sectionOffset having just found this offset in the same table.
  for (uint32_t at = layout.sectionTable;; at += 8) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at + 4, 4);
    if (v == meshes) {
      // The existing entry is redirected rather than a second one added, because the first section
      // of a kind is the one that counts.
      poke(bytes, at + 4, list, Endian::Little);
      break;
    }
  }
  qvtest::LogCapture log;
  EXPECT_FALSE(ism2FilePrepare(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.contains("too much work"));
}

TEST(Ism2Prepare, NestedListsSharingTheirEntriesAreRefusedQuickly) {
  // 400 materials, sets, groups and parameters that are one of each: resolving the texture
  // parameters of every group of every set of every material would take 400^4 steps (bench:
  // BM_Ism2RefuseSharedBlocks times the refusal).
  Bytes bytes = qvtools::ism2SharedMaterialImage(400);
  qvtest::LogCapture log;
  EXPECT_FALSE(ism2FilePrepare(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.contains("too much work"));
  // Shared only a few times over, the same shape is a model like any other.
  Bytes few = qvtools::ism2SharedMaterialImage(3);
  EXPECT_TRUE(ism2FilePrepare(few.data(), few.size()));
}

TEST(Ism2Prepare, OtherSectionsStayAsStoredAndTheFirstOfAKindWins) {
  Ism2Document d = qvtools::ism2ExampleModel(Endian::Big);
  // The bytes are written out in the file's big-endian order, as the words 46, 12 and 0. If this
  // later section won, the texture count below would be 0 instead of 3.
  d.extraSections.push_back({kIsm2SectionTextures, {0, 0, 0, 46, 0, 0, 0, 12, 0, 0, 0, 0}});  // empty
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  const Ism2Block raw = ism2FileFindSection(image, 200);
  ASSERT_TRUE(raw);
  // The file was big-endian, so a conversion by words would have turned these four bytes into
  // "!WAR". Sections of an unknown kind have to be left alone.
  EXPECT_EQ(std::memcmp(raw.bytes(0, 4), "RAW!", 4), 0);
  EXPECT_EQ(ism2FileGetTextureCount(image), 3u);  // the real list, not the raw block listed later
  EXPECT_FALSE(ism2FileFindSection(image, 201));
  // Asking for no flags at all holds for any image.
  EXPECT_TRUE(ism2FileTestFlags(image, 0));
  // Both bits are passed together, and the prepared image has to have both.
  EXPECT_TRUE(ism2FileTestState(image, kIsm2StateRelocated | kIsm2StatePrepared));

  // Nothing is found in an image that is not prepared.
  Bytes raw2 = qvtools::writeIsm2(qvtools::ism2ExampleModel(Endian::Little));
  // The node section is in this file, but the lookup goes by the prepared state first. The state
  // word of a freshly written file is 0.
  EXPECT_FALSE(ism2FileFindSection(imageOf(raw2), kIsm2SectionNodes));
  EXPECT_EQ(ism2FileGetState(imageOf(raw2)), 0u);
}

TEST(Ism2Prepare, CrossReferencesEndNullWhereNothingMatches) {
  Ism2Document d = qvtools::ism2ExampleModel(Endian::Little);
  // From here on the document is well formed but four of its references lead nowhere. Unlike an
  // offset outside the image, that is no reason to refuse the file: the link just stays empty, so
  // users of these links have to allow for an empty block.
  d.meshes[0].shapes[1].bindingKey = 42;          // no binding of the attachment has this key
  d.nodes[2].attachments[0].key = 5;              // light index past the light list
  d.materials[1].sets[0][0][0].arrays = {{777}};  // texture key without a record
  d.materials[2].effect = "none";                 // no effect of that name
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  EXPECT_FALSE(ism2ShapeGetBinding(ism2FileGetMeshShape(image, 0, 1)));
  // The neighbouring shape still has its binding, so one failed lookup doesn't affect the others;
  // the effects at the end are checked in the same way.
  EXPECT_TRUE(ism2ShapeGetBinding(ism2FileGetMeshShape(image, 0, 0)));
  EXPECT_FALSE(ism2LightRefGetLight(ism2NodeGetAttachment(ism2FileGetNode(image, 2), 0)));
  const Ism2Block texParam =
      ism2ParamGroupGetParam(ism2ParamSetGetGroup(ism2MaterialGetSet(ism2FileGetMaterial(image, 1), 0), 0), 0);
  EXPECT_EQ(ism2ParamGetKind(texParam), 21u);
  // The parameter keeps its kind, and the word at byte 20 is 0, not the unmatched key 777. The
  // accessor below then returns an empty block.
  EXPECT_EQ(texParam.u32(20), 0u);
  EXPECT_FALSE(ism2ParamGetTexture(texParam));
  EXPECT_FALSE(ism2MaterialGetEffect(ism2FileGetMaterial(image, 2)));
  EXPECT_TRUE(ism2MaterialGetEffect(ism2FileGetMaterial(image, 0)));
}

}  // namespace
