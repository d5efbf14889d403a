// Faces lent to model objects: an object builds its face from face data, its two tasks update and
// paint it in the face phases, the face's names reach the object's callers, and releasing the
// object frees the face and its surfaces.

#include <gtest/gtest.h>

#include <vector>

#include "FaceFixture.h"
#include "Ism2Writer.h"
#include "anim2d/face/FaceAnimeModel.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/render/Ism2Draw.h"
#include "model/runtime/Ism2RtGpu.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

TEST(FaceModel, AnObjectsOwnFaceIsPaintedInTheFacePhasesAndFreedWithTheObject) {
  ASSERT_EQ(gtfInit(), 0);
  ASSERT_TRUE(faceAnimePhasesCreate());
  faceAnimeRegisterModelFace();
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  facetest::RecordingHost host;
  {
    std::vector<uint8_t> model = qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little));
    ASSERT_TRUE(ism2FilePrepare(model.data(), model.size()));
    IsmObject* o = ism2ObjCreate(Ism2Image{model.data(), model.size()}, 0, 0, false, false);
    ASSERT_NE(o, nullptr);
    const std::vector<uint8_t> face = qvtools::writeFaceAnime(facetest::standardFace());
    ASSERT_TRUE(ism2ObjCreateFace(o, face.data(), face.size(), 0, 0));
    EXPECT_EQ(host.liveSurfaces(), 2);
    EXPECT_EQ(ism2ObjGetFaceTextureCount(o), 1);
    char name[2];
    ASSERT_TRUE(ism2ObjGetFaceTextureName(o, 0, name, sizeof name));
    EXPECT_STREQ(name, "t") << "cut to the buffer and terminated";
    EXPECT_TRUE(ism2ObjSetFacePattern(o, 0));

    for (int n = 0; n < 3; ++n) gtfGetManager()->Run(nullptr, kPruvTaskRun);
    host.calls().clear();
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    EXPECT_GT(host.count("push"), 0u) << "painted into its surfaces";

    ASSERT_NE(ism2ObjRelease(o).data, nullptr);
    EXPECT_EQ(host.liveSurfaces(), 0);
    gtfGetManager()->Run(nullptr, kPruvTaskRun);  // its tasks are gone with it
  }
  CIsm2Runtime::Finalize();
  ism2RtSetGpu(Ism2RtGpu{});
  gtfTerm();
  ism2SetFaceOps(IsmFaceOps{});
  faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
}

}  // namespace
