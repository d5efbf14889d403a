/*
 * Builds physics blocks from small hand-made documents and checks the records inside them. Most
 * tests go through the fixture: a document is turned into prepared file bytes, cePhysicsBuild
 * makes one block from them, and cePhysicsRelocate runs on the block before groups, joints or
 * collisions are looked up by index. The last test takes the longer way, creating a whole instance
 * and following the buffer to its geometry. The recording heap must show no live allocation at the
 * end, so a block that is not released fails the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LogCapture.h"
#include "RuntimeSupport.h"
#include "model/runtime/CePhysics.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using qvtools::Ism2Document;
using qvtools::Ism2WNode;
using qvtools::ism2Spring;
using qvtools::ism2Translation;

// Reads 32-bit word i of the block. The data is a byte pointer, so the value is copied out rather
// than cast. There is no range check: 4 * i + 4 must not exceed b.size.
uint32_t word(const CE_PHYSICS_BUFFER& b, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, b.data + 4 * i, 4);
  return v;
}

// The parent is an index into the document's node list, with -1 for a root, so the order in which
// nodes are added matters. The items become the node's one transform list.
Ism2WNode node(const char* name, int32_t parent, int32_t slot, std::vector<qvtools::Ism2WItem> items) {
  Ism2WNode n;
  n.name = name;
  n.parent = parent;
  n.matrixSlot = slot;
  n.transformLists = {items};
  return n;
}

class CePhysicsBuild : public ::testing::Test {
 protected:
  void TearDown() override {
    // The release has to come before the count, as the block itself is a live allocation until
    // then.
    cePhysicsRelease(&buffer_);
    EXPECT_EQ(heap_.live(), 0u);
  }
  // Can be called again within a test: the previous block is released first. An empty image is
  // only an EXPECT failure, so the build still runs. A true result does not promise a block, since
  // a document without spring items also succeeds.
  bool build(const Ism2Document& d) {
    bytes_ = ism2test::prepared(d);
    EXPECT_FALSE(bytes_.empty());
    cePhysicsRelease(&buffer_);
    return cePhysicsBuild(imageOf(bytes_), &buffer_);
  }
  rttest::RecordingHeap heap_;
  Bytes bytes_;
  // Zeroed, because the first build() releases this handle before anything has been stored in it.
  CE_PHYSICS_BUFFER buffer_{};
};

// Compares the links in order, as (group, joint) pairs. A failed ASSERT leaves only this helper
// and the calling test goes on, so callers check pointers themselves where they use them
// afterwards.
void expectLinks(const CePhysicsJoint* j, std::vector<std::pair<uint32_t, uint32_t>> links) {
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->linkCount, links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(j->links[i].group, links[i].first) << i;
    EXPECT_EQ(j->links[i].joint, links[i].second) << i;
  }
}

TEST_F(CePhysicsBuild, ChainOfThreeJoints) {
  Ism2Document d;
  d.nodes = {node("hair", -1, 0, {ism2Translation(0, 0, 0), ism2Spring(114, 1), ism2Spring(117, 0.5f),
                                  ism2Spring(118, 0.7f), ism2Spring(123, 4)}),
             node("hair1", 0, 1, {ism2Translation(0, -1, 0), ism2Spring(114, 1)}),  // reached again: no group
             node("hair2", 1, 2, {ism2Translation(0, -1, 0), ism2Spring(117, 0.9f)})};
  ASSERT_TRUE(build(d));
  ASSERT_GT(buffer_.size, 0u);
  EXPECT_EQ(buffer_.size % 1024, 0u);
  // Read before relocation, these words are byte offsets from the start of the block. One 16-byte
  // group record at 112 puts the joints at 128, and three joints of 320 bytes put the collisions
  // at 1088.
  EXPECT_EQ(word(buffer_, 0), 16u);
  EXPECT_EQ(word(buffer_, 1), 112u);
  EXPECT_EQ(word(buffer_, 2), (1u + 7) * 16);
  EXPECT_EQ(word(buffer_, 3), (1u + 7) * 16 + 3 * 320);
  CE_PHYSICS* r = cePhysicsRelocate(&buffer_);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->groupCount, 1u);
  EXPECT_EQ(r->jointCount, 3u);
  EXPECT_EQ(r->collisionCount, 0u);
  EXPECT_FLOAT_EQ(r->constants[1], 115.0f);
  EXPECT_EQ(cePhysicsGroup(&buffer_, 0)->jointCount, 3u);
  // The key is kept as the raw bits of the float, so it is compared as an integer.
  EXPECT_EQ(cePhysicsGroup(&buffer_, 0)->keyA, 0x40800000u);  // item 123: 4.0f

  const CePhysicsJoint* j0 = cePhysicsJoint(&buffer_, 0, 0);
  const CePhysicsJoint* j1 = cePhysicsJoint(&buffer_, 0, 1);
  const CePhysicsJoint* j2 = cePhysicsJoint(&buffer_, 0, 2);
  // The ends of the chain have one link and the middle joint two, the parent's before the child's.
  expectLinks(j0, {{0, 1}});
  expectLinks(j1, {{0, 0}, {0, 2}});
  expectLinks(j2, {{0, 1}});
  EXPECT_EQ(j0->linkMode, 0u);
  EXPECT_EQ(j1->linkMode, 1u);
  EXPECT_EQ(j2->linkMode, 1u);
  EXPECT_EQ(j2->matrixSlot, 2);
  // Joints without their own item 114 take the root's parameters; the second joint keeps its own.
  EXPECT_FLOAT_EQ(j0->damping, 0.5f * 0.998f);
  // The third joint's own item 117 of 0.9 has no effect without an item 114 beside it: the root's
  // 0.5 is used, giving 0.499.
  EXPECT_FLOAT_EQ(j2->damping, 0.5f * 0.998f);
  EXPECT_FLOAT_EQ(j1->damping, 0.998f);
  // The second joint has its own 114 but no 118, so its stiffness is 1 and not the root's 0.7.
  EXPECT_FLOAT_EQ(j1->links[0].stiffness, 1.0f);
  EXPECT_FLOAT_EQ(j2->links[0].stiffness, 0.7f);
  // Rest lengths and offsets come from the base pose.
  EXPECT_FLOAT_EQ(j1->position.y, -1.0f);
  // Positions add up along the chain, 0 - 1 - 1 = -2, while the offset is relative to the parent
  // and stays -1.
  EXPECT_FLOAT_EQ(j2->position.y, -2.0f);
  EXPECT_FLOAT_EQ(j2->offset.y, -1.0f);
  EXPECT_FLOAT_EQ(j0->links[0].restLength, 1.0f);
  // An index equal to the count gives null: joint 3 of three, group 1 of one.
  EXPECT_EQ(cePhysicsJoint(&buffer_, 0, 3), nullptr);
  EXPECT_EQ(cePhysicsGroup(&buffer_, 1), nullptr);

  // The block is self-contained: a copy relocates to the same records.
  std::vector<uint8_t> copy(buffer_.data, buffer_.data + buffer_.size);
  // The vector owns these bytes, so this handle must not be given to cePhysicsRelease.
  CE_PHYSICS_BUFFER moved{buffer_.size, copy.data()};
  ASSERT_NE(cePhysicsRelocate(&moved), nullptr);
  EXPECT_EQ(cePhysicsJoint(&moved, 0, 1)->links[1].joint, 2u);
}

TEST_F(CePhysicsBuild, CollisionsCoverPairsAndSingles) {
  Ism2Document d;
  // Arm and hand both carry item 112 and are parent and child, so they share one record. Head has
  // no such partner and gets a record with its own slot twice. Hand gets no record of its own,
  // which keeps the count at two.
  d.nodes = {node("arm", -1, 3, {ism2Spring(112, 1), ism2Spring(113, 0.25f)}),
             node("hand", 0, 4, {ism2Spring(112, 1)}), node("head", -1, 5, {ism2Spring(112, 1)}),
             node("plain", -1, 6, {ism2Translation(0, 0, 0)})};
  ASSERT_TRUE(build(d));
  CE_PHYSICS* r = cePhysicsRelocate(&buffer_);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->collisionCount, 2u);
  const CePhysicsCollision* pair = cePhysicsCollision(&buffer_, 0);
  EXPECT_EQ(pair->firstSlot, 3);
  EXPECT_EQ(pair->secondSlot, 4);
  EXPECT_EQ(pair->kind, 1u);
  const CePhysicsCollision* single = cePhysicsCollision(&buffer_, 1);
  EXPECT_EQ(single->firstSlot, 5);
  EXPECT_EQ(single->secondSlot, 5);
  // Word 3 is still an offset after relocation; two collision records of 16 bytes must end inside
  // the block.
  EXPECT_EQ(word(buffer_, 3) + 2 * 16 <= buffer_.size, true);

  // No spring items: an empty handle.
  Ism2Document none;
  none.nodes = {node("a", -1, 0, {ism2Translation(0, 0, 0)})};
  ASSERT_TRUE(build(none));
  EXPECT_EQ(buffer_.size, 0u);
  EXPECT_EQ(cePhysicsRelocate(&buffer_), nullptr);
}

TEST_F(CePhysicsBuild, PairedChainsAreCrossLinkedAndLinksStopAtEight) {
  // Four chains of three joints, every key 1: the first chain is paired by all three others, so its
  // middle joint is offered 2 + 3 x 3 links.
  Ism2Document d;
  for (int g = 0; g < 4; ++g) {
    // Taken before the pushes, so it is the index of the chain's first node; it serves as parent
    // index and as matrix slot. Chain 1 has base 3 and nodes 3 to 5.
    const int32_t base = static_cast<int32_t>(d.nodes.size());
    const std::string name = "c" + std::to_string(g);
    d.nodes.push_back(node((name + "a").c_str(), -1, base,
                           {ism2Translation(static_cast<float>(g), 0, 0), ism2Spring(114, 1), ism2Spring(123, 1),
                            ism2Spring(124, 1), ism2Spring(125, 0.5f), ism2Spring(126, 0.25f)}));
    d.nodes.push_back(node((name + "b").c_str(), base, base + 1, {ism2Translation(0, -1, 0)}));
    d.nodes.push_back(node((name + "c").c_str(), base + 1, base + 2, {ism2Translation(0, -1, 0)}));
  }
  ASSERT_TRUE(build(d));
  ASSERT_NE(cePhysicsRelocate(&buffer_), nullptr);
  const CePhysicsJoint* middle = cePhysicsJoint(&buffer_, 0, 1);
  ASSERT_NE(middle, nullptr);
  // Of the 11 links offered the first 8 are kept, so chain 3 is left out altogether.
  EXPECT_EQ(middle->linkCount, 8u);
  // Chain links first, then the pairing with chain 1: diagonals take the diagonal stiffness, the
  // link to the same joint the cross stiffness.
  expectLinks(middle, {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}});
  EXPECT_FLOAT_EQ(middle->links[2].stiffness, 0.25f);
  EXPECT_FLOAT_EQ(middle->links[3].stiffness, 0.5f);
  // The chains stand 1 apart in x, and joints of equal depth have the same height, so the distance
  // is 1.
  EXPECT_FLOAT_EQ(middle->links[3].restLength, 1.0f);
  // The joint after it is intact.
  const CePhysicsJoint* last = cePhysicsJoint(&buffer_, 0, 2);
  EXPECT_EQ(last->linkMode, 1u);
  EXPECT_EQ(last->matrixSlot, 2);
  EXPECT_LE(last->linkCount, 8u);
}

TEST_F(CePhysicsBuild, ChainsNeverHoldMoreJointsThanNodes) {
  qvtest::LogCapture log;
  // The child's chain starts first; its parent's chain then walks the child again.
  Ism2Document d;
  // Chain 0 takes the child. Chain 1 takes the parent and would reach the child again as a third
  // joint, but two nodes allow two joints, so it is cut.
  d.nodes = {node("child", 1, 0, {ism2Spring(114, 1)}), node("parent", -1, 1, {ism2Spring(114, 1)})};
  ASSERT_TRUE(build(d));
  CE_PHYSICS* r = cePhysicsRelocate(&buffer_);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->jointCount, 2u);
  EXPECT_EQ(r->groupCount, 2u);
  EXPECT_TRUE(log.contains("chain 1 is cut"));

  // Parents that loop: the walk ends.
  Ism2Document loop;
  loop.nodes = {node("a", 1, 0, {ism2Spring(114, 1)}), node("b", 0, 1, {ism2Translation(0, 0, 0)})};
  ASSERT_TRUE(build(loop));
  r = cePhysicsRelocate(&buffer_);
  ASSERT_NE(r, nullptr);
  // The walk goes from a to b and would come back to a; it stops with one joint for each node.
  EXPECT_EQ(r->jointCount, 2u);
}

TEST(CePhysics, InstanceCarriesTheBufferToItsSkinnedGeometry) {
  rttest::RecordingGpu gpu;
  rttest::RecordingHeap heap;
  Ism2Document d = rttest::rigDocument();
  d.nodes[1].transformLists[0].push_back(ism2Spring(114, 1));
  Bytes bytes = ism2test::prepared(d);
  ISM2RUNTIME* r = ism2RtCreate(imageOf(bytes), 2, false);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->ptPhysicsBuffer_, nullptr);
  // The geometry holds the instance's own pointer, not a second buffer.
  EXPECT_EQ(r->geometries->ptGeometry_[0].physics, r->ptPhysicsBuffer_);
  CE_PHYSICS* record = cePhysicsRelocate(r->ptPhysicsBuffer_);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->jointCount, 2u);  // spine and tip
  // An arbitrary mark: a step must leave it alone and a reset must clear it.
  record->state = 7;
  EXPECT_TRUE(cePhysicsStep(r));
  EXPECT_EQ(record->state, 7u);
  EXPECT_TRUE(cePhysicsReset(r));
  EXPECT_EQ(record->state, 0u);
  ism2RtDestroy(r);
  ism2RtFree(r);
  EXPECT_EQ(heap.live(), 0u);
}

}  // namespace
