// MA members of CL3 containers: the whole-image check on arrival, texture slots filled by links and by
// name instead of words in the image, and an MA object made from the copy.

#include "anim2d/ma/MaCl3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteWriter.h"
#include "Cl3Writer.h"
#include "MaFixture.h"
#include "MaWriter.h"
#include "anim2d/ma/MaObject.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/MlMemory.h"

namespace {

// Tests share a resource heap that is created afresh for each one. The free byte count is taken
// before any member is copied and compared again in TearDown, so a copy that outlives its
// container fails the test that leaked it.
class MaCl3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(0x100000, 256, 0x800000, 256), 0);
    resourceFree_ = mlMemory::GetResourceFree();
    maCl3RegisterHandler();
  }
  void TearDown() override {
    // The handler is taken out while the heap still exists, and the free count is read before
    // Release because there is no heap to ask afterwards.
    cl3UploadRegisterHandler(kCl3TypeMa, nullptr);
    EXPECT_EQ(mlMemory::GetResourceFree(), resourceFree_) << "a copy was not freed";
    mlMemory::Release();
  }
  size_t resourceFree_ = 0;
};

// Replaces the fixture's own face.png with the given names, each 64 x 64, and leaves the single
// "eye" layer as it is.
std::vector<uint8_t> picture(const std::vector<std::string>& textures) {
  qvtools::MaWriterDocument d = matest::oneLayer(qvtools::maGridLayer("eye", 2, 2, 64, 64));
  d.textures.clear();
  for (const std::string& t : textures) d.textures.push_back({t, 64, 64});
  return qvtools::writeMa(d);
}

TEST_F(MaCl3, MembersBecomeCopiesWithTextureSlots) {
  qvtools::Cl3Document d;
  // The link {1, 1} shows up below as slot 1 holding the object of member index 1. That member
  // follows this one in the container, so links to later members have to work too.
  d.members.push_back({"ma/still01.ma", 1, picture({"still01_a.png", "still01_b.png"}), {{1, 1}}, {}});
  d.members.push_back({"ma/other.ma", 2, picture({"x.png"}), {}, {}});
  std::vector<uint8_t> broken = picture({"y.png"});
  // The word at 24 is the offset of the group table. A value far past the end makes the image
  // check refuse this member, while the other two still arrive.
  qvtools::patchU32(broken, 24, 0xFFFF0000u);
  d.members.push_back({"ma/broken.ma", 3, broken, {}, {}});
  std::vector<uint8_t> image = qvtools::writeCl3(d);
  Cl3Upload* handle = cl3UploadCreate(image.data(), image.size(), 9, nullptr);
  ASSERT_NE(handle, nullptr);
  std::fill(image.begin(), image.end(), 0xEE);  // the copies do not need the container any more

  Cl3UploadEntry* first = cl3UploadGetMember(handle, 0);
  ASSERT_EQ(first->type, kCl3TypeMa);
  // The directory part is gone and the extension is in upper case: "ma/still01.ma" is looked up as
  // "still01.MA".
  EXPECT_STREQ(first->name, "still01.MA");
  auto* copy = static_cast<Cl3MemberCopy*>(first->object);
  ASSERT_EQ(copy->slotCount, 2u);
  EXPECT_EQ(copy->slots[1].object, cl3UploadGetMember(handle, 1)->object);  // by link
  EXPECT_EQ(cl3UploadGetMember(handle, 2)->object, nullptr);  // refused by the check
  EXPECT_EQ(cl3UploadGetMember(handle, 2)->type, 0);

  int marker = 0;
  // Names match without their extension and the result is the number of slots filled, so
  // "still01_a" fills slot 0 and "still01_a.png" fills none.
  EXPECT_EQ(maCl3BindByName(copy, "still01_a", &marker), 1);
  EXPECT_EQ(copy->slots[0].object, &marker);
  EXPECT_EQ(maCl3BindByName(copy, "still01_a.png", &marker), 0);

  MaObject object;
  maObjInit(&object);
  ASSERT_TRUE(maObjSetCl3Copy(&object, copy));
  EXPECT_EQ(object.data, copy->bytes);
  EXPECT_EQ(object.drawTextures[0], reinterpret_cast<TextureRecord*>(&marker));
  EXPECT_NE(object.work, nullptr);
  // The object reads the bytes of the copy in place, so it has to let go before the container
  // frees them.
  maObjRelease(&object);
  EXPECT_EQ(cl3UploadRelease(handle), 1);
}

}  // namespace
