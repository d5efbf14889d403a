// qvtool-render: draws one frame of a sprite animation, or a portrait face, through the engine's own
// path (the runtime's programs and blend states on the graphics device, presented into an off-screen
// window) and writes the picture as a PNG of the 960 x 544 logical screen. qvtool runs it for
// `qvtool ssa render` and `qvtool portrait render`, so that qvtool itself never loads a display or GPU
// library.
//
//   qvtool-render [--pack BASE.cpk] FILE FRAME OUT.png [--texture TID]...
//   qvtool-render [--pack BASE.cpk] portrait FACE TEXTURE OUT.png [--motion FILE] [--ms T]
//                 [--expression N=W]...
//
// A portrait is drawn in a 544 x 544 square at the screen centre over opaque black, after its
// controllers (seed 1) and its motion, started at time 0 without fade or loop, have run in 1/60 s steps
// to T ms (default 1000); each --expression then sets expression N's weight to W for the drawing.
// The animation is drawn once, at the screen centre, over opaque black. The i-th --texture fills
// entry i of the texture table; entries without one are plain white, so parts show their colours.
// With --pack, FILE and every TID are paths inside that pack.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "InputFile.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "portrait/control/MpControl.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/motion/MpMotion.h"
#include "portrait/render/MpRender.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/CrtRandom.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaPrograms.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/Tid.h"
#include "platform/display/Display.h"
#include "platform/display/Picture.h"
#include "platform/display/Screenshot.h"

namespace {

constexpr const char* kCommand = "ssa render";
constexpr const char* kUsage = "usage: qvtool ssa render FILE FRAME OUT.png [--texture TID]...\n";
constexpr int kWidth = 960;
constexpr int kHeight = 544;

// The parsed animation command. After a successful parse the frame is zero or more; its upper
// limit is tested once the animation has been read. A name's position in textures is its index in
// the texture table.
struct Options {
  std::string file;
  int32_t frame = 0;
  std::string out;
  std::vector<std::string> textures;
};

bool parse(int argc, char** argv, Options& o) {
  if (argc < 4) return false;
  o.file = argv[1];
  const std::string frame = argv[2];
  const auto r = std::from_chars(frame.data(), frame.data() + frame.size(), o.frame);
  // from_chars stops at the first character it cannot use, so the end pointer is compared as well:
  // "12x" yields 12 but stops one short and is refused, as are "-1" and an empty argument.
  if (r.ec != std::errc() || r.ptr != frame.data() + frame.size() || o.frame < 0) return false;
  o.out = argv[3];
  for (int i = 4; i < argc; i += 2) {
    if (std::string(argv[i]) != "--texture" || i + 1 >= argc) return false;
    o.textures.push_back(argv[i + 1]);
  }
  return true;
}

// Everything the drawing needs, taken down in reverse by the destructor.
class Engine {
 public:
  // Runs on every return once an engine exists, also when start() stopped halfway, so flags and
  // null pointers tell which parts came up. Users go before what they use: the motion and face
  // before the portrait runtime, the player before the textures it was given, GPU objects before
  // the window that holds the OpenGL context.
  ~Engine() {
    if (motion != nullptr) mpFreeMotion(motion);
    if (face != nullptr) mpDestroyFace(face);
    if (portraitOpen_) mpClose();
    if (hostUp_) mpHostTerm(&host);
    if (batcher_) primBatcherTerm();
    player.Release();
    for (TextureObject* t : textures_) {
      grTextureDestroy(t);
      delete t;
    }
    if (ssaGetSystem() != nullptr) ssaSystemTerm();
    ssaWorkBlockTerm();
    if (device_) grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    if (layer_) libWinCgRelease();
    libWinSetHost(LibWinHost{});
    if (window_ != nullptr) platform::display::destroyWindow(window_);
    platform::display::videoShutdown();
    if (heaps_) mlMemory::Release();
  }

  // Brings the layers up from the bottom: video, window, host callbacks, GPU layer, graphics
  // device, animation system. The first failure puts a short reason in why and returns false;
  // nothing is undone here, since that work belongs to the destructor.
  bool start(std::string& why) {
    platform::display::VideoOptions video;
    video.driver = "offscreen";
    if (!platform::display::videoInit(video)) return fail(why, "no off-screen video");
    platform::display::WindowDesc desc;
    desc.title = "qvtool-render";
    desc.width = kWidth;
    desc.height = kHeight;
    desc.vsync = false;
    window_ = platform::display::createWindow(desc);
    if (window_ == nullptr) return fail(why, "no window with an OpenGL context");
    // The logical screen is the whole window, one pixel for one.
    LibWinHost host;
    host.renderScale = [] { return 1.0f; };
    host.clientWidth = [] { return static_cast<float>(kWidth); };
    host.clientHeight = [] { return static_cast<float>(kHeight); };
    libWinSetHost(host);
    layer_ = libWinCgInit();
    if (!layer_) return fail(why, "the GPU layer does not start");
    grMemInit();
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], kStackDepth);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], kStackDepth);
    device_ = grInit(kWidth, kHeight, kWidth, kHeight, 0, 5) == 0 && grSetupRenderer(nullptr, 768, 768) == 0;
    if (!device_) return fail(why, "the graphics device does not start");
    SsaSystemConfig config;
    // One config passes through several steps before ssaSystemInit reads it: defaults first, then
    // the work memory, then the graphics context and shader patcher. The last of these needs the
    // device made above.
    ssaSystemConfigInit(&config);
    if (!ssaWorkBlockInit(kSsaWorkBlockSize, true)) return fail(why, "no work memory for the animation");
    ssaWorkBlockConfigure(&config);
    ssaSystemUseGpu(&config, grGetContext(), grGetShaderPatcher());
    if (ssaSystemInit(&config) != kSsaDone) return fail(why, "the animation programs cannot be made");
    return true;
  }

  // A texture from TID bytes, or a plain white one without them.
  bool texture(const std::vector<uint8_t>* tid, SsaTexture& out, std::string& why) {
    auto* object = new TextureObject();
    // Listed before it is filled, so the destructor also frees an object whose creation failed.
    textures_.push_back(object);
    if (tid == nullptr) {
      const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
      if (grTextureCreateRaw(object, "white", 2, 2, white, kGrMemKindTexture) != 0)
        return fail(why, "no white texture");
    } else {
      TidImage image;
      if (!tidOpen(image, tid->data(), tid->size())) return fail(why, "not a TID texture");
      if (grTextureFromTid(object, image, false) != 0) return fail(why, "the texture cannot be made");
    }
    out = SsaTexture{grTextureGetGpu(object), object->width, object->height};
    return out.handle != nullptr || fail(why, "the texture has no GPU image");
  }

  // Sets up the target and matrices, moves the player to the frame, draws it and reads the pixels
  // back. The player must already hold its bank and textures.
  bool drawFrame(int32_t frame, platform::display::Picture& picture) {
    grBindBackBuffer(kWidth, kHeight);
    grSetCoordScaling(0);
    grSetViewport(0, 0, kWidth, kHeight);
    grSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    grClear(3);
    grMatrixMode(kGrMatrixProjection);
    grMatrixLoadIdentity();
    // With 544 as the bottom and 0 as the top, the origin is the upper left corner and y grows
    // downwards in pixels; the draw position below is then (480, 272).
    grMatrixOrtho(0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, -1.0f, 1.0f);
    grMatrixMode(kGrMatrixModelView);
    grMatrixLoadIdentity();
    player.SetAnimation(0, false);
    player.SetFrame(static_cast<float>(frame));
    player.Update(30.0f);
    player.Draw(kWidth / 2.0f, kHeight / 2.0f, 0.0f);
    grEndScene();
    grFrameEnd();
    return platform::display::readBackBuffer(window_, picture);
  }

  // The portrait runtime over the host layer, with the primitive batcher the host draws through.
  bool startPortrait(std::string& why) {
    // The heaps are set up only when nothing has done so yet, and heaps_ records that this engine
    // did it, so the destructor releases no others. The two sizes are 4 MiB and 32 MiB.
    if (!mlMemory::IsSetUp()) {
      if (mlMemory::Setup(4u << 20, 256, 32u << 20, 256) != 0) return fail(why, "no memory for the portrait");
      heaps_ = true;
    }
    batcher_ = primBatcherInit(kWidth, kHeight, nullptr);
    if (!batcher_) return fail(why, "the primitive batcher does not start");
    // mpOpen receives the address of this member, so the host is initialised first and has to stay
    // in place until mpClose has run; the destructor follows that order.
    host = MpHostContext{};
    mpHostInit(&host);
    hostUp_ = true;
    const MpOpenConfig config{20, 20, 1};
    portraitOpen_ = mpOpen(&host, &config) == 1;
    return portraitOpen_ || fail(why, "the portrait runtime does not open");
  }

  bool drawPortrait(platform::display::Picture& picture) {
    grBindBackBuffer(kWidth, kHeight);
    grSetCoordScaling(0);
    grSetViewport(0, 0, kWidth, kHeight);
    grSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    grClear(3);
    // The square starts at x = (960 - 544) / 2 = 208 and ends at 752, with equal black bands
    // beside it.
    const int32_t side = kHeight;
    if (mpDrawFace(face, (kWidth - side) / 2, 0, side, side) != 1) return false;
    // The host draws through the batcher, so queued primitives must be sent out while the scene is
    // still open; otherwise they could be absent from the picture.
    primFlush();
    grEndScene();
    grFrameEnd();
    return platform::display::readBackBuffer(window_, picture);
  }

  SsaPlayer player;
  MpHostContext host{};
  MpFace* face = nullptr;
  MpMotion* motion = nullptr;
  // Kept here because mpSetFaceTexture gets its address: members outlive the destructor's body, so
  // the binding still exists when the face is destroyed.
  MpTextureBinding faceTexture{};

 private:
  static constexpr int32_t kStackDepth = 16;
  static bool fail(std::string& why, const char* reason) {
    why = reason;
    return false;
  }

  platform::display::Window* window_ = nullptr;
  bool heaps_ = false;
  bool batcher_ = false;
  bool hostUp_ = false;
  bool portraitOpen_ = false;
  bool layer_ = false;
  bool device_ = false;
  Matrix44 stacks_[2][kStackDepth];
  std::vector<TextureObject*> textures_;
};

constexpr const char* kPortraitCommand = "portrait render";
constexpr const char* kPortraitUsage =
    "usage: qvtool portrait render FACE TEXTURE OUT.png [--motion FILE] [--ms T] [--expression N=W]...\n";

struct PortraitOptions {
  std::string face;
  std::string texture;
  std::string out;
  std::string motion;
  uint32_t ms = 1000;
  std::vector<std::pair<int32_t, float>> expressions;
};

// "N=W": an expression number and a weight 0..1.
bool parseExpression(const std::string& text, std::pair<int32_t, float>& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto n = std::from_chars(text.data(), text.data() + eq, out.first);
  const auto w = std::from_chars(text.data() + eq + 1, end, out.second);
  // Both parts must be used up to their ends, so "3x=1" and "3=" fail. A weight of NaN fails as
  // well, since it is not >= 0.
  return n.ec == std::errc() && n.ptr == text.data() + eq && w.ec == std::errc() && w.ptr == end && out.first >= 0 &&
         out.second >= 0.0f && out.second <= 1.0f;
}

// argv[1] holds the word portrait, so the positional arguments sit one place further on than in
// parse().
bool parsePortrait(int argc, char** argv, PortraitOptions& o) {
  if (argc < 5) return false;
  o.face = argv[2];
  o.texture = argv[3];
  o.out = argv[4];
  for (int i = 5; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[i + 1];
    if (option == "--motion") {
      o.motion = value;
    } else if (option == "--ms") {
      const auto r = std::from_chars(value.data(), value.data() + value.size(), o.ms);
      // The cap of one hour also keeps step * 1000 in the stepping loop small: 216000 steps give
      // 216000000, well inside 32 bits.
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || o.ms > 3600000) return false;
    } else if (option == "--expression") {
      std::pair<int32_t, float> e;
      if (!parseExpression(value, e)) return false;
      o.expressions.push_back(e);
    } else {
      return false;
    }
  }
  return true;
}

// Loads every input before a window is opened, then starts the engine, prepares the face, steps
// its clock, applies the weights, draws and writes. The byte buffers are declared before the
// engine, so they are destroyed after it and stay valid while the face and motion exist.
int renderPortrait(int argc, char** argv) {
  PortraitOptions options;
  if (!parsePortrait(argc, argv, options)) {
    std::fputs(kPortraitUsage, stderr);
    return qvtool::kExitUsage;
  }
  std::vector<uint8_t> faceBytes, tidBytes, motionBytes;
  if (!qvtool::loadInput(kPortraitCommand, options.face, faceBytes) ||
      !qvtool::loadInput(kPortraitCommand, options.texture, tidBytes) ||
      (!options.motion.empty() && !qvtool::loadInput(kPortraitCommand, options.motion, motionBytes)))
    return qvtool::kExitFailed;
  if (faceBytes.size() > UINT32_MAX) return qvtool::failWith(kPortraitCommand, options.face, "larger than a face can be");

  Engine engine;
  std::string why;
  qvtool::ReasonCapture startReason;
  if (!engine.start(why) || !engine.startPortrait(why)) {
    const std::string detail = startReason.reason().empty() ? why : why + " (" + startReason.reason() + ")";
    std::fprintf(stderr, "qvtool %s: %s\n", kPortraitCommand, detail.c_str());
    return qvtool::kExitFailed;
  }
  // A capture keeps the first message it gets. A fresh one here stops a start-up warning from
  // being shown as the cause of a bad face or motion.
  qvtool::ReasonCapture reason;
  // Prefers a logged reason, then the portrait runtime's own error text, then the caller's
  // fallback.
  auto refused = [&reason](const char* fallback) {
    return !reason.reason().empty() ? reason.reason() : (mpGetErrorReason()[0] != '\0' ? mpGetErrorReason() : fallback);
  };
  SsaTexture texture{};
  if (!engine.texture(&tidBytes, texture, why)) return qvtool::failWith(kPortraitCommand, options.texture, why);
  engine.faceTexture.gpu = *texture.handle;
  engine.face = mpCreateFace(faceBytes.data(), static_cast<uint32_t>(faceBytes.size()));
  if (engine.face == nullptr) return qvtool::failWith(kPortraitCommand, options.face, refused("not a face"));
  mpSetFaceTexture(engine.face, &engine.faceTexture);
  // Seeded before the face is prepared and stepped, so numbers taken from this generator there
  // repeat from run to run.
  crtSrand(1);
  if (mpPrepareFace(engine.face) != 1)
    return qvtool::failWith(kPortraitCommand, options.face, refused("the face cannot be prepared"));
  if (!options.motion.empty()) {
    engine.motion = mpLoadMotion(motionBytes.data(), motionBytes.size());
    if (engine.motion == nullptr) return qvtool::failWith(kPortraitCommand, options.motion, refused("not a motion"));
  }
  // The clock starts at 1 ms: 0 is the controllers' "not started".
  constexpr uint32_t kStart = 1;
  mpUpdateFace(engine.face, kStart);
  if (engine.motion != nullptr) mpStartMotion(engine.face, engine.motion, kStart, 0, 0);
  // Each time is worked out from the step number, so rounding does not pile up: the offsets run
  // 16, 33, 50 and reach 1000 exactly at step 60. A limit between steps shortens the last one:
  // with 40 ms they are 16, 33, 40. With 0 ms the body still runs once, at kStart.
  for (uint32_t step = 1;; ++step) {
    const uint32_t t = kStart + std::min<uint32_t>(options.ms, step * 1000 / 60);
    // The motion update is used only while a motion is active; once its state is kMpMotionNone,
    // the plain update carries the face on to the end time.
    if (engine.motion != nullptr && mpGetMotionState(engine.face) != kMpMotionNone)
      mpUpdateFaceMotion(engine.face, t, nullptr, nullptr, nullptr, nullptr, nullptr);
    else
      mpUpdateFace(engine.face, t);
    if (t == kStart + options.ms) break;
  }
  // Written after the last update, so no controller or motion step can overwrite them before the
  // drawing. If a number is given twice, the later weight wins.
  for (const auto& [number, weight] : options.expressions) {
    if (number >= engine.face->numExpr)
      return qvtool::failWith(kPortraitCommand, options.face, "has no expression " + std::to_string(number));
    engine.face->out.weights[number] = weight;
  }
  platform::display::Picture picture;
  if (!engine.drawPortrait(picture)) return qvtool::failWith(kPortraitCommand, options.out, "no picture to read");
  // Bytes 3, 7, 11 and so on are the alpha values; blending may leave them below 255, which would
  // make parts of the PNG see-through.
  for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  qvtool::ReasonCapture writeReason;
  if (!platform::display::writePng(options.out, picture))
    return qvtool::failWith(kPortraitCommand, options.out, writeReason.reason());
  return qvtool::kExitDone;
}

}  // namespace

// Draws an animation frame unless the first argument is portrait. Arguments and input files are
// checked first, and only then is the engine with its window started.
int main(int argc, char** argv) {
  argc = qvtool::takeInputOptions(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "portrait") return renderPortrait(argc, argv);
  Options options;
  if (argc < 0 || !parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return qvtool::kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(kCommand, options.file, bytes)) return qvtool::kExitFailed;
  std::vector<std::vector<uint8_t>> tids(options.textures.size());
  for (size_t i = 0; i < options.textures.size(); ++i) {
    if (!qvtool::loadInput(kCommand, options.textures[i], tids[i])) return qvtool::kExitFailed;
  }
  if (bytes.size() > UINT32_MAX) return qvtool::failWith(kCommand, options.file, "larger than an animation can be");

  Engine engine;
  std::string why;
  qvtool::ReasonCapture startReason;
  if (!engine.start(why)) {
    const std::string detail = startReason.reason().empty() ? why : why + " (" + startReason.reason() + ")";
    std::fprintf(stderr, "qvtool %s: %s\n", kCommand, detail.c_str());
    return qvtool::kExitFailed;
  }

  qvtool::ReasonCapture reason;
  // Starts at the number of given textures and grows to the highest index a part uses plus one:
  // with one texture and parts naming 0 and 3 it becomes 4, and entries 1 to 3 are white.
  uint32_t entries = static_cast<uint32_t>(tids.size());
  {
    // The texture table covers every index a part names, so parts without a given texture show white.
    int32_t status = 0;
    // The probe serves only to read the part table and the frame count; the player loads the same
    // bytes again for itself.
    SsaAnimData* probe = ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
    if (probe == nullptr) {
      return qvtool::failWith(kCommand, options.file,
                              !reason.reason().empty() ? reason.reason() : "not a usable animation");
    }
    for (uint32_t i = 0; i < probe->partCount; ++i) {
      const int32_t t = probe->parts[i].texture;
      // The sign is tested before the cast, since -1 would turn into 4294967295. An index of 1024
      // or more does not enlarge the table, which bounds what damaged data can ask for.
      if (t >= 0 && t < 1024 && static_cast<uint32_t>(t) >= entries) entries = static_cast<uint32_t>(t) + 1;
    }
    // The frame count itself is accepted: with a count of 30, frames 0 to 30 pass and 31 is
    // refused.
    if (options.frame > static_cast<int32_t>(probe->frameCount)) {
      // The text is put together before the release because it reads the probe's frame count.
      const std::string range = "frame " + std::to_string(options.frame) + " is outside 0.." +
                                std::to_string(probe->frameCount);
      ssaDataRelease(probe);
      return qvtool::failWith(kCommand, options.file, range);
    }
    ssaDataRelease(probe);
  }
  if (entries == 0) entries = 1;
  if (engine.player.Setup(1, entries) != kSsaDone || engine.player.LoadBank(0, bytes.data(),
                                                                            static_cast<uint32_t>(bytes.size())) != kSsaDone)
    return qvtool::failWith(kCommand, options.file, "the animation cannot be loaded");
  for (uint32_t i = 0; i < entries; ++i) {
    SsaTexture entry{};
    const std::vector<uint8_t>* tid = i < tids.size() ? &tids[i] : nullptr;
    if (!engine.texture(tid, entry, why)) {
      // A white entry has no file of its own, so its failure is reported under the animation's
      // name.
      const std::string& path = i < options.textures.size() ? options.textures[i] : options.file;
      return qvtool::failWith(kCommand, path, reason.reason().empty() ? why : reason.reason());
    }
    engine.player.SetTexture(i, entry.handle, entry.width, entry.height);
  }

  platform::display::Picture picture;
  if (!engine.drawFrame(options.frame, picture)) return qvtool::failWith(kCommand, options.out, "no picture to read");
  for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  qvtool::ReasonCapture writeReason;
  if (!platform::display::writePng(options.out, picture))
    return qvtool::failWith(kCommand, options.out, writeReason.reason());
  return qvtool::kExitDone;
}
