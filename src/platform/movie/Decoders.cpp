/*
 * Turns compressed samples into pictures and PCM: a shared base feeds each sample to libavcodec,
 * and a subclass converts the frames that come out and delivers them. Connecting the input pin
 * opens the codec, and the output pin can name its type only after that. Samples, end of stream,
 * flushes and segments enter at the input pin and leave at the output pin within the same call, on
 * the caller's thread. The flushing flag, the give-up flag and the wait for a key frame decide
 * what of this gets through.
 */
#include "platform/movie/Decoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "platform/movie/AudioRenderer.h"
#include "platform/movie/FfmpegLog.h"

namespace platform::movie {
namespace {

constexpr int kGiveUpAfter = 48;  // undecodable samples in a row before the stream counts as broken
// One tick is one graph time unit, so time stamps pass through the codec without scaling.
constexpr AVRational kGraphTimeBase{1, static_cast<int>(kMovieUnitsPerSecond)};

AVCodecID videoCodec(SubType sub) {
  switch (sub) {
    case SubType::Wmv1: return AV_CODEC_ID_WMV1;
    case SubType::Wmv2: return AV_CODEC_ID_WMV2;
    case SubType::Wmv3: return AV_CODEC_ID_WMV3;
    case SubType::Wvc1: return AV_CODEC_ID_VC1;
    case SubType::Msmpeg4: return AV_CODEC_ID_MSMPEG4V3;
    // NONE is what checkInput and movieCanDecode turn into a refusal.
    default: return AV_CODEC_ID_NONE;
  }
}

AVCodecID audioCodec(SubType sub) {
  switch (sub) {
    case SubType::Wma1: return AV_CODEC_ID_WMAV1;
    case SubType::Wma2: return AV_CODEC_ID_WMAV2;
    case SubType::WmaPro: return AV_CODEC_ID_WMAPRO;
    case SubType::WmaLossless: return AV_CODEC_ID_WMALOSSLESS;
    default: return AV_CODEC_ID_NONE;
  }
}

// The context owns this buffer and releases it in avcodec_free_context, so it has to come from
// FFmpeg's allocator. The zeroed padding behind the data is needed because bitstream readers may
// read past the end. Empty data is no error; the codec then opens without it.
bool setExtradata(AVCodecContext* ctx, const std::vector<uint8_t>& data) {
  if (data.empty()) return true;
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (ctx->extradata == nullptr) return false;
  std::memcpy(ctx->extradata, data.data(), data.size());
  ctx->extradata_size = static_cast<int>(data.size());
  return true;
}

// The transform between one compressed input and one decoded output, on the upstream queue's thread.
class DecoderBase : public Filter {
 public:
  explicit DecoderBase(const char* className)
      : Filter(className), in_(std::make_unique<In>(this)), out_(std::make_unique<Out>(this)) {
    routeFfmpegLog();
  }
  ~DecoderBase() override {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    if (ctx_ != nullptr) avcodec_free_context(&ctx_);
  }

  int32_t pinCount() override { return 2; }
  Pin* pin(int32_t n) override { return n == 0 ? static_cast<Pin*>(in_.get()) : n == 1 ? out_.get() : nullptr; }

  // Only a start from the stopped state resets the codec and its error count; pausing a running
  // movie keeps the reference frames, so it can go on in mid-stream. The reset precedes
  // Filter::pause(), which activates the pins. That call takes lock_ again, hence the recursive
  // mutex.
  MovieResult pause() override {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (state() == FilterState::Stopped) {
      resetCodec();
      errorsInRow_ = 0;
      gaveUp_ = false;
    }
    return Filter::pause();
  }

 protected:
  class In : public InputPin {
   public:
    explicit In(DecoderBase* owner) : InputPin(owner, "In"), owner_(owner) {}
    MovieResult checkMediaType(const MediaType& type) override { return owner_->checkInput(type); }
    MovieResult setMediaType(const MediaType& type) override {
      InputPin::setMediaType(type);
      // OutputPin::connect ignores this result; a codec that did not start shows as a null ctx_ in
      // completeConnect.
      return owner_->openCodec(type);
    }
    MovieResult completeConnect(Pin* peer) override {
      return owner_->ctx_ != nullptr ? InputPin::completeConnect(peer) : kMovieFail;
    }
    MovieResult receive(MediaSample* sample) override {
      // A flush does not lift gaveUp_; only pause() out of the stopped state does.
      if (owner_->flushing_.load() || owner_->state() == FilterState::Stopped || owner_->gaveUp_) return kMovieFalse;
      return owner_->decode(sample);
    }
    // After giving up the codec is left alone, but the end is still passed on so that downstream
    // learns of it. Otherwise drain() comes first, as the codec may still hold frames that belong
    // before the end.
    MovieResult endOfStream() override {
      if (owner_->flushing_.load() || owner_->state() == FilterState::Stopped) return kMovieOk;
      if (!owner_->gaveUp_) owner_->drain();
      return owner_->out_->deliverEndOfStream();
    }
    MovieResult beginFlush() override {
      // Raised before the flush travels on, so that receiveFrames, busy on the queue's thread,
      // leaves after the frame in hand instead of starting another.
      owner_->flushing_.store(true);
      return owner_->out_->deliverBeginFlush();
    }
    // The upstream queue has handed its last sample over before this is called.
    MovieResult endFlush() override {
      // The flag stays up during the reset: receive() refuses samples until then, and the codec
      // must not be flushed while it decodes.
      owner_->resetCodec();
      owner_->flushing_.store(false);
      return owner_->out_->deliverEndFlush();
    }
    MovieResult newSegment(int64_t start, int64_t stop, double rate) override {
      return owner_->out_->deliverNewSegment(start, stop, rate);
    }

   private:
    DecoderBase* owner_;
  };

  class Out : public OutputPin {
   public:
    explicit Out(DecoderBase* owner) : OutputPin(owner, "Out"), owner_(owner) {}
    // Before the codec is open outputType fails, so neither this check nor getMediaType offers
    // anything and the output cannot be connected ahead of the input. Only major and sub type are
    // compared; sizes and rates are not.
    MovieResult checkMediaType(const MediaType& type) override {
      MediaType mine;
      if (owner_->outputType(mine) != kMovieOk) return kMovieTypeNotAccepted;
      return type.major == mine.major && type.sub == mine.sub ? kMovieOk : kMovieTypeNotAccepted;
    }
    MovieResult getMediaType(int32_t position, MediaType& out) override {
      if (position < 0) return kMovieInvalidArg;
      if (position > 0) return kMovieNoMoreItems;
      return owner_->outputType(out) == kMovieOk ? kMovieOk : kMovieNoMoreItems;
    }
    MovieResult decideBufferSize(Allocator& allocator) override { return owner_->outputBuffers(allocator); }
    // Seeking goes to the pin upstream.
    MediaSeeking* seeking() override {
      Pin* up = owner_->in_->connectedTo();
      return up != nullptr ? up->seeking() : nullptr;
    }

   private:
    DecoderBase* owner_;
  };

  virtual MovieResult checkInput(const MediaType& type) = 0;
  virtual MovieResult openCodec(const MediaType& type) = 0;
  virtual MovieResult outputType(MediaType& out) = 0;
  virtual MovieResult outputBuffers(Allocator& allocator) = 0;
  // Hands one decoded frame on.
  virtual MovieResult deliverFrame(AVFrame* frame, bool preroll) = 0;
  virtual const char* kind() const = 0;

  // Sends the sample to the codec and passes on whatever frames come out.
  MovieResult decode(MediaSample* sample) {
    // After a start or a flush the codec has no reference frames, so video is passed over up to
    // the next sync point. Sound does not wait. The result is kMovieOk, so the sender goes on.
    if (needKey_ && !sample->syncPoint && in_->mediaType().major == MajorType::Video) return kMovieOk;
    needKey_ = false;
    const uint32_t length = sample->actualLength();
    if (length == 0) return kMovieOk;
    // The buffer grows and is then reused. The padding has to be zeroed for each sample, as a
    // longer one before it may have left its bytes there.
    if (padded_.size() < length + AV_INPUT_BUFFER_PADDING_SIZE) padded_.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(padded_.data(), sample->data(), length);
    std::memset(padded_.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(packet_);
    // The packet borrows padded_ without a reference count, so libavcodec copies what it keeps and
    // the buffer is free for the next sample.
    packet_->data = padded_.data();
    packet_->size = static_cast<int>(length);
    packet_->pts = sample->hasTime() ? sample->start() : AV_NOPTS_VALUE;
    packet_->duration = sample->hasTime() ? std::max<int64_t>(0, sample->end() - sample->start()) : 0;
    packet_->flags = sample->syncPoint ? AV_PKT_FLAG_KEY : 0;
    lastStart_ = packet_->pts;
    if (sample->preroll && sample->hasTime()) {
      // Its frame is decoded for those after it and then dropped; known by its time.
      if (prerollStamps_.size() >= kPrerollStamps) prerollStamps_.erase(prerollStamps_.begin());
      prerollStamps_.push_back(sample->start());
    }
    int r = avcodec_send_packet(ctx_, packet_);
    // Takes the borrowed bytes out of the packet again, so that nothing later finds a pointer into
    // padded_, which may move when it grows.
    packet_->data = nullptr;
    packet_->size = 0;
    if (r < 0 && r != AVERROR(EAGAIN)) return noteError();
    return receiveFrames();
  }

  // One sample may yield no frame, one or several, so this asks until the codec wants more input
  // or has reached its end. A failed delivery or a flush ends the loop with kMovieFalse.
  MovieResult receiveFrames() {
    bool any = false;
    for (;;) {
      const int r = avcodec_receive_frame(ctx_, frame_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) return noteError();
      any = true;
      // The time falls back step by step: FFmpeg's best estimate, the frame's own stamp, the start
      // of the last sample sent, and finally 0.
      int64_t start = frame_->best_effort_timestamp;
      if (start == AV_NOPTS_VALUE) start = frame_->pts;
      if (start == AV_NOPTS_VALUE) start = lastStart_ != AV_NOPTS_VALUE ? lastStart_ : 0;
      frame_->pts = start;
      // A frame timed before 0 is treated as preroll even if its sample was not marked.
      const MovieResult d = deliverFrame(frame_, takePreroll(start) || start < 0);
      av_frame_unref(frame_);
      if (movieFailed(d) || flushing_.load()) return kMovieFalse;
    }
    // Only a decoded frame ends a row of errors: after 47 damaged samples one good frame starts
    // the count at 0 again, whereas a sample that yields nothing leaves it as it is.
    if (any) errorsInRow_ = 0;
    return kMovieOk;
  }

  // The null packet makes the codec release the frames it holds back. It then accepts no further
  // input until its buffers are flushed, so without the last call nothing could be decoded after a
  // later seek.
  void drain() {
    if (ctx_ == nullptr) return;
    if (avcodec_send_packet(ctx_, nullptr) >= 0) receiveFrames();
    avcodec_flush_buffers(ctx_);
  }

  void resetCodec() {
    if (ctx_ != nullptr) avcodec_flush_buffers(ctx_);
    needKey_ = true;
    prerollStamps_.clear();
  }

  // Frames can leave the codec in another order than samples enter it, so a preroll frame is found
  // by its exact time and not by its place in the list. The entry is removed, so two samples with
  // one time need two entries.
  bool takePreroll(int64_t start) {
    const auto it = std::find(prerollStamps_.begin(), prerollStamps_.end(), start);
    if (it == prerollStamps_.end()) return false;
    prerollStamps_.erase(it);
    return true;
  }

  // Returns kMovieOk so that a damaged sample does not stop the sender. The 48th in a row sets
  // gaveUp_, after which receive() refuses samples, and posts the abort event; the test of gaveUp_
  // keeps that to one event.
  MovieResult noteError() {
    if (++errorsInRow_ == kGiveUpAfter && !gaveUp_) {
      gaveUp_ = true;
      QV_LOG_WARN("movie: the %s cannot be decoded (%d damaged samples in a row); it stops", kind(), kGiveUpAfter);
      notifyEvent(kEventErrorAbort, kMovieFail, 0);
    }
    return kMovieOk;
  }

  // Packet and frame are kept over reconnections, but the context is replaced, because the
  // settings of an earlier stream must not reach the new one.
  bool prepareContext(const AVCodec* codec) {
    if (packet_ == nullptr) packet_ = av_packet_alloc();
    if (frame_ == nullptr) frame_ = av_frame_alloc();
    if (ctx_ != nullptr) avcodec_free_context(&ctx_);
    ctx_ = avcodec_alloc_context3(codec);
    return ctx_ != nullptr && packet_ != nullptr && frame_ != nullptr;
  }

  std::unique_ptr<In> in_;
  std::unique_ptr<Out> out_;
  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<uint8_t> padded_;
  // Atomic because the flushing thread sets it while the queue's thread reads it in the middle of
  // decoding.
  std::atomic<bool> flushing_{false};
  bool needKey_ = true;
  int errorsInRow_ = 0;
  bool gaveUp_ = false;
  int64_t lastStart_ = AV_NOPTS_VALUE;
  // Bounds the list when preroll samples yield no frame to take their stamp out: the 65th pushes
  // out the oldest.
  static constexpr size_t kPrerollStamps = 64;
  std::vector<int64_t> prerollStamps_;
};

class VideoDecoder : public DecoderBase {
 public:
  VideoDecoder() : DecoderBase("WMV decoder") {}
  ~VideoDecoder() override { sws_freeContext(sws_); }

 protected:
  const char* kind() const override { return "video"; }

  MovieResult checkInput(const MediaType& type) override {
    if (type.major != MajorType::Video) return kMovieTypeNotAccepted;
    const AVCodecID id = videoCodec(type.sub);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr ? kMovieOk : kMovieTypeNotAccepted;
  }

  MovieResult openCodec(const MediaType& type) override {
    const AVCodec* codec = avcodec_find_decoder(videoCodec(type.sub));
    width_ = type.video.bitmap.width;
    // Bitmap headers use a negative height for top-down rows; only the size matters here, as the
    // output is bottom-up either way.
    height_ = std::abs(type.video.bitmap.height);
    frameTime_ = type.video.avgTimePerFrame;
    if (codec == nullptr || width_ <= 0 || height_ <= 0 || !prepareContext(codec)) return kMovieFail;
    ctx_->width = width_;
    ctx_->height = height_;
    ctx_->codec_tag = type.fourcc;
    ctx_->pkt_timebase = kGraphTimeBase;
    // With frame threading the codec would hold back further frames for its extra threads.
    ctx_->thread_count = 1;
    if (!setExtradata(ctx_, type.codecData) || avcodec_open2(ctx_, codec, nullptr) < 0) {
      QV_LOG_WARN("movie: the %s video decoder does not start", subTypeName(type.sub));
      avcodec_free_context(&ctx_);
      return kMovieFail;
    }
    return kMovieOk;
  }

  MovieResult outputType(MediaType& out) override {
    if (ctx_ == nullptr) return kMovieFail;
    out = MediaType{};
    out.major = MajorType::Video;
    out.sub = SubType::Rgb32;
    out.formatType = FormatType::VideoInfo;
    out.video.avgTimePerFrame = frameTime_;
    out.video.source = {0, 0, width_, height_};
    out.video.target = out.video.source;
    out.video.bitmap.width = width_;
    out.video.bitmap.height = height_;  // bottom-up rows
    out.video.bitmap.bitCount = 32;
    out.video.bitmap.sizeImage = static_cast<uint32_t>(width_ * height_ * 4);
    return kMovieOk;
  }

  MovieResult outputBuffers(Allocator& allocator) override {
    int32_t count = 0;
    uint32_t size = 0;
    // The same size as sizeImage in outputType: 640 x 480 needs 1,228,800 bytes. With two buffers
    // one picture can be held downstream while the next is converted.
    return allocator.setProperties(2, static_cast<uint32_t>(width_ * height_ * 4), count, size);
  }

  MovieResult deliverFrame(AVFrame* frame, bool preroll) override {
    // Decoding the frame has already served the frames that refer to it, so neither a buffer nor a
    // conversion is spent on it.
    if (preroll) return kMovieOk;
    SampleRef out;
    if (out_->getDeliveryBuffer(out, 0, true) != kMovieOk) return kMovieFalse;
    // Bottom-up B, G, R, X rows at the connection's size, whatever size the frame came in.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached call reuses the scaler while size and format stay the same, and otherwise frees
    // it and makes a new one, so overwriting sws_ leaks nothing.
    if (sws_ == nullptr) return noteError();
    const int stride = width_ * 4;
    // Points at the last row and steps backwards, which turns the picture bottom-up while scaling.
    // At 640 x 480 the top row goes to offset 479 * 2560 = 1,226,240 and each following row 2560
    // bytes lower.
    uint8_t* planes[4] = {out->data() + static_cast<size_t>(height_ - 1) * stride, nullptr, nullptr, nullptr};
    int strides[4] = {-stride, 0, 0, 0};
    sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    out->setActualLength(static_cast<uint32_t>(stride * height_));
    // The end comes from the stream's average frame time, not from the packet's duration.
    out->setTime(frame->pts, frame->pts + frameTime_);
    out->syncPoint = true;
    return out_->deliver(out.get());
  }

 private:
  SwsContext* sws_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t frameTime_ = 0;
};

class AudioDecoder : public DecoderBase {
 public:
  AudioDecoder() : DecoderBase("WMA decoder") {}
  ~AudioDecoder() override { swr_free(&swr_); }

 protected:
  const char* kind() const override { return "sound"; }

  MovieResult checkInput(const MediaType& type) override {
    if (type.major != MajorType::Audio) return kMovieTypeNotAccepted;
    const AVCodecID id = audioCodec(type.sub);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr ? kMovieOk : kMovieTypeNotAccepted;
  }

  MovieResult openCodec(const MediaType& type) override {
    const AVCodec* codec = avcodec_find_decoder(audioCodec(type.sub));
    const WaveFormat& w = type.audio;
    // Eight channels is also the most AudioRenderer accepts. A sample rate of zero is refused
    // because deliverFrame divides by the rate.
    if (codec == nullptr || w.channels == 0 || w.channels > 8 || w.samplesPerSec == 0 || !prepareContext(codec))
      return kMovieFail;
    ctx_->sample_rate = static_cast<int>(w.samplesPerSec);
    av_channel_layout_default(&ctx_->ch_layout, w.channels);
    // WMA packets do not describe themselves; the decoder relies on the block size and bit rate
    // from the container's format.
    ctx_->block_align = w.blockAlign;
    ctx_->bit_rate = static_cast<int64_t>(w.avgBytesPerSec) * 8;
    ctx_->bits_per_coded_sample = w.bitsPerSample;
    ctx_->pkt_timebase = kGraphTimeBase;
    if (!setExtradata(ctx_, type.codecData) || avcodec_open2(ctx_, codec, nullptr) < 0) {
      QV_LOG_WARN("movie: the %s sound decoder does not start", subTypeName(type.sub));
      avcodec_free_context(&ctx_);
      return kMovieFail;
    }
    // Read back after opening, since the codec may have corrected what the container said.
    channels_ = ctx_->ch_layout.nb_channels > 0 ? ctx_->ch_layout.nb_channels : w.channels;
    rate_ = ctx_->sample_rate;
    swr_free(&swr_);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels_);
    // Layout and rate are the same on both sides, so only the sample format changes and a frame
    // keeps its sample count. deliverFrame sizes its buffer by that.
    if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, rate_, &ctx_->ch_layout, ctx_->sample_fmt,
                            ctx_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
      QV_LOG_WARN("movie: the sound cannot be converted to 16-bit samples");
      swr_free(&swr_);
      avcodec_free_context(&ctx_);
      return kMovieFail;
    }
    return kMovieOk;
  }

  MovieResult outputType(MediaType& out) override {
    if (ctx_ == nullptr) return kMovieFail;
    out = MediaType{};
    out.major = MajorType::Audio;
    out.sub = SubType::Pcm;
    out.formatType = FormatType::WaveFormat;
    out.audio.formatTag = 1;
    out.audio.channels = static_cast<uint16_t>(channels_);
    out.audio.samplesPerSec = static_cast<uint32_t>(rate_);
    out.audio.bitsPerSample = 16;
    out.audio.blockAlign = static_cast<uint16_t>(channels_ * 2);
    out.audio.avgBytesPerSec = static_cast<uint32_t>(rate_ * channels_ * 2);
    return kMovieOk;
  }

  MovieResult outputBuffers(Allocator& allocator) override {
    int32_t count = 0;
    uint32_t size = 0;
    // Room for 4096 samples per channel, 16,384 bytes in stereo. deliverFrame names the bytes it
    // needs for each frame.
    return allocator.setProperties(8, static_cast<uint32_t>(4096 * channels_ * 2), count, size);
  }

  MovieResult deliverFrame(AVFrame* frame, bool preroll) override {
    const int samples = frame->nb_samples;
    if (samples <= 0) return kMovieOk;
    // 4800 samples at 48,000 a second last a tenth of kMovieUnitsPerSecond.
    const int64_t length = static_cast<int64_t>(samples) * kMovieUnitsPerSecond / rate_;
    // Preroll sound is dropped only if it ends by time 0. A frame that starts 0.05 s before 0 and
    // lasts 0.1 s is delivered whole, so the sound has no gap at the start.
    if (preroll && frame->pts + length <= 0) return kMovieOk;
    SampleRef out;
    const uint32_t bytes = static_cast<uint32_t>(samples * channels_ * 2);
    if (out_->getDeliveryBuffer(out, bytes, true) != kMovieOk) return kMovieFalse;
    uint8_t* target[1] = {out->data()};
    const int converted = swr_convert(swr_, target, samples, const_cast<const uint8_t**>(frame->extended_data), samples);
    if (converted <= 0) return kMovieOk;
    out->setActualLength(static_cast<uint32_t>(converted * channels_ * 2));
    out->setTime(frame->pts, frame->pts + static_cast<int64_t>(converted) * kMovieUnitsPerSecond / rate_);
    out->syncPoint = true;
    return out_->deliver(out.get());
  }

 private:
  SwrContext* swr_ = nullptr;
  int channels_ = 0;
  int rate_ = 0;
};

}  // namespace

std::shared_ptr<Filter> makeVideoDecoder() { return std::make_shared<VideoDecoder>(); }
std::shared_ptr<Filter> makeAudioDecoder() { return std::make_shared<AudioDecoder>(); }
std::shared_ptr<Filter> makeAudioRenderer() { return std::make_shared<AudioRenderer>(); }

// FilterGraph::renderAt tries the makers in this order and drops a filter that refuses the pin's
// type.
std::vector<FilterMaker> movieFilterMakers() { return {makeVideoDecoder, makeAudioDecoder, makeAudioRenderer}; }

// Uses the same tables as the decoders' checkInput, so both agree on a type. Opening the codec can
// still fail later, for instance on bad codec data.
bool movieCanDecode(const MediaType& type) {
  const AVCodecID id = type.major == MajorType::Video   ? videoCodec(type.sub)
                       : type.major == MajorType::Audio ? audioCodec(type.sub)
                                                        : AV_CODEC_ID_NONE;
  return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

}  // namespace platform::movie
