#pragma once
// A small data set made only by the project's own writers, so the program can be started on
// something (scripts/run.sh uses it when no --data folder is given; `qvtool sample` writes it).
//
// Each volume archive holds what its name says, and each has one fill function below:
//   SYSTEM  system tables and textures the program reads at start-up  -> fillSystemArchive
//   GAME    game tables, textures, scripts, models                     -> fillGameArchive
//   GAME2   the second game volume                                     -> fillGame2Archive
//   SOUND   sound banks and streams                                    -> fillSoundArchive
//   MOVIE   movies                                                     -> fillMovieArchive
//
// To add a stage's files: write `void addXxxSample(SampleArchive& archive)` that calls
// archive.add(path, bytes, "what it is") once per file (put it in SampleData.cpp, or in a file of its
// own and declare it here), then call it from the fill function of the archive it belongs in. Nothing
// else changes: writing, error reports and `qvtool sample`'s listing follow from add().

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PackWriter.h"

namespace qvtools {

// Where the sample's loading indicator turns, in the game's 960 by 544 screen.
constexpr int32_t kSampleLoadingX = 850;
constexpr int32_t kSampleLoadingY = 450;

// One file as it went into an archive, for the listing.
struct SampleFile {
  std::string path;
  std::string what;
  size_t size = 0;
};

// One volume archive while a stage fills it.
class SampleArchive {
 public:
  explicit SampleArchive(std::string volume) : volume_(std::move(volume)) {}
  // Adds one file at `path` (as the program names it), `what` says what it is in a few words. A
  // failure (a bad or repeated path) is kept and reported when the set is written.
  void add(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what);

  const std::string& volume() const { return volume_; }
  const std::vector<SampleFile>& files() const { return files_; }
  const std::string& error() const { return error_; }
  const PackWriter& pack() const { return pack_; }

 private:
  std::string volume_;
  PackWriter pack_;
  std::vector<SampleFile> files_;
  std::string error_;
};

void fillSystemArchive(SampleArchive& archive);
void fillGameArchive(SampleArchive& archive);
void fillGame2Archive(SampleArchive& archive);
void fillSoundArchive(SampleArchive& archive);
void fillMovieArchive(SampleArchive& archive);

// The movie stage's files (SampleMovie.cpp).
void addMovieSample(SampleArchive& archive);
// The title screen's pictures and animations (SampleTitle.cpp).
void addTitleSample(SampleArchive& archive);
// The game-over screen's picture, animations and sheets (SampleGameOver.cpp); its music is a cue of
// the sound project.
void addGameOverSample(SampleArchive& archive);
// The start-up logos (SampleLogos.cpp): four movies for MOVIE, the notice picture for SYSTEM.
void addLogoMovieSample(SampleArchive& archive);
void addNoticePictureSample(SampleArchive& archive);
// The portrait stage's example face and texture (SamplePortrait.cpp).
void addPortraitSample(SampleArchive& archive);

// The volumes in the order they are written.
const std::vector<std::string>& sampleVolumes();

// Writes every volume archive ("data/SYSTEM.cpk" with its data files, and so on) under `folder`,
// creating it. `written`, when given, receives the archives as filled (for the listing). False with
// a message on stderr when something cannot be made or written.
bool writeSampleDataSet(const std::string& folder, std::vector<SampleArchive>* written = nullptr);

}  // namespace qvtools
