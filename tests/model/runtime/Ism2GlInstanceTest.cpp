// A model instance built on a real GL context: its vertex and index data reach buffer objects and
// its GPU memory goes back through the deferred release.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestGlWindow.h"
#include "RuntimeSupport.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"
#include "platform/display/Display.h"

namespace {

// Reads through the copy target, which leaves the vertex and index bindings as they were. The
// range must lie within the buffer; otherwise GL raises an error and the result stays zero.
std::vector<uint8_t> readBuffer(uint32_t name, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  glBindBuffer(GL_COPY_READ_BUFFER, name);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(bytes), out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

class Ism2GlInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window comes first, since the GL calls after it need a context.
    window_ = qvtest::openTestWindow("model", 64, 48);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(libWinCgInit());
    ism2RtSetGpu(Ism2RtGpu{});
    grMemInit();
  }
  // Also runs when SetUp stops at a failed ASSERT, hence the null check. The Cg release comes
  // while the window still exists.
  void TearDown() override {
    libWinCgRelease();
    libWinSetHost(LibWinHost{});
    if (window_ != nullptr) platform::display::destroyWindow(window_);
    platform::display::videoShutdown();
  }
  platform::display::Window* window_ = nullptr;
};

TEST_F(Ism2GlInstance, BuffersHoldTheUploadedGeometry) {
  ism2test::Bytes bytes = ism2test::prepared(rttest::rigDocument());
  ASSERT_FALSE(bytes.empty());
  // Other blocks may already exist, so the test compares with this count and not with zero.
  const int32_t blocksBefore = grMemBlockCount();
  CIsm2RuntimeDB handle;
  ASSERT_TRUE(handle.Bind(ism2test::imageOf(bytes), 2, false));
  const ISM2RUNTIME* r = handle.instance;
  // Vertex copy and palette at least; each a GPU-visible block.
  EXPECT_GE(grMemBlockCount(), blocksBefore + 3);

  const ISM2RUNTIMEVERTEXSTREAM* vs = ism2RtGetGeometry(r, 0)->ptVertexStream_;
  ASSERT_NE(vs->vertexBuffer, 0u);
  EXPECT_TRUE(glIsBuffer(vs->vertexBuffer));
  const std::vector<uint8_t> vertices = readBuffer(vs->vertexBuffer, 96);
  uint16_t packed[4];
  // The second vertex starts at 32 and its rotated values at byte 20 within it.
  std::memcpy(packed, vertices.data() + 32 + 20, sizeof packed);
  EXPECT_EQ(packed[0], 0x8888);
  EXPECT_EQ(packed[1], 0x5555);
  EXPECT_EQ(packed[3], 0x7777);
  float x;
  std::memcpy(&x, vertices.data() + 32, 4);
  EXPECT_FLOAT_EQ(x, 1.0f);

  const ISM2RUNTIMESHAPE* shape = ism2RtGetInstanceShape(r, 0, 0);
  ASSERT_NE(shape->indexBufferObject, 0u);
  const std::vector<uint8_t> indices = readBuffer(shape->indexBufferObject, 6);
  // The 16-bit indices 0, 1, 2 with the low byte first.
  const uint8_t expected[6] = {0, 0, 1, 0, 2, 0};
  EXPECT_EQ(std::memcmp(indices.data(), expected, 6), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The names are saved because Unbind ends the instance that vs and shape point into.
  const uint32_t vbo = vs->vertexBuffer, ibo = shape->indexBufferObject;
  handle.Unbind();
  EXPECT_FALSE(glIsBuffer(vbo));
  EXPECT_FALSE(glIsBuffer(ibo));
  // The blocks go back after the frame that could still read them.
  EXPECT_GT(grMemDeferredCount(), 0);
  // Two flips carry the deferred blocks past the frames that might still use them; only then must
  // the count be back at its start.
  grMemFrameFlip();
  grMemFrameFlip();
  EXPECT_EQ(grMemBlockCount(), blocksBefore);
}

}  // namespace
