// The program registry on the headless Mesa context: every built-in source compiles, parameter
// tables follow the documented order and naming rule, and failures are reported, not fatal.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestGlWindow.h"
#include "LogCapture.h"
#include "platform/display/Display.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/ProgramRegistry.h"
#include "shaders/EmbeddedShaders.h"

namespace {

namespace pd = platform::display;
namespace gpu = platform::gpu;

// The buffer bound to a uniform-block binding point, with `bytes` read from the start of its range.
GLint boundBlock(GLuint binding, void* out, GLsizeiptr bytes) {
  // Indexed queries give the buffer and the offset at which its bound range begins. With no buffer
  // bound the result is 0 and out keeps its old contents, so a zero result means out must not be
  // read.
  GLint buffer = 0, start = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, binding, &buffer);
  glGetIntegeri_v(GL_UNIFORM_BUFFER_START, binding, &start);
  if (buffer == 0) return 0;
  // The plain GL_UNIFORM_BUFFER target is separate from the numbered binding points, so binding
  // and clearing it here leaves the range under test in place.
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
  glGetBufferSubData(GL_UNIFORM_BUFFER, start, bytes, out);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return buffer;
}

// Gives each test a live GL context and a started registry, and undoes both afterwards. The window
// has to come first, since registryInit refuses to start without a context.
class ProgramRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = qvtest::openTestWindow("programs", 32, 32);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(gpu::registryInit());
  }

  // The error handler goes first because a test may have given it a pointer to one of its locals,
  // which is gone by now. The registry is shut down while the window and its context still exist.
  void TearDown() override {
    gpu::setErrorHandler(nullptr, nullptr);
    gpu::registryShutdown();
    pd::destroyWindow(window_);
    pd::videoShutdown();
  }

  pd::Window* window_ = nullptr;
};

TEST_F(ProgramRegistry, EveryBuiltInSourceCompilesAndLinksForItsStage) {
  EXPECT_TRUE(gpu::latestGlslAvailable());
  ASSERT_GT(qvshaders::embeddedShaderCount(), 0u);
  for (size_t i = 0; i < qvshaders::embeddedShaderCount(); ++i) {
    const qvshaders::EmbeddedShader* s = qvshaders::embeddedShaderAt(i);
    SCOPED_TRACE(s->path);
    const gpu::Stage stage =
        s->stage == qvshaders::ShaderStage::Vertex ? gpu::Stage::Vertex : gpu::Stage::Fragment;
    gpu::Program* p = gpu::programCreateFromResource(stage, s->resourceName, "main");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(gpu::programUsable(p)) << gpu::lastListing();
    EXPECT_NE(gpu::programGlName(p), 0u);
    gpu::programDestroy(p);
  }
}

// Inputs come first, by location 0 to 6, then the uniforms by location 0 to 2. So mtxWorld is
// entry 7 although it is declared after s_PositionTable.
TEST_F(ProgramRegistry, TableFollowsLocationOrderAndTheNamingRule) {
  // Declared out of name order: the table follows the locations.
  const char* source = R"(#version 430 core
out gl_PerVertex { vec4 gl_Position; };
layout(location = 3) in vec2 uvB_texcoord;
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec2 aTexcoord1;
layout(location = 1) in vec2 aTexcoord0;
layout(location = 4) in vec4 in_color;
layout(location = 5) in float aBlend_Indices;
layout(location = 6) in vec3 aSomething;
layout(location = 2) uniform vec4 s_PositionTable[3];
layout(location = 0) uniform mat4 mtxWorld;
layout(location = 1) uniform sampler2D texMap;
void main() {
  gl_Position = aPosition * mtxWorld + vec4(aTexcoord0 + aTexcoord1 + uvB_texcoord, aBlend_Indices, 0.0)
              + in_color + s_PositionTable[2] + texture(texMap, aSomething.xy);
})";
  gpu::Program* p = gpu::programCreateFromSource(gpu::Stage::Vertex, source, "table");
  ASSERT_TRUE(gpu::programUsable(p)) << gpu::lastListing();

  // An expected table row. Semantic indexes count up within a category: the three texcoord inputs
  // get 0, 1 and 2, the last without a digit in its name. The uniforms, in category 0, are
  // numbered in table order. Type codes here are 1 to 4 for float to vec4, 5 for mat4 and 7 for
  // sampler2D.
  struct Want {
    const char* name;
    bool uniform;
    const char* semantic;
    int32_t semanticCategory, semanticIndex, category, typeCode, arraySize;
  };
  const Want want[] = {
      {"aPosition", false, "POSITION", 1, 0, 1, 4, 1},
      {"aTexcoord0", false, "TEXCOORD", 7, 0, 1, 2, 1},
      {"aTexcoord1", false, "TEXCOORD", 7, 1, 1, 2, 1},
      {"uvB_texcoord", false, "TEXCOORD", 7, 2, 1, 2, 1},
      {"in_color", false, "COLOR", 3, 0, 1, 4, 1},
      {"aBlend_Indices", false, "BLENDINDICES", 6, 0, 1, 1, 1},
      {"aSomething", false, "", 0, 0, 1, 3, 1},
      // Uniforms: a second pass, counters from 0 again, no semantics.
      {"mtxWorld", true, "", 0, 0, 1, 5, 1},
      {"texMap", true, "", 0, 1, 2, 7, 1},
      {"s_PositionTable", true, "", 0, 2, 1, 4, 3},
  };
  ASSERT_EQ(gpu::programParameterCount(p), static_cast<int>(std::size(want)));
  for (int i = 0; i < gpu::programParameterCount(p); ++i) {
    const gpu::ProgramParameter* q = gpu::programParameter(p, i);
    const Want& w = want[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(q->name, w.name);
    EXPECT_EQ(q->index, i);
    EXPECT_EQ(q->uniform, w.uniform);
    EXPECT_EQ(q->semantic, w.semantic);
    EXPECT_EQ(q->semanticCategory, w.semanticCategory);
    EXPECT_EQ(q->semanticIndex, w.semanticIndex);
    EXPECT_EQ(q->category, w.category);
    EXPECT_EQ(q->typeCode, w.typeCode);
    EXPECT_EQ(q->arraySize, w.arraySize);
    EXPECT_EQ(q->program, p);
  }
  // Seven inputs and mtxWorld come before texMap, hence entry 8. The ten entries end at 9, so 10
  // and -1 both give null instead of reading outside the table.
  EXPECT_EQ(gpu::programFindParameter(p, "texMap"), gpu::programParameter(p, 8));
  EXPECT_EQ(gpu::programFindParameter(p, "nothing"), nullptr);
  EXPECT_EQ(gpu::programParameter(p, 10), nullptr);
  EXPECT_EQ(gpu::programParameter(p, -1), nullptr);
  // Inputs take no uniform writes, samplers take units only.
  const float v[4] = {1, 2, 3, 4};
  // Entry 0 is the input aPosition and entry 7 the matrix mtxWorld. Both refusals show in the
  // return value, and the error check below shows that they leave no GL error behind.
  EXPECT_FALSE(gpu::parameterSetFloats(gpu::programParameter(p, 0), v, 4));
  EXPECT_FALSE(gpu::parameterSetSampler(gpu::programParameter(p, 7), 0));
  EXPECT_TRUE(gpu::parameterSetSampler(gpu::programParameter(p, 8), 3));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramRegistry, FailuresAreReportedAndLeaveNoUsableProgram) {
  qvtest::LogCapture log;
  std::string seen;
  // The handler captures nothing, so the string travels through the context pointer. That string
  // is local to this test, which is why TearDown has to remove the handler.
  gpu::setErrorHandler(
      [](const char* error, const char* listing, void* context) {
        *static_cast<std::string*>(context) = std::string(error) + "|" + listing;
      },
      &seen);
  gpu::Program* broken = gpu::programCreateFromSource(gpu::Stage::Fragment,
                                                      "#version 430 core\nvoid main() { oops; }\n", "broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(gpu::programUsable(broken));
  EXPECT_EQ(gpu::programParameterCount(broken), 0);
  EXPECT_NE(seen.find("compile error in broken|"), std::string::npos) << seen;
  EXPECT_FALSE(gpu::lastListing().empty());
  // An unusable program binds as nothing.
  gpu::programBind(gpu::Stage::Fragment, broken);
  EXPECT_EQ(gpu::programBound(gpu::Stage::Fragment), nullptr);
  gpu::programDestroy(broken);

  // Failures found before any compile return null instead of an unusable program: an unknown
  // resource name, or an entry point other than main. A null entry point is accepted further down.
  EXPECT_EQ(gpu::programCreateFromResource(gpu::Stage::Vertex, "IDR_NO_SUCH.CG", "main"), nullptr);
  EXPECT_TRUE(log.contains("no built-in source", qv::LogLevel::Warn));
  EXPECT_EQ(gpu::programCreateFromResource(gpu::Stage::Vertex, "IDR_CLEAR_V.CG", "other"), nullptr);
  EXPECT_TRUE(log.contains("GLSL programs start at main", qv::LogLevel::Error));
  // Resource names match in any case; the wrong stage does not compile.
  gpu::Program* lower = gpu::programCreateFromResource(gpu::Stage::Vertex, "idr_clear_v.cg", nullptr);
  EXPECT_TRUE(gpu::programUsable(lower));
  gpu::Program* wrongStage = gpu::programCreateFromResource(gpu::Stage::Fragment, "IDR_CLEAR_V.CG", "main");
  EXPECT_FALSE(gpu::programUsable(wrongStage));
  // Both are destroyed by the shutdown in TearDown.
}

// Binding records the wanted program for a stage, and programsApply brings the driver's pipeline
// object in line with it. The test reads the pipeline back through GL to follow that.
TEST_F(ProgramRegistry, StagesBindOnTheirOwnAndTheFixedPipelineComesBack) {
  gpu::Program* v = gpu::programCreateFromResource(gpu::Stage::Vertex, "IDR_CLEAR_V.CG", "main");
  gpu::Program* f = gpu::programCreateFromResource(gpu::Stage::Fragment, "IDR_CLEAR_F.CG", "main");
  gpu::programBind(gpu::Stage::Vertex, v);
  gpu::programsApply();
  GLint pipeline = 0;
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipeline);
  EXPECT_NE(pipeline, 0);
  GLint stage = 0;
  glGetProgramPipelineiv(static_cast<GLuint>(pipeline), GL_VERTEX_SHADER, &stage);
  EXPECT_EQ(static_cast<GLuint>(stage), gpu::programGlName(v));
  // A program only binds to its own stage.
  gpu::programBind(gpu::Stage::Fragment, v);
  EXPECT_EQ(gpu::programBound(gpu::Stage::Fragment), nullptr);
  gpu::programBind(gpu::Stage::Fragment, f);
  EXPECT_EQ(gpu::programBound(gpu::Stage::Fragment), f);

  // Unbinding a stage and binding the same program again before the next draw changes nothing the
  // driver sees; only a stage that differs is set.
  gpu::programsApply();
  // The baseline is taken after an apply, when the driver already holds both programs. The four
  // binds that follow end at the same pair, so the next apply has nothing to send.
  const uint64_t binds = gpu::glCalls().programBinds;
  gpu::programBind(gpu::Stage::Vertex, nullptr);
  gpu::programBind(gpu::Stage::Fragment, nullptr);
  gpu::programBind(gpu::Stage::Vertex, v);
  gpu::programBind(gpu::Stage::Fragment, f);
  gpu::programsApply();
  EXPECT_EQ(gpu::glCalls().programBinds, binds);
  gpu::programBind(gpu::Stage::Fragment, nullptr);
  gpu::programsApply();
  EXPECT_EQ(gpu::glCalls().programBinds, binds + 1);
  glGetProgramPipelineiv(static_cast<GLuint>(pipeline), GL_FRAGMENT_SHADER, &stage);
  EXPECT_EQ(stage, 0);

  // A destroyed program leaves the pipeline at once, applied or not.
  gpu::programDestroy(v);
  EXPECT_EQ(gpu::programBound(gpu::Stage::Vertex), nullptr);
  // Read before the next programsApply: programDestroy itself clears the stage, so the pipeline
  // does not go on using a deleted program.
  glGetProgramPipelineiv(static_cast<GLuint>(pipeline), GL_VERTEX_SHADER, &stage);
  EXPECT_EQ(stage, 0);
  // With both stages empty the apply unbinds the pipeline object as well, which hands drawing back
  // to the fixed pipeline.
  gpu::programsApply();
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipeline);
  EXPECT_EQ(pipeline, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An accepted palette write goes to a fresh range of one buffer. If the program is bound, the
// binding point moves to that range at once.
TEST_F(ProgramRegistry, MatrixPaletteBlocksFollowTheUniformsAndTakeRowsThroughFreshRanges) {
  qvtest::LogCapture log;
  const char* source = R"(#version 430 core
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec4 aPosition;
layout(location = 0) uniform vec4 offset;
layout(std140, row_major) uniform palette { mat4 m[3]; } p;
layout(std140) uniform other { vec4 v; } o;
void main() { gl_Position = aPosition * p.m[2] + offset + o.v; })";
  gpu::Program* program = gpu::programCreateFromSource(gpu::Stage::Vertex, source, "palette");
  ASSERT_TRUE(gpu::programUsable(program)) << gpu::lastListing();
  ASSERT_EQ(gpu::programParameterCount(program), 4);
  const gpu::ProgramParameter* palette = gpu::programFindParameter(program, "palette");
  const gpu::ProgramParameter* other = gpu::programFindParameter(program, "other");
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_GT(palette->index, gpu::programFindParameter(program, "offset")->index);
  EXPECT_TRUE(palette->uniform);
  EXPECT_EQ(palette->category, 1);
  EXPECT_EQ(palette->arraySize, 3);
  EXPECT_EQ(palette->block, 0);
  // A block that is not a row-major matrix array is listed but takes no writes.
  EXPECT_EQ(other->arraySize, 0);
  EXPECT_TRUE(log.contains("block \"other\" is not a row-major matrix array", qv::LogLevel::Warn));

  // Four matrices of 16 floats, one more than the block holds. Each float equals its index, so a
  // misplaced or transposed element shows up in the comparisons.
  float rows[4 * 16] = {};
  for (int i = 0; i < 64; ++i) rows[i] = static_cast<float>(i);
  EXPECT_TRUE(gpu::parameterSetMatrixArrayRows(palette, rows, 4));  // at most its three matrices
  EXPECT_FALSE(gpu::parameterSetMatrixArrayRows(other, rows, 1));
  EXPECT_FALSE(gpu::parameterSetFloats(palette, rows, 4));

  // Binding the program binds its block's range, which holds the rows as given.
  gpu::programBind(gpu::Stage::Vertex, program);
  gpu::programsApply();
  // In std140 a row-major mat4 is four vec4 rows without padding, so three matrices are exactly 48
  // floats and compare one to one with the source.
  float back[3 * 16] = {};
  const GLint buffer = boundBlock(0, back, sizeof back);
  ASSERT_NE(buffer, 0);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(back[i], rows[i]) << i;

  // A shorter palette, written after the program was bound, replaces its own elements only; a draw
  // issued before it still reads the old palette, whose range is left as it was; and no write renews
  // any storage, which would cost the driver an allocation and a copy at every skinned draw.
  GLint oldStart = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_START, 0, &oldStart);
  const uint64_t storage = gpu::glCalls().bufferStorage;
  float first[16];
  for (int i = 0; i < 16; ++i) first[i] = 100.0f + static_cast<float>(i);
  EXPECT_TRUE(gpu::parameterSetMatrixArrayRows(palette, first, 1));
  // No programsApply comes between the write and this read, so the write itself must move the
  // binding of a bound program. The buffer stays the same; the start of the range changes.
  EXPECT_EQ(boundBlock(0, back, sizeof back), buffer);
  // Floats 0 to 15 are the new matrix; 16 to 47 are the second and third matrices, carried over
  // from the previous palette into the new range.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(back[i], i < 16 ? first[i] : rows[i]) << i;
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
  glGetBufferSubData(GL_UNIFORM_BUFFER, oldStart, sizeof back, back);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(back[i], rows[i]) << i;
  // 8 frames of 50 writes make 400 palettes of 192 bytes, or 76,800 bytes, without the storage
  // counter moving. registryNextFrame tells the registry that a frame has ended.
  for (int frame = 0; frame < 8; ++frame) {
    for (int draw = 0; draw < 50; ++draw) EXPECT_TRUE(gpu::parameterSetMatrixArrayRows(palette, rows, 3));
    gpu::registryNextFrame();
  }
  EXPECT_EQ(gpu::glCalls().bufferStorage, storage);

  // Bound again in a later frame, the program still reads its last palette.
  gpu::programBind(gpu::Stage::Vertex, nullptr);
  gpu::programsApply();
  // Two frames pass with the program unbound, and the palette has to survive them. The expected
  // values are rows, the last thing the loop above wrote, not first.
  gpu::registryNextFrame();
  gpu::registryNextFrame();
  gpu::programBind(gpu::Stage::Vertex, program);
  gpu::programsApply();
  boundBlock(0, back, sizeof back);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(back[i], rows[i]) << i;
  gpu::programBind(gpu::Stage::Vertex, nullptr);
  gpu::programDestroy(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The registry remembers what a uniform holds and drops a write that would not change it; a
// dropped write still returns true. The uniformWrites counter tells whether a call reached the
// driver.
TEST_F(ProgramRegistry, WritesOfTheValueAProgramHoldsDoNotReachTheDriver) {
  const char* source = R"(#version 430 core
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec4 aPosition;
layout(location = 0) uniform vec4 tint;
layout(location = 1) uniform mat4 world;
layout(location = 5) uniform vec2 pair[2];
void main() { gl_Position = world * aPosition + tint + vec4(pair[0], pair[1]); })";
  gpu::Program* program = gpu::programCreateFromSource(gpu::Stage::Vertex, source, "held");
  ASSERT_TRUE(gpu::programUsable(program)) << gpu::lastListing();
  const gpu::ProgramParameter* tint = gpu::programFindParameter(program, "tint");
  const gpu::ProgramParameter* world = gpu::programFindParameter(program, "world");
  const gpu::ProgramParameter* pair = gpu::programFindParameter(program, "pair");
  ASSERT_NE(tint, nullptr);
  ASSERT_NE(world, nullptr);
  ASSERT_NE(pair, nullptr);
  const GLuint gl = gpu::programGlName(program);
  auto tintNow = [&] {
    float v[4] = {};
    glGetUniformfv(gl, tint->location, v);
    return std::vector<float>(v, v + 4);
  };

  // Each step: the floats written, whether the driver sees a write, and what the program then holds.
  struct Step {
    std::vector<float> write;
    bool reaches;
    std::vector<float> holds;
  };
  // A short write is padded with zeros before it is compared, so {0} and {0, 0, 0, 0} are one
  // value. The comparison is on bits: -0.0f after 0 is sent, although the value read back equals 0
  // as a float.
  const Step steps[] = {
      {{1, 2, 3, 4}, true, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, false, {1, 2, 3, 4}},
      {{5, 2, 3, 4}, true, {5, 2, 3, 4}},
      {{1, 2, 3, 4}, true, {1, 2, 3, 4}},  // back to an earlier value: still a change
      {{0}, true, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, false, {0, 0, 0, 0}},  // the same vector once padded
      {{-0.0f}, true, {0, 0, 0, 0}},        // equal as numbers, not as bits
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.write[0]);
    const uint64_t before = gpu::glCalls().uniformWrites;
    EXPECT_TRUE(gpu::parameterSetFloats(tint, step.write.data(), static_cast<int>(step.write.size())));
    EXPECT_EQ(gpu::glCalls().uniformWrites - before, step.reaches ? 1u : 0u);
    EXPECT_EQ(tintNow(), step.holds);
  }

  // Matrices and arrays likewise; a shorter array write is a different value.
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  const float pairs[4] = {1, 2, 3, 4};
  // Four calls, two driver writes: the matrix sent as an array of one matches the matrix just set,
  // and the second pair write repeats the first.
  uint64_t before = gpu::glCalls().uniformWrites;
  EXPECT_TRUE(gpu::parameterSetRows(world, m, 16));
  EXPECT_TRUE(gpu::parameterSetMatrixArrayRows(world, m, 1));
  EXPECT_TRUE(gpu::parameterSetRows(pair, pairs, 4));
  EXPECT_TRUE(gpu::parameterSetRows(pair, pairs, 4));
  EXPECT_EQ(gpu::glCalls().uniformWrites - before, 2u);
  before = gpu::glCalls().uniformWrites;
  // Two floats cover just pair[0] and match what it holds, yet the write is sent because its
  // length differs from the last one. The changed matrix makes the second write. Element 5 is row
  // 1, column 1.
  EXPECT_TRUE(gpu::parameterSetRows(pair, pairs, 2));
  m[5] = 50.0f;
  EXPECT_TRUE(gpu::parameterSetRows(world, m, 16));
  EXPECT_EQ(gpu::glCalls().uniformWrites - before, 2u);
  float back[16] = {};
  glGetUniformfv(gl, world->location, back);
  EXPECT_EQ(back[5], 50.0f);  // row-major in, column-major held: the diagonal stays put
  gpu::programDestroy(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramRegistry, ASamplerIsPointedAtItsUnitOncePerChange) {
  const char* source = R"(#version 430 core
layout(location = 0) out vec4 colour;
layout(location = 0) uniform sampler2D image;
void main() { colour = texture(image, vec2(0.5)); })";
  gpu::Program* program = gpu::programCreateFromSource(gpu::Stage::Fragment, source, "sampler");
  ASSERT_TRUE(gpu::programUsable(program)) << gpu::lastListing();
  const gpu::ProgramParameter* image = gpu::programFindParameter(program, "image");
  ASSERT_NE(image, nullptr);
  const uint64_t before = gpu::glCalls().uniformWrites;
  // A change is counted at the first 3, the first 0 and the last 3, so five calls give three
  // driver writes.
  for (int unit : {3, 3, 0, 0, 3}) EXPECT_TRUE(gpu::parameterSetSampler(image, unit));
  EXPECT_EQ(gpu::glCalls().uniformWrites - before, 3u);
  GLint unit = -1;
  glGetUniformiv(gpu::programGlName(program), image->location, &unit);
  EXPECT_EQ(unit, 3);
  gpu::programDestroy(program);
}

// Uses no fixture, so no window is opened and there is no GL context. A resource name that works
// in the tests above gives null here because the registry is not up.
TEST(ProgramRegistryWithoutContext, RefusesToStart) {
  qvtest::LogCapture log;
  EXPECT_FALSE(gpu::registryInit());
  EXPECT_FALSE(gpu::registryIsUp());
  EXPECT_EQ(gpu::programCreateFromResource(gpu::Stage::Vertex, "IDR_CLEAR_V.CG", "main"), nullptr);
}

}  // namespace
