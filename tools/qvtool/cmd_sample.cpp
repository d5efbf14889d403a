// qvtool sample: writes the small data set the program can be started on, and lists what went where.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "SampleData.h"

namespace {

int sampleRun(int argc, char** argv) {
  if (argc != 2) return qvtool::usageError(argv[0], "FOLDER");
  const std::string folder = argv[1];
  std::vector<qvtools::SampleArchive> archives;
  // The archive list is filled by the writer and printed only after it succeeds, so a failed run
  // never lists files as though they were in place.
  if (!qvtools::writeSampleDataSet(folder, &archives)) return qvtool::kExitFailed;
  std::printf("sample data set in %s/data:\n", folder.c_str());
  for (const qvtools::SampleArchive& archive : archives) {
    // The count picks the wording: 1 prints "1 file", 2 prints "2 files", and 0 prints "0 files"
    // with the note.
    const size_t count = archive.files().size();
    std::printf("  %s.cpk: %zu file%s%s\n", archive.volume().c_str(), count, count == 1 ? "" : "s",
                count == 0 ? " (no stage puts anything here yet)" : "");
    for (const qvtools::SampleFile& file : archive.files())
      std::printf("    %s  %zu bytes  %s\n", file.path.c_str(), file.size, file.what.c_str());
  }
  // The hint names the folder as typed, without the "data" part shown in the heading.
  std::printf("start the program on it with: quorvale --data %s\n", folder.c_str());
  return qvtool::kExitDone;
}

}  // namespace

QVTOOL_COMMAND(sample, "sample", "FOLDER",
               "writes a small data set of the project's own making (archives under FOLDER/data) and lists it",
               sampleRun);
