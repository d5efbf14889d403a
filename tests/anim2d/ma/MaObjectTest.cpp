// MA objects without a GPU: texture names and paths, the readiness state, forces and release, with the
// texture pool and the resource heap replaced by a recording host.

#include "anim2d/ma/MaObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MaFixture.h"
#include "MaWriter.h"

namespace {

// Texture records are only compared, never read: each fake is a distinct address.
struct FakePool {
  std::vector<std::string> loads;
  // A record starts at 1 when loaded and tests raise it to 2 by hand. The object counts as ready
  // only when its textures have reached 2.
  std::map<const TextureRecord*, int32_t> state;
  int32_t releases = 0;
  // Blocks handed out and not yet returned; it has to be back at 0 after the object is released.
  int32_t blocks = 0;
  // Owns one byte per load. The bytes stay allocated until the pool goes, so no two loads can get
  // the same address, even after a release.
  std::vector<std::unique_ptr<char>> records;
};
// The host is a table of plain functions with no context argument, so they reach the pool of the
// running test through this pointer.
FakePool* gPool = nullptr;

TextureRecord* fakeLoad(int32_t, const char* path, int32_t) {
  gPool->loads.push_back(path);
  gPool->records.emplace_back(new char(0));
  auto* t = reinterpret_cast<TextureRecord*>(gPool->records.back().get());
  gPool->state[t] = 1;
  return t;
}
// Only counts. The record stays valid, so a test can still compare its address afterwards.
void fakeRelease(TextureRecord*) { ++gPool->releases; }
int32_t fakeState(const TextureRecord* t) { return gPool->state[t]; }
// Deliberately unlike the 64 x 64 written in the pictures: a result of 150, 100 can only come from
// half of this size.
int32_t fakeWidth(const TextureRecord*) { return 300; }
int32_t fakeHeight(const TextureRecord*) { return 200; }
void* fakeAlloc(size_t bytes, const char*) {
  ++gPool->blocks;
  void* p = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}
// Counts down on every call, even for null, so one free too many turns the count negative and
// fails TearDown.
void fakeFree(void* p) {
  --gPool->blocks;
  std::free(p);
}
// The entries are positional. Width and height have the same signature, so swapping them would
// still compile.
constexpr MaObjHost kFakeHost = {fakeLoad, fakeRelease, fakeState, fakeWidth, fakeHeight, fakeAlloc, fakeFree};

class MaObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPool = &pool_;
    maObjSetHost(&kFakeHost);
    maObjInit(&object_);
  }
  void TearDown() override {
    // Release goes through the fake host and its pool, so both must still be set here. Tests that
    // release the object themselves make this a second release, which must do nothing more.
    maObjRelease(&object_);
    EXPECT_EQ(pool_.blocks, 0);
    maObjSetHost(nullptr);
    gPool = nullptr;
  }
  // A picture with these texture names, accepted as if its file had just arrived.
  void arrive(const std::vector<std::string>& names) {
    // The layer is 64 x 32 while the textures are 64 x 64, so the bounds tests can tell which of
    // the two was measured.
    qvtools::MaWriterDocument d = matest::oneLayer(qvtools::maGridLayer("eye", 2, 2, 64, 32));
    d.textures.clear();
    for (const std::string& n : names) d.textures.push_back({n, 64, 64});
    image_ = qvtools::writeMa(d);
    ASSERT_TRUE(maObjAcceptFile(&object_, image_.data(), image_.size(), "/ma/test.ma"));
  }

  FakePool pool_;
  MaObject object_;
  std::vector<uint8_t> image_;
};

TEST(MaObjTexturePath, ExtensionBecomesTidAndUnsafeNamesAreRefused) {
  char path[kMaObjPathMax];
  ASSERT_TRUE(mawTextureFilePath("chara/ma", "face.png", path, sizeof(path)));
  EXPECT_STREQ(path, "chara/ma/face.tid");
  ASSERT_TRUE(mawTextureFilePath("chara/ma", "face", path, sizeof(path)));
  EXPECT_STREQ(path, "chara/ma/face");
  ASSERT_TRUE(mawTextureFilePath("d", "a.b.dds", path, sizeof(path)));
  EXPECT_STREQ(path, "d/a.b.tid");
  // In turn: a parent directory, a subdirectory, an absolute path, two dots inside a name and an
  // empty name.
  for (const char* bad : {"../save.png", "sub/face.png", "/etc/x", "a..b", ""})
    EXPECT_FALSE(mawTextureFilePath("chara/ma", bad, path, sizeof(path))) << bad;
  EXPECT_FALSE(mawTextureFilePath("chara/ma", std::string(64, 'x').c_str(), path, sizeof(path)));
  // Names and paths that are too long are refused and not cut. Here the directory, the slash and
  // "face.tid" come to 129 characters.
  EXPECT_FALSE(mawTextureFilePath(std::string(120, 'd').c_str(), "face.png", path, sizeof(path)));
}

// The state is -1 without data, 1 when nothing is left to wait for and 0 while a texture is still
// loading. One finished texture out of two keeps it at 0.
TEST_F(MaObjectTest, StateFollowsDataWorkAndTextures) {
  EXPECT_EQ(maObjGetState(&object_), -1);
  arrive({"face.png", "body"});
  EXPECT_NE(object_.work, nullptr);
  EXPECT_EQ(object_.textureCount, 2);
  EXPECT_EQ(maObjGetState(&object_), 1);  // no textures asked for yet
  EXPECT_EQ(maObjLoadTexturesDefault(&object_, 1, "adv/ma"), 2);
  EXPECT_EQ(pool_.loads, (std::vector<std::string>{"adv/ma/face.tid", "adv/ma/body"}));
  EXPECT_EQ(object_.drawTextures[0], object_.ownTextures[0]);
  EXPECT_EQ(maObjGetState(&object_), 0);
  pool_.state[object_.drawTextures[0]] = 2;
  EXPECT_EQ(maObjGetState(&object_), 0);
  pool_.state[object_.drawTextures[1]] = 2;
  EXPECT_EQ(maObjGetState(&object_), 1);
  // The bounds of the first layer were measured when the file arrived.
  EXPECT_FLOAT_EQ(object_.rect[0], 0);
  EXPECT_FLOAT_EQ(object_.rect[2], 64);
  EXPECT_FLOAT_EQ(object_.rect[3], 32);
  maObjRelease(&object_);
  EXPECT_EQ(pool_.releases, 2);
  EXPECT_EQ(maObjGetState(&object_), -1);
}

TEST_F(MaObjectTest, OnlyTheFirstTenTexturesAreLoaded) {
  std::vector<std::string> names;
  // Names run from t0 to t11, so a load that stops after ten ends with t9.
  for (int i = 0; i < 12; ++i) names.push_back("t" + std::to_string(i) + ".png");
  arrive(names);
  EXPECT_EQ(maObjLoadTextures(&object_, 1, "m", 2), 10);
  ASSERT_EQ(pool_.loads.size(), 10u);
  EXPECT_EQ(pool_.loads.back(), "m/t9.tid");
  EXPECT_FALSE(maObjLoadTexture(&object_, 10, 1, "m", 2));
  // Setting a draw texture by hand has the same limit as loading: index 9 is the last one.
  EXPECT_FALSE(maObjSetDrawTexture(&object_, 10, nullptr));
}

// A refused name is skipped before the host is asked. It leaves its slot null, is missing from the
// returned count and does not stop the textures after it.
TEST_F(MaObjectTest, UnsafeTextureNameLoadsNothingButTheRest) {
  arrive({"../../save/slot0.png", "ok.png"});
  EXPECT_EQ(maObjLoadTextures(&object_, 1, "m", 2), 1);
  EXPECT_EQ(pool_.loads, (std::vector<std::string>{"m/ok.tid"}));
  EXPECT_EQ(object_.drawTextures[0], nullptr);
}

TEST_F(MaObjectTest, BrokenFileLeavesNothingBehind) {
  std::vector<uint8_t> bad = qvtools::writeMa(matest::oneLayer(qvtools::maGridLayer("x", 1, 1, 8, 8)));
  // Byte 2 belongs to the magic and tells the byte order; 'B' marks big-endian data, which is
  // refused.
  bad[2] = 'B';
  EXPECT_FALSE(maObjAcceptFile(&object_, bad.data(), bad.size(), "bad"));
  EXPECT_EQ(object_.data, nullptr);
  EXPECT_EQ(maObjGetState(&object_), -1);
  EXPECT_EQ(pool_.blocks, 0);
}

TEST_F(MaObjectTest, MoveForcePushesFromThePictureCentre) {
  arrive({"face.png"});
  maObjLoadTextures(&object_, 1, "m", 2);
  // The force point sits at half the size the host reports for the texture, 300 x 200, so the
  // texture has to be loaded first.
  maObjSetMoveForceFar(&object_, 3, 0);
  const MawForcePoint* f = mawGetForcePoint(object_.work, 0);
  EXPECT_FLOAT_EQ(f->position[0], 150.0f);
  EXPECT_FLOAT_EQ(f->position[1], 100.0f);
  EXPECT_FLOAT_EQ(f->force[0], 3.0f);
  EXPECT_FLOAT_EQ(f->radius, 1000.0f);
  // Changes the same force point in place, so the pointer fetched above sees the new value.
  maObjSetForceY(&object_, -2);
  EXPECT_FLOAT_EQ(f->force[1], -2.0f);
}

TEST_F(MaObjectTest, CallerDataIsUsedInPlaceAndNotFreed) {
  image_ = qvtools::writeMa(matest::oneLayer(qvtools::maGridLayer("eye", 1, 1, 8, 8)));
  // The object only borrows these bytes. image_ is a fixture member, so it outlives the release in
  // TearDown.
  ASSERT_TRUE(maObjSetData(&object_, image_.data(), static_cast<uint32_t>(image_.size())));
  EXPECT_EQ(object_.data, image_.data());
  EXPECT_EQ(pool_.blocks, 1);  // the play work only
  maObjFreePlayWork(&object_);
  EXPECT_EQ(object_.work, nullptr);
  // The data is still set, so the state is 0 for a missing play work and not the -1 of an empty
  // object.
  EXPECT_EQ(maObjGetState(&object_), 0);
}

}  // namespace
