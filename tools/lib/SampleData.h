#pragma once
// A small data set made only by the project's own writers, so the program can be started on
// something (scripts/run.sh uses it when no --data folder is given). Each stage of the engine adds
// the files it reads.

#include <string>

namespace qvtools {

// Writes the volume archives ("data/SYSTEM.cpk", "GAME", "GAME2", "SOUND", "MOVIE" with their data
// files) under `folder`, creating it. False with a message on stderr when something cannot be written.
bool writeSampleDataSet(const std::string& folder);

}  // namespace qvtools
