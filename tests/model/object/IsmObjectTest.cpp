// Model objects: shared model records and their release, attachments, texture file names, draw
// settings, the ribbons a released object still held, and the handle table scripts name objects by.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "database/paths/DbLookups.h"
#include "SampleUnits.h"
#include "SdhWriter.h"
#include "graphics/ribbon/WeaponAura.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "middleware/cl3/Cl3.h"
#include "runtime/system/System.h"
#include "model/object/IsmHandleTable.h"
#include "model/file/Ism2Access.h"
#include "model/object/IsmObject.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/ModelSteps.h"
#include "model/render/Ism2Draw.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

// Fixture for tests that need the model runtime. SetUp builds a little-endian example model
// already prepared for use and starts the runtime without shaders; tests then make objects over
// the bytes in model_, which the objects refer to and hand back on release. TearDown stops the
// runtime and then requires the recording heap to be empty, so a test that forgets one release
// fails there even when its own checks pass.
class IsmObjectTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so the tests may rely on a filled
  // model_ and a running runtime.
  void SetUp() override {
    model_ = ism2test::prepared(qvtools::ism2ExampleModel(qv::Endian::Little));
    ASSERT_FALSE(model_.empty());
    ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  }
  void TearDown() override {
    CIsm2Runtime::Finalize();
    EXPECT_EQ(heap_.live(), 0u) << "every block of the objects is given back";
  }
  // The defaults give two motion slots and two attach records. The object does not take over
  // model_: the last release returns that same pointer, so the bytes have to outlive each object
  // made here.
  IsmObject* create(int32_t motions = 2, int32_t attaches = 2) {
    return ism2ObjCreate(imageOf(model_), motions, attaches, false, false);
  }

  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
  Bytes model_;
};

// Follows the reference count from 1 to 2 and back. Record and file are shared between clones,
// while the runtime instance and the draw state belong to each object.
TEST_F(IsmObjectTest, CloneSharesTheRecordAndOnlyTheLastReleaseReturnsTheFile) {
  IsmObject* a = create();
  ASSERT_NE(a, nullptr);
  // The record's heap block is tagged with the file's address in hex, cut to its low 32 bits by
  // the cast, so the expected tag has to be built at run time.
  EXPECT_TRUE(heap_.holdsTag("IsmOBJ " + [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(model_.data())));
    return std::string(t);
  }()));
  IsmObject* b = ism2ObjClone(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->record, b->record);
  EXPECT_EQ(a->record->refCount, 2);
  EXPECT_NE(a->runtime, b->runtime);
  // The value for "none" is the motion slot count itself, here 2, because valid slots are 0 and 1.
  EXPECT_EQ(b->currentMotion, 2) << "no current motion";
  EXPECT_EQ(b->depthFunc, kIsmDepthLess);
  EXPECT_FLOAT_EQ(b->transform.scale[1], 1.0f);
  EXPECT_FLOAT_EQ(b->cullRadius, -1.0f);

  // An empty image means the file is still in use: b holds the second reference. Only the release
  // that drops the last one returns the pointer, which tells the caller that the bytes may go.
  EXPECT_EQ(ism2ObjRelease(a).data, nullptr);
  EXPECT_EQ(ism2ObjRelease(b).data, model_.data());
  EXPECT_EQ(ism2ObjRelease(nullptr).data, nullptr);
  EXPECT_EQ(ism2ObjClone(nullptr), nullptr);
}

// Covers an empty image, bytes that are no model, and a heap that runs dry at different points of
// the creation.
TEST_F(IsmObjectTest, CreationRefusesBadInputAndFreesWhatItTook) {
  EXPECT_EQ(ism2ObjCreate(Ism2Image{}, 1, 1, false, false), nullptr);
  Bytes junk(64, 0xAB);
  EXPECT_EQ(ism2ObjCreate(imageOf(junk), 1, 1, false, false), nullptr);
  // Each round lets a different number of allocations through, 0 to 3, before the heap refuses.
  // Whether creation fails or succeeds, nothing may stay allocated afterwards; -1 lifts the limit
  // again.
  for (int allow = 0; allow < 4; ++allow) {
    heap_.allow = allow;
    IsmObject* o = create();
    if (o != nullptr) ism2ObjRelease(o);
    heap_.allow = -1;
    EXPECT_EQ(heap_.live(), 0u) << "allow " << allow;
  }
}

TEST_F(IsmObjectTest, AFileThatOnlyClaimsToBePreparedIsCheckedBeforeUse) {
  // The state word is part of the file: a damaged file saying "prepared" must not skip the checks.
  qvtools::Ism2Layout layout;
  // Written without the preparing step, so that the state byte and the damage can be set by hand.
  // The layout gives the byte offsets of the records to damage.
  Bytes model = qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little), &layout);
  model[24] = kIsm2StatePrepared;
  const uint32_t farAway = 1000000;
  // The value goes in through memcpy because the target is a plain byte buffer with no promise of
  // alignment.
  std::memcpy(model.data() + layout.streams[0] + 16, &farAway, 4);
  EXPECT_EQ(ism2ObjCreate(imageOf(model), 1, 1, false, false), nullptr);

  // A sound object is needed here, so that the refusal below can only come from the animation and
  // not from the model.
  IsmObject* o = create();
  ASSERT_NE(o, nullptr);
  qvtools::Ism2Layout animLayout;
  Bytes anim = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little), &animLayout);
  anim[24] = kIsm2StatePrepared;
  const uint32_t pastTheEnd = 0x10000000;
  std::memcpy(anim.data() + animLayout.curves[0] + 64 + 8, &pastTheEnd, 4);
  EXPECT_FALSE(ism2ObjBindMotion(o, 1, imageOf(anim), nullptr, 0));
  // The refused bind must leave slot 1 empty. A bound motion would block this release, and the
  // returned pointer would be null.
  EXPECT_EQ(ism2ObjRelease(o).data, model_.data());
}

// A bound motion refers to bytes the caller owns, so the object may not go before the caller has
// taken them back with the unbind call.
TEST_F(IsmObjectTest, ReleaseIsRefusedWhileAMotionIsBound) {
  Bytes anim = ism2test::prepared(qvtools::ism2ExampleAnimation(qv::Endian::Little));
  ASSERT_FALSE(anim.empty());
  IsmObject* o = create();
  ASSERT_NE(o, nullptr);
  // With two slots the valid indices are 0 and 1. Binding does not clamp the index as playing
  // does; it refuses.
  EXPECT_FALSE(ism2ObjBindMotion(o, 2, imageOf(anim), nullptr, 0)) << "slot beyond the count";
  ASSERT_TRUE(ism2ObjBindMotion(o, 1, imageOf(anim), nullptr, 0));
  // The refusal looks the same as the release of a shared clone: an empty image. Here the object
  // is still alive and must be released again after the unbind.
  EXPECT_EQ(ism2ObjRelease(o).data, nullptr);
  EXPECT_NE(o->record, nullptr) << "the refused object stays usable";
  EXPECT_TRUE(ism2ObjSetPos(o, 1, 2, 3));

  Ism2Image back{};
  Ism2SideData side{};
  // Unbinding returns the caller's own image through the out parameter, which is the moment the
  // animation's bytes are free to go.
  ASSERT_TRUE(ism2ObjUnbindMotion(o, 1, &back, &side));
  EXPECT_EQ(back.data, anim.data());
  EXPECT_FALSE(ism2ObjUnbindMotion(o, 1, &back, &side)) << "already empty";
  EXPECT_EQ(ism2ObjRelease(o).data, model_.data());
}

// Each link takes one record in both objects. The sizes are chosen so that body and shield are
// full after one link while sword can hold two.
TEST_F(IsmObjectTest, AttachIsSymmetricAndWritesNothingWhenEitherSideIsFull) {
  IsmObject* body = create(0, 1);
  IsmObject* sword = create(0, 2);
  IsmObject* shield = create(0, 1);
  ASSERT_TRUE(body && sword && shield);

  ASSERT_TRUE(ism2ObjAttach(body, "R_weapon", sword, kIsmAttachToonOwnState, "grip_node_that_is_far_too_long"));
  // Both ends store the same node names and flags and differ only in the partner pointer, so one
  // loop can check the two records.
  for (const IsmAttachRecord* r : {&body->attaches[0], &sword->attaches[0]}) {
    EXPECT_STREQ(r->node, "R_weapon");
    EXPECT_EQ(r->nameLength, 8);
    EXPECT_EQ(r->flags, kIsmAttachToonOwnState);
    EXPECT_STREQ(r->partnerNode, "grip_node_that_");  // 15 characters kept, terminated
  }
  EXPECT_EQ(body->attaches[0].partner, sword);
  EXPECT_EQ(sword->attaches[0].partner, body);

  // body is full; the shield's record must stay untouched; the other way round too.
  EXPECT_FALSE(ism2ObjAttach(shield, "L_weapon", body, 0, nullptr));
  // The free side is tried as first and as second argument, because a check of only one side would
  // leave a half-made link in the shield.
  EXPECT_FALSE(ism2ObjAttach(body, "L_weapon", shield, 0, nullptr));
  EXPECT_EQ(shield->attaches[0].partner, nullptr);
  EXPECT_EQ(shield->attaches[0].node[0], '\0');
  ASSERT_TRUE(ism2ObjAttach(sword, "tip", shield, 0, nullptr));

  // Flags match the whole name only.
  EXPECT_TRUE(ism2ObjSetAttachFlags(body, "R_weap", kIsmAttachHidden));
  EXPECT_EQ(body->attaches[0].flags, kIsmAttachToonOwnState);
  // Setting adds bits and keeps those already there, so the old flag has to be cleared on its own
  // before only the hidden bit is left.
  EXPECT_TRUE(ism2ObjSetAttachFlags(body, "R_weapon", kIsmAttachHidden));
  EXPECT_TRUE(ism2ObjClearAttachFlags(body, "R_weapon", kIsmAttachToonOwnState));
  EXPECT_EQ(body->attaches[0].flags, kIsmAttachHidden);

  // Detaching by name from one end clears both ends. The sword's second record, which holds the
  // shield, stays where it is and is not moved up.
  EXPECT_TRUE(ism2ObjDetachByName(body, "R_weapon"));
  EXPECT_EQ(body->attaches[0].partner, nullptr);
  EXPECT_EQ(sword->attaches[0].partner, nullptr);
  EXPECT_EQ(sword->attaches[1].partner, shield) << "other links stay";

  // Releasing detaches: the shield no longer points at the freed sword.
  ism2ObjRelease(sword);
  EXPECT_EQ(shield->attaches[0].partner, nullptr);
  ism2ObjRelease(body);
  EXPECT_EQ(ism2ObjRelease(shield).data, model_.data());
}

// The length counts the terminator: 4 bytes hold "ski", and 7 bytes cut "skin.png" to "skin.p". A
// null extension keeps the stored name, an empty one removes the extension with its dot, and "dds"
// and ".dds" give the same result.
TEST_F(IsmObjectTest, TextureFileNamesAreTerminatedAndTakeExtensions) {
  IsmObject* o = create();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(ism2ObjGetTextureCount(o), 3);
  struct Case {
    int32_t index;
    size_t length;
    const char* extension;
    bool ok;
    const char* want;
  };
  const Case cases[] = {
      {0, 32, nullptr, true, "skin.tid"}, {1, 32, "dds", true, "face.dds"}, {1, 32, ".dds", true, "face.dds"},
      {2, 32, "", true, "cloth"},         {0, 4, nullptr, true, "ski"},     {0, 7, "png", true, "skin.p"},
      {3, 32, nullptr, false, ""},        {-1, 32, nullptr, false, ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    // The x filling exposes a missing terminator, since the comparison would then run on into the
    // x characters. The first byte is cleared so that a refused call reads as an empty string.
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = '\0';
    EXPECT_EQ(ism2ObjGetTextureFileName(o, c.index, buffer, c.length, c.extension), c.ok) << c.index;
    EXPECT_STREQ(buffer, c.want) << c.index << " " << c.length;
  }
  ism2ObjRelease(o);
}

// Three names probe the prefix rule: one letter short, an exact match without an extension, and a
// longer word that starts with it.
TEST_F(IsmObjectTest, OnlyNamesBeginningWithHairBecomeTheHairTexture) {
  qvtools::Ism2Document d = qvtools::ism2ExampleModel(qv::Endian::Little);
  d.textures[0].file = "hai.tid";
  d.textures[1].file = "hair";
  d.textures[2].file = "hairband.tid";
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  IsmObject* o = ism2ObjCreate(imageOf(bytes), 0, 0, false, false);
  ASSERT_NE(o, nullptr);
  ISM2RUNTIME* instance = o->runtime->Lock();
  ASSERT_NE(instance, nullptr);

  EXPECT_TRUE(ism2ObjSetTextureHandle(o, 0, 11));
  // The handle is stored in the texture record of the file image itself, so the caller's bytes
  // change when a texture is set.
  EXPECT_EQ(ism2FileGetTexture(imageOf(bytes), 0).u32(24), 11u);
  EXPECT_EQ(instance->hairTexture, 0u) << "hai is not hair";
  EXPECT_TRUE(ism2ObjSetTextureHandle(o, 1, 12));
  EXPECT_EQ(instance->hairTexture, 12u);
  // With several matching names, the texture set last wins.
  EXPECT_TRUE(ism2ObjSetTextureHandle(o, 2, 13));
  EXPECT_EQ(instance->hairTexture, 13u);
  EXPECT_FALSE(ism2ObjSetTextureHandle(o, 3, 14));
  EXPECT_FALSE(ism2ObjSetTexture(o, 0, nullptr));
  ism2ObjRelease(o);
}

// The six outputs are the position followed by the axis. The query fills them only when the node
// exists, and a null output pointer is skipped.
TEST_F(IsmObjectTest, NodeQueriesGivePositionAndAxisOrNothing) {
  Bytes rig = ism2test::prepared(rttest::rigDocument());
  ASSERT_FALSE(rig.empty());
  IsmObject* o = ism2ObjCreate(imageOf(rig), 0, 0, false, false);
  ASSERT_NE(o, nullptr);
  float p[6] = {-1, -1, -1, -1, -1, -1};
  ASSERT_NE(ism2ObjGetNodeLocalPos(o, "bounds", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]), nullptr);
  EXPECT_FLOAT_EQ(p[0], 5.0f);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  EXPECT_FLOAT_EQ(p[2], 3.0f);
  EXPECT_EQ(ism2ObjGetNodeLocalPos(o, "nowhere", &p[0], nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_FLOAT_EQ(p[0], 5.0f) << "untouched when absent";
  EXPECT_EQ(ism2ObjGetNodeWorldMatrix(o, "nowhere"), nullptr);
  EXPECT_EQ(ism2ObjFindNode(nullptr, "bounds"), nullptr);
  // The node's local x is 5, so moving the instance by 10 must give a world x of 15, without an
  // animation step in between.
  o->runtime->SetPosition(10.0f, 0.0f, 0.0f);
  ASSERT_NE(ism2ObjGetNodeWorldPos(o, "bounds", &p[0], nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_FLOAT_EQ(p[0], 15.0f);
  EXPECT_EQ(ism2ObjRelease(o).data, rig.data());
}

// A square of four corners, split into two triangles that share an edge, is written out as a plain
// vertex list with no indices.
TEST_F(IsmObjectTest, TrianglesAreExportedInOrderAndRefuseASmallBuffer) {
  Bytes grid = ism2test::prepared(rttest::gridDocument({0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}, {0, 1, 2, 1, 3, 2}));
  ASSERT_FALSE(grid.empty());
  IsmObject* o = ism2ObjCreate(imageOf(grid), 0, 0, false, false);
  ASSERT_NE(o, nullptr);
  // Two triangles of three corners with three floats each make 18 floats, or 72 bytes. The colour
  // variant takes 96, which is 16 bytes a corner in place of 12.
  ASSERT_EQ(ism2ObjGetTriangleBufferSize(o), 72);
  EXPECT_EQ(ism2ObjGetTriangleColorBufferSize(o), 96);
  std::vector<float> out(18, -7.0f);
  // One byte short is already refused as a whole; there is no partial export.
  EXPECT_EQ(ism2ObjGetTriangles(o, out.data(), 71), 0);
  EXPECT_FLOAT_EQ(out[0], -7.0f) << "nothing written into a short buffer";
  // A size of -1 turns the size check off, so the caller must have made the buffer large enough.
  // The result counts triangles, not bytes.
  ASSERT_EQ(ism2ObjGetTriangles(o, out.data(), -1), 2);
  // The second triangle has indices 1, 3, 2, so its corners come out as (1,0,0), (1,0,1), (0,0,1):
  // the index order is kept, and with it the winding.
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1}));
  float one[9];
  EXPECT_FALSE(ism2ObjGetTriangle(o, 0, 0, 2, one)) << "past the last triangle";
  EXPECT_EQ(ism2ObjRelease(o).data, grid.data());
}

TEST_F(IsmObjectTest, DrawSettingsInstanceValuesAndRepeatDraws) {
  IsmObject* o = create();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(ism2ObjSetDepthTest(o, 5, 0));
  EXPECT_EQ(o->depthFunc, 4u * kIsmDepthLess);
  // A second argument of 0 switches the test off but leaves the comparison function alone, so
  // switching it on again finds the same function.
  EXPECT_TRUE(ism2ObjSetDepthTest(o, 0, 1));
  EXPECT_EQ(o->depthTest, 0u);
  EXPECT_EQ(o->depthFunc, 4u * kIsmDepthLess) << "off keeps the function";
  EXPECT_TRUE(ism2ObjSetDepthTest(o, 9, 1));
  EXPECT_EQ(o->depthTest, 1u);
  EXPECT_EQ(o->depthFunc, 4u * kIsmDepthLess);

  EXPECT_FALSE(ism2ObjSetRepeatDrawCount(o, 0));
  ASSERT_TRUE(ism2ObjSetRepeatDrawCount(o, 3));
  IsmRepeatDraw r{};
  r.position[0] = 7.0f;
  // Three records make 0 to 2 the valid indices, so index 3 is refused.
  EXPECT_TRUE(ism2ObjSetRepeatDrawMatrix(o, 2, &r));
  EXPECT_FALSE(ism2ObjSetRepeatDrawMatrix(o, 3, &r));
  EXPECT_FLOAT_EQ(o->repeats[2].position[0], 7.0f);
  // Changing the count needs a new block. When that allocation fails the old three records are not
  // kept: the count falls to 0, and even index 0 is refused afterwards.
  heap_.allow = 0;
  EXPECT_FALSE(ism2ObjSetRepeatDrawCount(o, 2));
  EXPECT_EQ(o->repeatCount, 0);
  EXPECT_FALSE(ism2ObjSetRepeatDrawMatrix(o, 0, &r));
  heap_.allow = -1;

  ASSERT_TRUE(ism2ObjSetShadowPower(o, 0.25f));
  ASSERT_TRUE(ism2ObjSetPowerupFx(o, true));
  EXPECT_TRUE(ism2ObjGetPowerupFx(o));
  // The instance keeps one minus the power, so 0.25 is stored as 0.75.
  EXPECT_FLOAT_EQ(o->runtime->Lock()->shadowPowerComplement, 0.75f);
  EXPECT_FALSE(ism2ObjSetStencilRef(nullptr, 1));

  Matrix44 m{};
  m.m[3][0] = 4.0f;
  EXPECT_TRUE(ism2ObjSetExtraMatrix(o, &m));
  EXPECT_FLOAT_EQ(o->extraMatrix->m[3][0], 4.0f);
  ism2ObjRelease(o);  // frees the repeat records and the extra matrix (checked in TearDown)
}

// A pool of a single ribbon makes the return visible: a second allocation can succeed only if the
// release gave the first one back.
TEST_F(IsmObjectTest, ReleaseFreesRibbonsStillHeldByTrailSlots) {
  std::vector<uint8_t> memory(weaponAuraPoolSize(1) + 16);
  // Rounds up to the next multiple of 16, which skips at most 15 bytes; the 16 extra bytes in the
  // vector pay for that.
  void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) / 16 * 16);
  ASSERT_TRUE(weaponAuraInit(aligned, 1));
  IsmObject* o = create();
  ASSERT_NE(o, nullptr);
  // The slot is filled by hand, so no motion or side data is needed to have an active trail.
  o->trails.slots[3].ribbon = weaponAuraAlloc(nullptr, nullptr, 6);
  o->trails.slots[3].flags = kIsmTrailActive;
  ASSERT_NE(o->trails.slots[3].ribbon, nullptr);
  EXPECT_TRUE(ism2ObjIsTrailActive(o, 3));
  EXPECT_EQ(weaponAuraAlloc(nullptr, nullptr, 6), nullptr) << "the pool of one is used up";
  ism2ObjRelease(o);
  WeaponAuraRibbon* again = weaponAuraAlloc(nullptr, nullptr, 6);
  EXPECT_NE(again, nullptr) << "the released object's ribbon went back to the pool";
  weaponAuraFree(again);
  weaponAuraTerm();
}

// Adds what playing a motion needs: a prepared animation, a fixed frame rate and a pool of four
// ribbons. Frame rate, speed scale and pool are global to the program, so TearDown puts them back
// before the base checks the heap.
class IsmObjectMotionTest : public IsmObjectTest {
 protected:
  void SetUp() override {
    IsmObjectTest::SetUp();
    // A failed assertion in the base SetUp returns only from that function, so the failure must be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    anim_ = ism2test::prepared(qvtools::ism2ExampleAnimation(qv::Endian::Little));
    ASSERT_FALSE(anim_.empty());
    rate_ = sysGetFrameRate();
    // At 60 frames a second a speed of 1.0 moves the motion by one frame per call, which the
    // expected frame numbers rely on.
    sysSetFrameRate(60.0f);
    memory_.resize(weaponAuraPoolSize(4) + 16);
    ASSERT_TRUE(weaponAuraInit(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory_.data()) + 15) / 16 * 16), 4));
  }
  void TearDown() override {
    weaponAuraTerm();
    sysSetFrameRate(rate_);
    ism2SetAnimSpeedScale(1.0f);
    IsmObjectTest::TearDown();
  }
  // Clean-up in the order the object demands: while a motion is bound the release would be
  // refused. Call it only for an object made from model_ with no clone left, since it expects that
  // file back.
  void finish(IsmObject* o) {
    for (int32_t i = 0; i < o->record->motionSlotCount; ++i) ism2ObjUnbindMotion(o, i, nullptr, nullptr);
    ism2ObjReleaseTrails(o);
    EXPECT_EQ(ism2ObjRelease(o).data, model_.data());
  }
  Bytes anim_;
  float rate_ = 60.0f;
  std::vector<uint8_t> memory_;
};

// Playing clamps a bad slot to the last one, while a valid call on the slot already playing moves
// it on instead of starting it over.
TEST_F(IsmObjectMotionTest, SlotsClampAndReplayingTheCurrentSlotOnlyAdvances) {
  IsmObject* o = create(3, 0);
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(ism2ObjPlayMotion(o, 7, 1.0f, 0.0f)) << "clamped to the empty last slot";
  ASSERT_TRUE(ism2ObjBindMotion(o, 2, imageOf(anim_), nullptr, 0));
  EXPECT_TRUE(ism2ObjPlayMotion(o, -1, 1.0f, 0.0f)) << "unsigned compare: -1 is beyond the count";
  EXPECT_EQ(o->currentMotion, 2);
  // The first call moved one frame at scale 1. From here each call moves 2.0 times 0.5, again one
  // frame, so two more calls end at 3.
  ism2SetAnimSpeedScale(0.5f);
  EXPECT_TRUE(ism2ObjPlayMotion(o, 2, 2.0f, 0.0f));
  EXPECT_TRUE(ism2ObjPlayMotion(o, 2, 2.0f, 0.0f));
  float frame = 0;
  ASSERT_TRUE(ism2ObjGetFrame(o, &frame));
  EXPECT_FLOAT_EQ(frame, 3.0f) << "1 + 1 + 1: not restarted";
  EXPECT_TRUE(ism2ObjIsMotionEnd(o)) << "no side data";
  ASSERT_TRUE(ism2ObjUnbindMotion(o, 2, nullptr, nullptr));
  EXPECT_EQ(o->currentMotion, 3) << "none";
  finish(o);
}

// The event callback is a static function with no object behind it, so the log has to be static
// too. Tests must clear it before playing.
struct EventLog {
  static std::vector<std::pair<int32_t, int32_t>> seen;
  static void record(int32_t value, int32_t user) { seen.emplace_back(value, user); }
};
std::vector<std::pair<int32_t, int32_t>> EventLog::seen;

// One motion carries all five kinds of side data and is played across its loop point. At speed 2
// the steps reach 2, 4, 6, 8, then 10, which becomes 2, then 4, so each kind is seen both before
// and after the jump.
TEST_F(IsmObjectMotionTest, SideDataLoopsFiresEventsAndRunsTrails) {
  // The meaning of a and b depends on the section: frames to start and stop for a trail, the end
  // and the jump target for a loop, and the frame to fire at for an event.
  auto entry = [](int16_t a, int16_t b, int32_t value = 0) {
    qvtools::SdhEntry e;
    e.a = a;
    e.b = b;
    e.i1 = value;
    return e;
  };
  qvtools::SdhEntry trail = entry(1, 5);
  trail.nameA = "R_tip";
  trail.nameB = "R_base";
  qvtools::SdhDocument doc;
  doc.sections.push_back({kIsm2SdLoops, {entry(10, 2)}});
  doc.sections.push_back({kIsm2SdTrails, {trail}});
  doc.sections.push_back({kIsm2SdEvents, {entry(3, 0, 77), entry(9, 0, 99)}});
  doc.sections.push_back({kIsm2SdValues, {entry(1, 0, 0), entry(3, 0, 0)}});
  doc.sections.back().entries[0].f1 = 0.5f;
  doc.sections.back().entries[1].f1 = 2.0f;
  doc.sections.push_back({kIsm2SdSwitches, {entry(3, 1)}});
  std::vector<uint8_t> side = qvtools::writeSdh(doc);

  IsmObject* o = create(1, 0);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(o, 0, imageOf(anim_), side.data(), side.size()));
  ASSERT_TRUE(ism2ObjSetMotionEventCallback(o, EventLog::record, 5));
  EventLog::seen.clear();

  std::vector<float> frames;
  bool trailSeen = false;
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(ism2ObjPlayMotion(o, 0, 2.0f, 0.0f));
    frames.push_back(o->frame);
    trailSeen = trailSeen || ism2ObjIsTrailActive(o, 0) || ism2ObjIsTrailActive(o, 7);
  }
  // 10 is reached by the fifth step, which jumps back to 2 (no overshoot).
  EXPECT_EQ(frames, (std::vector<float>{2, 4, 6, 8, 2, 4}));
  EXPECT_TRUE(trailSeen) << "the trail started past frame 1";
  // The first ribbon was released past frame 5 and is still fading; after the jump the trail runs
  // again in a second slot, as the only active one.
  int active = 0, releasing = 0;
  for (const IsmTrailSlot& t : o->trails.slots) {
    if (t.ribbon == nullptr) continue;
    EXPECT_EQ(t.key, 0);
    // The equality is deliberate: a slot that is also releasing has a further bit set and must not
    // count as active.
    if (t.flags == kIsmTrailActive) ++active;
    if (t.flags & kIsmTrailReleasing) ++releasing;
  }
  EXPECT_EQ(active, 1);
  EXPECT_EQ(releasing, 1);
  char name[8];
  EXPECT_STREQ(ism2ObjGetTrailNodeA(o, 7, name, sizeof name), "R_tip");
  // Four bytes leave room for three characters and the terminator, so "R_base" becomes "R_b".
  EXPECT_STREQ(ism2ObjGetTrailNodeB(o, 6, name, 4), "R_b") << "cut to the buffer";
  EXPECT_EQ(ism2ObjGetTrailNodeA(o, 0, name, sizeof name), nullptr) << "free slot";
  EXPECT_TRUE(ism2ObjUpdateTrail(o, 6, 0, 0, 0, 1, 1, 1));
  EXPECT_FALSE(ism2ObjUpdateTrail(o, 0, 0, 0, 0, 1, 1, 1));
  // The step from 2 to 4 passes frame 3 and logs 77, the step from 8 to 10 passes 9 and logs 99
  // before the jump, and the next step from 2 to 4 logs 77 again. The 5 is the user value given
  // with the callback.
  EXPECT_EQ(EventLog::seen, (std::vector<std::pair<int32_t, int32_t>>{{77, 5}, {99, 5}, {77, 5}}))
      << "events up to the jump, then from the jump-to frame";
  EXPECT_TRUE(ism2ObjIsMotionLoop(o));
  // At frame 4: the switch turned on at 3, the pair's second entry (a above 1 turns its flag off).
  bool on = false, flagA = true;
  float a = 0;
  ASSERT_TRUE(ism2ObjGetMotionSwitch(o, &on));
  EXPECT_TRUE(on);
  ASSERT_TRUE(ism2ObjGetMotionPair(o, &flagA, nullptr, &a, nullptr));
  EXPECT_FALSE(flagA);
  EXPECT_FLOAT_EQ(a, 2.0f);
  finish(o);
}

// Plays motion 0 from its start up to `tries` times: the first trail slot it turns on, or -1.
int32_t firstTrailOfMotion(IsmObject* o, int tries) {
  int32_t slot = -1;
  // Repeated calls on the same slot go on by one frame each, so the number of tries must reach
  // past the frame at which the trail starts.
  for (int k = 0; k < tries && slot < 0; ++k) {
    if (!ism2ObjPlayMotion(o, 0, 1.0f, 0.0f)) return -1;
    for (int32_t i = 0; i < kIsmTrailSlots && slot < 0; ++i)
      if (ism2ObjIsTrailActive(o, i)) slot = i;
  }
  return slot;
}

// Puts back the program's weapon-aura world that a test replaced.
struct WeaponAuraWorldRestore {
  // Taken when the object is constructed, so it must be declared before the test sets its own
  // world. The destructor also runs when an assertion leaves the test early.
  WeaponAuraWorld world = rpgWeaponAuraGetWorld();
  ~WeaponAuraWorldRestore() { rpgWeaponAuraSetWorld(world); }
};

// The model side of the weapon ribbons' sampling, as the program registers it: an active trail slot
// gets the world positions of the two nodes its side data names, each frame the field is sampled.
IsmObject* g_sampledModel = nullptr;

TEST_F(IsmObjectMotionTest, TheRibbonSamplingHandsAnActiveTrailItsNodesPositions) {
  qvtools::SdhEntry trail;
  trail.a = 1;
  trail.b = 9;
  trail.nameA = "head";
  trail.nameB = "spine";
  qvtools::SdhDocument doc;
  doc.sections.push_back({kIsm2SdTrails, {trail}});
  std::vector<uint8_t> side = qvtools::writeSdh(doc);
  IsmObject* o = create(1, 0);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(o, 0, imageOf(anim_), side.data(), side.size()));
  const int32_t slot = firstTrailOfMotion(o, 4);
  ASSERT_GE(slot, 0) << "the trail runs";
  WeaponAuraWorldRestore restore;
  // Starts from an empty world, so that only the hooks registered next and those the test adds are
  // in force.
  rpgWeaponAuraSetWorld(WeaponAuraWorld{});
  modelRegisterWeaponAura();
  // The world is read back after the registration and then extended. Setting a fresh one here
  // would drop the hooks just registered.
  WeaponAuraWorld w = rpgWeaponAuraGetWorld();
  g_sampledModel = o;
  // One field actor whose model is the object; no weapons in its hands.
  w.dungeonPlayer = [] { return reinterpret_cast<RpgActor*>(&g_sampledModel); };
  // The actor pointer is only a non-null token: this hook ignores it and returns the global,
  // because the lambdas capture nothing.
  w.actorModel = [](RpgActor*) { return g_sampledModel; };
  rpgWeaponAuraSetWorld(w);
  // Points that no node has: the sampling must replace them.
  o->trails.slots[slot].ribbon->pendingA = {99.0f, 99.0f, 99.0f};
  o->trails.slots[slot].ribbon->pendingB = {-99.0f, -99.0f, -99.0f};
  rpgWeaponAuraSampleActors();

  float head[3] = {}, spine[3] = {}, d[3] = {};
  ASSERT_NE(ism2ObjGetNodeWorldPos(o, "head", &head[0], &head[1], &head[2], &d[0], &d[1], &d[2]), nullptr);
  ASSERT_NE(ism2ObjGetNodeWorldPos(o, "spine", &spine[0], &spine[1], &spine[2], &d[0], &d[1], &d[2]), nullptr);
  const WeaponAuraRibbon* ribbon = o->trails.slots[slot].ribbon;
  ASSERT_NE(ribbon, nullptr);
  // The first name in the side data feeds point A and the second point B; swapped ends would fail
  // here.
  for (const auto& [got, want] : {std::pair{ribbon->pendingA, head}, std::pair{ribbon->pendingB, spine}}) {
    EXPECT_FLOAT_EQ(got.x, want[0]);
    EXPECT_FLOAT_EQ(got.y, want[1]);
    EXPECT_FLOAT_EQ(got.z, want[2]);
  }
  finish(o);
}

// The sample heroes' victory pose runs a trail whose nodes lie on the weapon in the hand: the
// sampling carries the blade's two ends through the hand's matrix into the ribbon.
IsmObject* g_sampleBody = nullptr;
IsmObject* g_sampleWeapon = nullptr;

TEST_F(IsmObjectMotionTest, TheSampleVictoryPoseTrailsTheBladeOfTheWeaponInHand) {
  std::map<std::string, Bytes> files;
  // The assets are collected in memory under their paths, so the test reads no files from disk.
  qvtools::writeSampleUnitAssets(
      [&](const std::string& path, const Bytes& bytes, const std::string&) { files[path] = bytes; });
  char victory[64];
  std::snprintf(victory, sizeof victory, "MODEL/CHARA/001/MOTION/%03d.cl3", dbGetMotionFileNo(182));
  Bytes bodyFile = files["MODEL/CHARA/001/002.ism2"];
  Bytes weaponFile = files["MODEL/WEAPON/001/R_weapon.ism2"];
  Bytes container = files[victory];
  ASSERT_TRUE(ism2FilePrepare(bodyFile.data(), bodyFile.size()));
  ASSERT_TRUE(ism2FilePrepare(weaponFile.data(), weaponFile.size()));
  Cl3Image cl3;
  ASSERT_TRUE(cl3Open(cl3, container.data(), container.size()));
  ASSERT_EQ(cl3GetFileCount(cl3), 2u) << "the animation and its side data";
  // Animation and side data are copied out of the container, since preparing works on the bytes in
  // place and the bound motion goes on using them.
  Bytes motion(cl3GetFileData(cl3, 0), cl3GetFileData(cl3, 0) + cl3GetFileSize(cl3, 0));
  Bytes side(cl3GetFileData(cl3, 1), cl3GetFileData(cl3, 1) + cl3GetFileSize(cl3, 1));
  ASSERT_TRUE(ism2FilePrepare(motion.data(), motion.size()));

  IsmObject* body = ism2ObjCreate(imageOf(bodyFile), 1, 0, false, false);
  IsmObject* weapon = ism2ObjCreate(imageOf(weaponFile), 1, 0, false, false);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(weapon, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(body, 0, imageOf(motion), side.data(), side.size()));
  const int32_t slot = firstTrailOfMotion(body, 6);
  ASSERT_GE(slot, 0) << "the victory pose starts a trail";

  WeaponAuraWorldRestore restore;
  rpgWeaponAuraSetWorld(WeaponAuraWorld{});
  modelRegisterWeaponAura();
  WeaponAuraWorld w = rpgWeaponAuraGetWorld();
  g_sampleBody = body;
  g_sampleWeapon = weapon;
  w.dungeonPlayer = [] { return reinterpret_cast<RpgActor*>(&g_sampleBody); };
  w.actorModel = [](RpgActor*) { return g_sampleBody; };
  w.rightWeaponModel = [](RpgActor*) { return g_sampleWeapon; };
  w.actorFlags = [](RpgActor*) { return kRpgActorWeaponShown; };
  // The hand stands 3 to the right of the model's origin.
  w.rightWeaponMatrix = [](RpgActor*, Matrix44* out) {
    // No rotation, only a shift along x in the fourth row, so the expected points are the weapon's
    // own plus 3 in x.
    mtxIdentity(out);
    out->m[3][0] = 3.0f;
  };
  rpgWeaponAuraSetWorld(w);
  WeaponAuraRibbon* ribbon = body->trails.slots[slot].ribbon;
  ASSERT_NE(ribbon, nullptr);
  ribbon->pendingA = {99.0f, 99.0f, 99.0f};
  ribbon->pendingB = {-99.0f, -99.0f, -99.0f};
  rpgWeaponAuraSampleActors();

  char nameA[32], nameB[32];
  ASSERT_NE(ism2ObjGetTrailNodeA(body, slot, nameA, sizeof nameA), nullptr);
  ASSERT_NE(ism2ObjGetTrailNodeB(body, slot, nameB, sizeof nameB), nullptr);
  float a[3] = {}, b[3] = {}, d[3] = {};
  // The trail's names come from the body's motion but are looked up in the weapon model, as the
  // nodes lie on the blade.
  ASSERT_NE(ism2ObjGetNodeWorldPos(weapon, nameA, &a[0], &a[1], &a[2], &d[0], &d[1], &d[2]), nullptr) << nameA;
  ASSERT_NE(ism2ObjGetNodeWorldPos(weapon, nameB, &b[0], &b[1], &b[2], &d[0], &d[1], &d[2]), nullptr) << nameB;
  for (const auto& [got, want] : {std::pair{ribbon->pendingA, a}, std::pair{ribbon->pendingB, b}}) {
    EXPECT_FLOAT_EQ(got.x, want[0] + 3.0f);
    EXPECT_FLOAT_EQ(got.y, want[1]);
    EXPECT_FLOAT_EQ(got.z, want[2]);
  }
  // Guards against an empty success: if both names gave the same point, the checks above would
  // pass for a ribbon without width.
  EXPECT_NE(a[1], b[1]) << "the ribbon spans the blade";

  // The shared finish helper does not fit here, because it expects model_ back and these objects
  // stand on their own files.
  ism2ObjUnbindMotion(body, 0, nullptr, nullptr);
  ism2ObjReleaseTrails(body);
  EXPECT_EQ(ism2ObjRelease(body).data, bodyFile.data());
  EXPECT_EQ(ism2ObjRelease(weapon).data, weaponFile.data());
}

// Needs no runtime, so it uses no fixture. A table of two entries is filled, probed with wrong
// handles, then emptied by one and refilled to see a slot used again.
TEST(IsmHandleTable, RefusesStaleForgedAndMismatchedHandles) {
  IsmHandleTable table(2);
  int a = 0, b = 0, c = 0;
  const int32_t ha = table.add(IsmHandleKind::Object, &a);
  const int32_t hb = table.add(IsmHandleKind::File, &b);
  ASSERT_GT(ha, 0);
  ASSERT_GT(hb, 0);
  EXPECT_EQ(table.add(IsmHandleKind::Object, &c), -1) << "full";
  EXPECT_EQ(table.add(IsmHandleKind::Object, nullptr), -1);

  EXPECT_EQ(table.find(ha, IsmHandleKind::Object), &a);
  EXPECT_EQ(table.find(ha, IsmHandleKind::File), nullptr) << "wrong kind";
  // Small numbers, neighbours and a real handle with one bit flipped must all miss. The guard
  // skips a value that happens to equal a handle in use.
  for (int32_t forged : {0, -1, 1, 2, ha + 1, ha ^ (1 << 20), INT32_MAX})
    if (forged != ha && forged != hb) {
      EXPECT_EQ(table.find(forged, IsmHandleKind::Object), nullptr) << forged;
    }

  // Removing returns the stored pointer once and ends the handle; a second removal finds nothing
  // and so cannot free the slot twice.
  EXPECT_EQ(table.remove(ha, IsmHandleKind::Object), &a);
  EXPECT_EQ(table.remove(ha, IsmHandleKind::Object), nullptr);
  const int32_t hc = table.add(IsmHandleKind::Object, &c);
  ASSERT_GT(hc, 0);
  EXPECT_NE(hc, ha) << "the reused slot gets a new generation";
  EXPECT_EQ(table.find(ha, IsmHandleKind::Object), nullptr) << "stale";
  EXPECT_EQ(table.find(hc, IsmHandleKind::Object), &c);
  // The entries for b and c are left; the removed one no longer counts, although its slot is in
  // use again.
  EXPECT_EQ(table.liveCount(), 2);
}

}  // namespace
