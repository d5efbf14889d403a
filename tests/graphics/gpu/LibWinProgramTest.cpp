// Programs, instances, blend state, streams and buffers of the GPU interface layer, drawn on the
// headless Mesa context and checked by reading pixels back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GpuTestWindow.h"
#include "LogCapture.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinStreamBuffer.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/gpu/GlCallCounts.h"

namespace {

using gputest::GpuTest;
using gputest::Rgba;
using gputest::Target;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const uint16_t kQuadIndices[4] = {0, 1, 2, 3};

// Registers without a patcher. The result stays null if the call sets no id.
LibWinProgramId* registered(LibWinProgram* program) {
  LibWinProgramId* id = nullptr;
  libWinRegisterProgram(nullptr, program, &id);
  return id;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. A missing name is
// reported and index 0 stands in, so the test carries on to its other checks.
uint16_t indexOf(const LibWinProgram* program, const char* name) {
  const LibWinParameter* p = libWinProgramFindParameter(program, name);
  EXPECT_NE(p, nullptr) << name;
  return p != nullptr ? static_cast<uint16_t>(p->index) : 0;
}

// The textured primitive programs (x, y, z, w, r, g, b, a, u, v per vertex) or the copy programs
// (x, y, u, v), ready to draw a full-target quad as a triangle strip.
struct QuadPrograms {
  // Neither instance is released when the struct goes out of scope; a test that replaces one
  // releases the old one itself.
  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragment = nullptr;
  std::vector<float> vertices;

  QuadPrograms(bool primitive, const LibWinBlendInfo* blend) {
    LibWinProgram* vp = libWinCreateVertexProgramFromFile(
        primitive ? "custom_shader/primitive/prim_pv0.cg" : "custom_shader/libs/copy_v.cg", "main");
    LibWinProgram* fp = libWinCreateFragmentProgramFromFile(
        primitive ? "custom_shader/primitive/prim_dtf.cg" : "custom_shader/libs/copy_f.cg", "main");
    // Not const, because creating the vertex program rewrites the format of each entry in place: 9
    // becomes GL_FLOAT.
    std::vector<LibWinVertexAttribute> attributes;
    uint16_t stride;
    if (primitive) {
      // The second field is the byte offset, the third the format, the fourth the component count
      // and the last the input's index. Position takes bytes 0 to 15, colour 16 to 31 and the
      // texture coordinate 32 to 39, which gives the stride of 40.
      attributes = {{0, 0, 9, 4, 0, indexOf(vp, "in_position")},
                    {0, 16, 9, 4, 0, indexOf(vp, "in_color")},
                    {0, 32, 9, 2, 0, indexOf(vp, "in_texcoord")}};
      stride = 40;
      const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      for (const auto& c : corners) {
        // White vertices; (c + 1) / 2 turns the clip range -1..1 into texture coordinates 0..1, so
        // the corner (1, -1) gets (1, 0).
        vertices.insert(vertices.end(), {c[0], c[1], 0, 1, 1, 1, 1, 1, (c[0] + 1) / 2, (c[1] + 1) / 2});
      }
    } else {
      attributes = {{0, 0, 9, 2, 0, indexOf(vp, "aPosition")}, {0, 8, 9, 2, 0, indexOf(vp, "aTexcoord")}};
      stride = 16;
      // Same corner order as the primitive branch, four floats a vertex: 16 bytes, with the
      // texture coordinate at byte 8.
      vertices = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    }
    const LibWinVertexStream stream{stride, 0};
    libWinCreateVertexProgram(nullptr, registered(vp), attributes.data(),
                              static_cast<int32_t>(attributes.size()), &stream, 1, &vertex);
    libWinCreateFragmentProgram(nullptr, registered(fp), 0, 0, blend, vp, &fragment);
  }

  // Makes both stages current for the next draw. The texture must follow the fragment program,
  // since setting a program resets the fragment state first. The vertex instance must still have
  // its program, because the matrix is looked up through it.
  void set(LibWinContext* ctx, const GpuTexture* texture) {
    libWinSetVertexProgram(ctx, vertex);
    libWinSetFragmentProgram(ctx, fragment);
    if (texture != nullptr) libWinSetFragmentTexture(ctx, 0, texture);
    const LibWinParameter* mvp = libWinProgramFindParameter(vertex->program, "model_view_proj");
    // A vertex program without this parameter is skipped; its positions are taken to be in clip
    // space already.
    if (mvp != nullptr) libWinSetUniformData(nullptr, mvp, 0, 16, kIdentity);
  }

  // The stream is the vector's own memory, so the vector must not change or go away between the
  // two calls. Indices 0 to 3 as a strip make two triangles covering the target.
  void draw(LibWinContext* ctx) {
    libWinSetVertexStream(ctx, 0, vertices.data());
    libWinDraw(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, kQuadIndices, 4);
  }
};

// A 1 x 1 texture of one colour, sampled nearest.
struct SolidTexture {
  GpuTexture slot{nullptr};
  explicit SolidTexture(Rgba c) {
    const uint8_t texel[4] = {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                              static_cast<uint8_t>(c.a)};
    libWinTextureInit(&slot, texel, kLibWinKindRgba, 1, 1, 1);
    // With nearest filtering on both sides a read gives back exactly the texel, so tests can
    // compare colours without a tolerance.
    libWinTextureSetMinFilter(&slot, 0);
    libWinTextureSetMagFilter(&slot, 0);
  }
  ~SolidTexture() { libWinReleaseTextureEntry(&slot); }
};

// The first dot bounds the search and the last separator before it marks where the name starts. In
// "dir\\sub\\file.cg" that separator is the second backslash, which leaves "file.cg". Without a
// dot the name is empty, yet the call still succeeds.
TEST(LibWinPathFileName, TakesWhatFollowsTheLastSeparatorBeforeTheFirstDot) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"custom_shader/libs/clear_v.cg", "clear_v.cg"},
      {"dir\\sub\\file.cg", "file.cg"},
      {"a.b/c.cg", "a.b/c.cg"},  // no separator before the first dot: the whole path
      {"/top.cg", "/top.cg"},    // the only separator is the first character
      {"plain.cg", "plain.cg"},
      {"no_extension", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_TRUE(libWinPathFileName(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.want) << c.path;
  }
  // Four bytes cannot hold "long_name.cg". The array starts uninitialised, so reading ""
  // afterwards shows that the failing call itself wrote the terminator.
  char small[4];
  EXPECT_FALSE(libWinPathFileName("dir/long_name.cg", small, sizeof small));
  EXPECT_STREQ(small, "");
}

using Programs = GpuTest;

// Loads one vertex and one fragment program and checks the parameter records that the other tests
// look up by name.
TEST_F(Programs, LoadByFileNameWithTheirParameterTables) {
  LibWinProgram* clear = libWinCgCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main");
  ASSERT_NE(clear, nullptr);
  EXPECT_NE(clear->handle, nullptr);
  EXPECT_STREQ(clear->path, "custom_shader/libs/clear_v.cg");
  // Loading takes no reference; creating instances does.
  EXPECT_EQ(clear->refCount, 0);
  EXPECT_EQ(libWinProgramGetParameterCount(clear), 2);
  const LibWinParameter* position = libWinProgramFindParameter(clear, "aPosition");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(libWinParameterGetResourceIndex(position), 0);
  EXPECT_FALSE(position->uniform);
  const LibWinParameter* depth = libWinProgramFindParameter(clear, "Depth");
  ASSERT_NE(depth, nullptr);
  // In these two programs a plain uniform has category 1 and a sampler category 2.
  EXPECT_EQ(libWinParameterGetCategory(depth), 1);
  EXPECT_TRUE(depth->uniform);
  // Two parameters have indices 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(libWinProgramGetParameter(clear, 2), nullptr);

  LibWinProgram* copy = libWinCgCreateFragmentProgramFromFile("custom_shader/libs/copy_f.cg", "main");
  ASSERT_NE(copy, nullptr);
  const LibWinParameter* sampler = libWinProgramGetParameter(copy, 0);
  ASSERT_NE(sampler, nullptr);
  EXPECT_STREQ(libWinParameterGetName(sampler), "texColorMap");
  EXPECT_EQ(libWinParameterGetCategory(sampler), 2);
  EXPECT_EQ(sampler->typeCode, 7);

  // "a.b/c.cg" names no resource; neither does a missing file.
  EXPECT_EQ(libWinCreateVertexProgramFromFile("a.b/c.cg", "main"), nullptr);
  EXPECT_EQ(libWinCreateFragmentProgramFromFile("custom_shader/libs/none_f.cg", "main"), nullptr);
  EXPECT_EQ(libWinProgramFindParameter(nullptr, "aPosition"), nullptr);
  // A null parameter also reads as index 0, the same value as the real input aPosition above;
  // callers must check the pointer to tell them apart.
  EXPECT_EQ(libWinParameterGetResourceIndex(nullptr), 0);
}

TEST_F(Programs, AnOverlongPathIsCutToTheRecordInsteadOfOverrunningIt) {
  qvtest::LogCapture log;
  // The path has 14 + 300 + 11 = 325 characters, longer than the record keeps. The file name sits
  // at its far end, so loading must work from the whole path and not from the shortened copy.
  const std::string path = "custom_shader/" + std::string(300, 'd') + "/clear_v.cg";
  LibWinProgram* p = libWinCgCreateVertexProgramFromFile(path.c_str(), "main");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->handle, nullptr);
  // One byte of the record is kept for the terminator.
  EXPECT_EQ(std::strlen(p->path), static_cast<size_t>(kLibWinPathSize - 1));
  EXPECT_EQ(std::string(p->path), path.substr(0, kLibWinPathSize - 1));
  EXPECT_TRUE(log.contains("program path", qv::LogLevel::Warn));
}

TEST_F(Programs, SemanticLookupFindsTheNthInputOfACategory) {
  LibWinProgram* p = libWinCgCreateVertexProgramFromFile("custom_shader/primitive/prim_ex_v1.cg", "main");
  ASSERT_NE(p, nullptr);
  struct Case {
    // `index` counts among the parameters that share the code. Code 14 has two here, so index 2
    // finds nothing.
    int32_t code, index;
    const char* want;  // null: no parameter
  };
  const Case cases[] = {
      {14, 0, "in_texcoord"},     {14, 1, "in_texcoord_a"}, {14, 2, nullptr}, {6, 0, "in_color"},
      {11, 0, "in_position"},     {9, 0, nullptr},          {7, 0, nullptr},  {4, 0, nullptr},
      {20, 0, "model_view_proj"},  // codes above 14: the parameters without semantic
  };
  for (const Case& c : cases) {
    // Names the failing case in the output: code 14 with index 1 prints 1401.
    SCOPED_TRACE(c.code * 100 + c.index);
    const LibWinParameter* q = libWinProgramFindParameterBySemantic(p, c.code, c.index);
    if (c.want == nullptr) {
      EXPECT_EQ(q, nullptr);
    } else {
      ASSERT_NE(q, nullptr);
      EXPECT_STREQ(q->name, c.want);
    }
  }
}

// Creates one instance per blend description, makes it current, applies the state and then asks GL
// itself what it holds. The log is cleared for each case, so a caller error found there belongs to
// that case.
TEST_F(Programs, BlendDescriptionsBecomeGlBlendState) {
  qvtest::LogCapture log;
  LibWinProgram* fp = libWinCgCreateFragmentProgramFromFile("custom_shader/libs/copy_f.cg", "main");
  LibWinProgramId* id = registered(fp);
  // Holds a reference, so releasing each case's instance leaves the program alive.
  LibWinFragmentProgram* keeper = nullptr;
  libWinCreateFragmentProgram(nullptr, id, 0, 0, nullptr, nullptr, &keeper);
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->blend.colorMask, 15u);  // no description: every channel, no blending
  EXPECT_EQ(keeper->blend.equation, 0u);
  struct Case {
    // Colour mask, function, colour factors, alpha factors. In the colour factors the low nibble
    // is the source and the high nibble the destination: 0x14 gives GL_SRC_ALPHA and GL_ONE. Bit 0
    // of the mask is alpha, so 0x0E writes red, green and blue and 0x01 writes alpha alone.
    LibWinBlendInfo blend;
    GLenum equation;  // 0: blending off
    GLenum src, dst;
    GLboolean mask[4];  // red, green, blue, alpha
    // Factor 10 and function 4 are reported to the log. Function 9 also turns blending off, but
    // without a report.
    bool callerError;
  };
  const Case cases[] = {
      {{15, 1, 0x54, 0x84}, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, {1, 1, 1, 1}, false},
      {{0x0E, 3, 0x14, 0}, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE, {1, 1, 1, 0}, false},
      {{0x01, 2, 0x93, 0},
       GL_FUNC_SUBTRACT,
       GL_ONE_MINUS_SRC_ALPHA,
       GL_ONE_MINUS_DST_ALPHA,
       {0, 0, 0, 1},
       false},
      {{0x0F, 1, 0xA6, 0}, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO, {1, 1, 1, 1}, true},  // factor 10
      {{0x0F, 4, 0x54, 0}, 0, 0, 0, {1, 1, 1, 1}, true},                             // function 4
      {{0x0F, 9, 0x54, 0}, 0, 0, 0, {1, 1, 1, 1}, false},
  };
  LibWinContext* ctx = context();
  for (const Case& c : cases) {
    // Function times 1000 plus the factors: the first case prints 1 * 1000 + 0x54 = 1084.
    SCOPED_TRACE(static_cast<int>(c.blend.function) * 1000 + c.blend.colorFactors);
    log.clear();
    LibWinFragmentProgram* f = nullptr;
    libWinCreateFragmentProgram(nullptr, id, 0, 0, &c.blend, nullptr, &f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(log.contains("caller error", qv::LogLevel::Error), c.callerError);
    libWinSetFragmentProgram(ctx, f);
    EXPECT_TRUE(ctx->fragmentBound);
    // The states reach the context before the next draw; setting the same program again (which
    // resets the fragment state first) then changes none of them.
    libWinApplyFragmentFixedState();
    // Taken after the first apply, so the count covers just the repeated set. Equal counts mean
    // that no GL state call was made for values GL already had.
    const uint64_t sets = platform::gpu::glCalls().stateSets;
    libWinSetFragmentProgram(ctx, f);
    libWinApplyFragmentFixedState();
    EXPECT_EQ(platform::gpu::glCalls().stateSets, sets);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.equation != 0 ? GL_TRUE : GL_FALSE);
    // With blending off the equation and factors have no effect, so the table leaves them 0 and
    // they are not compared.
    if (c.equation != 0) {
      GLint v = 0;
      glGetIntegerv(GL_BLEND_EQUATION_RGB, &v);
      EXPECT_EQ(static_cast<GLenum>(v), c.equation);
      glGetIntegerv(GL_BLEND_SRC_RGB, &v);
      EXPECT_EQ(static_cast<GLenum>(v), c.src);
      glGetIntegerv(GL_BLEND_DST_RGB, &v);
      EXPECT_EQ(static_cast<GLenum>(v), c.dst);
    }
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(0, std::memcmp(mask, c.mask, 4));
    libWinReleaseFragmentProgram(nullptr, f);
    EXPECT_FALSE(ctx->fragmentBound);  // releasing the current instance unbinds it
  }
  // An id without a program makes no instance.
  LibWinProgramId empty{nullptr};
  // Starts non-null, so a null afterwards proves that the call writes its result even when it
  // creates nothing.
  LibWinFragmentProgram* none = keeper;
  libWinCreateFragmentProgram(nullptr, &empty, 0, 0, nullptr, nullptr, &none);
  EXPECT_EQ(none, nullptr);
}

// Draws the same red texel with alpha 0 through both programs. Mode 0 discards the pixel and the
// blue clear colour stays; mode 1 writes all four channels, alpha 0 included. No blend description
// is given, so what passes replaces the target.
TEST_F(Programs, AlphaTestedProgramsDiscardAlphaZeroAndTheCopyPassesIt) {
  LibWinContext* ctx = context();
  SolidTexture transparentRed({255, 0, 0, 0});
  QuadPrograms primitive(true, nullptr);
  QuadPrograms copy(false, nullptr);
  ASSERT_NE(primitive.fragment, nullptr);
  ASSERT_NE(copy.fragment, nullptr);
  EXPECT_EQ(primitive.fragment->blend.alphaTestMode, 0);
  EXPECT_EQ(copy.fragment->blend.alphaTestMode, 1);

  {
    // Each half has its own target, so the second draw cannot be judged by what the first left
    // behind.
    Target target(ctx, 8, 8, {0, 0, 255, 255});
    primitive.set(ctx, &transparentRed.slot);
    primitive.draw(ctx);
    EXPECT_EQ(target.pixel(4, 4), (Rgba{0, 0, 255, 255}));
  }
  {
    Target target(ctx, 8, 8, {0, 0, 255, 255});
    copy.set(ctx, &transparentRed.slot);
    copy.draw(ctx);
    EXPECT_EQ(target.pixel(4, 4), (Rgba{255, 0, 0, 0}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Programs, ADifferentTextureOnAnAppliedSlotIsDrawnAtTheNextDraw) {
  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  SolidTexture green({0, 255, 0, 255});
  QuadPrograms copy(false, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &red.slot);
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{255, 0, 0, 255}));
  // Changing a texture on a slot that was already applied must mark the slot as pending again;
  // otherwise the second draw would still show red.
  libWinSetFragmentTexture(ctx, 0, &green.slot);  // the program is not set again
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{0, 255, 0, 255}));
  // Units past the program's samplers take nothing.
  libWinSetFragmentTexture(ctx, 1, &red.slot);
  // The copy program has one sampler, on unit 0, so the bind to unit 1 is dropped and the count
  // stays at 1.
  EXPECT_EQ(ctx->textureCount, 1);
}

TEST_F(Programs, ADrawCountsAsAFragmentStateChangeOnlyWhenTexturesProgramStateOrTargetMoved) {
  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  SolidTexture green({0, 255, 0, 255});
  QuadPrograms copy(false, nullptr);
  QuadPrograms primitive(true, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  // A reference to the running counters and not a copy, so the loop can take a difference around
  // each draw.
  const platform::gpu::GlCallCounts& calls = platform::gpu::glCalls();
  copy.set(ctx, &red.slot);
  // Settles program, texture and target before the first step; otherwise "the same draw again"
  // would count their first use.
  copy.draw(ctx);
  struct Step {
    const char* what;
    // Plain function pointers, so the lambdas cannot capture; whatever a step needs is passed in.
    // The steps build on each other: each starts from the state the one before it left.
    void (*change)(LibWinContext*, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&);
    uint64_t changes;
    uint64_t targetBinds;
  };
  const Step steps[] = {
      {"the same draw again", [](LibWinContext*, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&) {}, 0,
       0},
      {"a vertex uniform only",
       [](LibWinContext*, QuadPrograms&, QuadPrograms& p, const GpuTexture*, Target&) {
         const float scaled[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1};
         libWinSetUniformData(nullptr, libWinProgramFindParameter(p.vertex->program, "model_view_proj"), 0, 16,
                              scaled);
       },
       0, 0},
      {"another texture",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms&, const GpuTexture* t, Target&) {
         libWinSetFragmentTexture(c, 0, t);
       },
       1, 0},
      {"another fragment program",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms& p, const GpuTexture* t, Target&) { p.set(c, t); }, 1, 0},
      {"the target bound again",
       [](LibWinContext*, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target& t) { t.bind(); },
       0, 0},
      // The driver builds its fragment code for the depth and stencil state, and keeps the stencil
      // reference and the viewport in its fragment-state record.
      {"a stencil reference",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&) {
         libWinSetFrontStencilRef(c, 3);
         libWinSetFrontStencilFunc(c, kLibWinStencilAlways, 0, 0, kLibWinStencilReplace, 0xFF, 0xFF);
       },
       1, 0},
      {"the same stencil state again",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&) {
         libWinSetFrontStencilRef(c, 3);
         libWinSetFrontStencilFunc(c, kLibWinStencilAlways, 0, 0, kLibWinStencilReplace, 0xFF, 0xFF);
       },
       0, 0},
      {"another depth compare, set twice",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&) {
         libWinSetFrontDepthFunc(c, kLibWinDepthLess);
         libWinSetFrontDepthFunc(c, kLibWinDepthAlways);
         // Three calls between two draws count as one change, because the count is made at the
         // draw and not at the setter.
         libWinSetFrontDepthFunc(c, kLibWinDepthAlways);
       },
       1, 0},
      {"another viewport",
       [](LibWinContext* c, QuadPrograms&, QuadPrograms&, const GpuTexture*, Target&) {
         // Centre 1 and half extent 1 cover 2 by 2 pixels, where the target's own transform uses 2
         // and 2 for its 4 by 4.
         libWinSetViewport(c, 1.0f, 1.0f, 1.0f, -1.0f);
       },
       1, 0},
  };
  QuadPrograms* drawn = &copy;
  for (const Step& s : steps) {
    const uint64_t changes = calls.fragmentChanges, binds = calls.targetBinds;
    s.change(ctx, copy, primitive, &green.slot, target);
    // From this step on the primitive programs are current, so their vertices must be drawn too: a
    // vertex is 40 bytes there and 16 in the copy programs.
    if (std::strcmp(s.what, "another fragment program") == 0) drawn = &primitive;
    drawn->draw(ctx);
    EXPECT_EQ(calls.fragmentChanges - changes, s.changes) << s.what;
    EXPECT_EQ(calls.targetBinds - binds, s.targetBinds) << s.what;
  }
}

// Binding a target only notes it, and GL follows at the next draw. The steps count how many
// framebuffer binds the draw then makes, which depends on where the sequence ends and not on how
// many targets it passed through.
TEST_F(Programs, TargetsAreBoundAtTheirFirstDrawAndATargetLeftWithoutOneCostsNothing) {
  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  SolidTexture green({0, 255, 0, 255});
  QuadPrograms copy(false, nullptr);
  Target other(ctx, 4, 4, {0, 0, 255, 255});
  // Created after `other`, so it is the target GL has bound when the steps begin.
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  const platform::gpu::GlCallCounts& calls = platform::gpu::glCalls();
  copy.set(ctx, &red.slot);
  copy.draw(ctx);

  struct Step {
    const char* what;
    void (*between)(LibWinContext*, Target& other, Target& target);
    // Expected difference for the draw that follows `between`. Leaving a target and coming back
    // before drawing gives 0; ending on a different one gives 1.
    uint64_t targetBinds;
    uint64_t fragmentChanges;
  };
  const Step steps[] = {
      {"another target bound and left", [](LibWinContext*, Target& o, Target& t) { o.bind(); t.bind(); }, 0, 0},
      {"the window and back", [](LibWinContext* c, Target&, Target& t) { libWinEndScene(c); t.bind(); }, 0, 0},
      {"several targets in a row, the last drawn into",
       [](LibWinContext* c, Target& o, Target& t) {
         libWinEndScene(c);
         t.bind();
         libWinEndScene(c);
         // The sequence ends on `other`, so this step's draw is the one that turns it from blue to
         // red. The next step returns to `target` and pays one bind again.
         o.bind();
       },
       1, 1},
      {"the target drawn into before", [](LibWinContext*, Target&, Target& t) { t.bind(); }, 1, 1},
  };
  for (const Step& s : steps) {
    const uint64_t binds = calls.targetBinds, changes = calls.fragmentChanges;
    s.between(ctx, other, target);
    copy.draw(ctx);
    EXPECT_EQ(calls.targetBinds - binds, s.targetBinds) << s.what;
    EXPECT_EQ(calls.fragmentChanges - changes, s.fragmentChanges) << s.what;
  }
  // Each draw landed in the target bound when it was made.
  EXPECT_EQ(gputest::readTexture(target.texture().texture)[0], 255);
  const std::vector<uint8_t> drawn = gputest::readTexture(other.texture().texture);
  EXPECT_EQ((Rgba{drawn[0], drawn[1], drawn[2], drawn[3]}), (Rgba{255, 0, 0, 255}));

  // A colour texture deleted while GL has it attached leaves the framebuffer: the next one is attached
  // at its first draw.
  libWinReleaseTextureEntry(&target.texture());
  libWinTextureInit(&target.texture(), nullptr, kLibWinKindTarget, 4, 4, 1);
  target.bind();
  // Green, because the earlier draws were red: a draw that went to an old attachment could not
  // pass the check below.
  copy.set(ctx, &green.slot);
  copy.draw(ctx);
  const std::vector<uint8_t> again = gputest::readTexture(target.texture().texture);
  EXPECT_EQ((Rgba{again[0], again[1], again[2], again[3]}), (Rgba{0, 255, 0, 255}));
}

TEST_F(Programs, UnitsKeepWhatTheNextDrawBindsAgainAndLetTheRestGo) {
  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  QuadPrograms copy(false, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &red.slot);
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{255, 0, 0, 255}));

  // The same texture again after a reset: nothing is unbound and bound in between.
  libWinResetFragmentState(ctx);
  // Read after the reset. Had the reset unbound the texture, the draw would have to bind it again
  // and the count would rise.
  const uint64_t binds = platform::gpu::glCalls().textureBinds;
  copy.set(ctx, &red.slot);
  copy.draw(ctx);
  EXPECT_EQ(platform::gpu::glCalls().textureBinds, binds);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{255, 0, 0, 255}));

  // Nor is the active unit switched back to it: that alone makes the driver store its fragment state.
  libWinSelectUnit(3);
  libWinSetActiveTexturing2D(true);
  libWinResetFragmentState(ctx);
  const uint64_t selects = platform::gpu::glCalls().unitSelects;
  copy.set(ctx, &red.slot);
  copy.draw(ctx);
  EXPECT_EQ(platform::gpu::glCalls().unitSelects, selects);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{255, 0, 0, 255}));

  // A draw that binds nothing on the unit samples no texture there, as after an eager reset.
  libWinResetFragmentState(ctx);
  // Red is still on the unit from the draw before. It has to be unbound at this draw, and GL then
  // samples (0, 0, 0, 1), which is the opaque black expected below.
  copy.set(ctx, nullptr);
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{0, 0, 0, 255}));

  // A texture deleted while bound leaves its unit; one made after it, under the same GL name, is bound.
  {
    // Deleted at the end of the block while still on unit 0. If the layer remembered its GL name,
    // a new texture given that name would look already bound and the bind would be skipped.
    SolidTexture blue({0, 0, 255, 255});
    libWinResetFragmentState(ctx);
    copy.set(ctx, &blue.slot);
    copy.draw(ctx);
    EXPECT_EQ(target.pixel(1, 1), (Rgba{0, 0, 255, 255}));
  }
  SolidTexture green({0, 255, 0, 255});
  libWinResetFragmentState(ctx);
  copy.set(ctx, &green.slot);
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{0, 255, 0, 255}));
}

// Just the fragment stage is set. The draw call applies the waiting texture and then draws
// nothing, so the target keeps its clear colour.
TEST_F(Programs, DrawsNeedBothStagesButStillApplyPendingTextures) {
  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  QuadPrograms copy(false, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  libWinSetFragmentProgram(ctx, copy.fragment);
  libWinSetFragmentTexture(ctx, 0, &red.slot);
  EXPECT_FALSE(ctx->textures[0].applied);
  libWinDraw(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, kQuadIndices, 4);
  EXPECT_TRUE(ctx->textures[0].applied);
  GLint bound = 0;
  // The binding query answers for the active unit, so unit 0 is selected first.
  glActiveTexture(GL_TEXTURE0);
  libWinForgetTextureUnits();  // switched past the layer
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), red.slot.texture->glName);
  EXPECT_EQ(target.pixel(1, 1), (Rgba{0, 0, 0, 255}));
}

// Each instance holds one reference to its program, and the release that drops the last one
// destroys the program and frees its table slot.
TEST_F(Programs, ReferencesKeepAProgramUntilItsLastInstanceGoes) {
  LibWinProgram* p = libWinCgCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main");
  ASSERT_NE(p, nullptr);
  const int32_t slot = p->slot;
  // With a count of 0 the call fails and leaves the program alone; the registration below still
  // uses it.
  EXPECT_FALSE(libWinCgDestroyProgram(p));  // no reference to take
  LibWinProgramId* id = registered(p);
  EXPECT_EQ(sceGxmShaderPatcherGetProgramFromId(id), p);
  // Shared by the three creations in this test. The first one already turns its format 9 into
  // GL_FLOAT, and the later ones receive that value.
  LibWinVertexAttribute attribute{0, 0, 9, 2, 0, 0};
  LibWinVertexProgram* a = nullptr;
  LibWinVertexProgram* b = nullptr;
  // Starts out pointing at the program, so the null below shows that creating an instance clears
  // the field.
  LibWinShaderPatcher patcher{p};
  libWinCreateVertexProgram(&patcher, id, &attribute, 1, nullptr, 0, &a);
  EXPECT_EQ(patcher.last, nullptr);
  libWinCreateVertexProgram(nullptr, id, &attribute, 1, nullptr, 0, &b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(p->refCount, 2);
  libWinReleaseVertexProgram(nullptr, a);
  EXPECT_EQ(p->refCount, 1);
  libWinReleaseVertexProgram(nullptr, b);  // the last one destroys the program: its slot is free again
  LibWinProgram* next = libWinCgCreateVertexProgramFromFile("custom_shader/libs/copy_v.cg", "main");
  ASSERT_NE(next, nullptr);
  // The new program takes the slot just freed, which shows that the release above really removed
  // the old one.
  EXPECT_EQ(next->slot, slot);

  // A destroy call that takes the last reference while an instance is current leaves that instance
  // without a program and the stage unbound, instead of pointing at freed memory.
  LibWinContext* ctx = context();
  LibWinProgramId* nextId = registered(next);
  LibWinVertexProgram* c = nullptr;
  libWinCreateVertexProgram(nullptr, nextId, &attribute, 1, nullptr, 0, &c);
  libWinSetVertexProgram(ctx, c);
  EXPECT_TRUE(ctx->vertexBound);
  // The single instance `c` holds the one reference, so this call brings the count to 0 and
  // destroys the program while `c` is current.
  EXPECT_TRUE(libWinCgDestroyProgram(next));
  EXPECT_EQ(c->program, nullptr);
  EXPECT_EQ(sceGxmShaderPatcherGetProgramFromId(nextId), nullptr);
  EXPECT_FALSE(ctx->vertexBound);
  // Setting an instance that has lost its program is accepted but leaves the stage unbound.
  libWinSetVertexProgram(ctx, c);
  EXPECT_FALSE(ctx->vertexBound);
  // The instance outlives its program and still has to be released by its owner.
  libWinReleaseVertexProgram(nullptr, c);
}

TEST_F(Programs, AttributeFormatsTurnIntoGlTypesInPlace) {
  qvtest::LogCapture log;
  // Six codes with a GL type, then 5 and 200, which have none. Both keep their value, but 5 is
  // logged as a caller error and 200 passes silently.
  LibWinVertexAttribute attributes[] = {{0, 0, 0, 4, 0, 0}, {0, 0, 1, 4, 0, 0},  {0, 0, 2, 2, 0, 0},
                                        {0, 0, 3, 2, 0, 0}, {0, 0, 8, 4, 0, 0},  {0, 0, 9, 4, 0, 0},
                                        {0, 0, 5, 4, 0, 0}, {0, 0, 200, 4, 0, 0}};
  // Without an id or a place for the result no instance comes back; the formats are converted all
  // the same.
  libWinCreateVertexProgram(nullptr, nullptr, attributes, 8, nullptr, 0, nullptr);
  const uint16_t want[] = {
      GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT, GL_HALF_FLOAT, GL_FLOAT, 5, 200};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(attributes[i].format, want[i]) << i;
  EXPECT_TRUE(log.contains("gpu caller error: vertex attribute format 5", qv::LogLevel::Error));
  EXPECT_FALSE(log.contains("format 200"));
}

TEST_F(Programs, FullTablesLeaveNewProgramsUnregisteredButWorking) {
  // Slots are handed out in order from 0, so program i must land in slot i until the table is
  // full.
  for (int i = 0; i < kLibWinTableSlots; ++i) {
    LibWinProgram* p = libWinCgCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->slot, i);
  }
  qvtest::LogCapture log;
  LibWinProgram* extra = libWinCgCreateFragmentProgramFromFile("custom_shader/libs/copy_f.cg", "main");
  ASSERT_NE(extra, nullptr);
  // -1 marks a program without a slot. It loads and draws like the others but is not in the table.
  EXPECT_EQ(extra->slot, -1);
  EXPECT_TRUE(log.contains("program table is full", qv::LogLevel::Warn));

  // It still draws: the copy of a green texture through the unregistered program.
  LibWinContext* ctx = context();
  SolidTexture green({0, 255, 0, 255});
  QuadPrograms copy(false, nullptr);
  // Swaps the fragment instance for one made from `extra`. The old one is released first, since
  // the next creation overwrites the pointer to it.
  libWinReleaseFragmentProgram(nullptr, copy.fragment);
  copy.fragment = nullptr;
  libWinCreateFragmentProgram(nullptr, registered(extra), 0, 0, nullptr, nullptr, &copy.fragment);
  ASSERT_NE(copy.fragment, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &green.slot);
  copy.draw(ctx);
  EXPECT_EQ(target.pixel(2, 2), (Rgba{0, 255, 0, 255}));
  // libWinCgRelease does not see it: its last instance frees it.
  libWinReleaseFragmentProgram(nullptr, copy.fragment);
}

// Draws with both vertices and indices in GL buffers, then replaces the index contents and deletes
// both.
TEST_F(Programs, BufferStreamsAndIndexBuffersDraw) {
  LibWinContext* ctx = context();
  SolidTexture blue({0, 0, 255, 255});
  QuadPrograms copy(false, nullptr);
  uint32_t vertices = 0, indices = 0;
  // Element size, then count: 4 vertices of 16 bytes. The index buffer below holds 4 indices of 2
  // bytes.
  ASSERT_TRUE(libWinCreateVertexBuffer(copy.vertices.data(), 16, 4, &vertices));
  ASSERT_TRUE(libWinCreateIndexBuffer(kQuadIndices, 2, 4, &indices));
  EXPECT_NE(vertices, 0u);
  EXPECT_NE(indices, 0u);

  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &blue.slot);
  // The vertices come from the buffer, so no client pointer is given.
  EXPECT_TRUE(libWinSetVertexStreamBuffer(ctx, 0, nullptr, vertices));
  EXPECT_TRUE(ctx->vertexBufferMode);
  EXPECT_TRUE(libWinBindIndexBuffer(ctx, indices));
  // With an index buffer bound the index argument is an offset into it, and null means its start.
  libWinDraw(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, nullptr, 4);
  EXPECT_EQ(target.pixel(3, 3), (Rgba{0, 0, 255, 255}));

  // Replacing the contents: a degenerate strip draws nothing new.
  const uint16_t flat[4] = {0, 0, 0, 0};
  // Four equal indices make triangles without area, so the cleared target must stay black. Blue
  // would mean that the old indices were still in use.
  EXPECT_TRUE(libWinUpdateIndexBuffer(flat, 2, 4, indices));
  glClear(GL_COLOR_BUFFER_BIT);
  libWinDraw(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, nullptr, 4);
  EXPECT_EQ(target.pixel(3, 3), (Rgba{0, 0, 0, 255}));

  EXPECT_TRUE(libWinDeleteIndexBuffer(indices));
  // Deleting the bound buffer also takes it off the context, so a later draw does not refer to a
  // deleted name.
  EXPECT_EQ(ctx->indexBuffer, 0u);
  EXPECT_TRUE(libWinDeleteVertexBuffer(vertices));
  EXPECT_TRUE(DeleteVertexBuffer(0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Programs, StreamedWritesAfterADrawLeaveTheRangesItReadAsTheyWere) {
  LibWinContext* ctx = context();
  SolidTexture blue({0, 0, 255, 255});
  QuadPrograms copy(false, nullptr);
  uint32_t stream = 0;
  // 64 bytes hold both ranges used here: 8 bytes of indices at 0 and 8 more at 16.
  ASSERT_TRUE(libWinStreamBufferCreate(64, &stream));
  ASSERT_TRUE(libWinStreamBufferWrite(stream, 0, kQuadIndices, sizeof kQuadIndices));

  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &blue.slot);
  libWinSetVertexStream(ctx, 0, copy.vertices.data());
  libWinDrawIndicesAt(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, stream, 0, 4);
  EXPECT_EQ(target.pixel(3, 3), (Rgba{0, 0, 255, 255}));

  // A later range of the same storage, written after the draw, is drawn from; the first is intact.
  const uint16_t flat[4] = {0, 0, 0, 0};
  // Touches bytes 16 to 23 and leaves 0 to 7, which the draw above read.
  ASSERT_TRUE(libWinStreamBufferWrite(stream, 16, flat, sizeof flat));
  glClear(GL_COLOR_BUFFER_BIT);
  libWinDrawIndicesAt(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, stream, 16, 4);
  EXPECT_EQ(target.pixel(3, 3), (Rgba{0, 0, 0, 255}));
  // The target was cleared and the flat strip added nothing, so blue can come only from the first
  // range being intact.
  libWinDrawIndicesAt(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, stream, 0, 4);
  EXPECT_EQ(target.pixel(3, 3), (Rgba{0, 0, 255, 255}));

  libWinStreamBufferDelete(stream);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Programs, WithTheVendorFlagClearThereAreNoBuffersAndStreamsStayClientArrays) {
  LibWinHost host;
  // Tells the layer that buffers are not available. The fixture's close puts the default host
  // back.
  host.vendorFlag = [] { return false; };
  libWinSetHost(host);
  // A marker value: still 77 after both failed creations, it shows that they leave the caller's
  // name alone.
  uint32_t name = 77;
  const float data[4] = {};
  EXPECT_FALSE(CreateVertexBuffer(data, 4, 4, &name));
  EXPECT_FALSE(libWinCreateIndexBuffer(data, 2, 4, &name));
  EXPECT_EQ(name, 77u);
  EXPECT_FALSE(DeleteIndexBuffer(5));
  EXPECT_FALSE(libWinBindIndexBuffer(context(), 5));

  LibWinContext* ctx = context();
  SolidTexture red({255, 0, 0, 255});
  QuadPrograms copy(false, nullptr);
  Target target(ctx, 4, 4, {0, 0, 0, 255});
  copy.set(ctx, &red.slot);
  // Succeeds by falling back to the client pointer; the buffer name 12345 is ignored, and so it
  // need not exist.
  EXPECT_TRUE(libWinSetVertexStreamBuffer(ctx, 0, copy.vertices.data(), 12345));
  EXPECT_FALSE(ctx->vertexBufferMode);
  libWinDraw(ctx, kLibWinPrimTriangleStrip, kLibWinIndex16, kQuadIndices, 4);
  EXPECT_EQ(target.pixel(0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without a current vertex program these setters report failure and change nothing that a later
// draw would use.
TEST_F(Programs, StreamsAndUniformsNeedACurrentVertexProgram) {
  LibWinContext* ctx = context();
  const float data[16] = {};
  EXPECT_FALSE(libWinSetVertexStream(ctx, 0, data));
  EXPECT_FALSE(libWinSetUniformMatrixArray(ctx, 0, data));
  EXPECT_FALSE(libWinSetUniformMatrixArrayRange(ctx, 0, 1, data));
  QuadPrograms primitive(true, nullptr);
  primitive.set(ctx, nullptr);
  // A current program is not enough: an index outside its parameters is refused as well.
  EXPECT_FALSE(libWinSetUniformMatrixArray(ctx, 99, data));
  void* buffer = nullptr;
  libWinGetVertexUniformBuffer(ctx, &buffer);
  // What comes back as the uniform buffer is the current instance itself, for both stages.
  EXPECT_EQ(buffer, primitive.vertex);
  libWinGetFragmentUniformBuffer(ctx, &buffer);
  EXPECT_EQ(buffer, primitive.fragment);
  EXPECT_EQ(libWinGetUniformBufferNull(), nullptr);
  libWinResetState(ctx);
  EXPECT_FALSE(ctx->vertexBound);
  EXPECT_FALSE(ctx->fragmentBound);
  // The reset drops the vertex attributes together with both stages, so programs and streams must
  // be set again before the next draw.
  EXPECT_EQ(ctx->attributeCount, 0);
}

}  // namespace
