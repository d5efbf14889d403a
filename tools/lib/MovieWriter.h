#pragma once
// Writes movies as the game stores them (ASF files with WMV video and WMA sound) for fixtures and the
// sample data: the picture is a test pattern that carries each frame's number (or what the
// document's painter draws), the sound a steady tone (or the track of the document's sound function).
// The encoding is FFmpeg's, behind the platform layer's test-movie encoder.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie/MovieEncoder.h"

namespace qvtools {

using MovieDocument = platform::movie::TestMovieSpec;

// The file's bytes; empty (reason in *why when given) when the document cannot be encoded.
std::vector<uint8_t> writeMovie(const MovieDocument& doc, std::string* why = nullptr);

// The opening movie `qvtool sample` puts into the MOVIE archive, made at build time (so qvtool itself
// needs no codec library), and its document.
const std::vector<uint8_t>& sampleMovieBytes();
MovieDocument sampleMovieDocument();
// The same for the first event's movie.
const std::vector<uint8_t>& sampleEventMovieBytes();
MovieDocument sampleEventMovieDocument();

}  // namespace qvtools
