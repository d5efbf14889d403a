#include "platform/movie/MoviePlayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Log.h"
#include "platform/movie/Decoders.h"
#include "platform/movie/WmfDemuxFilter.h"
#include "platform/os/Clock.h"

namespace platform::movie {
namespace {

// Real time a frame may wait for the decoders on a frame-driven clock; a movie that takes longer is
// broken or stalled, and the game goes on without waiting for it again.
constexpr uint64_t kFrameClockWaitLimitMicros = 5000000;

int32_t powerOfTwoAtLeast(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

MoviePlayer::MoviePlayer() : RendererBase("prMoviePlayer") {}

MoviePlayer::~MoviePlayer() { tearDownGraph(); }

MovieResult MoviePlayer::checkMediaType(const MediaType& type) {
  if (type.formatType != FormatType::VideoInfo && type.formatType != FormatType::VideoInfo2) return kMovieInvalidArg;
  if (type.major != MajorType::Video || type.sub != SubType::Rgb32) return kMovieFail;
  return kMovieOk;
}

MovieResult MoviePlayer::setMediaType(const MediaType& type) {
  subtype_ = type.sub;
  // Both layouts end up in the second one; the first has no interlace, aspect or control fields.
  format_ = type.video;
  if (type.formatType == FormatType::VideoInfo) {
    format_.interlaceFlags = format_.copyProtectFlags = format_.aspectX = format_.aspectY = format_.controlFlags = 0;
  }
  const int32_t width = format_.bitmap.width;
  const int32_t height = std::abs(format_.bitmap.height);
  const int32_t bufferWidth = width <= 1 ? 1 : powerOfTwoAtLeast(width);
  const int32_t bufferHeight = powerOfTwoAtLeast(height);
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  bufferWidth_ = bufferWidth;
  bufferHeight_ = bufferHeight;
  const size_t bytes = static_cast<size_t>(bufferWidth) * static_cast<size_t>(bufferHeight) * 4;
  // Buffers are kept until tear-down; one too small for a new picture size is made again.
  for (std::vector<uint8_t>& b : buffers_)
    if (b.size() < bytes) b.assign(bytes, 0);
  // Nothing to show yet: the first converted picture raises the new-frame flag, never the
  // empty buffers (they would be shown as a black frame).
  newFrame_ = false;
  hasPicture_ = false;
  newest_ = 0;
  return kMovieOk;
}

MovieResult MoviePlayer::doRenderSample(MediaSample* sample) {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  if (++renderedCount_ == markFrame_ && graph() != nullptr) {
    // The loop position is the media position of the frame itself, not the clock's reading when it
    // was converted, which a busy machine would push later.
    const int64_t at = sample->hasTime() ? graph()->positionAt(sample->start()) : 0;
    loopPosition_.store(static_cast<double>(at) / kMovieUnitsPerSecond);
    if (demux_ != nullptr) demux_->setLoopStart(at);
  }
  const int32_t width = format_.bitmap.width;
  const int32_t height = format_.bitmap.height;
  const int64_t stride = static_cast<int64_t>(width) * format_.bitmap.bitCount / 8;
  std::vector<uint8_t>& target = buffers_[(newest_ + 1) % kFrameBuffers];
  // Only a converted picture becomes the newest frame: a sample that cannot be converted (a top-down
  // or unknown layout, or one shorter than its picture) leaves the last picture in place. Only what
  // the sample and the buffer really hold is touched.
  if (height < 1 || width < 1 || format_.bitmap.bitCount != 32) return kMovieOk;
  if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > sample->actualLength() ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > target.size())
    return kMovieOk;
  const uint8_t* source = sample->data() + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
  uint8_t* out = target.data();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = source;
    for (int32_t x = 0; x < width; ++x) {
      out[0] = s[2];
      out[1] = s[1];
      out[2] = s[0];
      out[3] = 255;
      out += 4;
      s += 4;
    }
    source -= stride;
  }
  newFrame_ = true;
  hasPicture_ = true;
  newest_ = (newest_ + 1) % kFrameBuffers;
  return kMovieOk;
}

bool MoviePlayer::hasPicture() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return hasPicture_;
}

void MoviePlayer::setLoop(bool loop) {
  loop_.store(loop);
  if (demux_ != nullptr) demux_->setLoop(loop);
}

const uint8_t* MoviePlayer::newestFrame() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return buffers_[newest_].empty() ? nullptr : buffers_[newest_].data();
}

int32_t MoviePlayer::frameWidth() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return buffers_[newest_].empty() ? 0 : format_.bitmap.width;
}

int32_t MoviePlayer::frameHeight() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return buffers_[newest_].empty() ? 0 : std::abs(format_.bitmap.height);
}

void MoviePlayer::followFrameClock() {
  if (graph_ == nullptr || late_ || !platform::os::frameDrivenClock()) return;
  if (graph_->catchUp(kFrameClockWaitLimitMicros)) return;
  late_ = true;
  QV_LOG_WARN("movie: \"%s\" fell %.0f s behind the frame-driven clock; frames no longer wait for it", name_.c_str(),
              static_cast<double>(kFrameClockWaitLimitMicros) / 1e6);
}

void MoviePlayer::lockFrames() {
  followFrameClock();
  frameLock_.lock();
}

bool MoviePlayer::takeNewFrame() {
  followFrameClock();
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return std::exchange(newFrame_, false);
}

int32_t MoviePlayer::bufferWidth() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return bufferWidth_;
}

int32_t MoviePlayer::bufferHeight() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return bufferHeight_;
}

int32_t MoviePlayer::renderedFrames() const {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  return renderedCount_ + 1;
}

void MoviePlayer::freeFrames() {
  std::lock_guard<std::recursive_mutex> lock(frameLock_);
  for (std::vector<uint8_t>& b : buffers_) std::vector<uint8_t>().swap(b);
  bufferWidth_ = bufferHeight_ = 0;
  newest_ = 0;
  newFrame_ = false;
  hasPicture_ = false;
}

MovieResult MoviePlayer::finishBuild(std::unique_ptr<AsyncStream> source, const std::string& name) {
  tearDownGraph();
  name_ = name;
  graph_ = std::make_unique<FilterGraph>(movieFilterMakers());
  // The graph shares this renderer without owning it: the renderer lives as long as its owner.
  graph_->addFilter(std::shared_ptr<Filter>(this, [](Filter*) {}), "VIREO MOVIE");
  source_ = std::make_shared<AsyncReader>(std::move(source), asfStreamType());
  graph_->addFilter(source_, "AsyncReader");
  MovieResult created = kMovieOk;
  demux_ = WmfDemuxFilter::createInstance(&created);
  if (demux_ != nullptr) graph_->addFilter(demux_, "DemuxFilter");
  const MovieResult rendered = graph_->render(source_->output());
  if (movieFailed(rendered) || !graph_->hasConnectedRenderer())
    QV_LOG_WARN("movie: \"%s\" cannot be played (0x%08X)", name.c_str(), static_cast<uint32_t>(rendered));
  else if (input()->isConnected() == false)
    QV_LOG_WARN("movie: \"%s\" has no picture that can be shown", name.c_str());
  graph_->setVolume(static_cast<int32_t>(volume_));
  playing_ = false;
  late_ = false;
  return graph_->hasConnectedRenderer() ? kMovieOk : kMovieFail;
}

MovieResult MoviePlayer::buildGraph(std::unique_ptr<AsyncStream> source, const std::string& name) {
  if (source == nullptr) return kMovieInvalidArg;
  return finishBuild(std::move(source), name);
}

MovieResult MoviePlayer::buildGraphForFile(const std::string& hostPath) {
  auto stream = std::make_unique<DiskStream>();
  if (!stream->open(hostPath)) {
    tearDownGraph();
    return kMovieFail;
  }
  return finishBuild(std::move(stream), hostPath);
}

void MoviePlayer::play(bool loop) {
  if (graph_ == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(frameLock_);
    renderedCount_ = -1;
  }
  setLoop(loop);
  MovieResult r = graph_->run();
  if (r != kMovieOk) QV_LOG_DEBUG("MOVIE::Play - error 0x%x", static_cast<uint32_t>(r));
  // A graph that reports itself stopped is asked to run again, a hundred times at most.
  for (int i = 0; i < 100 && r != kMovieOk; ++i) {
    FilterState state = FilterState::Stopped;
    r = graph_->getState(100, state);
    if (movieFailed(r)) break;
    if (state == FilterState::Stopped) r = graph_->run();
    if (state == FilterState::Running) break;
  }
  playing_ = true;
  pausedByRequest_ = false;
}

void MoviePlayer::tearDownGraph() {
  if (graph_ == nullptr) return;
  graph_->stop();
  graph_.reset();
  source_.reset();
  demux_.reset();
  playing_ = false;
  pausedByRequest_ = false;
  freeFrames();
}

void MoviePlayer::pauseGraph() {
  if (graph_ == nullptr) return;
  graph_->stop();
  pausedByRequest_ = true;
}

void MoviePlayer::resumeGraph() {
  if (graph_ == nullptr) return;
  graph_->run();
  pausedByRequest_ = false;
}

bool MoviePlayer::isPlaying() {
  if (graph_ == nullptr) return false;
  FilterState state = FilterState::Stopped;
  graph_->getState(100, state);
  return state == FilterState::Running || pausedByRequest_;
}

void MoviePlayer::setVolume(float hundredthsDb) {
  volume_ = hundredthsDb;
  if (graph_ != nullptr) graph_->setVolume(static_cast<int32_t>(hundredthsDb));
}

void MoviePlayer::handleGraphEvents() {
  if (graph_ == nullptr) return;
  followFrameClock();
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  while (graph_ != nullptr && graph_->getEvent(code, p1, p2)) {
    if (code == kEventComplete) {
      if (loop_.load()) {
        graph_->setCurrentPosition(loopPosition_.load());
        graph_->run();
      } else {
        graph_->stop();
      }
    } else if (code == kEventErrorAbort) {
      // A graph that cannot go on would otherwise stay "running" with nothing coming.
      QV_LOG_WARN("movie: \"%s\" stops on an error (0x%08X)", name_.c_str(), static_cast<uint32_t>(p1));
      graph_->stop();
    }
  }
}

}  // namespace platform::movie
