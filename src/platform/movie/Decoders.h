#pragma once
// The decoders the movie graph inserts between the demultiplexer and the renderers, backed by
// FFmpeg's libavcodec: WMV video (WMV1, WMV2, WMV3, VC-1, MPEG-4 v3) to bottom-up RGB32 frames, and
// WMA sound (WMA1, WMA2, WMA Pro, WMA Lossless) to interleaved 16-bit PCM. Both skip what precedes
// the first key frame after a start or a flush, drop samples marked as preroll after decoding them,
// and give up on a stream (an error event to the graph) after many undecodable samples in a row.

#include <vector>

#include "platform/movie/Graph.h"

namespace platform::movie {

std::shared_ptr<Filter> makeVideoDecoder();
std::shared_ptr<Filter> makeAudioDecoder();
std::shared_ptr<Filter> makeAudioRenderer();

// What a movie graph may insert to render the demultiplexer's pins: the two decoders and the sound
// renderer.
std::vector<FilterMaker> movieFilterMakers();

// Whether libavcodec of this machine decodes the type.
bool movieCanDecode(const MediaType& type);

}  // namespace platform::movie
