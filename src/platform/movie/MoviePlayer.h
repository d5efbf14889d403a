#pragma once
// The movie renderer and the graph it plays in. As a renderer it takes decoded bottom-up RGB32 frames
// and keeps the newest two as top-down RGBA in frame buffers whose sides are the powers of two at or
// above the picture's, for the owner to copy into a texture. As the graph's owner it builds the graph
// for a movie (source, demultiplexer, decoders, this renderer, the sound renderer), plays it with or
// without looping (a loop goes back to where the first frame was shown; the streams run on into the
// next pass without a break, so neither the sound nor the picture stops there), pauses and resumes
// it on request, sets the sound volume and handles the graph's events. Control calls come from the
// main thread; the conversion runs on the graph's streaming thread under the frame lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/movie/Renderer.h"
#include "platform/movie/Source.h"

namespace platform::movie {

class WmfDemuxFilter;
class AsyncReader;

class MoviePlayer : public RendererBase {
 public:
  MoviePlayer();
  ~MoviePlayer() override;

  // Builds the graph over the movie's bytes (the stream becomes the graph's). Any previous graph is
  // torn down first. kMovieFail (reason logged) when nothing of the movie can be played.
  MovieResult buildGraph(std::unique_ptr<AsyncStream> source, const std::string& name);
  // The same for a movie file on disk.
  MovieResult buildGraphForFile(const std::string& hostPath);
  void play(bool loop);
  void tearDownGraph();
  // Stops the graph and remembers that a request did (resume runs it again).
  void pauseGraph();
  void resumeGraph();
  // Running, or paused by request.
  bool isPlaying();
  // Hundredths of a decibel, 0 = full volume.
  void setVolume(float hundredthsDb);
  void setLoop(bool loop);
  bool loop() const { return loop_.load(); }
  // Ends or loops the movie on its complete event; an error event ends it.
  void handleGraphEvents();
  bool hasGraph() const { return graph_ != nullptr; }
  bool pausedByRequest() const { return pausedByRequest_; }
  FilterGraph* filterGraph() { return graph_.get(); }
  WmfDemuxFilter* demux() { return demux_.get(); }

  // Frames. Lock around the use of the newest buffer. On a frame-driven game clock, taking a frame
  // (takeNewFrame, lockFrames) and handling the graph's events first wait until the graph has rendered
  // what is due by the clock, so a frame shows the same picture however fast the decoders are.
  void lockFrames();
  void unlockFrames() { frameLock_.unlock(); }
  // The newest converted frame (frameWidth() x frameHeight() RGBA pixels, rows top-down); null when
  // none exists. Under the frame lock.
  const uint8_t* newestFrame() const;
  int32_t frameWidth() const;
  int32_t frameHeight() const;
  // Whether a picture arrived since the last call (cleared by it). Never before the first picture of
  // the graph: the frame buffers hold nothing worth showing until then.
  bool takeNewFrame();
  // Whether the graph has converted a picture yet.
  bool hasPicture() const;
  int32_t bufferWidth() const;
  int32_t bufferHeight() const;
  double loopPosition() const { return loopPosition_.load(); }
  int32_t renderedFrames() const;

 protected:
  MovieResult checkMediaType(const MediaType& type) override;
  MovieResult setMediaType(const MediaType& type) override;
  MovieResult doRenderSample(MediaSample* sample) override;

 private:
  MovieResult finishBuild(std::unique_ptr<AsyncStream> source, const std::string& name);
  void freeFrames();
  void followFrameClock();

  static constexpr int32_t kFrameBuffers = 2;
  mutable std::recursive_mutex frameLock_;
  int32_t newest_ = 0;
  std::vector<uint8_t> buffers_[kFrameBuffers];
  int32_t bufferWidth_ = 0;
  int32_t bufferHeight_ = 0;
  int32_t renderedCount_ = -1;
  int32_t markFrame_ = 0;
  bool newFrame_ = false;
  bool hasPicture_ = false;
  SubType subtype_ = SubType::None;
  VideoInfoHeader format_;
  std::atomic<bool> loop_{false};
  std::atomic<double> loopPosition_{0.0};

  std::unique_ptr<FilterGraph> graph_;
  std::shared_ptr<AsyncReader> source_;
  std::shared_ptr<WmfDemuxFilter> demux_;
  std::string name_;
  bool playing_ = false;
  bool pausedByRequest_ = false;
  bool late_ = false;  // the graph missed the frame-driven clock once: it is no longer waited for
  float volume_ = 0.0f;
};

}  // namespace platform::movie
