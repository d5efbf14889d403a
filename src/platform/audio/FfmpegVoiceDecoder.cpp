// ".at9" decoding with libavcodec: our own container reader hands each superframe to the codec as one
// packet, and the decoded frames are converted to interleaved 16-bit samples.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/audio/VoiceDecoder.h"
#include "platform/movie/FfmpegLog.h"

namespace platform::audio {
namespace {

// The libavcodec free functions take the address of the pointer so they can null it. Here that is
// the deleter's own copy, since unique_ptr has already let go of the object.
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// Lets a check in decodeAt9 store its reason and return false in one statement.
bool fail(std::string& why, const std::string& reason) {
  why = reason;
  return false;
}

// Builds an opened decoder for one file's configuration, or returns null with the reason in `why`.
// The context is owned from the moment it is allocated, so each later early return frees it.
CodecPtr openCodec(const At9Info& info, std::string& why) {
  platform::movie::routeFfmpegLog();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ATRAC9);
  if (codec == nullptr) {
    why = "this FFmpeg has no ATRAC9 decoder";
    return nullptr;
  }
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) {
    why = "out of memory";
    return nullptr;
  }
  // It must come from libavutil's allocator because the context frees it with the matching call.
  // The zeroed padding is there because libavcodec's bit readers may read past the end of the
  // data.
  auto* setup = static_cast<uint8_t*>(av_mallocz(kAt9CodecSetupSize + AV_INPUT_BUFFER_PADDING_SIZE));
  if (setup == nullptr) {
    why = "out of memory";
    return nullptr;
  }
  at9CodecSetup(info, setup);
  ctx->extradata = setup;  // freed with the context
  // The padding is not counted; the codec sees just the setup bytes.
  ctx->extradata_size = static_cast<int>(kAt9CodecSetupSize);
  ctx->block_align = info.blockAlign;
  ctx->sample_rate = static_cast<int>(info.sampleRate);
  av_channel_layout_default(&ctx->ch_layout, info.channels);
  // The fields above have to be filled in first, because the decoder reads its configuration while
  // opening.
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    why = "the codec refuses the file's configuration";
    return nullptr;
  }
  return ctx;
}

// Appends the frame's samples, interleaved, as 16-bit; false for a sample format it does not know.
bool appendFrame(const AVFrame* f, uint32_t channels, std::vector<int16_t>& out) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const size_t n = static_cast<size_t>(f->nb_samples);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const size_t base = out.size();
  // Grows once for the whole frame. `dst` is taken afterwards because the resize may move the
  // buffer.
  out.resize(base + n * channels);
  int16_t* dst = out.data() + base;
  for (size_t i = 0; i < n; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      // Planar formats keep one plane per channel, packed ones a single plane with the channels
      // side by side. For stereo, sample 3 of channel 1 is plane 1, index 3 when planar, and plane
      // 0, index 3 * 2 + 1 = 7 when packed.
      const size_t plane = planar ? c : 0;
      const size_t index = planar ? i : i * channels + c;
      int16_t v = 0;
      switch (fmt) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
          v = pcmFromFloat(reinterpret_cast<const float*>(f->extended_data[plane])[index]);
          break;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
          v = reinterpret_cast<const int16_t*>(f->extended_data[plane])[index];
          break;
        default:
          // Takes back the room added above, so a refused frame leaves `out` as it was.
          out.resize(base);
          return false;
      }
      dst[i * channels + c] = v;
    }
  }
  return true;
}

class FfmpegVoiceDecoder final : public VoiceDecoder {
 public:
  const char* backendName() const override { return "ffmpeg"; }

  // Opens a codec context just to see whether that works; the temporary is freed at the end of the
  // statement.
  bool acceptsAt9(const At9Info& info, std::string& why) override {
    why.clear();
    return openCodec(info, why) != nullptr;
  }

  bool decodeAt9(const uint8_t* data, size_t size, DecodedPcm& out, std::string& why) override {
    out = DecodedPcm{};
    At9Info info;
    if (!parseAt9(data, size, info, why)) return false;
    CodecPtr ctx = openCodec(info, why);
    if (!ctx) return false;
    // The count comes from the opened codec, not the file header, because it must match the frames
    // appendFrame reads.
    const uint32_t channels = static_cast<uint32_t>(ctx->ch_layout.nb_channels);
    if (channels == 0 || channels > 8) return fail(why, "the codec reports no usable channel layout");
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return fail(why, "out of memory");
    std::vector<int16_t> samples;
    // Samples per channel needed before decoding may stop: the stated length plus the delay that
    // is cut off later. The cast makes the sum 64-bit. Without a fact chunk there is no limit and
    // all blocks are decoded.
    const uint64_t limit = info.hasFact ? static_cast<uint64_t>(info.totalSamples) + info.delaySamples : UINT64_MAX;
    for (size_t b = 0; b < info.blockCount; ++b) {
      if (av_new_packet(packet.get(), info.blockAlign) < 0) return fail(why, "out of memory");
      std::memcpy(packet->data, data + info.dataOffset + b * info.blockAlign, info.blockAlign);
      const int sent = avcodec_send_packet(ctx.get(), packet.get());
      // The codec holds its own reference to what it accepted, so the packet can be emptied here
      // for the next superframe, whether or not the send worked.
      av_packet_unref(packet.get());
      if (sent < 0) return fail(why, "superframe " + std::to_string(b) + " cannot be decoded");
      // One packet may yield several frames or none yet. A nonzero result ends the loop, normally
      // because the codec wants more input.
      while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
        const bool ok = appendFrame(frame.get(), channels, samples);
        av_frame_unref(frame.get());
        if (!ok) return fail(why, "the codec gives an unexpected sample format");
        if (samples.size() > kMaxDecodedSamples) return fail(why, "sound is too long");
      }
      // With 1000 stated samples, a delay of 256 and 1024 per superframe, the limit is 1256, so
      // decoding stops after the second block at 2048. Dropping 256 leaves 1792, which is then cut
      // to 1000.
      if (samples.size() / channels >= limit) break;
    }
    // Drop the encoder's leading delay, then anything past the stated length.
    const size_t skip = std::min<size_t>(static_cast<size_t>(info.delaySamples) * channels, samples.size());
    // `skip` is capped at what was decoded, so a sound shorter than its delay becomes empty
    // instead of running past the end.
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(skip));
    if (info.hasFact && samples.size() / channels > info.totalSamples)
      samples.resize(static_cast<size_t>(info.totalSamples) * channels);
    out.sampleRate = ctx->sample_rate > 0 ? static_cast<uint32_t>(ctx->sample_rate) : info.sampleRate;
    // `out` is filled in only now, so the failure returns above leave it empty.
    out.channels = channels;
    out.samples = std::move(samples);
    return true;
  }
};

}  // namespace

std::unique_ptr<VoiceDecoder> makeFfmpegVoiceDecoder() { return std::make_unique<FfmpegVoiceDecoder>(); }

}  // namespace platform::audio
