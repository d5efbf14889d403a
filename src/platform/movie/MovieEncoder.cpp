#include "platform/movie/MovieEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/movie/FfmpegLog.h"
#include "platform/movie/TestPattern.h"

namespace platform::movie {
namespace {

struct MemoryOut {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeBytes(void* opaque, const uint8_t* data, int size) {
#else
int writeBytes(void* opaque, uint8_t* data, int size) {
#endif
  auto* m = static_cast<MemoryOut*>(opaque);
  const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(size);
  if (m->bytes.size() < end) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->position, data, static_cast<size_t>(size));
  m->position = static_cast<int64_t>(end);
  return size;
}

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemoryOut*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return static_cast<int64_t>(m->bytes.size());
    case SEEK_SET: m->position = offset; break;
    case SEEK_CUR: m->position += offset; break;
    case SEEK_END: m->position = static_cast<int64_t>(m->bytes.size()) + offset; break;
    default: return -1;
  }
  if (m->position < 0) m->position = 0;
  return m->position;
}

struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&ctx); }
};

struct Muxer {
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  ~Muxer() {
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avformat_free_context(fmt);
  }
};

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Sends one frame (null: drain) and writes every packet that comes out.
bool encode(Muxer& mux, Encoder& e, AVFrame* frame, std::string& why) {
  int r = avcodec_send_frame(e.ctx, frame);
  if (r < 0) {
    why = "the encoder refused a frame: " + errorText(r);
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  for (;;) {
    r = avcodec_receive_packet(e.ctx, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      why = "the encoder failed: " + errorText(r);
      av_packet_free(&packet);
      return false;
    }
    av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    r = av_interleaved_write_frame(mux.fmt, packet);
    if (r < 0) {
      why = "the muxer refused a packet: " + errorText(r);
      av_packet_free(&packet);
      return false;
    }
  }
  av_packet_free(&packet);
  return true;
}

}  // namespace

bool encodeTestMovie(const TestMovieSpec& spec, std::vector<uint8_t>& out, std::string& why) {
  out.clear();
  routeFfmpegLog();
  if (spec.width < 16 || spec.height < 16 || spec.width > 4096 || spec.height > 4096 || spec.width % 2 != 0 ||
      spec.height % 2 != 0) {
    why = "the picture must be 16 to 4096 pixels on each side, in even numbers";
    return false;
  }
  if (spec.frames < 1 || spec.frames > kTestPatternMaxFrame + 1 || spec.fps < 1 || spec.fps > 120) {
    why = "1 to 4096 frames at 1 to 120 frames per second";
    return false;
  }
  if (!spec.video && !spec.audio) {
    why = "a movie needs video or sound";
    return false;
  }
  Muxer mux;
  MemoryOut memory;
  if (avformat_alloc_output_context2(&mux.fmt, nullptr, "asf", nullptr) < 0 || mux.fmt == nullptr) {
    why = "no ASF writer in libavformat";
    return false;
  }
  constexpr int kIoBuffer = 1 << 16;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  mux.io = avio_alloc_context(ioBuffer, kIoBuffer, 1, &memory, nullptr, writeBytes, seekBytes);
  if (mux.io == nullptr) {
    av_free(ioBuffer);
    why = "out of memory";
    return false;
  }
  mux.fmt->pb = mux.io;
  mux.fmt->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  if (!spec.title.empty()) av_dict_set(&mux.fmt->metadata, "title", spec.title.c_str(), 0);

  Encoder video, audio;
  if (spec.video) {
    const AVCodec* codec = avcodec_find_encoder(spec.videoCodec == TestVideoCodec::Wmv1 ? AV_CODEC_ID_WMV1 : AV_CODEC_ID_WMV2);
    if (codec == nullptr || (video.ctx = avcodec_alloc_context3(codec)) == nullptr) {
      why = "no WMV encoder in libavcodec";
      return false;
    }
    video.ctx->width = spec.width;
    video.ctx->height = spec.height;
    video.ctx->time_base = AVRational{1, spec.fps};
    video.ctx->framerate = AVRational{spec.fps, 1};
    video.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    video.ctx->gop_size = spec.keyInterval;
    video.ctx->max_b_frames = 0;
    video.ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    video.ctx->global_quality = FF_QP2LAMBDA * spec.quality;
    if ((mux.fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0) video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(video.ctx, codec, nullptr);
    if (r < 0) {
      why = "the WMV encoder does not start: " + errorText(r);
      return false;
    }
    video.stream = avformat_new_stream(mux.fmt, nullptr);
    if (video.stream == nullptr || avcodec_parameters_from_context(video.stream->codecpar, video.ctx) < 0) {
      why = "the video stream cannot be made";
      return false;
    }
    video.stream->time_base = video.ctx->time_base;
  }
  if (spec.audio) {
    const AVCodec* codec = avcodec_find_encoder(spec.audioCodec == TestAudioCodec::Wma1 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2);
    if (codec == nullptr || (audio.ctx = avcodec_alloc_context3(codec)) == nullptr) {
      why = "no WMA encoder in libavcodec";
      return false;
    }
    if (spec.channels < 1 || spec.channels > 2 || spec.sampleRate < 8000 || spec.sampleRate > 48000) {
      why = "sound of 1 or 2 channels at 8000 to 48000 Hz";
      return false;
    }
    audio.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio.ctx->sample_rate = spec.sampleRate;
    av_channel_layout_default(&audio.ctx->ch_layout, spec.channels);
    audio.ctx->bit_rate = spec.audioBitrate;
    audio.ctx->time_base = AVRational{1, spec.sampleRate};
    audio.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((mux.fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0) audio.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(audio.ctx, codec, nullptr);
    if (r < 0) {
      why = "the WMA encoder does not start: " + errorText(r);
      return false;
    }
    audio.stream = avformat_new_stream(mux.fmt, nullptr);
    if (audio.stream == nullptr || avcodec_parameters_from_context(audio.stream->codecpar, audio.ctx) < 0) {
      why = "the sound stream cannot be made";
      return false;
    }
    audio.stream->time_base = audio.ctx->time_base;
  }
  int r = avformat_write_header(mux.fmt, nullptr);
  if (r < 0) {
    why = "the ASF header cannot be written: " + errorText(r);
    return false;
  }

  std::unique_ptr<AVFrame, void (*)(AVFrame*)> picture(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> sound(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::vector<uint8_t> rgba(static_cast<size_t>(spec.width) * spec.height * 4);
  SwsContext* sws = nullptr;
  if (spec.video) {
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.width;
    picture->height = spec.height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
      why = "out of memory";
      return false;
    }
    sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                         SWS_BICUBIC, nullptr, nullptr, nullptr);
  }
  int audioFrame = 0;
  if (spec.audio) {
    audioFrame = audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
    sound->format = audio.ctx->sample_fmt;
    sound->nb_samples = audioFrame;
    sound->sample_rate = spec.sampleRate;
    av_channel_layout_copy(&sound->ch_layout, &audio.ctx->ch_layout);
    if (av_frame_get_buffer(sound.get(), 0) < 0) {
      why = "out of memory";
      return false;
    }
  }
  const double seconds = static_cast<double>(spec.frames) / spec.fps;
  const int64_t totalSamples = static_cast<int64_t>(seconds * spec.sampleRate);
  int64_t samplePts = 0;
  bool ok = true;
  for (int32_t frame = 0; ok && frame <= spec.frames; ++frame) {
    // Sound up to this frame's time first, so the two are interleaved in time order.
    const double until = static_cast<double>(std::min(frame, spec.frames)) / spec.fps;
    while (ok && spec.audio && samplePts < totalSamples &&
           static_cast<double>(samplePts) / spec.sampleRate <= until) {
      av_frame_make_writable(sound.get());
      for (int c = 0; c < spec.channels; ++c) {
        auto* s = reinterpret_cast<float*>(sound->data[c]);
        for (int i = 0; i < audioFrame; ++i) {
          const double t = static_cast<double>(samplePts + i) / spec.sampleRate;
          s[i] = spec.sound != nullptr
                     ? spec.sound(t, seconds, c, spec.painterVariant)
                     : static_cast<float>(spec.amplitude * std::sin(2.0 * M_PI * spec.toneHz * t));
        }
      }
      sound->pts = samplePts;
      samplePts += audioFrame;
      ok = encode(mux, audio, sound.get(), why);
    }
    if (!ok || frame == spec.frames || !spec.video) continue;
    if (spec.painter != nullptr)
      spec.painter(rgba.data(), spec.width, spec.height, frame, spec.frames, spec.painterVariant);
    else
      drawTestPattern(rgba.data(), spec.width, spec.height, frame);
    av_frame_make_writable(picture.get());
    const uint8_t* planes[1] = {rgba.data()};
    const int strides[1] = {spec.width * 4};
    sws_scale(sws, planes, strides, 0, spec.height, picture->data, picture->linesize);
    picture->pts = frame;
    picture->key_frame = 0;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    ok = encode(mux, video, picture.get(), why);
  }
  sws_freeContext(sws);
  if (ok && spec.video) ok = encode(mux, video, nullptr, why);
  if (ok && spec.audio) ok = encode(mux, audio, nullptr, why);
  if (!ok) return false;
  r = av_write_trailer(mux.fmt);
  if (r < 0) {
    why = "the ASF file cannot be finished: " + errorText(r);
    return false;
  }
  avio_flush(mux.io);
  out = std::move(memory.bytes);
  return true;
}

}  // namespace platform::movie
