// Cost of the unit preview's picture per frame on the headless context, as the preview draws it: the
// sample hero's body (the 12-joint rig) rendered into the 1920 by 1088 off-screen surface, the
// post-effect pass into the finished picture and the picture drawn as one sprite; and a cross-fade
// frame, which draws the fading picture beside it. GPU work is finished in every iteration
// (glFinish). "share_of_16_7ms" is the iteration's time as a share of a 60 fps frame. Needs
// SDL_VIDEODRIVER=offscreen when no display is around.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchGl.h"
#include "Ism2Writer.h"
#include "game/menu/EquipUnit.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PostEffect.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TexturePool.h"
#include "model/file/Ism2Prepare.h"
#include "model/render/Ism2Draw.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "platform/display/Display.h"
#include "runtime/memory/MlMemory.h"

namespace {

namespace pd = platform::display;

class PreviewEnvironment {
 public:
  bool Start() {
    window_ = benchOpenGlWindow(1280, 720);
    if (window_ == nullptr) return false;
    pd::setSwapInterval(window_, 0);
    grMemInit();
    if (grInit(1920, 1088, 1280, 720, 0, 5) != 0 || grSetupRenderer(nullptr, 768, 768) != 0) return false;
    if (!primBatcherInit(grGetScreenWidth(), grGetScreenHeight(), nullptr)) return false;
    primSetScreenSize(960, 544, -1.0f, 1.0f);
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, projection_, 8);
    grMatrixSetupStack(kGrMatrixModelView, modelView_, 16);
    if (mlMemory::Setup(4 << 20, 256, 4 << 20, 2048) != 0) return false;
    memory_ = true;
    ism2RtSetGpu(Ism2RtGpu{});
    if (!CIsm2Runtime::Initialize(4)) return false;
    runtime_ = true;
    model_ = qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Little, 12));
    if (!ism2FilePrepare(model_.data(), model_.size())) return false;
    body_ = CIsm2Runtime::CreateRuntimeDB(Ism2Image{model_.data(), model_.size()}, 2, false);
    if (body_ == nullptr) return false;
    body_->SetColor(255, 255, 255, 255);
    body_->SetDrawPass(2);
    equipUnitViewInit(&view_, 960, 544);
    view_.screen0 = gptCreateRenderTarget("EquipUnit_Screen0", 1, 1, 2, 0, 1920, 1088, 1);
    view_.screen1 = gptCreateRenderTarget("EquipUnit_Screen1", 1, 1, 2, 0, 1920, 1088, 1);
    view_.screen2 = gptCreateRenderTarget("EquipUnit_Screen2", 1, 1, 2, 2, 1920, 1088, 1);
    if (view_.screen0 == nullptr || view_.screen1 == nullptr || view_.screen2 == nullptr) return false;
    equipUnitViewBindScreen(&view_, &view_.picture, view_.screen0);
    advTweenInit(&view_.pictureAlpha, 1.0f);
    std::memset(&mvp_, 0, sizeof mvp_);
    for (int i = 0; i < 4; ++i) mvp_.m[i][i] = 1.0f;
    mvp_.m[0][0] = mvp_.m[1][1] = 0.6f;
    mv_ = mvp_;
    return true;
  }

  void Stop() {
    equipUnitViewRelease(&view_);
    if (body_ != nullptr) Ism2ReleaseRuntimeDB(&body_);
    if (runtime_) CIsm2Runtime::Finalize();
    if (memory_) mlMemory::Release();
    primBatcherTerm();
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    benchCloseGlWindow(window_);
  }

  // The model pass into screen 2 and the post effect into screen 0, as the preview's draw tasks do.
  void Pass() {
    grSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gptPushRenderTarget(view_.screen2, 0, true, 3);
    body_->instance->joints->paletteReady[Ism2GetFrameSlot()] = 0;
    Ism2DrawModel(body_, 0, &mvp_, &mv_, &mvp_, nullptr);
    primFlush();
    gptPopRenderTarget();
    PostEffect* effect = postEffectGet();
    effect->SetBloomValue(0, 0.7f);
    effect->SetBloomValue(1, 0.45f);
    effect->SetContrastParam(4, 0.0f);
    effect->Render(texPoolGetReadyTexture(view_.screen2), 960, 544, view_.screen0->surface, true, true);
  }

  void Picture() {
    grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
    primSetScreenOrtho();
    equipUnitViewDraw(&view_, 480.0f, 272.0f, 0.0f, 1.0f);
    primFlush();
    grEndScene();
    glFinish();
    grFrameEnd();
  }

  void StartCrossFade() {
    equipUnitViewCapture(&view_);
    equipUnitViewBindScreen(&view_, &view_.fadePicture, view_.screen1);
    advTweenInit(&view_.fadeAlpha, 0.5f);
    advTweenInit(&view_.pictureAlpha, 0.5f);
  }

 private:
  pd::Window* window_ = nullptr;
  Matrix44 projection_[8];
  Matrix44 modelView_[16];
  bool memory_ = false;
  bool runtime_ = false;
  std::vector<uint8_t> model_;
  CIsm2RuntimeDB* body_ = nullptr;
  EquipUnitView view_{};
  Matrix44 mvp_{};
  Matrix44 mv_{};
};

void BM_UnitPreviewFrame(benchmark::State& state) {
  PreviewEnvironment env;
  if (!env.Start()) {
    state.SkipWithError("no GL context or the preview's surfaces cannot be made");
    env.Stop();
    return;
  }
  const bool crossFade = state.range(0) != 0;
  if (crossFade) env.StartCrossFade();
  // The first pass builds the driver's program variants; that is start-up, not frame cost.
  env.Pass();
  env.Picture();
  for (auto _ : state) {
    env.Pass();
    env.Picture();
  }
  state.counters["share_of_16_7ms"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(crossFade ? "cross-fade, two pictures" : "one preview pass");
  env.Stop();
}
BENCHMARK(BM_UnitPreviewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
