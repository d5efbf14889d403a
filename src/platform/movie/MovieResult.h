#pragma once
// Result codes inside the movie graph. They keep the values of the codes the game's graph code
// compares against (success is any value >= 0; 1 is "done, but not as asked").

#include <cstdint>

namespace platform::movie {

using MovieResult = int32_t;

constexpr MovieResult kMovieOk = 0;
constexpr MovieResult kMovieFalse = 1;
constexpr MovieResult kMovieNoMoreItems = 0x00040103;
constexpr MovieResult kMovieNotImpl = static_cast<MovieResult>(0x80004001u);
constexpr MovieResult kMovieNoInterface = static_cast<MovieResult>(0x80004002u);
constexpr MovieResult kMovieFail = static_cast<MovieResult>(0x80004005u);
constexpr MovieResult kMovieUnexpected = static_cast<MovieResult>(0x8000FFFFu);
constexpr MovieResult kMovieOutOfMemory = static_cast<MovieResult>(0x8007000Eu);
constexpr MovieResult kMovieInvalidArg = static_cast<MovieResult>(0x80070057u);
constexpr MovieResult kMovieTypeNotAccepted = static_cast<MovieResult>(0x8004022Au);
constexpr MovieResult kMovieNotConnected = static_cast<MovieResult>(0x80040209u);
constexpr MovieResult kMovieWrongState = static_cast<MovieResult>(0x80040227u);

inline bool movieSucceeded(MovieResult r) { return r >= 0; }
inline bool movieFailed(MovieResult r) { return r < 0; }

// Times inside the graph are in 100-ns units.
constexpr int64_t kMovieUnitsPerSecond = 10000000;
constexpr int64_t kMovieUnitsPerMs = 10000;

}  // namespace platform::movie
